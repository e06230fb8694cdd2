#pragma once
// The satellite run of --satellite: a satellite-guided bomb called on the spot 45 m ahead of
// her, played with the keys a player uses (support, use, the view steered over the spot and
// confirmed, use as the wheel's needle passes each wedge), stopping at the asked stage. After a
// mission run the mission's scripts play on through it.
#include <cstdint>
#include <expected>
#include <optional>

#include "kq-alpha/player/support_menu.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr float kSpotAhead = 45.0f;           // m along her view's heading
inline constexpr std::uint32_t kHoldingTicks = 60;   // at most, for the view to open
inline constexpr std::uint32_t kSteerTicks = 1200;   // at most
inline constexpr float kOverTheSpot = 0.3f;          // m
inline constexpr std::uint32_t kWedgeTicks = 600;    // at most, for an open wedge
inline constexpr std::uint32_t kFallTicks = 1200;    // at most, for the bomb to land
inline constexpr float kLeastAfterWait = 0.8f;       // s

// Where the designator's view is over, in the states that have one.
std::optional<player::GroundPoint> designator_view_point(const player::DesignatorState& state);
// The wedge the needle is in while the wheel turns, when that wedge is not hit yet.
std::optional<player::HitSector> open_wedge(const player::DesignatorState& state);
// The ticks of the wait after the bomb: the larger of the seconds and 0.8 s, in whole steps.
std::uint32_t after_bomb_ticks(float seconds);

std::expected<void, Error> run_satellite_shot(ScenarioInputs& in, SatelliteStage stage);

}  // namespace kq::alpha::testruns
