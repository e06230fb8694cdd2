/*
 * Turns key, mouse and wheel events into changes to the action sets of InputState, and reads those
 * sets back as held tests, axis values and look motion. Key and button events meet in
 * apply_control, which looks up the actions bound to the control. `held` follows the control down
 * and up, while `pressed` keeps a push until it is taken or cleared, so a push shorter than a step
 * still counts.
 */
#include "kq-alpha/input/input_state.hpp"

#include <algorithm>

namespace kq::alpha::input {
namespace {

void apply_control(InputState& s, const Bindings& b, Control c, bool pressed, bool repeat) {
  if (pressed) s.pad_active = false;
  for (const auto& [action, list] : b) {
    // The loop goes on after a match because one control can drive several actions: with the
    // defaults, KeyR presses both Reset and Reload.
    if (std::find(list.begin(), list.end(), c) == list.end()) continue;
    if (!pressed) {
      s.held.erase(action);
      continue;
    }
    // Auto-repeat renews `held` but not `pressed`; otherwise a key kept down would count as a new
    // push at each repeat.
    if (!repeat) s.pressed.insert(action);
    s.held.insert(action);
  }
}

}  // namespace

void apply_key_event(InputState& s, const Bindings& b, KeyCode code, bool pressed, bool repeat) {
  apply_control(s, b, Control::key(code), pressed, repeat);
}

void apply_mouse_button(InputState& s, const Bindings& b, uint8_t code, bool pressed,
                        bool repeat) {
  apply_control(s, b, Control{Control::Kind::Mouse, code}, pressed, repeat);
}

void apply_wheel(InputState& s, const Bindings& b, double vertical) {
  // NaN is the one value unequal to itself. Without this test it would fail the `> 0.0` check
  // below and count as WheelDown.
  if (vertical == 0.0 || vertical != vertical) return;
  const auto code = static_cast<uint8_t>(vertical > 0.0 ? Mouse::WheelUp : Mouse::WheelDown);
  apply_mouse_button(s, b, code, true, false);
  apply_mouse_button(s, b, code, false, false);
}

bool action_held(const InputState& s, Action a) {
  return s.held.contains(a) || s.pad_gait.contains(a) || s.stick_held.contains(a);
}

float action_axis(const InputState& s, Action negative, Action positive) {
  float v = 0.0f;
  if (s.held.contains(positive)) v += 1.0f;
  if (s.held.contains(negative)) v -= 1.0f;
  // The stick is added only for these exact pairs, negative action first. MoveRight held with the
  // stick at 0.6 gives 1.6, which the clamp brings back to 1.
  if (negative == Action::MoveLeft && positive == Action::MoveRight) v += s.stick[0];
  else if (negative == Action::MoveBack && positive == Action::MoveForward) v += s.stick[1];
  return std::clamp(v, -1.0f, 1.0f);
}

void apply_keyboard_look(InputState& s, double seconds) {
  double x = 0.0, y = 0.0;
  if (s.held.contains(Action::LookRight)) x += 1.0;
  if (s.held.contains(Action::LookLeft)) x -= 1.0;
  if (s.held.contains(Action::LookDown)) y += 1.0;
  if (s.held.contains(Action::LookUp)) y -= 1.0;
  // Opposite keys cancel to 0. One key held over a 0.016 s step adds 16 counts.
  s.look[0] += std::clamp(x, -1.0, 1.0) * 1000.0 * seconds;
  s.look[1] += std::clamp(y, -1.0, 1.0) * 1000.0 * seconds;
}

bool take_pressed(InputState& s, Action a) { return s.pressed.erase(a); }

void clear_input(InputState& s) {
  s.held.clear();
  s.pressed.clear();
  s.pad_gait.clear();
  s.stick_held.clear();
  s.mouse_delta = {};
  s.stick = {};
  s.look = {};
}

void prune_pad_held(InputState& s, std::vector<PadHeldPair>& pairs,
                    const std::function<bool(uint8_t)>& button_down,
                    const std::function<bool(const PadHeldPair&)>& in_force) {
  std::vector<PadHeldPair> kept;
  kept.reserve(pairs.size());
  for (const auto& p : pairs) {
    if (button_down(p.button) && in_force(p)) {
      kept.push_back(p);
    } else {
      s.held.erase(p.action);
    }
  }
  pairs = std::move(kept);
}

}  // namespace kq::alpha::input
