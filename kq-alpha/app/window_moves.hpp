#pragma once
// The options that move her, in the window as in the picture runs: with --gait she goes
// straight ahead at that gait from the first tick, and with --drive she gets in the nearest
// vehicle she can drive as soon as one stands near her, and sits in it (going at the gait's
// throttle when a gait is given too).
#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/settings/launch_options.hpp"

namespace kq::alpha {

// How far from her the vehicle she gets in may stand.
inline constexpr float kWindowDriveReach = 40.0f;

struct WindowMoves {
  std::optional<Gait> gait;
  bool drive = false;
  bool boarded = false;  // she got in once; getting out is hers
};

// Before the tick's world step: her controls take the gait, and with --drive she is seated
// the first tick a vehicle she can drive stands within reach (one line logged).
void apply_window_moves(WindowMoves& moves, game::Game& game, player::HeroControls& controls);

}  // namespace kq::alpha
