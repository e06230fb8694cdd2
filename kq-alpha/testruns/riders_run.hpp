#pragma once
// The riders run of --riders: the hijack machinery started as the window starts it, left to
// load and settle, then her put beside the nearest seated rider for the picture and the riders
// drawn counted. With --take she then takes the vehicle of the nearest seated driver, who is
// put out, and three seconds on the run tells where the people put out went.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/scene/rider_figure.hpp"
#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr double kRidersLoadCap = 120.0;    // s of the game's time
inline constexpr double kRidersSettleCap = 90.0;   // s of the game's time
inline constexpr std::uint32_t kRidersSettleLeast = 61;
inline constexpr std::uint32_t kRidersFrameEvery = 10;
inline constexpr std::uint32_t kRidersPlaceTicks = 20;
inline constexpr std::uint32_t kTakeTicks = 180;  // 3 s
inline constexpr float kBesideRider = 5.0f;       // m across the ground
inline constexpr float kBesideRiderLift = 0.5f;   // m

// Where she stands for the picture: 5 m along the rider's side axis across the ground (along
// x when that axis is upright), half a metre higher.
engine::Vec3 spot_beside_rider(const engine::Mat4& rider);

// The rider nearest `from` (first of equally near ones); with `drivers_only`, only riders of a
// vehicle in play whose crew holds a driver's seat.
std::optional<std::size_t> nearest_rider(std::span<const scene::RiderFigure> riders,
                                         std::span<const traffic::VehicleInPlay> vehicles,
                                         const engine::Vec3& from, bool drivers_only);

// "take: put out, 3 s on: ..." for the people put out, by their places in the people list from
// `first`; a place the list no longer reaches (a person gone meanwhile) is passed over.
std::vector<std::string> put_out_report(std::span<const npc::PersonState> people,
                                        std::size_t first, std::size_t count,
                                        const engine::Vec3& seat);

// Whether the hijack machinery still has work to settle: its scripts still loading, or a clip
// waiting for its crewman's template.
bool hijack_work_pending(const hijack::HijackState& state);

// Starts the hijack data loader for the install and plays the run on a fresh hijack state.
std::expected<void, Error> run_riders_shot(ScenarioInputs& in, bool take);

// The run over a hijack state the caller made (the loader's slot in it, or its scripts
// already running); the state lives only as long as the run.
std::expected<void, Error> play_riders_shot(ScenarioInputs& in, hijack::HijackState& state,
                                            bool take);

}  // namespace kq::alpha::testruns
