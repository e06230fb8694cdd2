/*
 * Polls the gamepad once per call and merges it into the same InputState that keyboard and mouse
 * events write. Each poll compares the new reading with the previous one to find pushes and
 * releases, maps inputs to actions through the on-foot or in-vehicle table plus a common one, and
 * derives gait, directions and look from the sticks. The Pad carries what must last between polls:
 * the last reading, the pairs now held, the sprint latch and the rumble timer. Codes for menu
 * presses are returned to the caller.
 */
#include "kq-alpha/input/pad.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {
namespace {

using input::Action;
using input::PadHeldPair;
using platform::PadState;
namespace button = platform::pad_button;

// An input may appear more than once and then drives each of its actions: one pull of left_trigger
// holds both MoveDown and Aim.
constexpr PadHeldPair kOnFoot[] = {
    {pad_input::a, Action::MoveUp},          {pad_input::b, Action::Melee},
    {pad_input::x, Action::Reload},          {pad_input::y, Action::Use},
    {pad_input::left_trigger, Action::MoveDown}, {pad_input::left_shoulder, Action::Throw},
    {pad_input::right_trigger, Action::Fire}, {pad_input::right_shoulder, Action::SwitchWeapon},
    {pad_input::left_trigger, Action::Aim},  {pad_input::right_thumb, Action::Binoculars},
    {pad_input::dpad_up, Action::Support},   {pad_input::dpad_down, Action::SupportDown},
    {pad_input::dpad_left, Action::Explosive}, {pad_input::dpad_right, Action::Detonate},
    {pad_input::start, Action::Quit},        {pad_input::back, Action::Pda},
};

constexpr PadHeldPair kInVehicle[] = {
    {pad_input::a, Action::MoveForward},     {pad_input::x, Action::MoveBack},
    {pad_input::y, Action::Use},             {pad_input::left_trigger, Action::MoveUp},
    {pad_input::right_trigger, Action::Fire}, {pad_input::right_shoulder, Action::SwitchWeapon},
    {pad_input::right_thumb, Action::Reset}, {pad_input::dpad_up, Action::Seat},
    {pad_input::dpad_down, Action::Seat},    {pad_input::start, Action::Quit},
    {pad_input::back, Action::Pda},
};

// The face buttons always press their own actions as well.
constexpr PadHeldPair kCommon[] = {
    {pad_input::y, Action::PadY},
    {pad_input::a, Action::PadA},
    {pad_input::x, Action::PadX},
    {pad_input::b, Action::PadB},
};

// Indexed by the pad_input code, so the order must follow those codes. A 0 entry has no button bit
// and reads as not pressed.
constexpr uint16_t kInputBits[] = {
    button::a,     button::b,      button::x,         button::y,
    button::left_shoulder, button::right_shoulder, 0, 0,
    button::left_thumb,    button::right_thumb,    button::start, button::back,
    button::dpad_up,       button::dpad_down,      button::dpad_left, button::dpad_right,
};

bool in_table(std::span<const PadHeldPair> table, const PadHeldPair& p) {
  return std::find(table.begin(), table.end(), p) != table.end();
}

bool is_zero(const PadState& s) { return s == PadState{}; }

// Sends the zero command once, when the motors are marked as running, rather than at every idle
// poll.
void stop_motors(Pad& pad, platform::Platform& platform) {
  if (pad.connected && pad.motors_on) {
    (void)platform::set_rumble(platform, 0.0f, 0.0f);
    pad.motors_on = false;
  }
}

void set_member(input::ActionSet& set, Action a, bool on) {
  if (on) set.insert(a);
  else set.erase(a);
}

}  // namespace

bool pad_input_active(const PadState& s, uint8_t in) {
  // Triggers are analog and count as down only above 0.5; exactly 0.5 is still up.
  if (in == pad_input::left_trigger) return s.left_trigger > 0.5f;
  if (in == pad_input::right_trigger) return s.right_trigger > 0.5f;
  if (in >= std::size(kInputBits)) return false;
  return (s.buttons & kInputBits[in]) != 0;
}

std::vector<uint8_t> poll_pad(Pad& pad, input::InputState& input, bool in_vehicle, double dt,
                              platform::Platform& platform) {
  // 1. Read; a disconnected pad reads as zeros.
  auto reading = platform::read_pad(platform);
  if (reading.has_value() != pad.connected) {
    pad.connected = reading.has_value();
    kq::log_line(kq::format("pad: Xbox controller {}", pad.connected ? "connected" : "disconnected"));
  }
  // The zero reading of a lost pad makes every held pair fail its button test below, so its
  // actions are released instead of sticking.
  const PadState now = reading.value_or(PadState{});
  // This is a reference, so pad.previous may be overwritten only after the last use of `before`;
  // doing it earlier would hide every push.
  const PadState& before = pad.previous;

  // 2. Rumble.
  if (!pad.rumble_enabled) {
    pad.rumble_time = 0;
    stop_motors(pad, platform);
  } else if (pad.rumble_time > 0) {
    pad.rumble_time = std::max(0.0, pad.rumble_time - dt);
    // The result is kept in motors_on, so a start that returns false is tried again at the next
    // poll while time remains. Time running out here leaves the motors on until the next poll
    // reaches the stop branch.
    if (pad.connected && !pad.motors_on) pad.motors_on = platform::set_rumble(platform, 0.6f, 0.6f);
  } else {
    stop_motors(pad, platform);
  }

  // 3. Menu codes, on the press edge.
  std::vector<uint8_t> menu;
  const std::pair<uint16_t, uint8_t> menu_buttons[] = {
      {button::a, pad_menu::a},     {button::b, pad_menu::b},        {button::dpad_up, pad_menu::up},
      {button::dpad_down, pad_menu::down}, {button::dpad_left, pad_menu::left}, {button::dpad_right, pad_menu::right},
  };
  for (auto [bit, code] : menu_buttons)
    if ((now.buttons & bit) && !(before.buttons & bit)) menu.push_back(code);

  // 4. Any input marks the pad as the device in use.
  if (!is_zero(now)) input.pad_active = true;

  std::span<const PadHeldPair> table = in_vehicle ? std::span<const PadHeldPair>(kInVehicle)
                                                  : std::span<const PadHeldPair>(kOnFoot);

  // 5. Releases: a pair whose input let go, or that the current table no longer has.
  input::prune_pad_held(
      input, pad.active_bindings, [&](uint8_t in) { return pad_input_active(now, in); },
      [&](const PadHeldPair& p) { return in_table(table, p) || in_table(kCommon, p); });

  // 6. Presses, each once per push.
  auto press = [&](const PadHeldPair& p) {
    // A push needs the input up in the previous reading. If A is held while changing from on foot
    // to a vehicle, MoveUp is released but MoveForward waits until A is let go and pushed again.
    if (!pad_input_active(now, p.button) || pad_input_active(before, p.button)) return;
    // Keeps active_bindings free of duplicates.
    if (in_table(pad.active_bindings, p)) return;
    input.held.insert(p.action);
    input.pressed.insert(p.action);
    pad.active_bindings.push_back(p);
  };
  for (const auto& p : table) press(p);
  for (const auto& p : kCommon) press(p);

  // 7. Sprint and walk from the left stick.
  const float lx = now.left_stick[0], ly = now.left_stick[1];
  const float m = std::hypot(lx, ly);
  if (!in_vehicle) {
    // Centring the stick ends the sprint. This runs before the toggle, so a click with the stick
    // at rest latches it for one poll and the next poll clears it.
    if (m == 0.0f) pad.sprint_latched = false;
    if ((now.buttons & button::left_thumb) && !(before.buttons & button::left_thumb))
      pad.sprint_latched = !pad.sprint_latched;
    set_member(input.pad_gait, Action::Sprint, pad.sprint_latched);
    // A stick at (0.3, 0.3) has length about 0.42 and walks; at (0.4, 0.4) it is about 0.57 and
    // does not.
    set_member(input.pad_gait, Action::Walk, m > 0.0f && m < 0.5f);
  } else {
    pad.sprint_latched = false;
    input.pad_gait.erase(Action::Sprint);
    input.pad_gait.erase(Action::Walk);
  }

  // 8. The stick and its four directions.
  input.stick = {lx, in_vehicle ? 0.0f : ly};
  // These use the raw `ly`, so forward and back still register in a vehicle although input.stick
  // has its second value zeroed there.
  const std::pair<Action, bool> directions[] = {
      {Action::MoveLeft, lx < -0.5f},
      {Action::MoveRight, lx > 0.5f},
      {Action::MoveForward, ly > 0.5f},
      {Action::MoveBack, ly < -0.5f},
  };
  for (auto [action, on] : directions) {
    // stick_held still has the last poll's state here, which makes this an edge test; updating it
    // first would lose the press.
    if (on && !input.stick_held.contains(action)) input.pressed.insert(action);
    set_member(input.stick_held, action, on);
  }

  // 9. Look, in the units of mouse movement.
  const double speed = 1000.0 * pad.look_speed.value_or(1.0);
  const double rx = now.right_stick[0], ry = now.right_stick[1];
  // Multiplying by the absolute value squares the deflection but keeps its sign, for finer control
  // near the centre. At normal speed with dt 0.016, half deflection adds 4 counts and full
  // deflection 16.
  input.look[0] += dt * speed * rx * std::fabs(rx);
  const double ry_curve = ry * std::fabs(ry);
  // Positive look[1] means down, as with the LookDown key, so the stick's value is negated unless
  // invert_look is set.
  input.look[1] += dt * speed * (pad.invert_look ? ry_curve : -ry_curve);

  // 10.
  pad.previous = now;
  return menu;
}

}  // namespace kq::alpha
