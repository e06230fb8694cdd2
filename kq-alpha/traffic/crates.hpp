#pragma once
// Supply crates and loose pickups: a crate let go by a delivery falls to the ground, gets a
// box body, can be shot or blown apart, and then leaves what it holds as pickups lying in a
// row beside it. Pickups also come from broken props and dropped weapons.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/traffic/delivery_state.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/stream/hit_target.hpp"

namespace kq::alpha::traffic {

struct OwnerHit {
  engine::HitTarget target;
  float amount = 0;
};

struct CrateBounds {
  engine::Vec3 centre{0, 0, 0};
  float radius = 0;
};

engine::HitTarget crate_target(std::uint32_t crate);

void step_crates(DeliveryState& state, float dt, engine::PhysicsWorld& physics);
std::vector<BrokenCrate> break_crates(DeliveryState& state, engine::PhysicsWorld& physics,
                                      std::span<const OwnerHit> hits, std::span<const engine::Vec3> blasts);
void remove_crate(DeliveryState& state, std::uint32_t crate, engine::PhysicsWorld* physics);
std::optional<CrateBounds> landed_crate_bounds(const DeliveryState& state, std::uint32_t crate);
void place_weapon_pickup(DeliveryState& state, LoosePickup pickup);
std::optional<LoosePickup> take_pickup_at(DeliveryState& state, std::uint32_t source, std::uint32_t template_key);
void insert_supply_entry(SupplyStore& supply, std::uint32_t key, DeliveryModel entry);
// Takes and empties the keys the streaming update hands over and asks for each.
void request_models(std::vector<std::uint32_t>& keys, SupplyStore& supply);

}  // namespace kq::alpha::traffic
