/*
 * Binds decoded clips to a skeleton and samples them into poses in the skeleton's bone order.
 * Binding maps each bone to a track, then samples the clip through that map to measure travel, hip
 * height and twist, so playback reads stored values. Playback settles the time first, by wrapping
 * or clamping, samples, and then overrides the root's translation. Bones without a track fall back
 * to the rest pose throughout.
 */
#include "kq-engine/anim/anim_clip.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "kq-assets/anim/animation_sample.hpp"
#include "kq-core/numeric.hpp"

namespace kq::engine {

namespace {

constexpr float kInPlaceTravel = 0.001f;  // m: a clip travelling less stands in place
constexpr float kTwistLowHips = 0.85f, kTwistHighHips = 1.3f;
constexpr float kPi = std::numbers::pi_v<float>;

bool is_bone(const Skeleton& s, std::uint32_t id) {
  return std::find(s.bone_ids.begin(), s.bone_ids.end(), id) != s.bone_ids.end();
}

std::vector<BoneTransform> bound_pose(const AnimClip& clip, const Skeleton& skeleton, float time) {
  std::vector<BoneTransform> pose;
  copy_track_transforms(clip.bindings, skeleton.rest, assets::sample_decoded_clip(clip.decoded, time),
                        pose);
  return pose;
}

Quat top_rotation(const std::vector<Mat4>& model, std::uint32_t top) {
  return decompose_matrix(model[top]).rotation;
}

// The hips' turn about the vertical from q0 to q, in [0, pi].
float twist_between(const Quat& q0, const Quat& q) {
  // The vertical and scalar parts of q times the conjugate of q0; twice their arctangent is the
  // turn about the vertical.
  const float y = q.y * q0.w - q.w * q0.y + q.x * q0.z - q.z * q0.x;
  const float w = q.x * q0.x + q.y * q0.y + q.z * q0.z + q.w * q0.w;
  const float a = std::atan2(y, w);
  // Wrapping makes q and -q, which are the same rotation, give the same angle, and takes the
  // shorter way round: a turn of 270 degrees comes out as 90.
  float wrapped = std::fmod(2.0f * a + kPi, 2.0f * kPi);
  if (wrapped < 0.0f) wrapped += 2.0f * kPi;
  return std::fabs(wrapped - kPi);
}

}  // namespace

float clip_event_time(const assets::ClipEvent& event) { return std::bit_cast<float>(event.value); }

void copy_track_transforms(std::span<const std::optional<std::uint32_t>> bindings,
                           std::span<const BoneTransform> rest,
                           std::span<const BoneTransform> tracks, std::vector<BoneTransform>& out) {
  const std::size_t n = std::min(bindings.size(), rest.size());
  // Appends without clearing, so a caller that reuses a buffer must empty it first.
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    if (bindings[i] && *bindings[i] < tracks.size()) {
      BoneTransform t = tracks[*bindings[i]];
      t.rotation = quat_normalised_or_identity(t.rotation);
      out.push_back(t);
    } else {
      out.push_back(rest[i]);
    }
  }
}

std::pair<std::uint32_t, std::uint32_t> count_bound_bones(const DecodedClip& clip,
                                                          const Skeleton& skeleton) {
  std::uint32_t matched = 0;
  // Tracks are counted, not bones: two tracks naming the same bone count twice.
  for (std::uint32_t id : clip.track_names) {
    if (is_bone(skeleton, id)) ++matched;
  }
  return {matched, static_cast<std::uint32_t>(clip.track_names.size())};
}

std::uint32_t twist_sample_count(float length) {
  // 1.25 s gives 13 samples; 0.5 s would give 5 and is raised to 8.
  return std::max(sat_cast<std::uint32_t>(std::ceil(length * 10.0f)), 8u);
}

std::uint32_t twist_sample_count(float length, std::uint32_t frame_count) {
  // A 100 s clip of 20 frames takes 20 samples instead of 1000.
  return std::min(twist_sample_count(length), std::max(frame_count, 8u));
}

std::optional<AnimClip> build_anim_clip(DecodedClip decoded, const Skeleton& skeleton,
                                        std::uint32_t clip_id) {
  // A clip that never ends has no pose at its end to measure.
  if (decoded.track_names.empty() || decoded.frame_count == 0 || !std::isfinite(decoded.duration))
    return std::nullopt;
  AnimClip c;
  c.clip_id = clip_id;
  c.bindings.reserve(skeleton.bone_count());
  for (std::uint32_t bone : skeleton.bone_ids) {
    // If several tracks name the same bone, the first one drives it.
    const auto it = std::find(decoded.track_names.begin(), decoded.track_names.end(), bone);
    c.bindings.push_back(it == decoded.track_names.end()
                             ? std::nullopt
                             : std::optional<std::uint32_t>(
                                   static_cast<std::uint32_t>(it - decoded.track_names.begin())));
  }
  // Must come before the sampling below, which reads the clip through `c`; `decoded` is moved from
  // after this.
  c.decoded = std::move(decoded);
  c.length = std::max(c.decoded.duration, 0.0f);
  const std::uint32_t root = skeleton_root(skeleton);

  const std::vector<BoneTransform> pose0 = bound_pose(c, skeleton, 0.0f);
  const std::vector<BoneTransform> pose_end = bound_pose(c, skeleton, c.length);
  // A root index outside the pose leaves both points at zero, so the clip counts as not
  // travelling.
  std::array<float, 3> start{0, 0, 0}, end{0, 0, 0};
  if (root < pose0.size()) start = pose0[root].translation;
  if (root < pose_end.size()) end = pose_end[root].translation;
  const float tx = end[0] - start[0], tz = end[2] - start[2];
  const float distance = std::sqrt(tx * tx + tz * tz);

  const std::vector<Mat4> m0 = pose_to_model_space(skeleton, pose0);
  const std::optional<std::uint32_t> top = top_child_in(skeleton, m0);
  // Without a top child the root stands in for the hips, which makes the pinned position (0, 0).
  ClipVec2 hip_point{start[0], start[2]};
  if (!top) {
    c.hip_height = kNoHipHeight;
    c.hip_twist = 0;
  } else {
    c.hip_height = m0[*top][3][1];
    hip_point = {m0[*top][3][0], m0[*top][3][2]};
    // Twist is measured only for a clip that stands in place with its hips strictly between the
    // two heights. A NaN in either value fails the test and leaves the twist at 0.
    if (c.hip_height < kTwistHighHips && distance < kInPlaceTravel && c.hip_height > kTwistLowHips) {
      const std::uint32_t n = twist_sample_count(c.length, c.decoded.frame_count);
      const Quat q0 = top_rotation(m0, *top);
      float running = 0.0f;
      // Starts at 1 because the pose at time 0 is the reference; k = n lands on the clip's end.
      // The largest turn is kept, not the last, so a clip that turns and comes back still reports
      // its twist.
      for (std::uint32_t k = 1; k <= n; ++k) {
        const float t = static_cast<float>(k) * c.length / static_cast<float>(n);
        const std::vector<Mat4> m = pose_to_model_space(skeleton, bound_pose(c, skeleton, t));
        const float twist = twist_between(q0, top_rotation(m, *top));
        if (twist > running) running = twist;  // a NaN twist changes nothing
      }
      c.hip_twist = running;
    }
  }
  c.speed = c.length > 0.0f ? distance / c.length : 0.0f;
  // kNoHipHeight is finite and so passes through unchanged.
  if (!std::isfinite(c.hip_height)) c.hip_height = 0.0f;
  // A zero distance gives an infinite inverse, an infinite one gives 0, and NaN stays NaN; all
  // three leave the direction at (0, 0).
  const float inv = 1.0f / distance;
  if (std::isfinite(inv) && inv > 0.0f) c.direction = {tx / distance, tz / distance};
  // The root's offset from the hips at time 0, so that playback centres the hips and not the root:
  // root x 0.2 with hips x 0.5 gives -0.3.
  c.pinned_root = {start[0] - hip_point[0], start[2] - hip_point[1]};
  c.start_root = {start[0], start[2]};
  c.first_rotations.reserve(pose0.size());
  for (const BoneTransform& t : pose0) c.first_rotations.push_back(t.rotation);
  return c;
}

std::optional<AnimClip> bind_clip(DecodedClip clip, const Skeleton& skeleton, std::uint32_t clip_id) {
  for (std::uint32_t id : clip.track_names) {
    if (!is_bone(skeleton, id)) return std::nullopt;
  }
  return build_anim_clip(std::move(clip), skeleton, clip_id);
}

std::optional<AnimClip> bind_clip_lenient(DecodedClip clip, const Skeleton& skeleton,
                                          std::uint32_t clip_id) {
  // Counted before the clip is moved away. 8 of 10 tracks pass (80 against 80), 7 of 9 do not (70
  // against 72). A clip without tracks passes here but is refused by build_anim_clip.
  const auto [matched, total] = count_bound_bones(clip, skeleton);
  // Compared in 32 bits, as the counts are.
  if (wrapping_mul(matched, 10) < wrapping_mul(total, 8)) return std::nullopt;
  return build_anim_clip(std::move(clip), skeleton, clip_id);
}

std::optional<AnimClip> rebind_clip(const AnimClip& clip, const Skeleton& skeleton) {
  // Passing the decoded part by value copies it, so the source clip keeps its data and binding.
  return bind_clip_lenient(clip.decoded, skeleton, clip.clip_id);
}

std::vector<BoneTransform> sample_clip_at(const AnimClip& clip, const Skeleton& skeleton, float time) {
  return bound_pose(clip, skeleton, time);
}

float wrap_clip_time(float time, float length) {
  // Written as a negation so that a NaN length also gives 0.
  if (!(length > 0.0f)) return 0.0f;
  float t = std::fmod(time, length);
  // With length 2, time -0.5 becomes 1.5. Time 2 becomes 0, so the end pose can't be reached
  // through wrapping.
  if (t < 0.0f) t += length;
  return t;
}

std::vector<BoneTransform> sample_clip_looped(const AnimClip& clip, const Skeleton& skeleton,
                                              float time) {
  return bound_pose(clip, skeleton, wrap_clip_time(time, clip.length));
}

void sample_slot_pose_into(const AnimClip& clip, const Skeleton& skeleton, const ClipSlot& slot,
                           std::vector<BoneTransform>& pose) {
  // A one-shot clip is clamped, since wrapping would jump back to the first frame on reaching the
  // end.
  const float t = slot.once ? std::min(slot.time, clip.length) : wrap_clip_time(slot.time, clip.length);
  pose.clear();
  copy_track_transforms(clip.bindings, skeleton.rest, assets::sample_decoded_clip(clip.decoded, t),
                        pose);
  const std::uint32_t root = skeleton_root(skeleton);
  if (root >= pose.size()) return;
  // Only x and z are replaced; the height stays as sampled, so the clip's vertical movement
  // survives.
  pose[root].translation[0] = clip.pinned_root[0];
  pose[root].translation[2] = clip.pinned_root[1];
  if (slot.hip_height) {
    // The shift is measured on the rest pose, not the sampled one, so it is the same at each time:
    // rest hips at 1.0 and a wanted height of 0.9 lower the root by 0.1.
    const std::vector<Mat4> rest = pose_to_model_space(skeleton, skeleton.rest);
    if (const auto top = top_child_in(skeleton, rest)) {
      pose[root].translation[1] -= rest[*top][3][1] - *slot.hip_height;
    }
  }
}

std::optional<std::vector<BoneTransform>> sample_slot_pose(std::span<const AnimClip> clips,
                                                           const Skeleton& skeleton,
                                                           const ClipSlot& slot) {
  if (slot.clip >= clips.size()) return std::nullopt;
  std::vector<BoneTransform> pose;
  sample_slot_pose_into(clips[slot.clip], skeleton, slot, pose);
  return pose;
}

float pose_distance(const AnimClip& a, const AnimClip& b) {
  // Compares only the poses at time 0, and only their rotations, stored in bone order; later
  // frames play no part.
  return rotation_set_distance(a.first_rotations, b.first_rotations);
}

std::vector<Mat4> pose_for_clip_frame(const PosedRig& rig, float time) {
  // The skeleton pointer must be set, while the clip may be null, which poses the rig at rest.
  const Skeleton& s = *rig.skeleton;
  std::vector<BoneTransform> pose = rig.clip ? sample_clip_looped(*rig.clip, s, time) : s.rest;
  for (const BoneTwist& tw : rig.twists) {
    if (tw.bone >= pose.size()) continue;
    // Quaternions take half the angle. Multiplying on the right turns the bone about its own X
    // axis after its sampled rotation, and several twists of one bone add up, as each starts from
    // the last result.
    const Quat r(std::cos(tw.angle / 2.0f), std::sin(tw.angle / 2.0f), 0.0f, 0.0f);
    const Quat q = to_glm(pose[tw.bone].rotation) * r;
    pose[tw.bone].rotation = quat_normalised_or_identity(from_glm(q));
  }
  return pose_to_model_space(s, pose);
}

}  // namespace kq::engine
