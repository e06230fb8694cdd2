#pragma once
// Props that move on their own: each poses its model from the clip its layer object names, at
// the game time, and the poses go to the props state for drawing. Each rig (skeleton, bound clip
// and fixed node angles) is loaded once per template and hinge list and kept.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/stream/stream_world.hpp"

namespace kq::alpha::props {

struct PropRig {
  engine::Skeleton skeleton;
  std::optional<engine::AnimClip> clip;  // none: the rest pose with the twists
  std::vector<engine::BoneTwist> twists;  // the fixed node angles
};

struct MovingPropRig {
  std::int32_t status = -1;  // -1: cannot be posed
  std::shared_ptr<const PropRig> rig;
};

struct MovingProps {
  std::unordered_map<std::pair<std::uint32_t, std::uint32_t>, MovingPropRig, engine::PairHash> rigs;
  float clock = 0.0f;
};

}  // namespace kq::alpha::props
