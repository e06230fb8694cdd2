#pragma once
// The satellite designator minigame's timing and hit maths, and the equality of its state
// with which callers test whether the designator is idle (or at its menu).
#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "kq-core/text.hpp"

namespace kq::alpha::player {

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

// A point on the ground plane.
struct GroundPoint {
  float x = 0, z = 0;
  friend bool operator==(const GroundPoint&, const GroundPoint&) = default;
};

enum class DesignatorKind : uint8_t { Satellite = 0, Laser = 1 };

// The designator's state, tag first.
namespace designator {
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Menu {
  friend bool operator==(const Menu&, const Menu&) = default;
};
struct Holding {
  float left = 0;  // seconds until the map view opens
  friend bool operator==(const Holding&, const Holding&) = default;
};
struct Viewing {
  GroundPoint at;
  float open = 0;  // seconds since the view opened
  friend bool operator==(const Viewing&, const Viewing&) = default;
};
struct Timing {
  GroundPoint at;
  GroundPoint from;  // where the wheel started
  float open = 0;
  float turned = 0;  // the wheel's clock
  std::array<bool, 2> hit{false, false};
  std::optional<bool> mark = std::nullopt;  // the last try: true hit, false miss
  float mark_age = 0;
  friend bool operator==(const Timing&, const Timing&) = default;
};
struct Confirmed {
  GroundPoint at;
  float open = 0;
  float turned = 0;
  float left = 0;  // seconds until success is announced
  friend bool operator==(const Confirmed&, const Confirmed&) = default;
};
struct Designating {
  DesignatorKind aim = DesignatorKind::Satellite;
  GroundPoint at;
  float open = 0;
  float held = 0;  // seconds the laser has been held on a point
  friend bool operator==(const Designating&, const Designating&) = default;
};
}  // namespace designator

using DesignatorState =
    std::variant<designator::Idle, designator::Menu, designator::Holding, designator::Viewing,
                 designator::Timing, designator::Confirmed, designator::Designating>;

// The debug forms of the state for log lines: the variant's name and its fields.
void debug_fmt(kq::DebugFormatter& f, const GroundPoint& p);
void debug_fmt(kq::DebugFormatter& f, DesignatorKind k);
namespace designator {
void debug_fmt(kq::DebugFormatter& f, const DesignatorState& s);
}  // namespace designator
// Same variant and every field equal; floats compare as numbers (a NaN is unequal, 0 == -0).
bool target_kind_eq(const DesignatorState& a, const DesignatorState& b);

// The designator's aim point moved by the input, kept within 100 m of the centre.
std::array<float, 2> designator_point_step(float x, float z, std::array<float, 2> input, float c,
                                           std::array<float, 2> centre);

}  // namespace kq::alpha::player
