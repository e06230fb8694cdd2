#pragma once
// The fight run of --fight: she is put 25 m from the nearest fighting soldier and shoots him
// with the rifle, rockets the nearest vehicle, throws a grenade, counts hits, blasts and the
// dead, waits --fight-wait seconds while drawing, and leaves the view on his body (or on her
// aim) for the picture. Also the camera eye and aim line the fight and blast runs check.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr float kFightStandOff = 25.0f;   // m from the soldier
inline constexpr float kDropHeight = 2.0f;       // m above the spot she is put at, to land on it
inline constexpr float kChestHeight = 1.3f;      // m above his feet
inline constexpr float kHeadHeight = 1.8f;       // m above his feet, aimed at when he lies still
inline constexpr float kRocketReach = 80.0f;     // m: the farthest vehicle rocketed
inline constexpr float kCrosshairReach = 400.0f; // m
inline constexpr std::uint32_t kFightSettleTicks = 90, kFightRifleTicks = 90;
inline constexpr std::uint32_t kRocketWatchTicks = 120, kGrenadeWatchTicks = 200;
inline constexpr std::uint32_t kAimHoldTicks = 20, kWaitFrameEvery = 30;
inline constexpr float kOnFootAimRaise = 0.149f;  // rad her aim lies above the camera's view
inline constexpr float kOnFootEyeHeight = 1.6f;   // m of the camera's pivot above her feet

// Her camera's eye and the line her shots follow, as the fight and blast runs check them.
struct AimLine {
  engine::Vec3 eye{0, 0, 0};
  engine::Vec3 direction{0, 0, 1};
};
AimLine her_aim_line(const player::HeroCharacter& hero);

// The wait's ticks: the seconds over the step as a 32-bit float, cut to a whole number;
// negative or not a number gives 0, too large the most a u32 holds.
std::uint32_t wait_ticks(float seconds);

// The nearest of the people who fight, are alive and have landed; the earlier of equals.
std::optional<std::uint32_t> nearest_soldier(std::span<const npc::PersonState> people,
                                             const engine::Vec3& from);

// The vehicle with a body nearest `from` and less than 80 m from it, with its body position;
// the earlier of equals.
struct RocketTarget {
  std::uint32_t index = 0;
  engine::Vec3 position{0, 0, 0};
};
std::optional<RocketTarget> nearest_vehicle_to_rocket(game::Game& game, const engine::Vec3& from);

// Where she is put to fight from: `off` metres from `at` on the level toward `from`, +x when
// `from` is straight above or below, and `raise` above `at`.
engine::Vec3 stand_off_spot(const engine::Vec3& at, const engine::Vec3& from, float off,
                            float raise);

// The soldier is addressed by his place in the people list once found; the list may shrink
// while the ticks run, and past its end he counts as gone.
const npc::PersonState* person_at(const game::Game& game, std::uint32_t place);

// "fight: {} hits, {} blasts; player hp {}{}; {} of {} people dead ({} limp), {} soldiers alert"
std::string census_line(const game::Game& game);

std::expected<void, Error> run_fight_shot(ScenarioInputs& in, float wait_seconds);

}  // namespace kq::alpha::testruns
