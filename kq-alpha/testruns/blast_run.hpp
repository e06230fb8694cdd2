#pragma once
// The blast run of --blast: she is put 20 m from the explosive nearest where she starts, where
// nothing stands between, fires one rocket at it, waits for the blast and logs what went off
// and what it cost her, then plays the --fight-wait seconds and leaves her camera on it.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "kq-alpha/props/explosive_props.hpp"
#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr float kBlastStandOff = 20.0f;  // m from the explosive
inline constexpr float kBlastClearance = 6.0f;  // m short of it a hit may lie
inline constexpr float kBlastRayRaise = 1.5f;   // m above the candidate the ray starts
inline constexpr std::uint32_t kBlastDirections = 16;
inline constexpr float kBlastAimReach = 100.0f;  // m
inline constexpr std::uint32_t kBlastSettleTicks = 90, kBlastAimTicks = 30, kBlastWaitCap = 240;

// The explosive nearest `from`, the earlier of equals; none for an empty list.
std::optional<std::uint32_t> nearest_explosive(std::span<const scene::ExplosiveProp> explosives,
                                               const engine::Vec3& from);

// The candidate spots in the order tried: 20 m from the explosive, the first toward `from`,
// each a sixteenth of a turn further (angles in 32-bit floats, the trigonometry in 64-bit).
std::array<engine::Vec3, kBlastDirections> blast_spot_candidates(const engine::Vec3& explosive,
                                                                 const engine::Vec3& from);

// The first candidate from which a ray toward the explosive meets nothing nearer than 6 m short
// of it; none when all are blocked.
std::optional<engine::Vec3> blast_spot(const engine::PhysicsWorld& physics,
                                       const engine::Vec3& explosive, const engine::Vec3& from);

std::expected<void, Error> run_blast_shot(ScenarioInputs& in, float wait_seconds);

}  // namespace kq::alpha::testruns
