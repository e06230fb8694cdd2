#pragma once
// The overlay pass's small decisions, apart from the channels and the toolkit: the HUD clock,
// the refresh-rate label of the video menu, and the settling runs' step count and presses.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kq-render/math.hpp"

namespace kq::alpha {

// The HUD's frame step from the window input's time. The first timed frame and a clock that
// went backwards give 0; a long stall is capped at 0.25 s so the HUD does not jump. A frame
// without a time leaves `last_time` as it was.
double advance_hud_clock(std::optional<double>& last_time, std::optional<double> now);

// "60 Hz" for a rate, "Windowed" for none.
std::string refresh_rate_label(std::optional<uint32_t> rate);

// Frames of a settling run: `seconds` at 30 a second, rounded half away, within 0 .. 2^32 - 1.
uint32_t settle_step_count(double seconds);

// The view's marked world point on the screen, in normalised device coordinates clamped to
// -1 .. 1: none without a point or a matrix, when the view hides it, or when it is at or behind
// the camera (w of at most 0.01).
std::optional<std::array<float, 2>> project_marked_point(
    const std::optional<kq::render::Vec3>& point,
    const std::optional<kq::render::Mat4>& view_projection, bool hidden);

// A control given as all bits set stands for a pointer press in the second mode.
inline constexpr uint32_t pointer_control = 0xFFFFFFFF;

struct SettleControlPress {
  uint32_t control = 0;
  bool down = false;
  friend bool operator==(const SettleControlPress&, const SettleControlPress&) = default;
};
// A pointer-button event for the control at `index`, whose pointer entry the caller holds.
struct SettlePointerPress {
  std::size_t index = 0;
  bool down = false;
  friend bool operator==(const SettlePointerPress&, const SettlePointerPress&) = default;
};
using SettlePress = std::variant<SettleControlPress, SettlePointerPress>;

// The presses of step `step` (from 0) of an `n`-step run. Mode 1 presses every control at the
// middle step and releases them at the last; mode 2 presses them one after another, ten steps
// apart, from the first quarter on. `pointer_entries` is the length of the caller's pointer
// list. Any other mode presses nothing.
std::vector<SettlePress> settle_presses(uint32_t mode, uint32_t step, uint32_t n,
                                        std::span<const uint32_t> controls,
                                        std::size_t pointer_entries);

}  // namespace kq::alpha
