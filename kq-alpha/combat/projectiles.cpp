/*
 * Moves what is in flight by one tick and sets off what is due. fly_projectiles gathers the
 * proximity points once, lets each projectile take its step through step_projectile, and removes
 * those whose step returns false. Steps do not explode anything: they add to the lists in
 * ProjectileTick, and trails and blasts are made from these after the last step. So
 * combat.projectiles is not being walked while explode_explosive runs with combat in hand.
 */
#include "kq-alpha/combat/projectiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/combat/explosions.hpp"
#include "kq-alpha/combat/shots.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::combat {

namespace {

constexpr float kGravity = 9.81f;

// Needs a unit normal: (3, -5, 0) off flat ground becomes (3, 5, 0).
Vec3 reflect(const Vec3& v, const Vec3& n) { return v - 2.0f * glm::dot(v, n) * n; }

// A tick's move: gravity first when it falls, then the step with its length and direction.
struct Move {
  Vec3 step;
  float length;
  Vec3 unit;
};
// Changes the velocity in place before the step is taken from it. Without movement the direction
// is zero, so the callers check the length before they act on a hit.
Move move_of(Vec3& velocity, float dt, bool falls) {
  if (falls) velocity.y -= kGravity * dt;
  const Vec3 step = velocity * dt;
  return {step, glm::length(step), engine::normalize_or_zero(step)};
}

bool step_rocket(ProjectileTick& t, projectile::Rocket& r) {
  if (r.homing) {
    if (const auto m = engine::vehicle_matrix(t.physics, r.target_vehicle)) {
      const Vec3 target{(*m)[3]};
      const float speed = glm::length(r.velocity);
      const Vec3 u = engine::normalize_or_zero(r.velocity);
      const Vec3 w = engine::normalize_or_zero(target - r.position);
      const float dot = glm::dot(u, w);
      float angle = acos_approx(std::fabs(dot));
      if (dot < 0) angle = std::numbers::pi_v<float> - angle;
      if (angle > 0.0001f && speed > 0) {
        // The share of the angle that may be turned this tick: a rate of 1 over 0.02 with 0.5 to
        // go gives 0.04. The blend is normalised again so that the speed stays the same.
        const float f = std::min(r.turn_rate * t.dt / angle, 1.0f);
        const Vec3 dir = engine::normalize_or_zero(u * (1 - f) + w * f);
        // Blending opposite directions can cancel to zero; the old velocity then stays.
        if (glm::dot(dir, dir) > 0) r.velocity = dir * speed;
      }
    }
  }
  const auto [step, len, unit] = move_of(r.velocity, t.dt, false);
  const auto leave_out = r.from_vehicle == 1 ? std::optional<std::uint32_t>(r.shooter_vehicle) : std::nullopt;
  const PersonHit hit = shot_hits_person(t.physics, t.people, r.position, unit, len, std::nullopt, leave_out);
  if (len > 0 && hit.kind != HitKind::Nothing) {
    t.impacts.push_back({r.blast, r.position + unit * hit.distance, r.damage_class});
    return false;
  }
  const Vec3 start = r.position;
  r.position += step;
  r.travelled += len;
  if (r.streak) {
    t.streaks.emplace_back(start, r.position);
  } else {
    t.smoke_points.push_back(start);
  }
  if (r.travelled > 400.0f) {
    t.impacts.push_back({r.blast, r.position, r.damage_class});
    return false;
  }
  return true;
}

bool step_grenade(ProjectileTick& t, projectile::Grenade& g) {
  const auto [step, len, unit] = move_of(g.velocity, t.dt, true);
  const auto hit = len > 0 ? engine::ray_cast(t.physics, g.position, unit, len) : std::nullopt;
  if (hit) {
    // Stops 5 cm short so that the next ray does not start in the surface, and gives up the rest
    // of this tick's move. A velocity of (3, -5, 0) leaves flat ground as (1.2, 2, 0).
    g.position += unit * std::max(hit->distance - 0.05f, 0.0f);
    g.velocity = reflect(g.velocity, hit->normal) * 0.4f;
  } else {
    g.position += step;
  }
  g.fuse -= t.dt;
  if (g.fuse > 0) return true;
  t.impacts.push_back({g.blast, g.position, std::nullopt});
  return false;
}

bool step_shell(ProjectileTick& t, projectile::Shell& s) {
  const auto [step, len, unit] = move_of(s.velocity, t.dt, true);
  const PersonHit hit = shot_hits_person(t.physics, t.people, s.position, unit, len, std::nullopt, std::nullopt);
  if (len > 0 && hit.kind != HitKind::Nothing) {
    t.impacts.push_back({s.blast, s.position + unit * hit.distance, std::nullopt});
    return false;
  }
  s.position += step;
  s.travelled += len;
  const bool under_sea = t.physics.sea_level && *t.physics.sea_level > s.position.y;
  if (s.travelled > 250.0f || under_sea) {
    t.impacts.push_back({s.blast, s.position, std::nullopt});
    return false;
  }
  return true;
}

bool step_placed(ProjectileTick& t, projectile::Placed& p) {
  // Falls until its first contact and is not moved here again after that. The fuse runs during the
  // fall as well.
  if (!p.landed) {
    const auto [step, len, unit] = move_of(p.velocity, t.dt, true);
    const auto hit = len > 0 ? engine::ray_cast(t.physics, p.position, unit, len) : std::nullopt;
    if (hit) {
      p.position += unit * std::max(hit->distance - 0.03f, 0.0f);
      p.velocity = Vec3(0);
      p.landed = true;
    } else {
      p.position += step;
    }
  }
  p.fuse -= t.dt;
  // For a mine the fuse is the delay before it arms, while mine_life runs from the start. The
  // trigger is tested before the age, and once mine_life has sunk to minus mine_limit the mine
  // goes without a blast.
  if (p.mine) {
    p.mine_life -= t.dt;
    if (p.fuse > 0) return true;
    for (const Vec3& point : t.proximity) {
      if (glm::length(point - p.position) < p.trigger_radius) {
        t.impacts.push_back({*p.mine, p.position, std::nullopt});
        return false;
      }
    }
    return p.mine_life > -p.mine_limit;
  }
  if (p.fuse > 0) return true;
  t.impacts.push_back({p.blast, p.position, std::nullopt});
  return false;
}

}  // namespace

std::vector<Vec3> gather_proximity_points(const engine::PhysicsWorld& physics,
                                          const std::vector<npc::PersonState>& people,
                                          const std::vector<traffic::VehicleInPlay>& vehicles) {
  std::vector<Vec3> points;
  for (const npc::PersonState& p : people) {
    // A mine lying at a person's position needs a trigger radius above 1.3 to catch him, as the
    // distance is taken to this raised point.
    if (p.alive != 0) points.push_back(p.position + Vec3(0, 1.3f, 0));
  }
  for (const traffic::VehicleInPlay& v : vehicles) {
    if (!v.body) continue;
    if (const auto m = engine::vehicle_matrix(physics, *v.body)) points.emplace_back((*m)[3]);
  }
  return points;
}

bool step_projectile(ProjectileTick& tick, Projectile& projectile) {
  return std::visit(
      [&](auto& p) -> bool {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, projectile::Rocket>) {
          return step_rocket(tick, p);
        } else if constexpr (std::is_same_v<T, projectile::Grenade>) {
          return step_grenade(tick, p);
        } else if constexpr (std::is_same_v<T, projectile::Shell>) {
          return step_shell(tick, p);
        } else {
          // Takes whatever type is left, so a new kind of projectile needs its own branch above.
          return step_placed(tick, p);
        }
      },
      projectile);
}

std::vector<std::pair<Blast, Vec3>> take_placed_charges(std::vector<Projectile>& projectiles) {
  std::vector<std::pair<Blast, Vec3>> charges;
  std::erase_if(projectiles, [&](const Projectile& pr) {
    const auto* p = std::get_if<projectile::Placed>(&pr);
    // Charges still falling are taken as well.
    if (!p || p->mine) return false;
    charges.emplace_back(p->blast, p->position);
    return true;
  });
  return charges;
}

void age_delayed_blasts(std::vector<DelayedBlast>& delayed, float dt, std::vector<Impact>& impacts) {
  std::erase_if(delayed, [&](DelayedBlast& b) {
    b.left -= dt;
    if (b.left > 0) return false;
    impacts.push_back({default_blast(), b.point, std::nullopt});
    return true;
  });
}

// The impacts list is not emptied here: what the caller has put in, such as blasts from
// age_delayed_blasts, goes off first, and a list kept from the last tick would go off again.
void fly_projectiles(HeroCombat& combat, CombatContext& ctx, std::vector<Impact>& impacts, float dt) {
  const std::vector<Vec3> proximity = gather_proximity_points(ctx.physics, ctx.people, ctx.vehicles);
  std::vector<Vec3> smoke_points;
  std::vector<std::pair<Vec3, Vec3>> streaks;
  ProjectileTick tick{ctx.physics, ctx.people, dt, impacts, smoke_points, streaks, proximity};
  std::erase_if(combat.projectiles, [&](Projectile& p) { return !step_projectile(tick, p); });
  for (std::uint32_t i = 0; i < smoke_points.size(); ++i) {
    queue_smoke(combat, smoke_points[i], 0.4f, 0.8f);
    combat.cues.push_back({CueKey{i, 2}, std::string("RPG Rocket"), smoke_points[i]});
  }
  for (const auto& [from, to] : streaks) {
    // Lasts half a tick longer than the step, so that streaks overlap: 0.03 at a dt of 0.02.
    queue_timed_effect(combat, {EffectKind::Tracer, from, to}, 1.5f * dt);
  }
  for (const Impact& impact : impacts) explode_explosive(ctx, combat, impact.point, impact.blast, impact.damage_class);
}

}  // namespace kq::alpha::combat
