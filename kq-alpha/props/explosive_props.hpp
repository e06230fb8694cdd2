#pragma once
// The fuel tanks and barrels standing on the island that a blast or enough shots set off: one
// entry per placed object whose template is one of the exploding props.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-engine/world/world.hpp"

namespace kq::alpha::scene {

struct ExplosiveProp {
  std::uint32_t object = 0;              // index into the World's placed objects
  std::array<float, 3> position{0, 0, 0};  // raised by min(radius, 1.2): the middle of a barrel
  float radius = 0;                        // how far beyond its position a blast still reaches it
  float health = 100.0f;
  bool set_off = false;  // set once, never cleared
  friend bool operator==(const ExplosiveProp&, const ExplosiveProp&) = default;
};

// In the order of the World's placed objects; a placed object's template is matched by the
// name hash of the template's recorded name.
std::vector<ExplosiveProp> explosive_barrel_table(const engine::World& world);

}  // namespace kq::alpha::scene
