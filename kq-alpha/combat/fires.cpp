/*
 * Advances burning things by one time step and queues the smoke, light and particle cues they give
 * off. Each step function runs its own countdowns, so cues come at fixed intervals rather than
 * every frame. Flares and fires first note which of them are due, then drop the expired ones, then
 * queue the cues. Vehicles burn before they smoke, and a wreck whose damage points already smoke
 * gets no second plume.
 */
#include "kq-alpha/combat/fires.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/vehicle_damage.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::combat {

namespace {

// 12.34 becomes 123, and -1.0 becomes -10, which is 65526 in the low 16 bits. Values 6553.6 m
// apart therefore come out equal.
std::uint32_t tenths16(float v) {
  return static_cast<std::uint32_t>(sat_cast<std::int32_t>(std::round(v * 10.0f))) & 0xFFFFu;
}

void keyed_cue(HeroCombat& combat, std::string_view name, const Vec3& point, CueKey key) {
  combat.cues.push_back({key, std::string(name), point});
}

}  // namespace

// For (12.3, 1.0, 4.0) and group 1 the words are 10 * 65536 + 40 = 655400 and 65536 + 123 = 65659.
// Points that round to the same tenths share a key, so the group must differ between kinds of
// emitter.
CueKey point_cue_key(const Vec3& point, std::uint32_t group) {
  return {tenths16(point.y) * 65536u + tenths16(point.z), group * 65536u + tenths16(point.x)};
}

// Positions are in the vehicle's model space, read from the translation column of each node's
// pose; the caller still has to apply the vehicle's matrix.
std::vector<std::pair<traffic::Attachment, Vec3>> hardpoint_positions(const traffic::VehicleInPlay& v) {
  std::vector<std::pair<traffic::Attachment, Vec3>> out;
  for (const traffic::Attachment& a : v.attachments) {
    out.emplace_back(a, a.node < v.pose.size() ? Vec3(v.pose[a.node][3]) : Vec3(0));
  }
  return out;
}

void step_flares(HeroCombat& combat, const engine::PhysicsWorld& physics, float dt) {
  std::vector<Vec3> smoke;
  for (Flare& f : combat.flares) {
    const float old_age = f.age;
    f.age += dt;
    // A puff is due when the age passes a multiple of 0.3 s: from 1.18 to 1.21 the quotient's
    // floor goes from 3 to 4. A long step that passes several multiples still gives one puff.
    if (f.age >= 1.0f && std::floor(old_age / 0.3f) < std::floor(f.age / 0.3f)) smoke.push_back(f.position);
    f.velocity.y -= 9.81f * dt;
    const Vec3 step = f.velocity * dt;
    const float len = glm::length(step);
    const Vec3 unit = engine::normalize_or_zero(step);
    // A flare that doesn't move has no direction to cast along, so the ray is skipped.
    const auto hit = len > 0 ? engine::ray_cast(physics, f.position, unit, len) : std::nullopt;
    if (hit) {
      f.position += unit * std::max(hit->distance - 0.05f, 0.0f);
      // Mirrors the velocity about the surface and keeps 40% of it: a straight fall at 5 m/s
      // rebounds at 2. Below 0.5 m/s it is cleared, so bounces die out instead of shrinking
      // forever.
      f.velocity = (f.velocity - 2.0f * glm::dot(f.velocity, hit->normal) * hit->normal) * 0.4f;
      if (glm::length(f.velocity) < 0.5f) f.velocity = Vec3(0);
    } else {
      f.position += step;
    }
  }
  std::erase_if(combat.flares, [](const Flare& f) { return f.age >= 30.0f; });
  for (const Vec3& p : smoke) {
    queue_smoke(combat, p + Vec3(0, 0.5f, 0), 1.5f, 3.0f);
    keyed_cue(combat, "FlareSmoke", p, point_cue_key(p, 1));
  }
}

void step_burning_vehicles(HeroCombat& combat, CombatContext& ctx, float dt) {
  for (std::uint32_t i = 0; i < ctx.vehicles.size(); ++i) {
    traffic::VehicleInPlay& v = ctx.vehicles[i];
    // The damage test keeps an untouched vehicle from catching fire when its whole limit is below
    // the burn threshold.
    if (!v.burn_threshold || v.wrecked || !(v.damage > 0)) continue;
    const float limit = wreck_threshold(v);
    // With a limit of 100 and a threshold of 20, burning starts at 80 damage and takes 10 s to use
    // up the rest.
    if (limit - v.damage > *v.burn_threshold) continue;
    v.damage += 2.0f * dt;
    wreck_if_spent(combat, ctx.physics, v, i);
  }

  combat.damage_smoke_timer -= dt;
  std::vector<bool> marked(ctx.vehicles.size(), false);
  for (std::uint32_t i = 0; i < ctx.vehicles.size(); ++i) {
    traffic::VehicleInPlay& v = ctx.vehicles[i];
    if (!v.damage_model || v.pose.empty()) continue;
    const auto points = hardpoint_positions(v);
    // Set before the timer test, because the wreck loop below needs it in every step, not just
    // when damage smoke is due.
    marked[i] = !points.empty();
    if (combat.damage_smoke_timer > 0 || !marked[i] || !v.body) continue;
    const auto m = engine::vehicle_matrix(ctx.physics, *v.body);
    if (!m) continue;
    for (std::uint32_t j = 0; j < points.size(); ++j) {
      const auto& [a, local] = points[j];
      // The key's bits overlap (the first key word reaches past bit 16); kept as the game has it.
      const std::uint64_t key = (std::uint64_t{j} % 64) | (std::uint64_t{a.key0} << 6) | (std::uint64_t{i} << 16) |
                                (std::uint64_t{5} << 32);
      combat.cues.push_back({CueKey{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)},
                             BuiltinEffect{2, a.key1}, Vec3(*m * glm::vec4(local, 1.0f))});
    }
  }
  // Restarted after the loop, so all vehicles emit in the same step; a reset inside it would
  // silence those after the first.
  if (combat.damage_smoke_timer <= 0) combat.damage_smoke_timer = 0.3f;

  for (WreckSmoke& w : combat.wrecks) {
    w.smoke_timer -= dt;
    if (w.smoke_timer > 0) continue;
    w.smoke_timer = 0.4f;
    // The index is checked before it reads either list. The timer has already restarted, so a
    // wreck passed over here waits another 0.4 s.
    if (w.vehicle >= ctx.vehicles.size() || marked[w.vehicle]) continue;
    const traffic::VehicleInPlay& v = ctx.vehicles[w.vehicle];
    if (!v.body) continue;
    const auto m = engine::vehicle_matrix(ctx.physics, *v.body);
    if (!m) continue;
    const auto& lo = v.model_box.min;
    const auto& hi = v.model_box.max;
    const Vec3 p = Vec3(*m * glm::vec4((lo[0] + hi[0]) / 2, hi[1], (lo[2] + hi[2]) / 2, 1.0f));
    queue_smoke(combat, p, 1.5f, 3.0f);
    // Keyed by vehicle index rather than position, so the key holds while the wreck moves.
    const CueKey key{w.vehicle, 3};
    keyed_cue(combat, "global_particle_firemediumsmoke_vehicle_box_flame", p, key);
    keyed_cue(combat, "global_particle_firemediumsmoke_smoke_vehicle", p, key);
  }
}

void step_fires(HeroCombat& combat, float dt) {
  std::vector<GroundFire> ground;
  for (GroundFire& f : combat.fires) {
    f.time_left -= dt;
    f.emit_timer -= dt;
    if (f.emit_timer <= 0) {
      f.emit_timer = 0.3f;
      // Copied before the expired fires are erased, so a fire that runs out in this step can still
      // emit one last time.
      ground.push_back(f);
    }
  }
  std::erase_if(combat.fires, [](const GroundFire& f) { return f.time_left <= 0; });
  std::vector<Vec3> large;
  for (LargeFire& f : combat.large_fires) {
    f.time_left -= dt;
    f.emit_timer -= dt;
    if (f.emit_timer <= 0) {
      f.emit_timer = 0.35f;
      large.push_back(f.point);
    }
  }
  std::erase_if(combat.large_fires, [](const LargeFire& f) { return f.time_left <= 0; });
  for (const Vec3& p : large) {
    const CueKey key = point_cue_key(p, 4);
    keyed_cue(combat, "global_particle_firelargesmoke", p, key);
    keyed_cue(combat, "global_particle_firelargesmoke_smoke", p, key);
    queue_fire_light(combat, p, 3.0f, 0.7f);
    queue_timed_effect(combat, {EffectKind::RisingSmoke, p + Vec3(0, 3, 0), {}, 3.5f}, 6.0f);
  }
  for (const GroundFire& f : ground) {
    const float s = f.size;
    // Larger fires start lower: size 0.5 puts the flame at the point's own height, and size 1.2 or
    // more puts it 0.7 m below.
    const Vec3 flame{f.point.x, f.point.y - std::min(s, 1.2f) + 0.5f, f.point.z};
    const CueKey key = point_cue_key(flame, 5);
    keyed_cue(combat, "global_particle_firesmall", flame, key);
    keyed_cue(combat, "global_particle_firesmall_smoke", flame, key);
    queue_fire_light(combat, flame, std::clamp(0.5f * s, 0.8f, 2.5f), 0.5f);
    queue_smoke(combat, flame + Vec3(0, 2, 0), std::clamp(0.6f * s, 1.0f, 3.0f), 3.0f);
  }
}

}  // namespace kq::alpha::combat
