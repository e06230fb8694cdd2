#pragma once
// What the player asks of her character in one tick: the presses taken this tick, the held
// actions, the weapon chosen, the move pair and the look deltas. The interactive tick builds it
// once per tick from the input state; each press is seen by exactly one tick.
#include <cstdint>

#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha::player {

inline constexpr std::uint8_t kSlotRifle = 0, kSlotLauncher = 1, kNoSlot = 255;

struct HeroControls {
  bool fire = false;                   // held
  bool reload = false;                 // pressed this tick
  bool aim = false;                    // held
  bool throw_ = false;                 // pressed (the word itself is taken by the language)
  bool melee = false;                  // pressed
  bool explosive = false;              // pressed
  bool detonate = false;               // pressed
  bool seat = false;                   // pressed
  bool support = false;                // pressed
  bool support_down = false;           // pressed
  bool pda = false;                    // pressed
  std::uint8_t weapon_slot = kNoSlot;  // 0 rifle, 1 launcher, 255 no choice
  float move_x = 0;                    // right positive; the pair is at most 1 long
  float move_y = 0;                    // forward positive
  float look_yaw = 0;                  // radians
  float look_pitch = 0;                // radians
  bool sprint = false;                 // held
  bool walk = false;                   // held
  bool jump = false;                   // the up action pressed
  bool up = false;                     // held
  bool down = false;                   // held
  bool use = false;                    // pressed
  bool reset = false;                  // pressed
  friend bool operator==(const HeroControls&, const HeroControls&) = default;
};

// Takes the tick's presses out of the input state and empties both look accumulators, so
// motion seen while the mouse is not captured is dropped rather than kept for later.
HeroControls read_frame_controls(input::InputState& input, const CameraConfig& camera,
                                 bool mouse_look);

}  // namespace kq::alpha::player
