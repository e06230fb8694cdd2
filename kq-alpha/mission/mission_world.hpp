#pragma once
// What the mission session sees of the game: the world step's fields it reads and writes, as
// small records behind named methods, and the physics, people, props, streaming and flight
// operations it asks for by name. The game implements it over its own record; tests use a fake.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "kq-alpha/traffic/prop_seats.hpp"
#include "kq-alpha/traffic/vehicle_templates.hpp"
#include "kq-engine/templates/projectile_template.hpp"
#include "kq-engine/world/world_tables.hpp"
#include "kq-game/host/script_request.hpp"

namespace kq::alpha::mission {

// Within the missions, `game` is the script host's namespace; the world step's is alpha::game.
namespace game = ::kq::game;

using game::Guid;
using game::Position;

struct WeaponRecord {
  std::string name;
  std::uint32_t name_hash = 0;
  std::uint8_t mode = 0;
  std::uint32_t clip_size = 0;
  friend bool operator==(const WeaponRecord&, const WeaponRecord&) = default;
};

struct FreeBombSlot {
  std::uint32_t count = 0;
  bool given = false;
  friend bool operator==(const FreeBombSlot&, const FreeBombSlot&) = default;
};

// Her character record: the player's character, guid 1 for the scripts.
struct HeroRecord {
  bool present = false;
  Position position{};
  Position velocity{};
  float heading = 0;
  std::uint8_t seat_state = 0;  // 1 seated
  std::size_t vehicle_index = 0;
  bool hold = false;  // set while seated or placed by the scripts
  Position placement{};
  bool hijacking = false;
  float health = 100;
  float max_health = 100;
  bool invincible = false;
  bool health_clamp = false;
  bool controls_disabled = false;
  std::optional<WeaponRecord> weapon;
  std::uint32_t clip_size = 0;
  std::uint32_t reserve_rounds = 0;
  std::uint32_t grenades = 0;
  std::uint32_t c4 = 0;
  std::uint32_t carbine_reserve = 0;
  bool loadout_changed = false;
  bool designator_aim = false;
  bool designator_laser = false;
  bool marker_in_hand = false;
  bool weapons_put_away = false;
  std::string outfit;
  std::vector<FreeBombSlot> free_bombs;
  float bomb_clock = 0;
  // Her designator is put away: the free bomb's clock runs only then, so a bomb is never given
  // her in the middle of a designation.
  bool designator_idle = false;
  bool bomb_on_way = false;
  bool grappling = false;
  bool swimming = false;
  bool seated() const { return seat_state == 1; }
};

struct CameraRecord {
  bool free = false;
  Position free_position{};
  bool follows_her = true;
  Position eye{};
  Position direction{0, 0, 1};
  float fov_degrees = 60;
};

struct VehicleRecord {
  std::optional<Guid> guid = {};
  std::optional<std::uint32_t> body = {};
  std::string name = {};
  std::string kind = {};
  bool wrecked = false;
  bool flying = false;  // an aircraft in one piece, off the ground
};

struct PersonRecord {
  std::optional<Guid> guid = {};
  Position position{};
  float heading = 0;
  std::string template_name = {};
  std::string faction = {};  // the faction code
  bool alive = true;
  bool landed = true;
  bool story = false;
  bool follows_her = false;
  bool moved = false;
  bool carried = false;
  std::uint8_t state = 0;  // 0-5, the knock-down states
  float subdue_clock = 0;
  bool fighting = false;
  bool fleeing = false;
  bool swimming = false;
  std::string behaviour = {};  // "at a post", "patrolling", ... as the report words it
};

struct CameraShotSlot {
  std::string shot;
  Guid base = 0;
  Guid target = 0;
  friend bool operator==(const CameraShotSlot&, const CameraShotSlot&) = default;
};

// The scripts' context action the game offers her: its point and its prompt.
struct ContextOffer {
  Guid guid = 0;
  std::string text;
  friend bool operator==(const ContextOffer&, const ContextOffer&) = default;
};

struct TimedAction {
  std::string action;
  Guid guid = 0;
  float seconds = 0;
  friend bool operator==(const TimedAction&, const TimedAction&) = default;
};

// The game-level slots the scene commands write.
struct SceneSlots {
  bool loading_screen = false;
  float loading_clock = 0;
  std::optional<CameraShotSlot> camera_shot;
  // Where the running shot puts the camera and what it looks at, placed each tick.
  std::optional<std::pair<Position, Position>> camera_shot_view;
  std::uint8_t atmosphere_immediate = 0;
  std::set<Guid> kept_from_her;
  std::vector<TimedAction> timed_actions;
  bool vehicles_placed = false;
  float water_level = 0;
  std::size_t open_screens = 0;
  // What the use key takes and the prompt shows; none while she is not on foot.
  std::optional<ContextOffer> context_offer;
};

struct Infraction {
  std::string faction;
  std::string text;
  Position at{};
  std::optional<Guid> left_out;
};

struct Reporter {
  std::string faction;
  Guid guid = 0;
  float seconds = 0;
};

struct Explosion {
  std::uint8_t kind = 0;  // 4 a blast
  Position at{};
};
struct HitMark {
  std::uint8_t kind = 0;
  float x = 0;
  float z = 0;
};
struct PlacedMarker {
  std::string name;
  Position at{};
};
struct SmokeGrenade {
  bool thrown = false;
  std::uint32_t id = 0;
  Position at{};
  float age = 0;
  bool lying = false;
};
struct StrikeReport {
  Guid guid = 0;
  Position at{};
};
struct ObjectPose {
  Guid guid = 0;
  Position position{};
  float heading = 0;
};
struct RawClipMeeting {
  Guid guid = 0;
  std::uint8_t kind = 0;
  std::string text;
};

// The queues the game fills for the scripts; the session takes (empties) them each tick.
struct WorldQueues {
  std::vector<std::string> posted_events;
  std::vector<std::string> sound_cues;
  std::optional<Guid> context_action;  // she acted on that guid
  std::vector<RawClipMeeting> raw_clip_meetings;
  std::vector<ObjectPose> object_poses;
  std::vector<Explosion> explosions;
  std::vector<HitMark> hit_marks;
  std::vector<Infraction> infractions;
  std::vector<std::pair<std::int32_t, std::int32_t>> resources;
  std::vector<std::string> support_calls;
  std::optional<PlacedMarker> marker;
  std::vector<StrikeReport> flyby_reports;
  std::vector<StrikeReport> ordnance_reports;
  std::vector<Guid> props_destroyed;
};

// The game-side state the scripts' own state follows from tick to tick.
struct WorldLists {
  std::vector<Reporter> reporters;
  float attitude_clock = 0;
  std::set<Guid> gates_down;
  std::vector<SmokeGrenade> smoke;
  std::set<Guid> extracted;
  std::set<Guid> riders;
};

// A pending strike of the scripts, flown and set off by the combat step.
struct PendingFlyby {
  std::optional<std::uint32_t> klass;
  float clock = 0;
  Guid guid = 0;
  Position from{};
  Position heading{};
  float speed = 0;
  Position to{};
  friend bool operator==(const PendingFlyby&, const PendingFlyby&) = default;
};
struct PendingOrdnance {
  std::optional<std::uint32_t> entity;
  std::optional<std::uint32_t> klass;
  std::optional<engine::HomingTurn> template_pair;  // the template's homing turn
  bool has_target = false;
  Position target_at{};
  std::optional<float> template_value;  // the template's fuse time, when it has a fuse
  game::OrdnanceFuse fuse;
  Guid guid = 0;
  Position at{};
  Position velocity{};
  float scale = 1;
  double clock = 0;
  friend bool operator==(const PendingOrdnance&, const PendingOrdnance&) = default;
};
struct StrikeState {
  std::vector<std::uint32_t> classes;
  std::vector<PendingFlyby> flybys;
  std::vector<PendingOrdnance> ordnance;
};

struct RayHit {
  float distance = 0;
  Position normal{0, 1, 0};
};
// Whose collider a ray hit: none known, an object by guid, or a collider without owner.
struct OwnerlessCollider {};
using HitOwner = std::variant<std::monostate, Guid, OwnerlessCollider>;
struct OwnedRayHit {
  float distance = 0;
  HitOwner owner;
};

enum class BoxTest : std::uint8_t { Inside, Outside, Unknown };

struct Radio {
  std::uint32_t key = 0;
  std::uint32_t id = 0;
  Position position{};
  float reach = 0;
};
struct MusicRegion {
  std::uint32_t id = 0;
  std::string name;
};

// What a crate broken open leaves, and where.
struct BrokenCrate {
  Guid guid = 0;
  Position at{};
  std::vector<std::string> pickups;
};
struct DeliveryResult {
  Guid object = 0;
  Position at{};
  std::vector<Guid> carried;
};
struct DeliveryOrder {
  Guid carrier = 0;
  std::optional<std::uint32_t> model;
  std::optional<std::string> sound_bank;
  Position from{};
  Position to{};
  std::vector<Guid> cargo;
};
struct StorySpawn {
  Guid id = 0;
  std::string name;
  std::string template_name;
  std::optional<Position> place;
  std::optional<std::string> layer;
};
struct PropInfo {
  std::uint32_t template_hash = 0;
  Position position{};
  bool has_body = false;
  bool wrecked = false;
};
// What the props' step counts: shown; models loaded, loading, waiting within reach, waiting
// in all, failed.
using PropCounts = std::array<std::size_t, 6>;

using VehicleTemplateEntry = traffic::VehicleTemplateEntry;

// A row of her support menu from the scripts' stock: the item's key, its name as the menu
// shows it and the short name of its row, and how many are stocked.
struct SupportRow {
  std::string key;
  std::string name;
  std::string short_name;
  std::uint32_t count = 0;
  friend bool operator==(const SupportRow&, const SupportRow&) = default;
};

class MissionWorld {
 public:
  virtual ~MissionWorld() = default;

  // Fields of the world step.
  virtual HeroRecord& hero() = 0;
  virtual CameraRecord& camera() = 0;
  virtual std::vector<VehicleRecord>& vehicles() = 0;
  virtual std::vector<PersonRecord>& people() = 0;
  virtual SceneSlots& scene() = 0;
  virtual WorldQueues& queues() = 0;
  virtual WorldLists& lists() = 0;
  virtual StrikeState& strikes() = 0;
  // The loaded world's tables; none while no world is loaded.
  virtual const engine::WorldTables* tables() const = 0;
  // The game's vehicle template list; none until the game has filled it.
  virtual const std::vector<VehicleTemplateEntry>* vehicle_templates() const = 0;
  virtual bool world_up() const = 0;
  virtual bool physics_up() const = 0;

  // Physics and vehicles.
  virtual std::optional<RayHit> ray_cast(Position origin, Position direction,
                                         float max_distance) = 0;
  virtual std::optional<OwnedRayHit> ray_cast_with_owner(Position origin, Position direction,
                                                         float max_distance) = 0;
  virtual void remove_vehicle_body(std::size_t vehicle) = 0;
  virtual std::optional<Position> vehicle_position(std::size_t vehicle) = 0;
  virtual std::optional<float> vehicle_heading(std::size_t vehicle) = 0;
  virtual float vehicle_speed(std::size_t vehicle) = 0;
  virtual bool place_vehicle(std::size_t vehicle, Position position, float heading) = 0;
  virtual void body_pose_of(std::size_t vehicle) = 0;  // puts her out beside it
  virtual std::optional<float> play_once_clip(const std::vector<std::uint32_t>& clips) = 0;
  // The weapon record she carries for the named template, or a new one; none without a
  // physics world or such a template.
  virtual std::optional<WeaponRecord> hero_weapon_for(const std::string& name) = 0;

  // People.
  virtual void remove_people(Guid guid, bool remove) = 0;
  virtual void put_person_at(Guid guid, Position position) = 0;
  virtual void set_person_path(Guid guid, const std::vector<Position>& points) = 0;
  virtual void spawn_scripted_person(Guid guid, const std::string& name, std::uint32_t entry,
                                     Position at) = 0;
  // False when the people cannot take the spawn yet (its kind has not loaded): the spawn waits.
  virtual bool spawn_mission_person(const StorySpawn& spawn) = 0;
  virtual bool despawn_person(Guid guid, bool entering, Position at) = 0;
  virtual void set_follower(Guid guid, bool follow, float near) = 0;
  virtual void make_faction_hostile(const std::string& code, std::optional<float> seconds) = 0;
  virtual void expire_faction_hostility() = 0;
  virtual void set_hostile_factions(const std::set<std::string>& codes) = 0;
  virtual std::vector<Guid> dead_people_ids() = 0;
  virtual bool keeps_loaded_layers() const = 0;
  virtual void set_layer_loaded(std::uint32_t name_hash, bool loaded) = 0;
  virtual bool layer_loaded(std::uint32_t name_hash) const = 0;
  virtual std::expected<float, std::string> load_raw_clip(Guid guid, const std::string& clip) = 0;
  virtual std::size_t raw_clips_playing() const = 0;
  virtual void end_raw_clips() = 0;
  virtual std::vector<StorySpawn> story_spawns() const = 0;

  // Props.
  virtual bool has_prop(Guid id) const = 0;
  virtual std::optional<Position> prop_centre(Guid id) = 0;
  virtual bool destroy_prop(Guid id, Position hit, float value) = 0;
  virtual void remove_prop(Guid id) = 0;
  virtual bool has_prop_groups() const = 0;
  virtual std::size_t spawn_prop_group(Guid id) = 0;
  virtual void move_prop(Guid id, Position position) = 0;
  virtual void name_props(const std::vector<Guid>& ids, const std::string& name) = 0;
  virtual std::size_t place_props_by_ids(const std::vector<Guid>& ids) = 0;
  virtual void remove_props(const std::vector<Guid>& ids) = 0;
  virtual BoxTest point_in_prop_box(Guid id, Position point, float margin) = 0;
  virtual std::optional<PropInfo> prop_info(Guid id) = 0;
  virtual PropCounts prop_counts() = 0;
  // The people the scripts seat on props, handed to the game whole (its riders step draws
  // them); and where that step placed each of them this tick, by occupant id.
  virtual void set_prop_seats(std::vector<hijack::PropSeatList> seats) = 0;
  virtual std::vector<ObjectPose> prop_rider_poses() = 0;

  // Streaming, atmosphere, music and the vehicles in flight.
  virtual bool region_has_name(Guid region, const std::string& setting) = 0;
  virtual std::optional<Position> ground_below_hero() = 0;
  virtual bool settle_hero_on_ground(std::optional<Position> before,
                                     std::optional<Position> after) = 0;
  virtual void set_vehicle_route(Guid vehicle, const std::vector<Position>& points,
                                 float speed) = 0;
  virtual std::optional<MusicRegion> music_region_at(float x, float z) = 0;
  virtual std::vector<Radio> radios() = 0;
  virtual std::vector<DeliveryResult> run_deliveries(float step) = 0;
  virtual std::vector<std::pair<Guid, Position>> delivered_objects() = 0;
  virtual std::vector<ObjectPose> delivery_draw_list() = 0;
  virtual bool delivery_carries(Guid guid) = 0;
  virtual void redirect_deliveries(Guid guid, Position to) = 0;
  virtual void start_delivery(const DeliveryOrder& order) = 0;
  virtual void remove_crate(Guid guid) = 0;
  virtual std::vector<BrokenCrate> take_broken_crates() = 0;
  // Starts loading the vehicle's model with the crew to seat in it, (seat, rider template)
  // pairs; false when nothing loads (no template answers the name).
  virtual bool start_vehicle_load(Guid guid, const std::string& template_name,
                                  std::vector<std::pair<std::string, std::string>> crew) = 0;
  // The vehicles whose load failed since the last call, taken.
  virtual std::vector<Guid> take_failed_vehicle_loads() = 0;

  // Her support menu's rows, replaced whole.
  virtual void set_support_rows(std::vector<SupportRow> rows) = 0;
};

// The vehicle she sits in: her seat's vehicle when she is present and seated in one the world
// has; none otherwise.
inline const VehicleRecord* her_seat_vehicle(MissionWorld& world) {
  const HeroRecord& her = world.hero();
  if (!her.present || !her.seated() || her.vehicle_index >= world.vehicles().size()) return nullptr;
  return &world.vehicles()[her.vehicle_index];
}

}  // namespace kq::alpha::mission
