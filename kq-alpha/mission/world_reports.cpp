// What the world reports to the scripts each tick and each step: deliveries, crates, people
// who moved, posted events, ending actions, state texts, raw-clip meetings, poses, the context
// offered, vehicles to and from the host, vehicle loads, the dead, the camera and visibility.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-alpha/mission/vehicle_templates.hpp"
#include "kq-alpha/mission/world_updates.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-game/events/event_world.hpp"
#include "kq-game/host/host_services.hpp"
#include "kq-game/host/object_table.hpp"
#include "kq-game/mission/host_hooks.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/host_queries.hpp"
#include "kq-game/mission/voice_lines.hpp"

namespace kq::alpha::mission {
namespace {

// Added to the host clock when a flight carries an object. A vehicle carried at clock 10 has its
// poses held back by vehicles_to_host until the clock reads 13.
constexpr double kDeliveryPoseHold = 3.0;
constexpr float kStorySpawnReach = 200.0f;
// Limit on the difference in position[1] alone, checked beside the item's radius, so an item must
// pass both to be offered.
constexpr float kContextHeight = 2.5f;
constexpr float kViewRange = 400.0f;
constexpr float kRayStopShort = 4.0f;
constexpr float kStepPast = 0.1f;
// Number of calls skipped between two polls: the countdown falls from 10 to 0 over ten calls, and
// the eleventh does the work.
constexpr std::uint32_t kVehiclePollEvery = 10;

// Indexed by a person's state byte, so the order is part of the meaning: moving an entry changes
// what the scripts are told for that state.
constexpr std::array<std::string_view, 6> kKnockDownTexts = {
    "Upright.KnockDown",          "KnockedDown.Idle", "KnockedDown.Getup",
    "KnockedDown.SubdueDefender", "Subdued.Idle",     "Carried.Idle"};

}  // namespace

std::string_view knock_down_text(std::uint8_t state) {
  // A state past the end of the table reads as its first text: 5 gives "Carried.Idle", while 6 and
  // 255 both give the entry at 0.
  return state < kKnockDownTexts.size() ? kKnockDownTexts[state] : kKnockDownTexts[0];
}

void deliveries_and_crates(MissionSession& s, game::ScriptHost& host, MissionWorld& world,
                           float step) {
  if (world.physics_up()) {
    for (const DeliveryResult& r : world.run_deliveries(step)) {
      for (Guid g : r.carried) {
        s.watches.carried_by_flights.insert(g);
        // Without the hold, vehicles_to_host would go on sending the pose of a carried vehicle and
        // compete with the one reported here.
        s.watches.pose_hold[g] = host.clock + kDeliveryPoseHold;
      }
      game::update_object_pose(host, r.object, r.at, 0);
      ++s.deliveries;
      // Extracting takes the goal out of the map while keeping it alive for the two calls below,
      // so one goal reports its arrival once. The goal's guid may differ from that of the
      // delivered object.
      if (auto goal = s.delivery_goals.extract(r.object)) {
        // The move comes before the arrival notice, so whatever the notice sets off finds the
        // goal's object and its riders already in place.
        game::move_object_with_riders(*host.context, goal.mapped().guid, r.at);
        game::delivery_arrived(host, goal.mapped().guid, goal.mapped().goal);
      }
    }
    for (const auto& [guid, at] : world.delivered_objects())
      game::update_object_pose(host, guid, at, 0);
  }
  // Crates are taken outside the physics check, so those already broken are still reported while
  // physics is down.
  for (const BrokenCrate& c : world.take_broken_crates()) {
    const std::string items =
        c.pickups.empty() ? std::string("nothing") : join_texts(c.pickups, ", ");
    log_line(
        kq::format("mission: crate {:#x} broken open at {:.1}: it leaves {}", c.guid, c.at, items));
    game::set_object_health(host, c.guid, 0);
  }
}

void people_moved(game::ScriptHost& host, MissionWorld& world) {
  for (PersonRecord& p : world.people()) {
    // A person without a guid keeps the moved flag, so the movement is reported once a guid has
    // been given.
    if (!p.guid || !p.moved) continue;
    p.moved = false;
    game::update_object_pose(host, *p.guid, p.position, p.heading);
  }
}

void posted_events_and_cues(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  WorldQueues& q = world.queues();
  // The names leave the queue before any is posted. An event queued during the loop then waits for
  // the next call instead of changing the list being walked.
  std::vector<std::string> events = std::move(q.posted_events);
  q.posted_events.clear();
  for (const std::string& name : events) {
    // Listeners are counted afresh for each event, since posting the one before may have changed
    // who waits. The count goes to the log alone; an event nobody waits for is posted too.
    const auto listeners = game::script_event_listeners(host);
    const auto count = std::count(listeners.begin(), listeners.end(), name);
    log_line(kq::format("mission: posted {:?}, {} script events waiting for it", name, count));
    game::post_script_event(host, name, false);
  }
  for (std::string& cue : q.sound_cues) s.sound_cues.push_back({std::move(cue), false});
  q.sound_cues.clear();
}

void ending_actions(game::ScriptHost& host, MissionWorld& world, float step) {
  std::vector<TimedAction>& actions = world.scene().timed_actions;
  // Ended actions are collected first and reported after the erasing is done, so a new action
  // added in response cannot invalidate the iterator of the loop below.
  std::vector<TimedAction> ended;
  for (TimedAction& a : actions) a.seconds -= step;
  for (auto it = actions.begin(); it != actions.end();) {
    // Zero counts as ended: an action with 0.05 left and a step of 0.1 falls to -0.05 and ends in
    // this call, and the overshoot is not carried on.
    if (it->seconds <= 0) {
      ended.push_back(std::move(*it));
      it = actions.erase(it);
    } else {
      ++it;
    }
  }
  for (const TimedAction& a : ended) {
    log_line(kq::format("mission: {:#x}'s {} ends", a.guid, a.action));
    game::mark_script_object_ready(host, a.guid);
  }
}

void state_texts(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  for (const PersonRecord& p : world.people()) {
    if (!p.guid) continue;
    const std::string text(knock_down_text(p.state));
    auto it = s.human_states.find(*p.guid);
    const std::string_view last =
        it == s.human_states.end() ? std::string_view("Upright.Idle") : it->second;
    // The host hears of changes alone. The last text sent is kept per guid in the session, so a
    // person lying still causes no further calls.
    if (text == last) continue;
    s.human_states[*p.guid] = text;
    game::set_human_state(host, *p.guid, text);
  }
}

void raw_clip_meetings(game::ScriptHost& host, MissionWorld& world) {
  // Taken out of the queue before handling, so a meeting added by one of the calls below is kept
  // for the next round.
  auto meetings = std::move(world.queues().raw_clip_meetings);
  world.queues().raw_clip_meetings.clear();
  for (RawClipMeeting& m : meetings) {
    // Kind 1 sends the text as a clip's voice line and kind 0 as a meeting notice; a meeting of
    // another kind is dropped without a log line.
    if (m.kind == 1) {
      game::queue_clip_voice_line(host, m.guid, m.text);
    } else if (m.kind == 0) {
      log_line(kq::format("raw-clip: {:#x} meets {}", m.guid, m.text));
      game::push_meeting_notice(host, m.guid, std::move(m.text));
    }
  }
}

void object_poses(game::ScriptHost& host, MissionWorld& world) {
  for (const ObjectPose& p : world.queues().object_poses)
    game::update_object_pose(host, p.guid, p.position, p.heading);
  world.queues().object_poses.clear();
}

void prop_riders(game::ScriptHost& host, MissionWorld& world) {
  for (const ObjectPose& p : world.prop_rider_poses())
    game::update_object_pose(host, p.guid, p.position, p.heading);
  // Every layer object the scripts' people ride goes to the game; the riders step passes over
  // those that are no placed prop (a layer vehicle and its crew).
  std::vector<hijack::PropSeatList> seats;
  for (auto& [owner, members] : game::objects_by_layer_owner(*host.context)) {
    hijack::PropSeatList& prop = seats.emplace_back();
    prop.prop = owner;
    for (game::LayerOwnerMember& m : members)
      prop.seats.push_back({std::move(m.member), m.guid, std::move(m.text)});
  }
  // Sent even when the list is empty, so the game also learns that the last rider has left.
  world.set_prop_seats(std::move(seats));
}

void removed_objects(game::ScriptHost& host, MissionWorld& world) {
  // The exchange leaves the host an empty list, so a removal is passed on once, and removals noted
  // while these are handled are kept for the next call.
  std::vector<Guid> removed = std::exchange(host.context->removed_objects, {});
  if (removed.empty()) return;
  world.remove_props(removed);
  for (const Guid guid : removed) world.remove_people(guid, true);
}

void story_spawns(game::ScriptHost& host, MissionWorld& world) {
  const HeroRecord& her = world.hero();
  if (!her.present) return;
  // The predicate does the spawning itself: true means the request is settled and leaves the list,
  // false keeps it for a later call.
  std::erase_if(host.context->story_spawns, [&](const game::HostSpawn& spawn) {
    const float dx = spawn.position[0] - her.position[0], dy = spawn.position[1] - her.position[1],
                dz = spawn.position[2] - her.position[2];
    // Written as a negated <= so that a distance that is not a number counts as too far and the
    // spawn waits. An offset of (120, 0, 160) is exactly 200 and is within reach.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= kStorySpawnReach)) return false;
    // A guid already placed as a prop needs no person, so its request is dropped without spawning.
    if (world.has_prop(spawn.guid)) return true;
    // A spawn asked for before its kind has loaded waits for it rather than being lost.
    return world.spawn_mission_person(
        StorySpawn{spawn.guid, spawn.what, spawn.what, spawn.position, std::nullopt});
  });
}

void context_offered(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  const HeroRecord& her = world.hero();
  auto& offer = world.scene().context_offer;
  // The scene's offer is cleared here but the session's last text is kept, so leaving a vehicle
  // beside the same item logs nothing new.
  if (!her.present || her.seated()) {
    offer.reset();
    return;
  }
  const auto& offers = host.context->offered_actions;
  std::optional<game::MapItem> best;
  float nearest = std::numeric_limits<float>::infinity();
  for (game::MapItem& item : game::host_map_items(host)) {
    // Inside the loop this name hides the outer one: here it is the host's action for the item,
    // outside it is the scene's offer. An item without an action gets a radius of 2.
    auto offer = offers.find(item.guid);
    const float radius = offer == offers.end() ? 2.0f : offer->second.radius;
    const float d = ground_distance(item.position, her.position);
    // Because d >= nearest is passed over, the first of two equally near items wins.
    if (d > radius || std::abs(item.position[1] - her.position[1]) > kContextHeight || d >= nearest)
      continue;
    nearest = d;
    best = std::move(item);
  }
  if (best) {
    std::string text = format_objectives_text(s, best->text);
    // Set before the text is compared, since the nearest item may change to another guid with the
    // same words; the scene must follow it even though nothing is logged.
    offer = ContextOffer{best->guid, text};
    if (s.context_offered == text) return;
    log_line(kq::format("context: {:?} offered at {:#x}", text, best->guid));
    s.context_offered = std::move(text);
    return;
  }
  offer.reset();
  if (s.context_offered) {
    log_line("context: none offered");
    s.context_offered.reset();
  }
}

void vehicles_from_host(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  auto& vehicles = world.vehicles();
  for (std::size_t i = 0; i < vehicles.size(); ++i) {
    if (!vehicles[i].guid) continue;
    const Guid g = *vehicles[i].guid;
    auto it = host.context->objects.find(g);
    if (it == host.context->objects.end() || !it->second.changed ||
        it->second.position[1] <= -1000.0f)
      continue;
    // Checked before the flag is cleared, so a change made to a vehicle while a flight carries it
    // stays pending and is applied after the flight.
    if (world.delivery_carries(g)) continue;
    it->second.changed = false;
    // The seat is tried once the vehicle stands at its new place, and not at all when the
    // placement fails.
    if (world.place_vehicle(i, it->second.position, it->second.yaw)) seat_if_pending(s, world, i);
  }
}

void vehicles_to_host(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  // Holds that have run out are dropped before the loop reads them; one set to 13 is already over
  // at clock 13.
  std::erase_if(s.watches.pose_hold, [&](const auto& e) { return host.clock >= e.second; });
  auto& vehicles = world.vehicles();
  for (std::size_t i = 0; i < vehicles.size(); ++i) {
    const VehicleRecord& v = vehicles[i];
    if (!v.guid) continue;
    // insert(...).second is true the first time a guid is added, so a wreck sets the health to 0
    // once. It stands before the hold check, so a vehicle under a pose hold still reports its
    // wreck.
    if (v.wrecked && s.wrecks_reported.insert(*v.guid).second)
      game::set_object_health(host, *v.guid, 0);
    if (s.watches.pose_hold.contains(*v.guid)) continue;
    auto at = world.vehicle_position(i);
    if (!at) continue;
    game::update_object_pose(host, *v.guid, *at, world.vehicle_heading(i).value_or(0));
  }
}

// The crew the scripts seated in the vehicle, in the order they seated them, each in a seat its
// template gives a rider of his kind: the game seats these, not the template's own crew, so
// that whom the scripts spawned and whom the game draws are the same. A rider for whom the
// template has no free seat of his kind is left out.
std::vector<std::pair<std::string, std::string>> scripts_crew(const game::HostContext& host,
                                                              Guid vehicle,
                                                              const std::string& name,
                                                              const MissionWorld& world) {
  const std::vector<engine::SeatLink> seats = engine::seat_links_by_name(tables_or_empty(world), name);
  // Runs parallel to the seats, so riders of the same kind get different ones. With seats for
  // kinds A, B, A and two riders of kind A, the first takes seat 0 and the second seat 2.
  std::vector<bool> taken(seats.size(), false);
  std::vector<std::pair<std::string, std::string>> crew;
  for (const auto& [guid, record] : host.objects) {
    if (record.rides != vehicle || !record.seated) continue;
    for (std::size_t i = 0; i < seats.size(); ++i) {
      if (taken[i] || !ascii_iequals(seats[i].linked, record.name)) continue;
      taken[i] = true;
      crew.emplace_back(seats[i].seat, record.name);
      break;
    }
  }
  return crew;
}

void vehicle_loads(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  if (s.watches.vehicle_poll_countdown > 0) {
    --s.watches.vehicle_poll_countdown;
    return;
  }
  // Reset before the check for her presence, so a poll that finds her absent also waits a full
  // round before the next.
  s.watches.vehicle_poll_countdown = kVehiclePollEvery;
  const HeroRecord& her = world.hero();
  if (!her.present) return;
  std::set<Guid> in_play;
  for (const VehicleRecord& v : world.vehicles())
    if (v.guid) in_play.insert(*v.guid);
  // A load that brought its vehicle into play or failed holds its slot no longer; neither is
  // asked for again.
  const auto end_load = [&](Guid g) {
    // A guid is marked as ended when it held a loading slot. A vehicle in play that was never
    // loaded from here is not marked, and may be asked for later if it leaves play.
    if (s.watches.loading_vehicles.erase(g)) s.watches.ended_vehicle_loads.insert(g);
  };
  for (const Guid g : in_play) end_load(g);
  for (const Guid g : world.take_failed_vehicle_loads()) end_load(g);
  std::vector<std::pair<float, Guid>> wanted;
  for (const auto& [guid, record] : host.context->objects) {
    if (in_play.contains(guid) || s.watches.loading_vehicles.contains(guid) ||
        s.watches.ended_vehicle_loads.contains(guid))
      continue;
    // The host's vehicles are its objects that a vehicle template stands for; a record's
    // vehicle flag is her being in a vehicle, which no other object's record carries.
    if (guid == 1 || record.person || record.member ||
        object_faction_or_template(record.name, guid, world).empty())
      continue;
    wanted.emplace_back(distance(record.position, her.position), guid);
  }
  // Nearest vehicles load first; the stable sort keeps the host's order among those equally far.
  std::stable_sort(wanted.begin(), wanted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t loading = s.watches.loading_vehicles.size();
  // The comparison comes first because the subtraction is unsigned and would wrap if more than the
  // limit were loading. With 20 of 24 in flight the room is 4.
  const std::size_t room = loading >= kVehicleLoadsInFlight ? 0 : kVehicleLoadsInFlight - loading;
  std::size_t started = 0;
  for (std::size_t i = 0; i < wanted.size() && started < room; ++i) {
    const Guid g = wanted[i].second;
    const std::string& name = host.context->objects.at(g).name;
    // A refused start uses up no room: the loop goes on to the next nearest, and the refused one
    // is a candidate again at the next poll.
    if (!world.start_vehicle_load(g, name, scripts_crew(*host.context, g, name, world))) continue;
    s.watches.loading_vehicles.insert(g);
    ++started;
  }
}

void dead_people(game::ScriptHost& host, MissionWorld& world) {
  // No record is kept of who was reported, unlike with wrecks, so the health is set again for as
  // long as the world lists the person.
  for (Guid g : world.dead_people_ids()) game::set_object_health(host, g, 0);
}

bool view_blocked(MissionWorld& world, Position eye, Position at, Guid target) {
  const float total = distance(eye, at);
  // Keeps the division below from running on a zero length; an eye standing at the object sees it.
  if (!(total > 0)) return false;
  const Position dir{(at[0] - eye[0]) / total, (at[1] - eye[1]) / total, (at[2] - eye[2]) / total};
  float travelled = 0;
  for (int cast = 0; cast < kVisibilityCasts; ++cast) {
    const Position from{eye[0] + dir[0] * travelled, eye[1] + dir[1] * travelled,
                        eye[2] + dir[2] * travelled};
    // Measured from the current start. For an object 50 away the first ray is 46 long; after an
    // ownerless hit at 10 the next starts at 10.1 and is 35.9 long.
    const float reach = total - kRayStopShort - travelled;
    if (!(reach > 0)) return false;
    auto hit = world.ray_cast_with_owner(from, dir, reach);
    if (!hit) return false;
    if (const Guid* owner = std::get_if<Guid>(&hit->owner); owner && *owner == target) return false;
    if (!std::holds_alternative<OwnerlessCollider>(hit->owner)) return true;
    travelled += hit->distance + kStepPast;  // foliage and the like: step through
  }
  // When the casts run out on ownerless colliders alone, the object counts as visible.
  return false;
}

void camera_and_visibility(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  const CameraRecord& camera = world.camera();
  game::PlayerView view{camera.eye, camera.direction, camera.fov_degrees * kRadiansPerDegree, 1.0f,
                        kViewRange};
  game::set_script_view(host, view);
  std::set<Guid> seen;
  std::vector<std::tuple<Guid, Position, bool, bool>> results;
  for (Guid g : game::watched_visibility_objects(host)) {
    auto it = host.context->objects.find(g);
    if (it == host.context->objects.end()) continue;
    Position at = it->second.position;
    // The session's live position is preferred to the host's, so the test uses the fresher place
    // when there is one.
    if (auto live = s.live_positions.find(g); live != s.live_positions.end()) at = live->second;
    const bool in_view = game::in_view_cone(view, at);
    // Rays are cast just for objects already inside the view cone. Without physics nothing blocks,
    // and being in the cone is enough.
    const bool blocked = in_view && world.physics_up() && view_blocked(world, camera.eye, at, g);
    if (in_view && !blocked) seen.insert(g);
    results.emplace_back(g, at, in_view, blocked);
  }
  // The host gets the complete set in one call; the loop after it serves the log and the session's
  // memory alone.
  game::set_visible_objects(host, seen);
  for (const auto& [g, at, in_view, blocked] : results) {
    const bool now = seen.contains(g);
    auto it = s.visible.find(g);
    // An object without an entry is logged on its first check even when it is not visible; after
    // that, a change is needed.
    if (it != s.visible.end() && it->second == now) continue;
    s.visible[g] = now;
    log_line(
        kq::format("mission: {} ({:#x}) at {:.1} {} for the scripts (in view {}, behind something "
                   "{}, {:.0} m from "
                   "the camera)",
                   host.context->objects.at(g).name, g, at, now ? "on screen" : "not on screen",
                   in_view, blocked, distance(camera.eye, at)));
  }
}

}  // namespace kq::alpha::mission
