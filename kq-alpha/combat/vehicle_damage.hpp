#pragma once
// Damage to vehicles in play: the one wreck rule, shots that find the vehicle they hit,
// crashes between vehicles charged once per contact, and a blast spread over the parts of a
// vehicle's damage model.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/templates/modifier_table.hpp"

namespace kq::alpha::combat {

struct CrashRecord {
  std::uint32_t vehicle = 0;
  std::uint32_t other = 0;
  float speed = 0;  // relative, m/s
  float damage = 0;
  friend bool operator==(const CrashRecord&, const CrashRecord&) = default;
};

// After damage was added to a vehicle that was not wrecked: wrecks it once it reached its
// threshold. True when it wrecked it now.
bool wreck_if_spent(HeroCombat& combat, engine::PhysicsWorld& physics, traffic::VehicleInPlay& vehicle,
                    std::uint32_t index);
void shot_hits_vehicle(HeroCombat& combat, engine::PhysicsWorld& physics,
                       std::vector<traffic::VehicleInPlay>& vehicles, const engine::ModifierTable* table,
                       float amount, const Vec3& origin, const Vec3& direction, float max_distance, bool large,
                       std::optional<std::uint32_t> own_body);
std::vector<CrashRecord> apply_car_damage(HeroCombat& combat, engine::PhysicsWorld& physics,
                                          std::vector<traffic::VehicleInPlay>& vehicles,
                                          const engine::ModifierTable* table);
// The world step's line for one crash record.
std::string describe_crash(const std::vector<traffic::VehicleInPlay>& vehicles, const CrashRecord& crash);

// The three ways a blast spreads over a vehicle's damage-model parts (nothing for a vehicle
// without a model and state, or a wrecked one).
void blast_parts_by_template(traffic::VehicleInPlay& vehicle, const engine::Mat4& transform, const Vec3& centre,
                             const Blast& blast);
void blast_parts_by_grenade(traffic::VehicleInPlay& vehicle, const engine::Mat4& transform, const Vec3& centre);
void blast_parts_linear(traffic::VehicleInPlay& vehicle, const engine::Mat4& transform, const Vec3& centre,
                        float radius, float damage);

}  // namespace kq::alpha::combat
