// The watches that place her: arrival where the scripts sent her, the spawn-point poll, the
// seat wait, the ashore search, seating, her vehicle for the scripts, and riders.
#include <cmath>
#include <numbers>

#include "kq-alpha/mission/world_updates.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/host_services.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/mission_glue.hpp"

namespace kq::alpha::mission {
namespace {

constexpr float kSpawnPointReach = 20.0f;
constexpr float kRiderReach = 6.0f;
// The rider clock grows by 0.1 a call, so this comes to about 150 calls of riders_step with her
// out of the vehicle.
constexpr float kRidersOutSeconds = 15.0f;
constexpr std::uint32_t kAshoreEvery = 30;
constexpr int kAshoreRings = 60;

// Position and placement are set to the same point, and her speed, seat and hold are cleared with
// them, so nothing of her former state carries over to the new spot.
void put_her_down(HeroRecord& her, Position at) {
  her.position = at;
  her.velocity = {0, 0, 0};
  her.seat_state = 0;
  her.hold = false;
  her.placement = at;
}

}  // namespace

float distance(Position a, Position b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Height is left out, so a person on a slope or a deck above her still counts as near.
float ground_distance(Position a, Position b) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

Position focus_point(MissionWorld& world) {
  const CameraRecord& camera = world.camera();
  if (camera.free || !world.hero().present) return camera.free_position;
  return world.hero().position;
}

// Stays armed while she is seated or absent, and fires once: the target is cleared before the
// scripts' object 1 is given the pose. That pose is the target point itself, not the spot within
// reach where she stands.
void arrival_watch(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  const HeroRecord& her = world.hero();
  if (!s.watches.sent_to || !her.present || her.seated()) return;
  const auto [guid, at] = *s.watches.sent_to;
  if (distance(her.position, at) >= kArrivalReach) return;
  s.watches.sent_to.reset();
  log_line(kq::format("mission: she got to {:#x}, where the scripts sent her", guid));
  game::update_object_pose(host, 1, at, her.heading);
}

// Each call uses up one try. A missing name, guid, object record or hero leaves the rest of the
// tries for later calls; once all are found the poll ends, even when she is already within 20 of
// the point and is not moved.
void spawn_point_poll(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  if (s.spawn_poll == 0) return;
  --s.spawn_poll;
  auto name = game::evaluate_spawn_point(host);
  if (!name) return;
  auto guid = game::guid_by_object_name(host, *name);
  if (!guid) return;
  auto record = host.context->objects.find(*guid);
  HeroRecord& her = world.hero();
  if (record == host.context->objects.end() || !her.present) return;
  s.spawn_poll = 0;
  const Position at = record->second.position;
  if (distance(her.position, at) <= kSpawnPointReach) return;
  put_her_down(her, at);
  log_line(kq::format("mission: she starts at the scripts' spawn point {} ({:.1})", *name, at));
}

// Acts only on the call that takes the count from 1 to 0. If a seat is still pending then, it is
// given up and the search for land starts in its place.
void seat_wait(MissionSession& s, MissionWorld&) {
  if (s.watches.seat_wait == 0) return;
  if (--s.watches.seat_wait != 0 || !s.watches.pending_seat) return;
  log_line(kq::format("mission: {:#x} to seat her in did not load: she goes ashore",
                      *s.watches.pending_seat));
  s.watches.pending_seat.reset();
  s.ashore_watch = kAshoreTicks;
}

// Rings run from 25 to 1500 out, nearest first, with a point for about every 10 of radius but at
// least 8: radius 25 gets 8, radius 100 gets 10, radius 1500 gets 150.
std::vector<std::pair<float, std::uint32_t>> ashore_rings() {
  std::vector<std::pair<float, std::uint32_t>> out;
  for (int ring = 1; ring <= kAshoreRings; ++ring) {
    const float radius = 25.0f * static_cast<float>(ring);
    out.emplace_back(radius, std::max<std::uint32_t>(8, sat_cast<std::uint32_t>(radius / 10.0f)));
  }
  return out;
}

void ashore_watch(MissionSession& s, MissionWorld& world) {
  HeroRecord& her = world.hero();
  if (s.ashore_watch == 0 || !her.present || !her.hold) return;
  const std::uint32_t before = s.ashore_watch--;
  // The rays are costly, so only one call in 30 searches. Counting down from 90, the searches fall
  // at 61, 31 and 1, so the last one comes just as the watch runs out.
  if (before % kAshoreEvery != 1) return;
  if (!world.physics_up()) {
    s.ashore_watch = 0;
    return;
  }
  const float sea = std::max(world.scene().water_level, kSeaFloor);
  if (her.position[1] > sea) {
    s.ashore_watch = 0;
    return;
  }
  for (const auto& [radius, points] : ashore_rings()) {
    for (std::uint32_t i = 0; i < points; ++i) {
      const double angle = 2.0 * std::numbers::pi * i / points;
      const Position from{her.position[0] + static_cast<float>(std::cos(angle)) * radius, 600.0f,
                          her.position[2] + static_cast<float>(std::sin(angle)) * radius};
      auto hit = world.ray_cast(from, Position{0, -1, 0}, 1200.0f);
      if (!hit) continue;
      // The ray starts at 600 and points straight down, so a hit after 580 is ground at height 20,
      // and she is put at 21.
      const float height = 600.0f - hit->distance;
      // Land must stand more than half a unit above the sea and be no steeper than about 45
      // degrees, which is where the upward part of a unit normal drops to 0.7.
      if (height <= sea + 0.5f || hit->normal[1] <= 0.7f) continue;
      her.position = {from[0], height + 1.0f, from[2]};
      her.velocity = {0, 0, 0};
      her.hold = false;
      s.ashore_watch = 0;
      return;
    }
  }
}

// The check for an empty guid comes first because two empty optionals compare equal: without it, a
// vehicle with no guid would match when no seat is pending.
void seat_if_pending(MissionSession& s, MissionWorld& world, std::size_t vehicle) {
  const VehicleRecord& v = world.vehicles()[vehicle];
  if (!v.guid || s.watches.pending_seat != v.guid) return;
  HeroRecord& her = world.hero();
  her.seat_state = 1;
  her.vehicle_index = vehicle;
  her.hold = true;
  world.scene().vehicles_placed = true;
  s.watches.pending_seat.reset();
  s.watches.seat_wait = 0;
  log_line(kq::format("mission: she is seated in {} ({:#x}){}", v.name, *v.guid,
                      v.kind == "boat" ? ", afloat" : ""));
}

// Tells the scripts only about changes, by comparing with the vehicle last told. It keeps quiet
// while a seat is pending, and a move straight from one vehicle to another sends just the new
// seat.
void tell_her_vehicle(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  if (s.watches.pending_seat) return;
  std::optional<Guid> now;
  if (const VehicleRecord* v = her_seat_vehicle(world)) now = v->guid;
  if (now == s.watches.told_vehicle) return;
  if (now) {
    game::seat_object(host, 1, *now);
  } else {
    game::unseat_object(host, 1);
  }
  s.watches.told_vehicle = now;
}

void riders_step(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  HeroRecord& her = world.hero();
  const std::set<Guid>& riders = world.lists().riders;  // kept by the people's own operations
  if (her.present && her.seated()) {
    // The guids are gathered first because despawn_person may take the people's records again,
    // which would upset a loop still running over them.
    std::vector<Guid> boarding;
    for (const PersonRecord& p : world.people())
      if (p.alive && p.follows_her && p.guid &&
          ground_distance(p.position, her.position) <= kRiderReach)
        boarding.push_back(*p.guid);
    for (Guid g : boarding) {
      if (!world.despawn_person(g, true, her.position)) continue;
      if (her.vehicle_index < world.vehicles().size() && world.vehicles()[her.vehicle_index].guid)
        game::seat_object(host, g, *world.vehicles()[her.vehicle_index].guid);
      log_line(kq::format("people: {:08x} gets in her vehicle with her", g));
      s.riders_out_clock = 0;
    }
  } else if (her.present && !riders.empty()) {
    s.riders_out_clock += 0.1f;
    if (s.riders_out_clock >= kRidersOutSeconds) {
      // A copy is needed: despawn_person takes people out of the set that riders refers to, which
      // would break a loop over the set itself.
      const std::set<Guid> out = riders;  // the people take each out of the set
      for (Guid g : out) {
        world.despawn_person(g, false, her.position);
        game::unseat_object(host, g);
        log_line(kq::format("people: {:08x} gets out with her at {:.1}", g, her.position));
      }
    }
  }
  // Riders still in the set share her position on each call, so the scripts find them where she
  // is.
  for (Guid g : riders) game::update_object_pose(host, g, her.position, 0);
}

}  // namespace kq::alpha::mission
