#pragma once
// Vehicles that move at walking pace or faster hit the people inside their bodies (hurt by
// the car damage class, thrown aside, killed when their health runs out) and scatter the
// harmless bystanders ahead of them and beside a hit.
#include <cstdint>
#include <span>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-engine/templates/modifier_table.hpp"

namespace kq::alpha::npc {

struct MovingVehicle {
  engine::Mat4 transform{1.0f};  // the body's world transform
  Vec3 box_min{0, 0, 0};         // local bounding box
  Vec3 box_max{0, 0, 0};
  float mass = 0;  // kg
  Vec3 velocity{0, 0, 0};
};

// The number of hostile people who died from a hit this tick.
std::uint32_t run_over_people(PeopleState& people, std::span<const MovingVehicle> vehicles,
                              const engine::ModifierTable* table);

}  // namespace kq::alpha::npc
