#pragma once
// What the player holds and has pressed, in game actions: the window's key and mouse events
// and the pad poll write it, the tick and the controls builder read it.
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <vector>

#include "kq-alpha/input/action.hpp"

namespace kq::alpha::input {

class ActionSet {
 public:
  bool contains(Action a) const { return bits_.test(static_cast<size_t>(a)); }
  void insert(Action a) { bits_.set(static_cast<size_t>(a)); }
  // Returns whether the action was there.
  bool erase(Action a) {
    const bool had = contains(a);
    bits_.reset(static_cast<size_t>(a));
    return had;
  }
  void clear() { bits_.reset(); }
  bool empty() const { return bits_.none(); }
  size_t size() const { return bits_.count(); }
  friend bool operator==(const ActionSet&, const ActionSet&) = default;

 private:
  std::bitset<kActionCount> bits_;
};

struct InputState {
  ActionSet held;        // key, mouse button or pad button down
  ActionSet pressed;     // pressed since a step last took them
  ActionSet pad_gait;    // sprint / walk from the pad's left stick
  ActionSet stick_held;  // movement directions the left stick is pushed past its threshold
  std::array<double, 2> mouse_delta{};  // raw motion summed since the controls builder took it
  std::array<float, 2> stick{};         // the left stick as last polled, each in -1..1
  std::array<double, 2> look{};         // keyboard look and right stick, in mouse counts
  bool pad_active = false;              // the pad was the device used last
};

// A keyboard event for physical key `code`; `repeat` is the window's auto-repeat flag.
void apply_key_event(InputState& s, const Bindings& b, KeyCode code, bool pressed, bool repeat);
// The same for a mouse code (0-2 buttons, 3/4 the wheel directions).
void apply_mouse_button(InputState& s, const Bindings& b, uint8_t code, bool pressed,
                        bool repeat);
// A wheel turn: code 3 for a positive vertical amount, 4 for any other non-zero amount,
// applied as a press and an immediate release (pressed, not held).
void apply_wheel(InputState& s, const Bindings& b, double vertical);

bool action_held(const InputState& s, Action a);
// -1..1 from the held pair, plus the stick's own value for the two movement pairs.
float action_axis(const InputState& s, Action negative, Action positive);
// The look keys turn the view at up to 1000 mouse counts a second.
void apply_keyboard_look(InputState& s, double seconds);
bool take_pressed(InputState& s, Action a);
// Empties every set and zeroes the numbers; `pad_active` keeps its value.
void clear_input(InputState& s);

// A (pad button, action) pair whose action the pad poll has put into `held`.
struct PadHeldPair {
  uint8_t button = 0;
  Action action = Action::MoveForward;
  friend bool operator==(const PadHeldPair&, const PadHeldPair&) = default;
};

// Keeps a pair only while its button is down and the pair is still in force (the poll's
// current button table or a fixed face-button pair); a dropped pair's action leaves `held`
// even when a key bound to it is still down. `pressed` is left alone; kept pairs keep order.
void prune_pad_held(InputState& s, std::vector<PadHeldPair>& pairs,
                    const std::function<bool(uint8_t button)>& button_down,
                    const std::function<bool(const PadHeldPair&)>& in_force);

}  // namespace kq::alpha::input
