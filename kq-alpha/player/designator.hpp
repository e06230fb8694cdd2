#pragma once
// The satellite designator minigame's timing and hit maths, and the equality of its state
// with which callers test whether the designator is idle (or at its menu).
#include <cstdint>
#include <optional>
#include <variant>

namespace kq::alpha {

struct SweepPosition {
  uint32_t ring = 0;
  float angle = 0.0f;  // radians, 0 up to 2π
  friend bool operator==(const SweepPosition&, const SweepPosition&) = default;
};

enum class HitSector : uint8_t { Sector0, Sector1 };

// The sweep starts half a second in; ring 0 lasts 1 s, ring i lasts min(1.2^i, 7) s, and
// each ring is one full turn. None before the start.
std::optional<SweepPosition> sweep_position(float seconds);
// Two sectors, starting at 3π/4 and 7π/4, narrowing as the rings slow down.
std::optional<HitSector> ring_hit_sector(uint32_t ring, float angle);
// Sector 0 within π/4 of π, sector 1 within π/4 of 0.
std::optional<HitSector> centre_hit_sector(float angle);

// The designator's state. The minigame (the player subsystem) owns its steps; the payloads
// here are the shapes the state carries: numbers, ids, small flags and, while timing, the
// optional hit.
namespace designator {
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Menu {
  friend bool operator==(const Menu&, const Menu&) = default;
};
struct Holding {
  uint32_t target = 0;
  friend bool operator==(const Holding&, const Holding&) = default;
};
struct Viewing {
  float x = 0, y = 0, z = 0;
  uint32_t target = 0;
  friend bool operator==(const Viewing&, const Viewing&) = default;
};
struct Timing {
  float started = 0;
  uint32_t target = 0;
  uint8_t ring = 0;
  std::optional<HitSector> hit;
  friend bool operator==(const Timing&, const Timing&) = default;
};
struct Confirmed {
  float x = 0, y = 0, z = 0;
  uint32_t target = 0;
  uint8_t sector = 0;
  friend bool operator==(const Confirmed&, const Confirmed&) = default;
};
struct Designating {
  float x = 0, y = 0, z = 0, remaining = 0;
  uint32_t target = 0;
  friend bool operator==(const Designating&, const Designating&) = default;
};
}  // namespace designator

using DesignatorState =
    std::variant<designator::Idle, designator::Menu, designator::Holding, designator::Viewing,
                 designator::Timing, designator::Confirmed, designator::Designating>;

// Same variant and every field equal; floats compare as numbers (a NaN is unequal, 0 == -0).
bool target_kind_eq(const DesignatorState& a, const DesignatorState& b);

}  // namespace kq::alpha
