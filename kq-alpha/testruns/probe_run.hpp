#pragma once
// The probe run of --probe: what rays cast from where she stands hit, to find unseen walls and
// steps in the ground. The ground under her, rings of sixteen level rays at four heights, and
// two height profiles 60 m long across her place; it plays no ticks and draws nothing.
#include <functional>
#include <string>
#include <vector>

#include "kq-alpha/testruns/scenario.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::testruns {

inline constexpr float kProbeAbove = 60.0f;  // m above her the ground rays start
inline constexpr float kProbeReach = 200.0f;
inline constexpr float kRingReach = 25.0f;
inline constexpr float kStepHeight = 0.25f;  // a larger change in the ground is a step
inline constexpr int kProfileHalf = 30;      // m each way, in whole metres

// Words for what a ray hit.
using DescribeCollider = std::function<std::string(const engine::ColliderOwner&)>;

// The probe's lines without the run's word: the ground line, then each ring's line followed by
// its hit lines (these indented by two blanks), then the two profiles; only the no-ground line
// when nothing lies under her.
std::vector<std::string> probe_lines(const engine::PhysicsWorld& physics, const engine::Vec3& her,
                                     const DescribeCollider& describe);

void run_probe_shot(ScenarioInputs& in);

}  // namespace kq::alpha::testruns
