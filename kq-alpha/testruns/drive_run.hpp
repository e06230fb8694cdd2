#pragma once
// The drive run of --drive: it waits for the island's parked vehicles, puts her in the nearest
// one (or the nearest whose name holds the --vehicle text), backs it out when something stands
// right in front of it, lifts a helicopter off, and drives four seconds at full throttle while
// steering round what it meets, logging where it went. The main picture follows the run.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr double kParkedWaitCap = 300.0;  // s of the game's time
inline constexpr double kVehicleWaitCap = 90.0;  // s of the game's time
inline constexpr std::uint32_t kSettleTicks = 90;
inline constexpr std::uint32_t kDriveTicks = 240;
inline constexpr std::uint32_t kDriveFrameEvery = 30;
inline constexpr float kBackOutDistance = 2.0f;  // m in front of the hull
inline constexpr std::uint32_t kBackOutTicks = 120, kBrakeTicks = 30;
inline constexpr std::uint32_t kClimbTicks = 180, kHoverTicks = 60;
// A drive shorter than this, or this slow at its end, reports what held the vehicle.
inline constexpr float kHeldDistance = 8.0f;  // m
inline constexpr float kHeldSpeed = 1.0f;     // m/s

std::expected<void, Error> run_drive_shot(ScenarioInputs& in);

// She takes the vehicle from its driver: the driver seats leave its crew and their riders are
// put out beside it. Nothing happens without a physics world or her character.
void take_vehicle_from_driver(game::Game& game, std::uint32_t index);

// Among the vehicles with a body, a world matrix and a name holding `text` (ASCII-lower-cased),
// the one nearest `from`; the earlier of equally near ones.
std::optional<std::uint32_t> nearest_named_vehicle(game::Game& game, std::string_view text,
                                                   const engine::Vec3& from);

// The steering for one tick of the drive toward the way ahead: the picker's angle for her
// vehicle at its speed, times 2 and clamped to -1..1; 0 without a vehicle with a known matrix.
float drive_steering(game::Game& game);

}  // namespace kq::alpha::testruns
