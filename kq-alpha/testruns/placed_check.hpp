#pragma once
// The placed check of the mission run (--placed-check): every 5 s ashore, each pickup, supply
// crate and emplaced gun the layers have put out near her and not tried before is tried once:
// the pickup taken, the crate broken open and what it leaves taken, the gun manned and fired.
// She is put back where she stood with her health and ammunition as they were.
#include <cstdint>
#include <set>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::testruns {

inline constexpr float kPlacedReach = 1500.0f;  // m from her
inline constexpr std::uint32_t kSettleTicksAtLeast = 11;
inline constexpr float kSettleSecondsAtMost = 20.0f;
inline constexpr float kCrateHit = 10000.0f;
inline constexpr float kGunFireSeconds = 2.0f;

// What the layers put out, by prop instance id, once tried.
using PlacedTried = std::set<std::uint32_t>;

// Steps with neutral controls until she stands on the ground: 11 steps at least, at most
// trunc(20 / step).
void settle_her(game::Game& game, float step);

// Whether a pickup's key says it came out of that crate: bit 31 set, the low 29 bits its id.
bool left_by_crate(std::uint32_t pickup_key, std::uint32_t crate);

// A class or instance as the lines print it: the recorded name, else "0x" and its hex digits.
std::string placed_name(const engine::WorldTables& tables, std::uint32_t key);

void run_placed_check(game::Game& game, PlacedTried& tried, float step);

}  // namespace kq::alpha::testruns
