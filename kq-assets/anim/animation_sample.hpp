#pragma once
// The pose of a decoded clip at a time: the two nearest stored frames blended.
#include <array>
#include <vector>

#include "kq-assets/anim/animation.hpp"

namespace kq::assets {

// One transform per track, in track order; empty when the clip has no frames or the frames
// needed are not all stored.
std::vector<TrackTransform> sample_decoded_clip(const AnimationClip& clip, float time);

// Rotations normalised (a zero or non-finite one counts as the identity) and slerped along
// the shorter arc; translation and scale interpolated linearly.
TrackTransform blend_transforms(const TrackTransform& a, const TrackTransform& b, float w);

// The unit quaternion (x, y, z, w), or the identity when its squared length is not above 0 or
// its length is not finite.
std::array<float, 4> quat_normalised_or_identity(const std::array<float, 4>& q);

// Spherical interpolation of two unit quaternions along the shorter arc, falling back to a
// normalised linear interpolation when they are nearly equal.
std::array<float, 4> quat_slerp(const std::array<float, 4>& a, const std::array<float, 4>& b,
                                float w);

}  // namespace kq::assets
