#pragma once
// The shared damage rules: the class names, the factors the world's damage-modifier table
// gives a person, a vehicle shot and a crash, and the operations every damage path uses on the
// people: one hit, a civilian's flight, and everyone's reaction to a noise.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-engine/templates/modifier_table.hpp"

namespace kq::alpha::combat {

inline constexpr std::uint32_t kBullet = assets::hash_name("Bullet");
inline constexpr std::uint32_t kBulletLarge = assets::hash_name("BulletLarge");
inline constexpr std::uint32_t kExplosion = assets::hash_name("Explosion");
inline constexpr std::uint32_t kExplosionLarge = assets::hash_name("ExplosionLarge");
inline constexpr std::uint32_t kBulletExplosionLarge = assets::hash_name("BulletExplosionLarge");
inline constexpr std::uint32_t kCar = assets::hash_name("Car");
inline constexpr std::uint32_t kHuman = assets::hash_name("Human");
inline constexpr std::uint32_t kHero = assets::hash_name("Hero");
inline constexpr std::uint32_t kMeleeBash = assets::hash_name("MeleeBash");

// A person's factor for a class: 1.0 without a table; the person's row, else "Human", else 1.0.
// A class of none or 0 is "Bullet".
float person_factor(const engine::ModifierTable* table, const npc::PersonState& person,
                    std::optional<std::uint32_t> hit_class);
// A vehicle's factor for a shot: the template's factor (0 without a damage table), replaced by
// the table's value for the keyed damage-model part at the hit point when there is one.
float vehicle_shot_factor(const engine::ModifierTable* table, const traffic::VehicleInPlay& vehicle,
                          const std::optional<engine::Mat4>& transform, const engine::Vec3& point, bool large);
// 0 without a table or a modifier key, else the table's (key, "Car") or 0.
float crash_factor(const engine::ModifierTable* table, const traffic::VehicleInPlay& vehicle);
// Its health (at least 1) when set, else 500.
float wreck_threshold(const traffic::VehicleInPlay& vehicle);

// One hit on one person; true when it killed a hostile person. The index must lie in the list.
bool damage_person(std::vector<npc::PersonState>& people, std::size_t index, HeroCombat& combat,
                   const engine::ModifierTable* table, float amount, float scale,
                   std::optional<std::uint32_t> hit_class, const engine::Vec3& push);
// The same hit without the tallies (blasts and the bash); true when she died of it.
bool hit_without_tallies(npc::PersonState& person, float dealt, const engine::Vec3& push);
// The unit x-z vector from one point to another; +x when they share x and z.
engine::Vec3 flat_direction(const engine::Vec3& from, const engine::Vec3& to);
// The centre of a vehicle's model box in its own frame, and its largest size.
engine::Vec3 box_centre(const traffic::ModelBox& box);
float box_largest_size(const traffic::ModelBox& box);

// A civilian flees away from a point on the ground plane.
void alert_person(npc::PersonState& person, float danger_x, float danger_z);
// Hostile people within hearing start fighting; others within 40 m are alerted.
void alarm_people_near(std::vector<npc::PersonState>& people, const engine::Vec3& point);

}  // namespace kq::alpha::combat
