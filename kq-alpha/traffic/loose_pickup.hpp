#pragma once
// A pickup lying in the world: what it gives, where it came from and where it lies. A pickup
// is known by its (source, template) pair.
#include <cstdint>
#include <optional>

#include "kq-alpha/weapons/leaves.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::traffic {

struct LoosePickup {
  combat::Leaves leaves;
  std::uint32_t source = 0;  // the crate or object it came from
  engine::Vec3 position{0, 0, 0};
  float yaw = 0;
  bool by_slot = false;  // a weapon pickup judged by its slot alone
  bool taken = false;
  bool reserved = false;

  std::optional<combat::WeaponSlot> slot() const { return leaves.weapon; }
};

}  // namespace kq::alpha::traffic
