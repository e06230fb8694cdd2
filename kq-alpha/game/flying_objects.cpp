/*
 * Moves flyovers and rounds forward by one time step and runs the grapple line from flying hook to
 * reeling to idle. Arrivals and impacts are appended to the state's lists and stay there until
 * something outside takes them. The grapple step looks up the target's entrance anew each time, so
 * the line follows a moving helicopter, and while reeling it writes her body directly. Nothing
 * here leaves the idle state: the record must already be set to flying, with its target and hook
 * counters filled in.
 */
#include "kq-alpha/game/flying_objects.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kq-alpha/combat/selfplay_choices.hpp"
#include "kq-alpha/combat/selfplay_steering.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::game {

using engine::Vec3;

namespace {

constexpr float kGravity = -9.81f;
// The reel arrives when what is left after the pull lies within the arrive distance and this.
constexpr float kArriveSlack = 0.0001f;

void move_flyover(Flyover& f, float dt) {
  f.position.x += f.heading.x * f.speed * dt;
  f.position.y += f.heading.y * f.speed * dt;
  f.position.z += f.heading.z * f.speed * dt;
}

// Where the round bursts this step, if it does.
std::optional<Vec3> burst_point(const Round& r, const engine::PhysicsWorld& physics,
                                const Vec3& direction, float length) {
  const auto hit = engine::ray_cast(physics, r.position, direction, length);
  // With a range of 100 m, 98 m flown and a 5 m step, the burst lies 2 m ahead. The max keeps a
  // round already beyond its range from bursting behind itself.
  if (r.kind == kRoundRangeLimited && r.distance_flown + length >= r.distance)
    return r.position + direction * std::max(r.distance - r.distance_flown, 0.0f);
  // The proximity test looks only along the flight direction: a 5 m step and a 10 m radius burst
  // on a hit up to 15 m ahead, at the point where the step began.
  if (r.kind == kRoundProximity &&
      engine::ray_cast(physics, r.position, direction, length + r.distance))
    return r.position;
  if (hit) return r.position + direction * hit->distance;
  if (r.fuse == 1 && r.age >= r.fuse_time) return r.position;
  return std::nullopt;
}

const engine::PhysicsWorld* physics_of(const Game& game) {
  return game.scene.stream_world ? &game.scene.stream_world->physics : nullptr;
}

std::optional<Vec3> entrance_point(const Game& game, std::uint32_t target) {
  return combat::helicopter_seat_point(game.scene.vehicles, physics_of(game), target);
}

// The velocities are cleared so that no earlier fall or run carries on from the new spot.
void put_her_at(player::HeroCharacter& hero, const Vec3& at) {
  hero.body.position = at;
  hero.body.velocity_x = hero.body.vertical_velocity = hero.body.velocity_z = 0;
}

}  // namespace

void step_flyovers(FlyingObjects& state, const engine::PhysicsWorld& physics, float dt) {
  for (Flyover& f : state.flyovers) {
    move_flyover(f, dt);
    if (f.passed) {
      f.flown_since_passing += f.speed * dt;
      continue;
    }
    // Only the ground plane counts: a flyover straight up or down has passed at once.
    const float ahead =
        (f.target.x - f.position.x) * f.heading.x + (f.target.z - f.position.z) * f.heading.z;
    // The negated test also takes a NaN distance as passed, so such a flyover cannot stay in the
    // list for want of a valid comparison. Setting the flag here limits each flyover to one
    // arrival.
    if (!(ahead > 0)) {
      f.passed = true;
      f.flown_since_passing = 0;
      state.arrivals.push_back({f.id, f.target});
    }
  }
  std::erase_if(state.flyovers, [](const Flyover& f) {
    return f.passed && f.flown_since_passing >= kFlyoverTrail;
  });

  std::vector<RoundImpact> fresh;
  std::vector<Round> kept;
  kept.reserve(state.rounds.size());
  for (Round& r : state.rounds) {
    r.age += dt;
    if (r.homing == 1 && r.homing_active)
      combat::turn_toward_point(r.velocity, r.position, r.homing_target, r.turn_limits[0],
                                r.turn_limits[1], dt);
    // Gravity changes the velocity before the move is taken from it, so the ray below follows the
    // very path the round covers. At scale 1 and a 1/60 s step this takes about 0.16 m/s off the
    // upward speed.
    r.velocity.y += r.gravity_scale * kGravity * dt;
    const Vec3 move = r.velocity * dt;
    const float length = glm::length(move);
    // A round at rest has no direction and dividing by its zero length would give NaN, so it looks
    // straight down.
    const Vec3 direction = length == 0 || !std::isfinite(length) ? Vec3(0, -1, 0) : move / length;
    // This must come before the position and distance are advanced, because the burst test casts
    // from the step's start and adds the step length itself. The age already includes this step.
    const std::optional<Vec3> burst = burst_point(r, physics, direction, length);
    r.position += move;
    r.distance_flown += length;
    if (burst) {
      // A round that reaches its lifetime without bursting matches neither branch and vanishes
      // without an impact.
      fresh.push_back({r.owner, r.impact_key, *burst});
    } else if (r.age < kRoundLifetime) {
      kept.push_back(std::move(r));
    }
  }
  state.rounds = std::move(kept);
  state.impact_count += static_cast<std::uint32_t>(fresh.size());
  if (!state.first_impact_seen && !fresh.empty()) {
    state.first_impact_seen = true;
    state.first_impact_point = fresh.front().point;
  }
  state.impacts.insert(state.impacts.end(), fresh.begin(), fresh.end());
}

GrappleOutcome step_grapple_hook(GrappleRecord& g, Game& game, float dt) {
  auto& hero = game.scene.hero;
  if (g.state == kGrappleHookFlying) {
    const auto entrance = entrance_point(game, g.target);
    if (!hero || !entrance) {
      g.state = kGrappleIdle;
      return {kGrappleMissed};
    }
    const Vec3 hand = hero->body.position + Vec3(0, kGrappleHandHeight, 0);
    const float d = glm::length(*entrance - hand);
    // The hook has no position, only a reach compared with the current distance: at 55 m/s an
    // entrance 33 m away is hooked after about 0.6 s. Reach is tested before the time limit, so
    // arriving on the last step still counts.
    g.hook_reach += g.hook_speed * dt;
    g.hook_time += dt;
    if (g.hook_reach >= d) {
      g.state = kGrappleReeling;
      g.reel_time = 0;
      g.reel_position = hero->body.position;
      return {kGrappleHooked, g.hook_time, d};
    }
    if (g.hook_time >= g.hook_time_limit) {
      g.state = kGrappleIdle;
      return {kGrappleMissed};
    }
    return {};
  }
  if (g.state == kGrappleReeling) {
    const auto entrance = entrance_point(game, g.target);
    if (!entrance) {
      g.state = kGrappleIdle;
      return {kGrappleMissed};
    }
    // Without a hero the reel waits unchanged, whereas a flying hook is given up.
    if (!hero) return {};
    const Vec3 goal = *entrance - Vec3(0, kGrappleHandHeight, 0);
    const float d = glm::length(goal - g.reel_position);
    // The pull stops at the arrive distance. With 3.1 m left, an arrive distance of 3 m and 10 m/s
    // at 1/60 s, it is cut from 0.17 to 0.1 m, which leaves 3 m and counts as arrival.
    const float pull = std::min(g.reel_speed * dt, d - g.arrive_distance);
    if (!(d > g.arrive_distance) || d - pull <= g.arrive_distance + kArriveSlack) {
      // Arrival puts her at the goal itself, covering the remaining arrive distance in one jump.
      put_her_at(*hero, goal);
      hero->body.grounded = false;
      g.state = kGrappleIdle;
      return {kGrappleArrived, g.reel_time + dt};
    }
    // The path is kept in the record and written over her body each step, so other movement of the
    // body does not bend it.
    g.reel_position += (goal - g.reel_position) / d * pull;
    put_her_at(*hero, g.reel_position);
    g.reel_time += dt;
    return {};
  }
  return {};
}

std::string grapple_outcome_line(const GrappleOutcome& o) {
  switch (o.code) {
    case kGrappleHooked:
      return kq::format("grapple: hooked {:.1} m away after {:.2} s", o.distance, o.time);
    case kGrappleMissed:
      return "grapple: the hook missed";
    case kGrappleArrived:
      return kq::format("grapple: pulled to the entrance in {:.2} s", o.time);
    default:
      return {};
  }
}

}  // namespace kq::alpha::game
