/*
 * Stands in for the game behind `MissionWorld`. Tests fill the public fields, the code under test
 * reads them through the overrides, and the record accessors return references, so its writes land
 * in the same fields. Operations mostly append a text to `calls` through `note`; some also update
 * a field that a later query reads, while others leave the records as they were. Queued results
 * such as `releases` are emptied when taken, so a test refills them for each run.
 */
#pragma once
// A world for the mission tests: plain records, scripted ray hits, and a list of the
// operations asked for, each as one text.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/mission/mission_world.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::mission::testing {

// A noted operation is not necessarily simulated: `put_person_at` leaves `people_list` alone and
// `move_prop` leaves `props` alone. A test that needs the resulting state sets it itself.
class FakeMissionWorld final : public MissionWorld {
 public:
  HeroRecord her;
  CameraRecord cam;
  std::vector<VehicleRecord> vehicle_list;
  std::vector<PersonRecord> people_list;
  SceneSlots slots;
  WorldQueues game_queues;
  WorldLists game_lists;
  StrikeState strike_state;
  std::optional<engine::WorldTables> world_tables;
  std::optional<std::vector<VehicleTemplateEntry>> templates;
  // This and `physics` are only reported. Turning them off does not stop rays or placements from
  // answering.
  bool up = true;
  bool physics = true;
  // Ray hits by the ray's origin and direction; none answers no hit.
  std::function<std::optional<RayHit>(Position, Position, float)> ray;
  // Separate from `ray`: setting one does not make the other hit.
  std::function<std::optional<OwnedRayHit>(Position, Position, float)> owned_ray;
  // Keyed by the index in the vehicle list, not by guid; `place_vehicle` writes here too.
  std::map<std::size_t, Position> vehicle_positions;
  std::map<Guid, Position> props;  // placed props by id, at their centres
  // An id without an entry answers `BoxTest::Unknown`.
  std::map<Guid, BoxTest> boxes;
  std::map<std::string, WeaponRecord> weapons;
  std::vector<StorySpawn> spawns;
  std::vector<Radio> radio_list;
  std::vector<std::pair<Position, MusicRegion>> regions;  // a region holds points within 50 m
  std::set<std::pair<Guid, std::string>> atmospheres;
  std::set<std::string> unloaded_kinds;  // story spawns of these kinds wait for them
  // Unset means the world keeps no layers at all; an empty set means it keeps them and none is
  // loaded. It must be set before `set_layer_loaded` is called.
  std::optional<std::set<std::uint32_t>> loaded_layers;
  std::optional<Position> ground;
  std::size_t clips_playing = 0;
  // In the order of the calls, so tests can check sequence as well as content.
  std::vector<std::string> calls;
  std::vector<DeliveryOrder> orders;      // the deliveries started, in order
  std::vector<DeliveryResult> releases;   // what the next run of the deliveries reports
  std::set<std::string> unloadable;  // vehicle names no template answers
  std::vector<Guid> failed_loads;    // the loads to report failed at the next take

  HeroRecord& hero() override { return her; }
  CameraRecord& camera() override { return cam; }
  std::vector<VehicleRecord>& vehicles() override { return vehicle_list; }
  std::vector<PersonRecord>& people() override { return people_list; }
  SceneSlots& scene() override { return slots; }
  WorldQueues& queues() override { return game_queues; }
  WorldLists& lists() override { return game_lists; }
  StrikeState& strikes() override { return strike_state; }
  // The pointer leads into the optional, so it holds only until the test resets `world_tables`.
  const engine::WorldTables* tables() const override {
    return world_tables ? &*world_tables : nullptr;
  }
  const std::vector<VehicleTemplateEntry>* vehicle_templates() const override {
    return templates ? &*templates : nullptr;
  }
  bool world_up() const override { return up; }
  bool physics_up() const override { return physics; }

  std::optional<RayHit> ray_cast(Position o, Position d, float max) override {
    return ray ? ray(o, d, max) : std::nullopt;
  }
  std::optional<OwnedRayHit> ray_cast_with_owner(Position o, Position d, float max) override {
    return owned_ray ? owned_ray(o, d, max) : std::nullopt;
  }
  void remove_vehicle_body(std::size_t v) override { note("remove body {}", v); }
  std::optional<Position> vehicle_position(std::size_t v) override {
    auto it = vehicle_positions.find(v);
    // The explicit optional gives both branches a common type, which `nullopt` and a bare position
    // lack.
    return it == vehicle_positions.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<float> vehicle_heading(std::size_t) override { return 0.0f; }
  float vehicle_speed(std::size_t) override { return speed; }
  // Succeeds for any index and drops the heading, which is not noted either.
  bool place_vehicle(std::size_t v, Position at, float) override {
    note("place vehicle {} at {:.1}", v, at);
    vehicle_positions[v] = at;
    return true;
  }
  // Empties her seat whichever vehicle is named.
  void body_pose_of(std::size_t v) override {
    note("out of vehicle {}", v);
    her.seat_state = 0;
  }
  std::optional<float> play_once_clip(const std::vector<std::uint32_t>&) override {
    return clip_length;
  }
  std::optional<WeaponRecord> hero_weapon_for(const std::string& name) override {
    auto it = weapons.find(name);
    return it == weapons.end() ? std::nullopt : std::optional(it->second);
  }

  void remove_people(Guid g, bool remove) override { note("remove people {:#x} {}", g, remove); }
  void put_person_at(Guid g, Position at) override { note("put {:#x} at {:.1}", g, at); }
  void set_person_path(Guid g, const std::vector<Position>& points) override {
    note("path {:#x} {} points", g, points.size());
  }
  void spawn_scripted_person(Guid g, const std::string& name, std::uint32_t, Position at) override {
    note("spawn {:#x} {} at {:.1}", g, name, at);
  }
  // The note comes before the answer, so an attempt refused for an unloaded kind still shows in
  // `calls`.
  bool spawn_mission_person(const StorySpawn& s) override {
    note("story spawn {:#x}", s.id);
    return !unloaded_kinds.contains(s.template_name);
  }
  // Answers whether the riders changed: entering twice gives true and then false, and leaving
  // gives true only for someone aboard.
  bool despawn_person(Guid g, bool entering, Position) override {
    note("despawn {:#x} {}", g, entering);
    if (entering) return game_lists.riders.insert(g).second;
    return game_lists.riders.erase(g) > 0;
  }
  void set_follower(Guid g, bool follow, float near) override {
    note("follow {:#x} {} {}", g, follow, near);
  }
  void make_faction_hostile(const std::string& code, std::optional<float> seconds) override {
    note("hostile {} {:?}", code, seconds);
  }
  void expire_faction_hostility() override { note("expire hostility"); }
  // Replaces the whole set. The note lists the codes in sorted order, since they come from a set.
  void set_hostile_factions(const std::set<std::string>& codes) override {
    hostile = codes;
    note("hostile factions {}", std::vector<std::string>(codes.begin(), codes.end()));
  }
  // Filled by the test; `remove_people` does not add to it.
  std::vector<Guid> dead_people_ids() override { return dead; }
  bool keeps_loaded_layers() const override { return loaded_layers.has_value(); }
  void set_layer_loaded(std::uint32_t hash, bool loaded) override {
    if (loaded)
      loaded_layers->insert(hash);
    else
      loaded_layers->erase(hash);
  }
  bool layer_loaded(std::uint32_t hash) const override {
    return loaded_layers && loaded_layers->contains(hash);
  }
  // The clip name "missing" is the one way to make a load fail.
  std::expected<float, std::string> load_raw_clip(Guid, const std::string& clip) override {
    if (clip == "missing") return std::unexpected(std::string("not in the archive (missing)"));
    return 1.25f;
  }
  std::size_t raw_clips_playing() const override { return clips_playing; }
  void end_raw_clips() override {
    note("end raw clips");
    clips_playing = 0;
  }
  std::vector<StorySpawn> story_spawns() const override { return spawns; }

  bool has_prop(Guid id) const override { return props.contains(id); }
  std::optional<Position> prop_centre(Guid id) override {
    auto it = props.find(id);
    return it == props.end() ? std::nullopt : std::optional(it->second);
  }
  // True only the first time for an id. The prop stays in `props`, so `has_prop` still finds it
  // and `prop_info` reports it broken.
  bool destroy_prop(Guid id, Position, float) override { return broken.insert(id).second; }
  void remove_prop(Guid id) override { note("remove prop {:#x}", id); }
  bool has_prop_groups() const override { return prop_groups; }
  // Independent of `prop_groups`, and repeated calls for the same id keep answering 1.
  std::size_t spawn_prop_group(Guid id) override { return groups.contains(id) ? 1 : 0; }
  void move_prop(Guid id, Position at) override { note("move prop {:#x} to {:.1}", id, at); }
  void name_props(const std::vector<Guid>& ids, const std::string& name) override {
    note("name {} props {}", ids.size(), name);
  }
  std::size_t place_props_by_ids(const std::vector<Guid>& ids) override {
    note("place {} props", ids.size());
    return ids.size();
  }
  void remove_props(const std::vector<Guid>& ids) override { note("remove {} props", ids.size()); }
  BoxTest point_in_prop_box(Guid id, Position, float) override {
    auto it = boxes.find(id);
    return it == boxes.end() ? BoxTest::Unknown : it->second;
  }

  std::optional<PropInfo> prop_info(Guid id) override {
    if (!props.contains(id)) return std::nullopt;
    return PropInfo{0xabc, props.at(id), true, broken.contains(id)};
  }
  PropCounts prop_counts() override { return {props.size(), props.size(), 0, 0, 0, 0}; }

  // Compares the exact spelling, while the real world finds "Storm" when asked for "STORM".
  bool region_has_name(Guid region, const std::string& setting) override {
    return atmospheres.contains({region, setting});
  }
  std::optional<Position> ground_below_hero() override { return ground; }
  // True only when there was ground before and none after; her record is not touched.
  bool settle_hero_on_ground(std::optional<Position> before,
                             std::optional<Position> after) override {
    return before && !after;
  }
  // The trailing underscore keeps the parameter apart from the `speed` field.
  void set_vehicle_route(Guid v, const std::vector<Position>& points, float speed_) override {
    note("route {:#x} {} points at {}", v, points.size(), speed_);
  }
  // Height is ignored and the edge counts as inside: from a region at 0, 0 the point 30, 40 gives
  // 900 + 1600 = 2500. Where regions overlap, the first in the list wins.
  std::optional<MusicRegion> music_region_at(float x, float z) override {
    for (const auto& [at, region] : regions)
      if ((at[0] - x) * (at[0] - x) + (at[2] - z) * (at[2] - z) <= 2500.0f) return region;
    return std::nullopt;
  }
  std::vector<Radio> radios() override { return radio_list; }
  // Hands the results over once; the next run reports none unless the test adds more.
  std::vector<DeliveryResult> run_deliveries(float) override { return std::exchange(releases, {}); }
  std::vector<std::pair<Guid, Position>> delivered_objects() override { return {}; }
  std::vector<ObjectPose> delivery_draw_list() override { return {}; }
  bool delivery_carries(Guid g) override { return carried.contains(g); }
  void redirect_deliveries(Guid g, Position to) override { note("redirect {:#x} to {:.1}", g, to); }
  void start_delivery(const DeliveryOrder& o) override {
    orders.push_back(o);
    note("delivery {:#x} with {} aboard", o.carrier, o.cargo.size());
  }
  // A crate that is not carried leaves no note.
  void remove_crate(Guid g) override {
    if (carried.erase(g)) note("crate {:#x} removed", g);
  }
  // Moving into the returned vector leaves `crates` empty, so each crate is reported once.
  std::vector<BrokenCrate> take_broken_crates() override { return std::move(crates); }
  // A refused name returns before any note, unlike a refused story spawn. The crew gets a second
  // note only when there is one.
  bool start_vehicle_load(Guid g, const std::string& name,
                          std::vector<std::pair<std::string, std::string>> crew) override {
    if (unloadable.contains(name)) return false;
    note("load {:#x} {}", g, name);
    if (!crew.empty()) note("crew {:#x} {:?}", g, crew);
    return true;
  }
  std::vector<Guid> take_failed_vehicle_loads() override { return std::exchange(failed_loads, {}); }

  void set_support_rows(std::vector<SupportRow> rows) override { support_rows = std::move(rows); }
  void set_prop_seats(std::vector<hijack::PropSeatList> seats) override { prop_seats = std::move(seats); }
  std::vector<ObjectPose> prop_rider_poses() override { return rider_poses; }

  // One speed for every vehicle.
  float speed = 0;
  // Unset until rows are handed over, so a test can tell an empty menu from none sent.
  std::optional<std::vector<SupportRow>> support_rows;
  // Unset until the session hands the game a list.
  std::optional<std::vector<hijack::PropSeatList>> prop_seats;
  std::vector<ObjectPose> rider_poses;
  // The answer for any list of clips; unset means nothing played.
  std::optional<float> clip_length;
  std::set<std::string> hostile;
  std::vector<Guid> dead;
  // Tests may fill this beforehand to start with a prop already destroyed.
  std::set<Guid> broken;
  bool prop_groups = false;
  std::set<Guid> groups;
  std::set<Guid> carried;
  std::vector<BrokenCrate> crates;

 private:
  template <class... A>
  void note(std::string_view pattern, const A&... args) {
    calls.push_back(kq::format(pattern, args...));
  }
};

}  // namespace kq::alpha::mission::testing
