/*
 * Carries out the scripts' scene requests on the mission world: each request goes through
 * apply_scene_request, which visits the variant and passes the larger kinds to a helper. Guid 1 is
 * her character and takes its own path in most helpers; other guids are looked up among vehicles,
 * props, story people and scripted humans. Seating her can take several ticks, so the helpers
 * leave notes in the session's SeatWatches: a pending seat for a vehicle still to come up, or a
 * held seat while the template list is missing. carry_out_held_seat has to be called again and
 * again until it replays the held request.
 */
#include "kq-alpha/mission/scene_requests.hpp"

#include <cmath>

#include "kq-alpha/mission/human_entry.hpp"
#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-alpha/mission/vehicle_templates.hpp"
#include "kq-alpha/mission/world_updates.hpp"
#include "kq-alpha/npc/factions.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/host_services.hpp"

namespace kq::alpha::mission {
namespace r = game::request;
namespace {

// The clips "verifycamera" tries on her, in order.
constexpr std::uint32_t kVerifyCameraClips[] = {0x5ae2cef2, 0x005381c4, 0xb448382e};
// Stands for her action when it is not "verifycamera", or when no clip gives a length.
constexpr float kDefaultActionSeconds = 2.0f;

// Bundles references for one call and owns nothing, so it must not outlive the world, host and
// session it was built from.
struct Scene {
  MissionWorld& world;
  game::ScriptHost& host;
  MissionSession& session;
  SeatWatches& watches;
};

float distance(Position a, Position b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::string vec3_text(Position p) {
  return kq::format("Vec3({:.1}, {:.1}, {:.1})", p[0], p[1], p[2]);
}

// Gives an index into the world's vehicle list, the form the physics calls take. A vehicle without
// a guid never matches, and the first match wins.
std::optional<std::size_t> vehicle_by_guid(MissionWorld& world, Guid guid) {
  auto& list = world.vehicles();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].guid == guid) return i;
  return std::nullopt;
}

bool names_story_spawn(const MissionWorld& world, Guid guid) {
  for (const StorySpawn& s : world.story_spawns())
    if (s.id == guid) return true;
  return false;
}

// Points into the host's own table: null for an unknown guid, and valid only as long as that entry
// stays there.
const game::ObjectRecord* host_object(const game::ScriptHost& host, Guid guid) {
  auto it = host.context->objects.find(guid);
  return it == host.context->objects.end() ? nullptr : &it->second;
}

// Her position, velocity and seat follow the new place; she leaves any hijack.
void move_her(HeroRecord& her, Position to) {
  her.position = to;
  her.velocity = {0, 0, 0};
  // The vehicle index keeps its old value, so it means something only while seated() holds; check
  // that first, as her_seat_vehicle does.
  her.seat_state = 0;
  her.hijacking = false;
}

// Sets her on foot at a place. The loading screen comes up only when the caller asks for the test
// and she is present; her record moves in either case.
void put_her_at(MissionWorld& world, Position to, bool loading_test) {
  HeroRecord& her = world.hero();
  // The jump is measured from her old position, so this must run before move_her overwrites it.
  if (her.present && loading_test && distance(her.position, to) > kLoadingScreenJump) {
    world.scene().loading_screen = true;
    world.scene().loading_clock = 0;
  }
  move_her(her, to);
  her.hold = false;
  her.placement = to;
}

// Empties the vehicle's body slot; the driver places it anew from the host's record.
std::optional<std::size_t> take_body_out(MissionWorld& world, Guid guid) {
  // The index comes back even when no body was taken out, so a caller can tell a listed vehicle
  // without a body from a guid that is no vehicle.
  auto index = vehicle_by_guid(world, guid);
  if (!index || !world.world_up()) return index;
  VehicleRecord& v = world.vehicles()[*index];
  if (v.body) {
    world.remove_vehicle_body(*index);
    v.body.reset();
  }
  return index;
}

// Cuts the wait to its last tick but leaves pending_seat set; the seat itself is not cleared here.
// Does nothing when she waits for another vehicle or for none.
void end_seat_wait_if(SeatWatches& w, Guid guid) {
  if (w.pending_seat == guid) w.seat_wait = 1;
}

// Her own character cannot be removed this way. A vehicle loses its body but keeps its entry in
// the list, so indexes held elsewhere, such as her vehicle_index, stay right.
void remove(Scene& s, const r::Remove& q) {
  if (q.guid == 1) return;
  take_body_out(s.world, q.guid);
  end_seat_wait_if(s.watches, q.guid);
  if (s.world.world_up() && names_story_spawn(s.world, q.guid)) s.world.remove_people(q.guid, true);
}

// The guid is tried as a vehicle, a prop and a story person in turn, with no early return between
// them. A killed vehicle is marked wrecked and keeps its body, unlike a removed one; the people
// call gets false where remove passes true.
void kill(Scene& s, const r::Kill& q) {
  if (auto i = vehicle_by_guid(s.world, q.guid)) s.world.vehicles()[*i].wrecked = true;
  if (s.world.world_up() && s.world.has_prop(q.guid)) {
    const Position centre = s.world.prop_centre(q.guid).value_or(Position{});
    const bool broke = s.world.destroy_prop(q.guid, centre, 1.0f);
    log_line(kq::format("mission: the scripts killed prop {:#x}: {}", q.guid,
                        broke ? "broken" : "already broken"));
  }
  end_seat_wait_if(s.watches, q.guid);
  if (s.world.world_up() && names_story_spawn(s.world, q.guid))
    s.world.remove_people(q.guid, false);
}

// Handles her, vehicles, props and people by guid. An object a flight carries is left alone
// altogether, so its record is not even marked as changed.
void move(Scene& s, const r::Move& q) {
  if (s.watches.carried_by_flights.contains(q.guid)) return;
  if (q.guid == 1) {
    put_her_at(s.world, q.position, true);
    return;
  }
  // The driver places the vehicle anew from the record on a later step, also one that comes
  // into play only then.
  if (auto it = s.host.context->objects.find(q.guid); it != s.host.context->objects.end())
    it->second.changed = true;
  HeroRecord& her = s.world.hero();
  const auto index = take_body_out(s.world, q.guid);
  // She is in the vehicle whose body was just taken out, so she is set down at the new place and
  // waits to be seated again. This test must come before put_her_at, which clears her seat. A
  // target at or below kOutOfPlayHeight starts no wait.
  if (index && s.world.world_up() && her.present && her.seated() && her.vehicle_index == *index &&
      q.position[1] > kOutOfPlayHeight) {
    s.watches.pending_seat = q.guid;
    s.watches.seat_wait = kSeatWaitTicks;
    put_her_at(s.world, q.position, false);
    log_line(kq::format(
        "mission: the scripts moved {:#x} with her in it: she waits at {:.1} to be seated again",
        q.guid, q.position));
  }
  // The vehicle she waits for is being put out of play, so there is nothing left to wait for. The
  // height test is the opposite of the one above, so a single move cannot both start a wait and
  // cut it short.
  if (s.watches.pending_seat == q.guid && q.position[1] <= kOutOfPlayHeight)
    s.watches.seat_wait = 1;
  if (!s.world.world_up()) return;
  if (s.world.has_prop(q.guid)) s.world.move_prop(q.guid, q.position);
  // A story person is already the people's to place and is only moved; a human known just from the
  // scripts and tables is spawned at the new position instead.
  if (names_story_spawn(s.world, q.guid)) {
    s.world.put_person_at(q.guid, q.position);
  } else if (auto human = script_human_entry(*s.host.context, tables_or_empty(s.world), q.guid)) {
    s.world.spawn_scripted_person(q.guid, human->name, human->id, q.position);
  }
}

// Knows two goals, MoveTo and PathMove; another name, or a request without a location, does
// nothing.
void goal(Scene& s, const r::Goal& q) {
  if (!q.location) return;
  if (q.goal == "MoveTo") {
    const Guid location = q.target.value_or(0);
    const game::ObjectRecord* place = q.target ? host_object(s.host, location) : nullptr;
    if (q.guid == 1) {
      if (!place) return;
      // Scripts may repeat the order; the same target neither logs again nor resets the watch,
      // while a different one replaces it.
      if (s.watches.sent_to && s.watches.sent_to->first == location) return;
      log_line(
          kq::format("mission: the scripts send her to {:#x} at {:.1}", location, place->position));
      s.watches.sent_to = {location, place->position};
      return;
    }
    if (!s.world.world_up()) return;
    if (!names_story_spawn(s.world, q.guid) &&
        !script_human_entry(*s.host.context, tables_or_empty(s.world), q.guid))
      return;
    if (!place) return;
    log_line(
        kq::format("mission: {:#x} runs to {:#x} at {:.1}", q.guid, location, place->position));
    s.world.set_person_path(q.guid, {place->position});
  } else if (q.goal == "PathMove") {
    const Guid path = q.target.value_or(0);
    std::vector<Position> points;
    // An unknown path leaves the points empty, which ends in the "not driven" line below.
    if (auto it = s.session.paths.find(path); it != s.session.paths.end()) points = it->second;
    const game::ObjectRecord* self = host_object(s.host, q.guid);
    // Whoever rides a vehicle sends the vehicle along the path; someone on foot runs it, and only
    // if a story spawn with a world up.
    const std::optional<Guid> vehicle = self ? self->rides : std::nullopt;
    if (vehicle && !points.empty()) {
      log_line(kq::format(
          "mission: {:#x} drives {:#x} along path {:#x} ({} points, haste {:?}): {} to {}", q.guid,
          *vehicle, path, points.size(), q.haste, vec3_text(points.front()),
          vec3_text(points.back())));
      s.world.set_vehicle_route(*vehicle, points, q.haste.value_or(1.0f));
    } else if (!vehicle && !points.empty() && s.world.world_up() &&
               names_story_spawn(s.world, q.guid)) {
      log_line(kq::format("mission: {:#x} runs along path {:#x} ({} points) to {}", q.guid, path,
                          points.size(), vec3_text(points.back())));
      s.world.set_person_path(q.guid, points);
    } else {
      log_line(kq::format(
          "mission: PathMove for {:#x} along {:#x} not driven (vehicle {}, {} points)", q.guid,
          path, vehicle ? kq::format("Some({:x})", *vehicle) : std::string("None"), points.size()));
    }
  }
}

// Her position counts only while she is present and the camera follows her; otherwise the free
// camera's position stands in.
Position view_point(MissionWorld& world) {
  const HeroRecord& her = world.hero();
  if (her.present && world.camera().follows_her) return her.position;
  return world.camera().free_position;
}

// Takes a person into or out of her vehicle. When despawn_person refuses, nothing else happens. On
// getting out, a scripted human is spawned again at the view point, while a story person gets no
// spawn here.
void riders(Scene& s, Guid guid, bool entering) {
  const Position place = view_point(s.world);
  if (!s.world.world_up() || !s.world.despawn_person(guid, entering, place)) return;
  log_line(kq::format("people: {:08x} {} her vehicle", guid, entering ? "rides" : "gets out of"));
  if (entering || names_story_spawn(s.world, guid)) return;
  if (auto human = script_human_entry(*s.host.context, tables_or_empty(s.world), guid))
    s.world.spawn_scripted_person(guid, human->name, human->id, place);
}

void exit_vehicle(Scene& s, const r::ExitVehicle& q) {
  if (q.guid != 1) {
    riders(s, q.guid, false);
    return;
  }
  // Both waits are dropped first, even if she is not seated now; otherwise a seat asked for
  // earlier could still be given after the scripts told her to get out.
  s.watches.pending_seat.reset();
  s.watches.held_seat.reset();
  const HeroRecord& her = s.world.hero();
  if (her.present && s.world.world_up() && her.seat_state == 1 &&
      her.vehicle_index < s.world.vehicles().size())
    s.world.body_pose_of(her.vehicle_index);
}

// Returns true only when she was put on foot at the object's recorded place; seated at once, made
// to wait or ignored all give false. hold_for_templates is false on the replay of a held seat, so
// that one cannot be held a second time.
bool enter_vehicle(Scene& s, const r::EnterVehicle& q, bool hold_for_templates = true) {
  if (q.guid != 1) {
    riders(s, q.guid, true);
    return false;
  }
  HeroRecord& her = s.world.hero();
  // The vehicle is listed and its body is up, so she can be seated at once with no wait.
  if (auto index = vehicle_by_guid(s.world, q.vehicle);
      index && s.world.vehicles()[*index].body && her.present) {
    her.seat_state = 1;
    her.vehicle_index = *index;
    s.world.scene().vehicles_placed = true;
    return false;
  }
  const game::ObjectRecord* object = host_object(s.host, q.vehicle);
  if (!object) return false;
  // Whether the object stands for a vehicle template is the game's template list's to say; a
  // window's scripts can boot before its loader brought the list in, and the seat waits for it.
  if (hold_for_templates && !s.world.vehicle_templates()) {
    // The whole request is kept for the replay. There is one slot, so a later held request
    // replaces an earlier one.
    s.watches.held_seat = q;
    s.watches.held_seat_wait = kSeatWaitTicks;
    log_line(kq::format("mission: the game's vehicle templates are not in yet: her seat in {:#x} waits for them",
                        q.vehicle));
    return false;
  }
  // The object stands for a vehicle that is not up yet. She is moved to its place by move_her,
  // which brings up no loading screen and leaves hold and placement as they were.
  if (!object_faction_or_template(object->name, q.vehicle, s.world).empty()) {
    s.watches.pending_seat = q.vehicle;
    s.watches.seat_wait = kSeatWaitTicks;
    s.watches.vehicle_poll_countdown = 0;
    if (her.present) move_her(her, object->position);
    log_line(kq::format("mission: she waits at {:.1} for {:#x} to load, to be seated",
                        object->position, q.vehicle));
    return false;
  }
  // No vehicle answers to the object, so it serves as a mere place to stand; a long jump there
  // brings up the loading screen.
  put_her_at(s.world, object->position, true);
  s.session.ashore_watch = kAshoreTicks;  // the recorded place may be out at sea
  return true;
}

// Opening takes the gate's prop out of the world, and close_gate spawns its group again. A guid
// the host has no record of is logged as "?" but its prop is still removed.
void open_gate(Scene& s, const r::OpenGate& q) {
  const game::ObjectRecord* object = host_object(s.host, q.guid);
  const std::string name = object ? object->name : "?";
  if (s.world.world_up() && s.world.has_prop(q.guid)) {
    s.world.remove_prop(q.guid);
    log_line(
        kq::format("mission: Object.OpenGate {} ({:#x}): opened, its model and collision taken "
                   "down (inferred: no "
                   "opening animation)",
                   name, q.guid));
  } else {
    log_line(
        kq::format("mission: Object.OpenGate {} ({:#x}): no model of it up to open", name, q.guid));
  }
}

void close_gate(Scene& s, const r::CloseGate& q) {
  // The order of the tests matters: spawn_prop_group has an effect and runs only with prop groups
  // and a world up. A count of 0 is reported as already shut.
  const bool up =
      s.world.has_prop_groups() && s.world.world_up() && s.world.spawn_prop_group(q.guid) > 0;
  log_line(kq::format(
      "mission: Object.CloseGate {:#x}: {}", q.guid,
      up ? "shut, its model and collision back up" : "already shut, or not a layer's model here"));
}

// Queues a timed action. Other people's carry 0 seconds; hers carry the length of the clip played,
// or 2 seconds.
void do_action(Scene& s, const r::DoAction& q) {
  if (q.guid != 1) {
    log_line(kq::format("mission: {:#x} plays {}", q.guid, q.action));
    s.world.scene().timed_actions.push_back({q.action, q.guid, 0.0f});
    return;
  }
  float seconds = kDefaultActionSeconds;
  if (ascii_iequals(q.action, "verifycamera") && s.world.hero().present) {
    if (auto length =
            s.world.play_once_clip({std::begin(kVerifyCameraClips), std::end(kVerifyCameraClips)}))
      seconds = *length;
  }
  log_line(kq::format("mission: she plays {} ({:.1} s)", q.action, seconds));
  s.world.scene().timed_actions.push_back({q.action, 1, seconds});
}

void drop(Scene& s, const r::Drop& q) {
  // Every carried person is put down, whoever the request names.
  for (PersonRecord& p : s.world.people()) {
    // Only state 5 is changed, so people in the lower states stay as they are.
    if (p.state != 5) continue;
    p.state = 4;
    p.carried = false;
    log_line(kq::format("mission: {:#x} puts down {:?}", q.guid, p.guid));
  }
}

void layer_load(Scene& s, const std::string& name, const std::vector<Guid>& ids) {
  // The layer is noted as loaded even when it has no objects or none of its models goes up.
  if (s.world.keeps_loaded_layers()) s.world.set_layer_loaded(assets::hash_name(name), true);
  s.world.name_props(ids, name);
  const std::size_t count = s.world.place_props_by_ids(ids);
  if (count != 0) log_line(kq::format("layer {}: {} models put up", name, count));
}

void layer_unload(Scene& s, const std::string& name, const std::vector<Guid>& ids) {
  // Noted before the world test, so the layer counts as unloaded even while no world is up.
  if (s.world.keeps_loaded_layers()) s.world.set_layer_loaded(assets::hash_name(name), false);
  if (!s.world.world_up()) return;
  HeroRecord& her = s.world.hero();
  // The ground must be measured before the props go: comparing it with the measure taken
  // afterwards is how settle_hero_on_ground can tell whether her floor was part of the layer.
  const auto before = her.present ? s.world.ground_below_hero() : std::nullopt;
  s.world.remove_props(ids);
  // Seated, she rests on her vehicle and not on the floor, so there is nothing to settle.
  if (!her.present || her.seated()) return;
  const auto after = s.world.ground_below_hero();
  if (s.world.settle_hero_on_ground(before, after)) {
    log_line(
        kq::format("layer {}: the floor under her at {:.1} went with it: she waits for what comes "
                   "in its place",
                   name, her.position));
  } else if (before && her.position[1] - (*before)[1] > 0.3f) {
    // This branch only logs. With her at height 5.0 and the floor at 4.5 before the unload, the
    // gap of 0.5 is over 0.3 and the line says 0.50 m.
    log_line(
        kq::format("layer {}: she is {:.2} m over her floor, which stays: she comes down on it",
                   name, her.position[1] - (*before)[1]));
  }
}

// Collects the ids of the layer's objects by exact name. An unknown name leaves the list empty,
// yet the load or unload still runs and notes the layer's state.
void layer(Scene& s, const r::Layer& q) {
  std::vector<Guid> ids;
  if (auto objects = game::guid_by_exact_name(s.host.layers, q.name))
    for (const game::LayerObject& o : *objects) ids.push_back(o.id);
  switch (q.op) {
    case game::LayerOp::Load:
      layer_load(s, q.name, ids);
      break;
    case game::LayerOp::Unload:
      layer_unload(s, q.name, ids);
      break;
    case game::LayerOp::Reload:
      // A reload is an unload followed by a load, each with its own lines.
      layer_unload(s, q.name, ids);
      // Her floor was already checked during the unload, so a reload can set her waiting although
      // the same props are placed again here.
      layer_load(s, q.name, ids);
      break;
  }
}

void cinematic(Scene& s, const r::Cinematic& q) {
  // Only the end of a scene needs work here; its start is ignored.
  if (q.on) return;
  SceneSlots& scene = s.world.scene();
  if (scene.camera_shot) {
    scene.camera_shot.reset();
    log_line("mission: the scene ends; the camera is hers again");
  }
  // Letting go says how many did, once.
  if (s.world.raw_clips_playing() > 0) s.world.end_raw_clips();
}

}  // namespace

// Replays a held seat once the templates are in or the wait has run out, and returns what
// enter_vehicle returns. Call it once a tick, since each call without templates uses up one tick
// of the wait.
bool carry_out_held_seat(MissionWorld& world, game::ScriptHost& host, MissionSession& session) {
  SeatWatches& w = session.watches;
  if (!w.held_seat) return false;
  // The count drops only while the templates are missing. From 3, the first two calls leave 2 and
  // 1 and return; the third reaches 0 and goes on without the templates.
  if (!world.vehicle_templates() && --w.held_seat_wait != 0) return false;
  // The slot is emptied before the replay, so the request runs once whatever comes of it.
  const r::EnterVehicle q = *std::exchange(w.held_seat, std::nullopt);
  Scene s{world, host, session, w};
  w.held_seat_wait = 0;
  return enter_vehicle(s, q, false);
}

// Returns true only when an EnterVehicle request put her on foot at a recorded place. A request
// kind without a branch below passes without effect, so the caller gets false for it.
bool apply_scene_request(MissionWorld& world, game::ScriptHost& host, MissionSession& session,
                         const game::ScriptRequest& request) {
  Scene s{world, host, session, session.watches};
  HeroRecord& her = world.hero();
  SceneSlots& scene = world.scene();
  bool placed = false;
  std::visit(
      [&](const auto& q) {
        using T = std::decay_t<decltype(q)>;
        if constexpr (std::is_same_v<T, r::Remove>) {
          remove(s, q);
        } else if constexpr (std::is_same_v<T, r::Kill>) {
          kill(s, q);
        } else if constexpr (std::is_same_v<T, r::Move>) {
          move(s, q);
        } else if constexpr (std::is_same_v<T, r::Turn>) {
          // While she is seated the turn is dropped, not kept for later.
          if (q.guid == 1 && her.present && !her.seated()) her.heading = q.yaw;
        } else if constexpr (std::is_same_v<T, r::Goal>) {
          goal(s, q);
        } else if constexpr (std::is_same_v<T, r::ExitVehicle>) {
          exit_vehicle(s, q);
        } else if constexpr (std::is_same_v<T, r::EnterVehicle>) {
          placed = enter_vehicle(s, q);
        } else if constexpr (std::is_same_v<T, r::Follow>) {
          world.set_follower(q.guid, q.target.has_value(), q.near);
        } else if constexpr (std::is_same_v<T, r::OpenGate>) {
          open_gate(s, q);
        } else if constexpr (std::is_same_v<T, r::CloseGate>) {
          close_gate(s, q);
        } else if constexpr (std::is_same_v<T, r::Weapons>) {
          // The flag is the reverse of q.on, so the two differ when nothing needs doing: asked on
          // while not put away, false against true, returns. That return leaves only the visitor,
          // not the whole function.
          if (q.guid != 1 || !her.present || her.weapons_put_away != q.on) return;
          her.weapons_put_away = !q.on;
          log_line(kq::format("mission: her weapons {}", q.on ? "back in her hands" : "put away"));
        } else if constexpr (std::is_same_v<T, r::Usable>) {
          // erase and insert both tell whether the set changed, so a repeated request is not
          // logged again.
          const bool changed = q.on ? scene.kept_from_her.erase(q.guid) > 0
                                    : scene.kept_from_her.insert(q.guid).second;
          if (changed)
            log_line(kq::format("mission: vehicle {:#x} {} to her", q.guid,
                                q.on ? "usable again" : "kept from"));
        } else if constexpr (std::is_same_v<T, r::Pursuit>) {
          // The scripts' faction name is turned into the game's code first; a name without one
          // starts no pursuit and is only logged.
          if (auto code = npc::faction_code_for_script(q.faction)) {
            world.make_faction_hostile(*code, q.seconds);
          } else {
            log_line(kq::format("mission: a pursuit by {}, not an army here", q.faction));
          }
        } else if constexpr (std::is_same_v<T, r::PursuitClear>) {
          world.expire_faction_hostility();
        } else if constexpr (std::is_same_v<T, r::DoAction>) {
          do_action(s, q);
        } else if constexpr (std::is_same_v<T, r::Drop>) {
          drop(s, q);
        } else if constexpr (std::is_same_v<T, r::RawClip>) {
          auto length = world.load_raw_clip(q.guid, q.clip);
          if (!length) {
            log_line(
                kq::format("raw-clip: {:#x} cannot play {}: {}", q.guid, q.clip, length.error()));
          } else {
            log_line(kq::format("raw-clip: {:#x} plays {} ({:.2} s)", q.guid, q.clip, *length));
          }
        } else if constexpr (std::is_same_v<T, r::Outfit>) {
          if (q.guid == 1) her.outfit = q.model;
        } else if constexpr (std::is_same_v<T, r::Layer>) {
          layer(s, q);
        } else if constexpr (std::is_same_v<T, r::Atmosphere>) {
          if (world.world_up() && !world.region_has_name(q.region, q.setting))
            log_line(
                kq::format("atmosphere: no region {:08x} with a record {}", q.region, q.setting));
        } else if constexpr (std::is_same_v<T, r::AtmosphereImmediate>) {
          scene.atmosphere_immediate = q.on ? 1 : 0;
        } else if constexpr (std::is_same_v<T, r::LoadingScreen>) {
          scene.loading_screen = q.on;
          // The clock restarts on both on and off, so no time carries over from one screen to the
          // next.
          scene.loading_clock = 0;
        } else if constexpr (std::is_same_v<T, r::CameraShot>) {
          log_line(
              kq::format("mission: camera shot {} from {:#x} to {:#x}", q.shot, q.base, q.target));
          // A new shot replaces a running one outright; it lasts until another comes or a
          // Cinematic request with on false clears it.
          scene.camera_shot = CameraShotSlot{q.shot, q.base, q.target};
        } else if constexpr (std::is_same_v<T, r::Cinematic>) {
          cinematic(s, q);
        }
      },
      request);
  return placed;
}

}  // namespace kq::alpha::mission
