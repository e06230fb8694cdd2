#pragma once
// Weapon templates by name, and the pure numbers that follow from a template: damage over
// distance, blast value, throw speed, shot spread, a direction inside a cone and aim assist.
#include <array>
#include <string_view>

#include "kq-engine/templates/projectile_template.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::engine {

using Vec3f = std::array<float, 3>;

struct ShotSpread {
  float horizontal = 0.0f;  // radians
  float vertical = 0.0f;
  friend bool operator==(const ShotSpread&, const ShotSpread&) = default;
};

// Whole names compared with ASCII letters folded; the smallest entity id among matches.
const WeaponTemplate* find_weapon_template(const WeaponTemplates& t, std::string_view name);
const ThrownTemplate* find_thrown_template(const WeaponTemplates& t, std::string_view name);

float damage_at_distance(const ProjectileTemplate& p, float distance);
float blast_value_at(const BlastTemplate& b, float distance);
// Launch speed at an aim pitch in degrees.
float falloff_value_at(const ThrownTemplate& t, float pitch);
ShotSpread shot_spread(float speed, float accuracy, float extra_spread_degrees);
Vec3f spread_direction(Vec3f aim, float cone_degrees, float u, float v);
Vec3f aim_assist_direction(const AimAssist& assist, Vec3f aim, Vec3f to_target);

}  // namespace kq::engine
