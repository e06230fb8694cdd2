#pragma once
// Decoded clips bound to one skeleton: which track drives each bone, and the clip's root motion
// measured once (travel direction and speed, hip height, hip twist) for the gait choice. Also
// the sampling that turns a bound clip and a time into a local pose; during playback the root's
// horizontal travel is pinned so that a clip never moves its figure by itself.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-assets/anim/animation.hpp"
#include "kq-engine/anim/skeleton.hpp"

namespace kq::engine {

using DecodedClip = assets::AnimationClip;
using ClipVec2 = std::array<float, 2>;  // x, z

// One slot of an animation player: a clip of the set playing from its start.
struct ClipSlot {
  std::optional<float> hip_height;  // the pose is shifted so that the hips' rest height is this
  std::uint32_t clip = 0;           // index into the animation set's clip list
  float time = 0;                   // seconds since the slot started
  bool once = false;                // true: play once and hold the last frame
  friend bool operator==(const ClipSlot&, const ClipSlot&) = default;
};

struct AnimClip {
  DecodedClip decoded;
  std::vector<std::optional<std::uint32_t>> bindings;  // per bone, the track driving it
  std::vector<QuatXyzw> first_rotations;               // per bone, bound pose at time 0
  std::uint32_t clip_id = 0;
  ClipVec2 direction{0, 0};    // unit horizontal travel; (0, 0) when it does not travel
  ClipVec2 start_root{0, 0};   // the root's local x and z at time 0
  ClipVec2 pinned_root{0, 0};  // what replaces the root's x and z during playback
  float length = 0;         // max(duration, 0)
  float speed = 0;          // horizontal root travel / length, m/s
  float hip_height = 0;     // model-space y of the root's top child at time 0
  float hip_twist = 0;      // radians in [0, pi]; 0 unless the clip stands in place
};

// Hip height of a clip whose root has no child: the lowest finite float.
inline constexpr float kNoHipHeight = -3.4028235e38f;

// An event's time in seconds: the event's stored word read as a 32-bit float.
float clip_event_time(const assets::ClipEvent& event);

// Per bone below min(bindings, rest): the bound track's transform with its rotation
// renormalised, or the rest transform when unbound or bound past the sampled tracks.
void copy_track_transforms(std::span<const std::optional<std::uint32_t>> bindings,
                           std::span<const BoneTransform> rest,
                           std::span<const BoneTransform> tracks, std::vector<BoneTransform>& out);

// (tracks whose bone id is a bone of the skeleton, track count).
std::pair<std::uint32_t, std::uint32_t> count_bound_bones(const DecodedClip& clip,
                                                          const Skeleton& skeleton);
std::optional<AnimClip> build_anim_clip(DecodedClip clip, const Skeleton& skeleton,
                                        std::uint32_t clip_id);
// Every track must find its bone.
std::optional<AnimClip> bind_clip(DecodedClip clip, const Skeleton& skeleton, std::uint32_t clip_id);
// At least 80 percent of the tracks must find their bone.
std::optional<AnimClip> bind_clip_lenient(DecodedClip clip, const Skeleton& skeleton,
                                          std::uint32_t clip_id);
// The clip's decoded part bound leniently to another skeleton, keeping its id.
std::optional<AnimClip> rebind_clip(const AnimClip& clip, const Skeleton& skeleton);

// Samples taken by the twist measure of a clip of this length: ten a second, at least 8.
std::uint32_t twist_sample_count(float length);
// The same, and no more than the clip has frames (at least 8): between two frames the poses
// only blend, and a duration out of all measure with its frames costs no more than they do.
std::uint32_t twist_sample_count(float length, std::uint32_t frame_count);

std::vector<BoneTransform> sample_clip_at(const AnimClip& clip, const Skeleton& skeleton, float time);
// The time wrapped into [0, length) (C fmod, plus length when negative); 0 for length <= 0.
float wrap_clip_time(float time, float length);
std::vector<BoneTransform> sample_clip_looped(const AnimClip& clip, const Skeleton& skeleton,
                                              float time);
// Root pinned horizontally and the hip height applied; none for a clip index out of range.
std::optional<std::vector<BoneTransform>> sample_slot_pose(std::span<const AnimClip> clips,
                                                           const Skeleton& skeleton,
                                                           const ClipSlot& slot);
void sample_slot_pose_into(const AnimClip& clip, const Skeleton& skeleton, const ClipSlot& slot,
                           std::vector<BoneTransform>& pose);

float pose_distance(const AnimClip& a, const AnimClip& b);

// A posed rig of a moving prop: a skeleton, per-bone turns about the bone's own X axis, and an
// optional bound clip.
struct BoneTwist {
  std::uint32_t bone = 0;
  float angle = 0;  // radians
};
struct PosedRig {
  const Skeleton* skeleton = nullptr;
  std::vector<BoneTwist> twists;
  const AnimClip* clip = nullptr;
};
std::vector<Mat4> pose_for_clip_frame(const PosedRig& rig, float time);

}  // namespace kq::engine
