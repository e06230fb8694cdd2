/*
 * Turns the input state into one tick's HeroControls. Held actions are only read, while presses
 * and look motion are taken out, so a second call in the same tick would find them gone.
 */
#include "kq-alpha/player/hero_controls.hpp"

#include <array>
#include <cmath>

namespace kq::alpha::player {

using input::Action;

HeroControls read_frame_controls(input::InputState& input, const CameraConfig& camera,
                                 bool mouse_look) {
  const std::array<double, 2> mouse = input.mouse_delta;
  const std::array<double, 2> look = input.look;
  input.mouse_delta = {0, 0};
  input.look = {0, 0};

  HeroControls c;
  float x = input::action_axis(input, Action::MoveLeft, Action::MoveRight);
  float y = input::action_axis(input, Action::MoveBack, Action::MoveForward);
  // Only pairs longer than 1 are scaled, which keeps diagonals from being faster without losing
  // partial input: (1, 1) becomes about (0.71, 0.71), while (0.3, 0.4) stays.
  const float length_sq = x * x + y * y;
  if (length_sq > 1.0f) {
    const float length = std::sqrt(length_sq);
    x /= length;
    y /= length;
  }
  c.move_x = x;
  c.move_y = y;

  c.sprint = input::action_held(input, Action::Sprint);
  c.walk = input::action_held(input, Action::Walk);
  c.up = input::action_held(input, Action::MoveUp);
  c.down = input::action_held(input, Action::MoveDown);
  c.fire = input::action_held(input, Action::Fire);
  c.aim = input::action_held(input, Action::Aim);

  // Taken in this order; a launcher press waits while a rifle press is taken.
  c.jump = input::take_pressed(input, Action::MoveUp);
  c.use = input::take_pressed(input, Action::Use);
  c.reset = input::take_pressed(input, Action::Reset);
  c.reload = input::take_pressed(input, Action::Reload);
  c.throw_ = input::take_pressed(input, Action::Throw);
  c.explosive = input::take_pressed(input, Action::Explosive);
  c.detonate = input::take_pressed(input, Action::Detonate);
  c.seat = input::take_pressed(input, Action::Seat);
  c.melee = input::take_pressed(input, Action::Melee);
  // With neither press the slot stays kNoSlot.
  if (input::take_pressed(input, Action::Rifle)) {
    c.weapon_slot = kSlotRifle;
  } else if (input::take_pressed(input, Action::Launcher)) {
    c.weapon_slot = kSlotLauncher;
  }
  c.support = input::take_pressed(input, Action::Support);
  c.support_down = input::take_pressed(input, Action::SupportDown);
  c.pda = input::take_pressed(input, Action::Pda);

  double lx = look[0], ly = look[1];
  if (mouse_look) {
    lx += mouse[0];
    ly += mouse[1];
  }
  // Motion toward positive x lowers the yaw, which turns her right. The mouse sensitivity scales
  // the other look input as well: 10 units at 0.002 give -0.02 rad. Neither angle is multiplied by
  // dt, as the deltas are already totals for the tick.
  c.look_yaw = -static_cast<float>(lx) * camera.mouse_sensitivity;
  c.look_pitch = -static_cast<float>(ly) * camera.mouse_sensitivity;
  if (camera.invert_y) c.look_pitch = -c.look_pitch;
  return c;
}

}  // namespace kq::alpha::player
