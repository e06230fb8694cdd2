#pragma once
// The mission session's view of the real game. Each call of the session binds the view to the
// game: the records the session reads (her, the camera, the vehicles and people in play, the
// scene's slots) are taken from the game, and what the session changed in them goes back into
// the game when the call ends. Operations that act on the game (people, props, physics,
// deliveries) write the session's pending changes first and take the records again after, so
// the session always sees the game as it stands. What the game keeps nowhere yet (the
// scripts' strikes, the gates that fell) is kept here between calls.
#include <map>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/mission/mission_session.hpp"
#include "kq-alpha/mission/mission_world.hpp"
#include "kq-alpha/weapons/hero_weapon.hpp"

namespace kq::alpha::mission {

class GameMissionWorld final : public MissionWorld {
 public:
  GameMissionWorld() = default;
  GameMissionWorld(GameMissionWorld&&) = default;
  GameMissionWorld& operator=(GameMissionWorld&&) = default;

  // Takes the game's records; `unbind` gives back what the session changed.
  void bind(alpha::game::Game& game);
  void unbind();
  bool bound() const { return game_ != nullptr; }

  HeroRecord& hero() override { return her_; }
  CameraRecord& camera() override { return camera_; }
  std::vector<VehicleRecord>& vehicles() override { return vehicles_; }
  std::vector<PersonRecord>& people() override { return people_; }
  SceneSlots& scene() override { return slots_; }
  WorldQueues& queues() override { return queues_; }
  WorldLists& lists() override { return lists_; }
  StrikeState& strikes() override { return strikes_; }
  const engine::WorldTables* tables() const override;
  // The catalogue's vehicles, once its lists have arrived.
  const std::vector<VehicleTemplateEntry>* vehicle_templates() const override;
  bool world_up() const override;
  bool physics_up() const override;

  std::optional<RayHit> ray_cast(Position origin, Position direction, float max_distance) override;
  std::optional<OwnedRayHit> ray_cast_with_owner(Position origin, Position direction,
                                                 float max_distance) override;
  void remove_vehicle_body(std::size_t vehicle) override;
  std::optional<Position> vehicle_position(std::size_t vehicle) override;
  std::optional<float> vehicle_heading(std::size_t vehicle) override;
  float vehicle_speed(std::size_t vehicle) override;
  bool place_vehicle(std::size_t vehicle, Position position, float heading) override;
  void body_pose_of(std::size_t vehicle) override;
  std::optional<float> play_once_clip(const std::vector<std::uint32_t>& clips) override;
  std::optional<WeaponRecord> hero_weapon_for(const std::string& name) override;

  void remove_people(Guid guid, bool remove) override;
  void put_person_at(Guid guid, Position position) override;
  void set_person_path(Guid guid, const std::vector<Position>& points) override;
  void spawn_scripted_person(Guid guid, const std::string& name, std::uint32_t entry,
                             Position at) override;
  bool spawn_mission_person(const StorySpawn& spawn) override;
  bool despawn_person(Guid guid, bool entering, Position at) override;
  void set_follower(Guid guid, bool follow, float near) override;
  void make_faction_hostile(const std::string& code, std::optional<float> seconds) override;
  void expire_faction_hostility() override;
  void set_hostile_factions(const std::set<std::string>& codes) override;
  std::vector<Guid> dead_people_ids() override;
  bool keeps_loaded_layers() const override;
  void set_layer_loaded(std::uint32_t name_hash, bool loaded) override;
  bool layer_loaded(std::uint32_t name_hash) const override;
  std::expected<float, std::string> load_raw_clip(Guid guid, const std::string& clip) override;
  std::size_t raw_clips_playing() const override;
  void end_raw_clips() override;
  std::vector<StorySpawn> story_spawns() const override;

  bool has_prop(Guid id) const override;
  std::optional<Position> prop_centre(Guid id) override;
  bool destroy_prop(Guid id, Position hit, float value) override;
  void remove_prop(Guid id) override;
  bool has_prop_groups() const override;
  std::size_t spawn_prop_group(Guid id) override;
  void move_prop(Guid id, Position position) override;
  void name_props(const std::vector<Guid>& ids, const std::string& name) override;
  std::size_t place_props_by_ids(const std::vector<Guid>& ids) override;
  void remove_props(const std::vector<Guid>& ids) override;
  BoxTest point_in_prop_box(Guid id, Position point, float margin) override;
  std::optional<PropInfo> prop_info(Guid id) override;
  PropCounts prop_counts() override;
  void set_prop_seats(std::vector<hijack::PropSeatList> seats) override;
  std::vector<ObjectPose> prop_rider_poses() override;

  bool region_has_name(Guid region, const std::string& setting) override;
  std::optional<Position> ground_below_hero() override;
  bool settle_hero_on_ground(std::optional<Position> before,
                             std::optional<Position> after) override;
  void set_vehicle_route(Guid vehicle, const std::vector<Position>& points, float speed) override;
  std::optional<MusicRegion> music_region_at(float x, float z) override;
  std::vector<Radio> radios() override;
  std::vector<DeliveryResult> run_deliveries(float step) override;
  std::vector<std::pair<Guid, Position>> delivered_objects() override;
  std::vector<ObjectPose> delivery_draw_list() override;
  bool delivery_carries(Guid guid) override;
  void redirect_deliveries(Guid guid, Position to) override;
  void start_delivery(const DeliveryOrder& order) override;
  void remove_crate(Guid guid) override;
  std::vector<BrokenCrate> take_broken_crates() override;
  bool start_vehicle_load(Guid guid, const std::string& template_name,
                          std::vector<std::pair<std::string, std::string>> crew) override;
  std::vector<Guid> take_failed_vehicle_loads() override;
  void set_support_rows(std::vector<SupportRow> rows) override;

  // The outfit the scripts asked for her, taken (the tick dresses her).
  std::optional<std::string> take_outfit();

 private:
  void pull();
  void push();
  void pull_hero();
  void push_hero();
  void pull_people();
  void push_people();
  void pull_vehicles();
  void push_vehicles();
  void pull_smoke(bool thrown);
  void pull_loading_screen();
  void push_loading_screen();
  template <class Op>
  void people_op(Op&& op);
  // The session's changes go to the game, the game's state comes back.
  void sync() {
    push();
    pull();
  }
  engine::PhysicsWorld* physics();
  const engine::PhysicsWorld* physics() const;

  alpha::game::Game* game_ = nullptr;
  mutable std::vector<VehicleTemplateEntry> templates_;  // the last answer of vehicle_templates()
  HeroRecord her_, her_seen_;
  CameraRecord camera_, camera_seen_;
  std::vector<VehicleRecord> vehicles_, vehicles_seen_;
  std::vector<PersonRecord> people_, people_seen_;
  SceneSlots slots_;
  float water_seen_ = 0;
  std::set<Guid> kept_seen_;
  std::uint8_t immediate_seen_ = 0;
  std::pair<bool, float> loading_seen_{false, 0.0f};
  WorldQueues queues_;
  WorldLists lists_;
  StrikeState strikes_;
  // Weapons the scripts gave her by name, built from the world's templates, until the call
  // ends and they are put in her hands.
  std::map<std::string, combat::HeroWeapon> weapons_made_;
  std::optional<std::string> outfit_;
  std::vector<SupportRow> support_rows_;  // what the menu shows, with the scripts' keys
};

// The mission session as the game owns it, with its view of the game.
struct MissionPlay {
  MissionSession session;
  GameMissionWorld world;
};

// One call of the session over the game: binds the view, runs the session, gives back.
void run_mission_session(MissionSession& session, GameMissionWorld& world, alpha::game::Game& game,
                         float step);
inline void run_mission_session(MissionPlay& play, alpha::game::Game& game, float step) {
  run_mission_session(play.session, play.world, game, step);
}

}  // namespace kq::alpha::mission
