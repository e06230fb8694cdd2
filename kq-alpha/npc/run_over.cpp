/*
 * Tests each living, landed person against each vehicle that is fast enough, in the vehicle's own
 * frame. A hit takes health, then either kills or throws the person aside and starts a countdown
 * that blocks further hits; bystanders who are hit and survive, or who stand in the lane ahead,
 * are sent fleeing.
 */
#include "kq-alpha/npc/run_over.hpp"

#include <cmath>
#include <glm/glm.hpp>

#include "kq-alpha/npc/people_table.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::npc {
namespace {

constexpr float kWalkingPace = 2.5f;
constexpr float kNoDamageTable = 1000.0f;
constexpr float kHitAgain = 1.0f;
constexpr float kFlight = 30.0f;
constexpr float kFlightSeconds = 6.0f;

bool bystander(const PersonState& p) { return p.hostile == 0 && p.story == 0 && !p.faction; }

// The (x, z) direction of v, or +x when it has no length.
glm::vec2 flat_unit(glm::vec2 v) {
  const float l = glm::length(v);
  if (l > 0.0f && std::isfinite(l)) return v / l;
  return {1.0f, 0.0f};
}

// A flight already under way is kept, and topped up to 3 seconds, unless its point lies more than
// about 101 degrees off d; otherwise a new point is set. This stops the target from being replaced
// on each call.
void flee_along(PersonState& p, glm::vec2 d) {
  if (p.flee) {
    const glm::vec2 to{p.flee->point.x - p.position.x, p.flee->point.z - p.position.z};
    const float l = glm::length(to);
    if (l > 0.0f && glm::dot(to / l, d) > -0.2f) {
      p.flee->seconds = std::max(p.flee->seconds, 3.0f);
      return;
    }
  }
  p.flee =
      TimedPoint{Vec3(p.position.x + kFlight * d.x, p.position.y, p.position.z + kFlight * d.y),
                 kFlightSeconds};
}

}  // namespace

std::uint32_t run_over_people(PeopleState& people, std::span<const MovingVehicle> vehicles,
                              const engine::ModifierTable* table) {
  static const std::uint32_t kCar = assets::hash_name("Car");
  static const std::uint32_t kHuman = assets::hash_name("Human");
  std::uint32_t killed = 0;
  for (const MovingVehicle& v : vehicles) {
    const float speed = glm::length(v.velocity);
    // Negated so that a speed that is not a number is skipped too.
    if (!(speed >= kWalkingPace)) continue;
    const glm::mat4 inverse = glm::inverse(v.transform);
    // The box grows by a body's half extents, so testing the single point 0.9 above a person's
    // position stands for the whole body.
    const Vec3 lo = v.box_min - Vec3(0.35f, 0.9f, 0.35f);
    const Vec3 hi = v.box_max + Vec3(0.35f, 0.9f, 0.35f);
    const Vec3 centre = Vec3(v.transform * glm::vec4((v.box_min + v.box_max) * 0.5f, 1.0f));
    const glm::vec2 flat{v.velocity.x, v.velocity.z};
    const float flat_length = glm::length(flat);
    // Stays zero for purely vertical motion; nobody then counts as ahead.
    const glm::vec2 n = flat_length > 0.0f ? flat / flat_length : glm::vec2(0.0f);
    // At speed 10 the lane is 20 long, and a box 2 wide reaches 2.5 to either side of the centre
    // line.
    const float ahead = 2.0f * speed;
    const float reach = (v.box_max.x - v.box_min.x) / 2.0f + 1.5f;
    const Vec3 push = 1.1f * v.velocity + Vec3(0, 0.15f * speed + 2.0f, 0);

    for (PersonState& p : people.people) {
      if (p.alive == 0 || p.landed == 0) continue;
      const Vec3 local =
          Vec3(inverse * glm::vec4(p.position.x, p.position.y + 0.9f, p.position.z, 1.0f));
      const bool hit = local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y &&
                       local.z >= lo.z && local.z <= hi.z;
      const glm::vec2 d{p.position.x - centre.x, p.position.z - centre.z};
      const float along = glm::dot(n, d);
      const glm::vec2 off = d - n * along;
      if (hit) {
        // Someone hit recently is left alone entirely, without damage or a new flight.
        if (p.countdown > 0.0f) continue;
        const float damage = table
                                 ? engine::modified_damage(*table, p.damage_class.value_or(kHuman),
                                                           kCar, v.mass, speed)
                                 : kNoDamageTable;
        p.health -= damage;
        p.damaged = 1;
        p.under_fire = 1;
        p.fighting = p.hostile;
        if (p.health <= 0.0f) {
          person_dies(p, push);
          // Bystanders who die are not counted.
          killed += p.hostile != 0 ? 1 : 0;
          continue;
        }
        const float off_length = glm::length(off);
        // A person exactly on the centre line has no side, so a perpendicular of the travel stands
        // in.
        const glm::vec2 side =
            off_length > 0.0f ? off / off_length : glm::vec2(-n.y, n.x);  // across the travel
        // At speed 10 on level ground this gives 4 sideways and 5 along the travel.
        const glm::vec2 thrown = 4.0f * side + 0.5f * speed * n;
        p.velocity = Vec3(thrown.x, 0.0f, thrown.y);
        p.countdown = kHitAgain;
        if (bystander(p)) flee_along(p, flat_unit(d));
      } else if (along > 0.0f && along < ahead && glm::length(off) < reach && bystander(p)) {
        flee_along(p, flat_unit(off));
      }
    }
  }
  return killed;
}

}  // namespace kq::alpha::npc
