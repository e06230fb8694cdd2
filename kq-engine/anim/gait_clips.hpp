#pragma once
// Which clips of an animation set are the standing idle, the walk, the run and the sprint,
// found by the clips' root motion: a gait clip moves straight ahead at a typical speed with the
// hips at standing height; the idle is a long in-place clip whose pose is closest to the walk's.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "kq-engine/anim/anim_clip.hpp"

namespace kq::engine {

inline constexpr std::uint8_t kGaitIdle = 0, kGaitWalk = 1, kGaitRun = 2, kGaitSprint = 3;

struct GaitClips {
  std::map<std::uint8_t, std::uint32_t> clips;  // gait number to clip index
  ClipVec2 forward{0, 0};                          // unit (x, z)
};

// The direction of every clip faster than 4 m/s, in clip order.
std::vector<std::reference_wrapper<const ClipVec2>> fast_clip_directions(std::span<const AnimClip> clips);

// At least 1 s long, travelling under 1 mm, hips strictly between 0.85 and 1.3 m, twist under
// 0.35 rad.
bool stands_for_idle(const AnimClip& clip);

// Over `remaining` (the clip at position k having index first + k): each idle candidate
// replaces the best only when its pose distance to the walk is strictly smaller.
std::pair<std::uint32_t, float> closest_idle_clip(std::span<const AnimClip> remaining,
                                                  std::uint32_t first, const AnimClip& walk,
                                                  std::uint32_t best_index, float best_distance);

// None unless all four gaits are found.
std::optional<GaitClips> classify_gait_clips(std::span<const AnimClip> clips);

// The same choice with the idle's turn held strictly below `turn_limit` (+infinity lets turning
// clips stand for the idle).
std::optional<GaitClips> classify_clip_gaits(std::span<const AnimClip> clips, float turn_limit);

// The same choice counting, at every step, only the clips whose id the allowed set holds; the
// indices are still those of the whole list. An empty set gives none.
std::optional<GaitClips> classify_figure_gaits(std::span<const AnimClip> clips,
                                               const std::set<std::uint32_t>& allowed,
                                               float turn_limit);

// Adds to `target` the name of every clip that `keep_out` does not hold (every clip when it is
// empty): the clips a rig must not take from the animation tables.
void collect_excluded_clip_names(std::span<const AnimClip> clips, const std::set<std::uint32_t>& keep_out,
                                 std::set<std::uint32_t>& target);

}  // namespace kq::engine
