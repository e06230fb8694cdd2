#pragma once
// The damage tests the drive run ends with: --wreck turns her vehicle into a wreck while it
// still moves and watches it come to rest for four seconds.
#include <cstdint>
#include <optional>
#include <string>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kWreckWatchTicks = 240;
inline constexpr float kStoppedSpeed = 0.3f;  // m/s

// The stop text: "after {:.1} s" with the stop time, else "never".
std::string stop_text(std::optional<float> stopped_after);

// With her in a vehicle with a body and a known matrix: the wreck, the watch and its line;
// otherwise nothing.
void wreck_and_watch(game::Game& game);

}  // namespace kq::alpha::testruns
