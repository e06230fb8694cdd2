#pragma once
// The demolish run of --demolish n: the nearest standing building (health and a collapse in its
// template) is rocketed from a clear spot until it comes down, at most n rockets, with its
// damage logged after each, and pictured before and 1 s, 2 s and 6 s after it fell.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr float kDemolishSearch = 150.0f;  // m around the view point
inline constexpr float kDemolishReachBeyond = 35.0f;  // m beyond half its width she stands
inline constexpr std::uint32_t kDemolishDirections = 16;
inline constexpr float kGroundAbove = 200.0f, kGroundReach = 400.0f;  // m
inline constexpr std::uint32_t kDemolishSettleLeast = 120, kDemolishSettleMost = 598;
inline constexpr std::uint32_t kDemolishWalkTicks = 120, kRocketAimTicks = 30;
inline constexpr std::uint32_t kRocketFlightTicks = 120;
// A broken building is handled by the props as this id with its object index.
inline constexpr std::uint32_t kBrokenBuildingProp = 0xa0000000u;

// Whether the placed object is a building the run may bring down: not part of another's
// model, with a stream record whose two names differ, and a template durability record with
// health, not invincible, with a collapse.
bool is_standing_building(const engine::StreamWorld& world, std::uint32_t index);

// Its centre (the stream record's bounds' centre through its placement) and its size.
struct BuildingShape {
  engine::Vec3 centre{0, 0, 0};
  engine::Vec3 size{0, 0, 0};
};
BuildingShape building_shape(const engine::StreamWorld& world, std::uint32_t index);

// The spot she fires from: the reach from the centre along the first of 16 directions (the
// first toward `from`) from which a ray toward the centre meets nothing short of the
// clearance; all blocked, the reach toward `from`. Its height is not set here.
engine::Vec3 demolish_spot(const engine::PhysicsWorld& physics, const BuildingShape& shape,
                           const engine::Vec3& from);

// "{} {} m {}..{}" of every named blast template, sorted, joined by "; ".
std::string blast_templates_text(const engine::WorldTables& tables);

std::expected<void, Error> run_demolish_shot(ScenarioInputs& in, std::uint32_t rockets);

}  // namespace kq::alpha::testruns
