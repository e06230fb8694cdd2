/*
 * Works out the HUD's time step, the marked point's place on the screen, and the count and presses
 * of the settling steps. Nothing is kept here; the clock's last time belongs to the caller.
 */
#include "kq-alpha/overlay/overlay_steps.hpp"

#include <algorithm>

#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

double advance_hud_clock(std::optional<double>& last_time, std::optional<double> now) {
  if (!now) return 0;
  // fmax/fmin keep a NaN time from reaching the HUD as its step.
  const double dt = last_time ? kq::nan_min(0.25, kq::nan_max(0.0, *now - *last_time)) : 0.0;
  // Stored even after a backward jump or a capped stall, so the next step counts from the new
  // time: 10.0, 9.0, 9.5 give 0, 0, 0.25.
  last_time = now;
  return dt;
}

std::string refresh_rate_label(std::optional<uint32_t> rate) {
  return rate ? kq::format("{} Hz", *rate) : std::string("Windowed");
}

std::optional<std::array<float, 2>> project_marked_point(
    const std::optional<kq::render::Vec3>& point,
    const std::optional<kq::render::Mat4>& view_projection, bool hidden) {
  if (!point || !view_projection || hidden) return std::nullopt;
  const auto& p = *point;
  const kq::render::Vec4 clip = kq::render::mul(*view_projection, kq::render::Vec4{p[0], p[1], p[2], 1});
  // Also refuses a NaN w.
  if (!(clip[3] > 0.01f)) return std::nullopt;
  // A point off the screen is held at its edge: 1.7 becomes 1.
  auto clamp = [](float v) { return kq::nan_max(-1.0f, kq::nan_min(1.0f, v)); };
  return std::array<float, 2>{clamp(clip[0] / clip[3]), clamp(clip[1] / clip[3])};
}

uint32_t settle_step_count(double seconds) {
  return kq::sat_cast<uint32_t>(kq::round_half_away(seconds / (1.0 / 30.0)));
}

std::vector<SettlePress> settle_presses(uint32_t mode, uint32_t step, uint32_t n,
                                        std::span<const uint32_t> controls,
                                        std::size_t pointer_entries) {
  std::vector<SettlePress> out;
  if (mode == 1) {
    const bool press = step == n / 2;
    // In a run of one or two steps the middle is also the last, and the press wins.
    const bool release = n > 0 && step == n - 1 && !press;
    for (uint32_t c : controls) {
      if (press) out.push_back(SettleControlPress{c, true});
      if (release) out.push_back(SettleControlPress{c, false});
    }
  } else if (mode == 2) {
    const uint32_t start = n / 4;
    // Leaves before the unsigned subtraction below could wrap.
    if (step < start) return out;
    const uint32_t m = step - start;
    // With 40 steps the start is 10: control 0 goes down at step 10 and up at 11, control 1 at 20
    // and 21. A pointer press comes one step later, at 11 and 12.
    const std::size_t k = m / 10;
    if (k >= controls.size()) return out;
    const uint32_t phase = m % 10;
    if (controls[k] == pointer_control) {
      if (k < pointer_entries && (phase == 1 || phase == 2))
        out.push_back(SettlePointerPress{k, phase == 1});
    } else if (phase == 0 || phase == 1) {
      out.push_back(SettleControlPress{controls[k], phase == 0});
    }
  }
  return out;
}

}  // namespace kq::alpha
