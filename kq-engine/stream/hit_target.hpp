#pragma once
// What a physics body or a hit stands for: a terrain cell, a placed object, a member of a
// batch model, or an entity of the game. Bodies of the streamed world are registered in the
// physics world under the matching collider owner.
#include <cstdint>
#include <variant>

#include "kq-core/text.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

struct HitTarget {
  struct Cell {
    std::uint32_t id = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct Object {
    std::uint32_t index = 0;  // in the World's placed objects
    friend bool operator==(const Object&, const Object&) = default;
  };
  struct Member {
    std::uint32_t object = 0;
    std::uint32_t member = 0;
    friend bool operator==(const Member&, const Member&) = default;
  };
  struct Entity {
    std::uint32_t key = 0;
    friend bool operator==(const Entity&, const Entity&) = default;
  };
  std::variant<Cell, Object, Member, Entity> v;
  friend bool operator==(const HitTarget&, const HitTarget&) = default;
};

// The physics world's owner record of a target: kinds 0 to 3 in the variants' order.
ColliderOwner collider_owner_of(const HitTarget& target);

// `Cell(4)`, `Object(5)`, `Member(12, 3)`, `Entity(2684354565)`.
void debug_fmt(DebugFormatter& f, const HitTarget& target);

}  // namespace kq::engine
