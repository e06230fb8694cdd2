#pragma once
// What one pickup gives when it is taken: the record a supply crate carries for each thing it
// leaves behind, and that a loose pickup lying in the world keeps. Combat gives the fields
// their meaning; the crates and pickups only store, move and draw them.
#include <cstdint>
#include <optional>
#include <vector>

namespace kq::alpha::combat {

// The hero's carried weapon slots, in their order.
enum class WeaponSlot : std::uint8_t { Rifle = 0, Rpg = 1, GrenadeLauncher = 2 };

struct SlotRounds {
  WeaponSlot slot = WeaponSlot::Rifle;
  std::uint32_t rounds = 0;
  friend bool operator==(const SlotRounds&, const SlotRounds&) = default;
};

struct Leaves {
  std::uint32_t template_key = 0;      // the pickup or weapon template
  std::optional<std::uint32_t> model;  // the model shown where it lies
  float reach = 0;                     // metres
  std::optional<WeaponSlot> weapon;    // a weapon for that slot
  std::optional<std::uint32_t> gun;    // the weapon template
  std::optional<SlotRounds> gives;     // rounds for that slot
  float health = 0;
  std::uint32_t cash = 0;
  std::uint32_t fuel = 0;
  friend bool operator==(const Leaves&, const Leaves&) = default;
};

// A supply crate's load as the mission driver keeps and logs it.
struct Load {
  std::uint32_t guid = 0;
  std::optional<std::uint32_t> model;
  std::vector<Leaves> leaves;
  friend bool operator==(const Load&, const Load&) = default;
};

}  // namespace kq::alpha::combat
