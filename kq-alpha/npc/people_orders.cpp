/*
 * Carries out the scripts' orders about people: bringing them into play, placing them, sending
 * them along a path or letting them follow her. Orders are kept by object id in put_at,
 * script_paths and followers as well as applied to people in play, so they can arrive before the
 * person does; spawn_scripted_person reads the last two when it creates one. Each spawn looks up a
 * template first and adds nobody when there is none. Positions and paths given through
 * put_person_at and set_person_path are checked for finite numbers before anything is stored.
 */
#include "kq-alpha/npc/people_orders.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-alpha/npc/factions.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/npc/people_table.hpp"
#include "kq-alpha/npc/person_templates.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::npc {
namespace {

// 30 m in 6 s is an average of 5 m/s.
constexpr float kRiderFlight = 30.0f;
constexpr float kRiderFlightSeconds = 6.0f;

// The spawn values every road shares, at the position and facing the yaw.
PersonState spawn_at(PeopleState& people, std::uint32_t kind,
                     std::optional<std::vector<std::uint8_t>> look, std::string_view name,
                     const Vec3& position, float yaw) {
  PersonState p = make_person(people, kind, std::move(look), name);
  p.position = position;
  p.yaw = yaw;
  // Taken from x, z and yaw alone; the height plays no part.
  p.seed = person_seed(position.x, position.z, yaw);
  return p;
}

bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool spawn_scripted_person(PeopleState& people, std::uint32_t id, std::string_view name,
                           std::optional<std::uint32_t> model_key, const Vec3& position) {
  // An id already in play is only moved, with its activity and looks kept; name and model key are
  // ignored.
  if (PersonState* p = find_person(people, id)) {
    p->position = position;
    p->velocity = Vec3(0, 0, 0);
    return true;
  }
  const auto kind = find_person_template(people, name, model_key);
  if (!kind) return false;
  PersonState p = spawn_at(people, *kind, std::nullopt, name, position, 0.0f);
  p.object_id = id;
  // Following wins over a path when both were ordered for the id; with neither, the person stands
  // at its post facing yaw 0.
  if (const auto f = people.followers.find(id); f != people.followers.end()) {
    p.activity = activity::Follow{f->second};
  } else if (const auto s = people.script_paths.find(id); s != people.script_paths.end()) {
    p.activity = activity::ScriptPath{0, s->second};
  } else {
    p.activity = activity::AtPost{0.0f};
  }
  p.faction = faction_code_of_unit_name(name);
  // A template index past the end leaves the weapon use as make_person set it.
  if (*kind < people.templates.size()) p.weapon_use = people.templates[*kind].weapon_use;
  p.hostile = 1;
  p.soldier = 1;
  log_line(kq::format("people: the scripts' {} ({:#x}) comes into play at {:.1}", name, id,
                      xyz(position)));
  people.people.push_back(std::move(p));
  return true;
}

bool spawn_mission_person(PeopleState& people, std::uint32_t id, std::string_view name,
                          std::optional<std::uint32_t> model_key,
                          std::optional<std::vector<std::uint8_t>> look, const Vec3& position,
                          float yaw) {
  if (PersonState* p = find_person(people, id)) {
    // The scripts may repeat the order, so small differences are left alone: 0.2 m with the same
    // yaw changes nothing, 0.3 m puts the person back at its post. The yaws are compared without
    // wrapping, so a full turn counts as a difference.
    const Vec3 d = p->position - position;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > 0.25f || std::fabs(p->yaw - yaw) > 0.01f) {
      p->position = position;
      p->velocity = Vec3(0, 0, 0);
      p->yaw = yaw;
      p->activity = activity::AtPost{yaw};
    }
    return true;
  }
  const auto kind = find_person_template(people, name, model_key);
  if (!kind) return false;
  PersonState p = spawn_at(people, *kind, std::move(look), name, position, yaw);
  p.object_id = id;
  // Unlike a scripted soldier, a mission person is not made hostile here and takes no faction or
  // weapon use, and earlier follow or path orders for the id are not looked up.
  p.activity = activity::AtPost{yaw};
  p.story = 1;
  p.spawner_tag = kNoSoldierDrop;
  log_line(kq::format("people: {} ({:#x}) stands at {:.1}, as the scripts have them", name, id,
                      xyz(position)));
  people.people.push_back(std::move(p));
  return true;
}

bool put_out_rider(PeopleState& people, std::string_view name,
                   std::optional<std::uint32_t> model_key,
                   std::optional<std::vector<std::uint8_t>> look, const Vec3& position,
                   const Vec3& flee_from) {
  const auto kind = find_person_template(people, name, model_key);
  if (!kind) return false;
  // The unit direction away from flee_from gives both the facing and the flight. From (7, 0, 4) to
  // a rider at (10, 0, 0) the offset 3, -4 has length 5, so the direction is 0.6, -0.8 and the
  // flight point (28, 0, -24).
  float dx = position.x - flee_from.x, dz = position.z - flee_from.z;
  const float length = std::hypot(dx, dz);
  if (length > 0.0f && std::isfinite(length)) {
    dx /= length;
    dz /= length;
  } else {
    dx = 1.0f;  // straight above or below: away along +x
    dz = 0.0f;
  }
  const float yaw = std::atan2(dx, dz);
  PersonState p = spawn_at(people, *kind, std::move(look), name, position, yaw);
  // The post is what remains when the flight is over. No object id is set here, so the rider is
  // not tied to orders given by id.
  p.activity = activity::AtPost{yaw};
  p.flee =
      TimedPoint{Vec3(position.x + kRiderFlight * dx, position.y, position.z + kRiderFlight * dz),
                 kRiderFlightSeconds};
  p.far_despawn = 1;
  people.people.push_back(std::move(p));
  return true;
}

void put_person_at(PeopleState& people, std::uint32_t id, const Vec3& position) {
  // A point that is no number would be every follower's and every later placement's.
  if (!finite(position)) {
    log_line(kq::format("people: the scripts put {:08x} at {:.1}, not a place: refused", id,
                        xyz(position)));
    return;
  }
  // Stored even when nobody with the id is in play. The dead are left where they lie.
  people.put_at[id] = position;
  for (auto& p : people.people) {
    if (p.object_id != id || p.alive == 0) continue;
    p.position = position;
    p.velocity = Vec3(0, 0, 0);
    // Asks for a new landing, since the given height need not be on the ground. The flight and the
    // slide are dropped, as they belong to the old place.
    p.landed = 0;
    p.flee.reset();
    p.sliding = 0;
    // Ends following or a path for the person in play, but the entries in followers and
    // script_paths stay and still apply to a later spawn_scripted_person.
    p.activity = activity::AtPost{p.yaw};
  }
  log_line(kq::format("people: the scripts put {:08x} at {:.1}", id, xyz(position)));
}

void set_person_path(PeopleState& people, std::uint32_t id, const std::vector<Vec3>& points) {
  // An empty path is no order: the stored path and the current activity stay.
  if (points.empty()) return;
  const auto bad =
      std::find_if(points.begin(), points.end(), [](const Vec3& q) { return !finite(q); });
  // One bad point refuses the whole path, so the earlier one stays in force and no one walks half
  // a route.
  if (bad != points.end()) {
    log_line(
        kq::format("people: {:08x} sent along {} points, point {} at {:.1} not a place: refused",
                   id, points.size(), bad - points.begin(), xyz(*bad)));
    return;
  }
  people.script_paths[id] = points;
  bool any = false;
  for (auto& p : people.people) {
    if (p.object_id != id || p.alive == 0) continue;
    any = true;
    log_line(kq::format("people: {:08x} sent from {:.1} along {} points, first {:.1}", id,
                        xyz(p.position), points.size(), xyz(points.front())));
    p.flee.reset();
    // Starts the progress measure afresh: what the person reached or lost on an earlier path must
    // not count against the new one.
    p.best_distance = std::numeric_limits<float>::infinity();
    p.stuck_time = 0.0f;
    p.sliding = 0;
    p.activity = activity::ScriptPath{0, points};
  }
  if (!any) {
    log_line(kq::format("people: {:08x} sent along {} points, first {:.1}, not in play yet", id,
                        points.size(), xyz(points.front())));
  }
}

// A distance starts the following and none ends it. Ending does not bring back a stored path: the
// person stays where it is, facing as it does now. Erasing an id that was not following does no
// harm.
void set_follower(PeopleState& people, std::uint32_t id, std::optional<float> near) {
  if (near) {
    people.followers[id] = *near;
  } else {
    people.followers.erase(id);
  }
  for (auto& p : people.people) {
    if (p.object_id != id) continue;
    p.flee.reset();
    if (near) {
      p.activity = activity::Follow{*near};
    } else {
      p.activity = activity::AtPost{p.yaw};
    }
  }
  if (near) {
    log_line(kq::format("people: {:08x} follows her", id));
  } else {
    log_line(kq::format("people: {:08x} stops following her", id));
  }
}

}  // namespace kq::alpha::npc
