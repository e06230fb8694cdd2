/*
 * Exercises the path from a decoded clip to a pose: binding tracks to bones by hash, deriving
 * motion figures, then sampling. Most tests build a clip in code, bind it to a humanoid skeleton
 * and read back either the derived fields (length, speed, direction, hip height, hip twist, pinned
 * root) or a sampled bone. Translations are chosen so that a bone's coordinate reveals which track
 * or time was used. The remaining checks feed in what real data may get wrong: repeated ids,
 * missing frames, odd durations, times out of range and zero rotations.
 */
#include "kq-engine/anim/anim_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-engine/tests/anim/anim_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

// A clip of `tracks` tracks, the first `bound` of them naming bones of the humanoid.
DecodedClip clip_with_bound_tracks(std::uint32_t tracks, std::uint32_t bound) {
  std::vector<std::uint32_t> ids;
  // Humanoid hashes run upwards from 0xB0000000, so the 0xDEAD0000 ids match no bone. `bound` must
  // not exceed the skeleton's 11 bones, or the surplus tracks would stay unbound too.
  for (std::uint32_t k = 0; k < tracks; ++k) ids.push_back(k < bound ? bone_hash(k) : 0xDEAD0000u + k);
  // One frame is enough to bind; with no frames bind_clip would refuse the clip whatever its ids.
  return decoded_clip(ids, {std::vector<BoneTransform>(tracks)}, 1.0f);
}

TEST(AnimClipTest, StrictAndLenientBinding) {
  const Skeleton s = humanoid();
  struct Case {
    std::uint32_t tracks, bound;
    bool strict, lenient;
  };
  // Strict binding needs every track bound, while lenient binding accepts 8 of 10 and refuses 7 of
  // 10. The 4 of 5 case passes with fewer bound tracks than the refused 7, so the share decides
  // and not the count.
  for (const Case& c : {Case{10, 10, true, true}, Case{10, 8, false, true}, Case{10, 7, false, false},
                        Case{5, 4, false, true}}) {
    SCOPED_TRACE(c.bound);
    EXPECT_EQ(count_bound_bones(clip_with_bound_tracks(c.tracks, c.bound), s),
              std::make_pair(c.bound, c.tracks));
    EXPECT_EQ(bind_clip(clip_with_bound_tracks(c.tracks, c.bound), s, 1).has_value(), c.strict);
    EXPECT_EQ(bind_clip_lenient(clip_with_bound_tracks(c.tracks, c.bound), s, 1).has_value(),
              c.lenient);
  }
  // Repeated ids count each time; a clip without tracks or frames binds to nothing.
  auto twice = decoded_clip({bone_hash(kHand), bone_hash(kHand)}, {{at(0, 0, 0), at(0, 0, 0)}}, 1);
  EXPECT_EQ(count_bound_bones(twice, s), std::make_pair(2u, 2u));
  EXPECT_EQ(bind_clip(decoded_clip({}, {{}}, 1), s, 1), std::nullopt);
  EXPECT_EQ(bind_clip(decoded_clip({bone_hash(kHand)}, {}, 1), s, 1), std::nullopt);
}

TEST(AnimClipTest, BindingsNameTheFirstTrackOfEachBone) {
  const Skeleton s = humanoid();
  // The hand is named by tracks 0 and 2. The first one wins, so the sampled hand sits at x = 1 and
  // not at x = 3.
  auto d = decoded_clip({bone_hash(kHand), bone_hash(kArm), bone_hash(kHand)},
                        {{at(1, 0, 0), at(2, 0, 0), at(3, 0, 0)}}, 1);
  const AnimClip c = *bind_clip(std::move(d), s, 42);
  EXPECT_EQ(c.clip_id, 42u);
  EXPECT_EQ(c.bindings[kHand], std::optional<std::uint32_t>(0));
  EXPECT_EQ(c.bindings[kArm], std::optional<std::uint32_t>(1));
  EXPECT_EQ(c.bindings[kRoot], std::nullopt);
  const auto pose = sample_clip_at(c, s, 0.5f);
  EXPECT_EQ(pose[kHand].translation[0], 1.0f);
  EXPECT_EQ(pose[kHead].translation, s.rest[kHead].translation);
  // Rebinding to a taller skeleton keeps the clip's id and its decoded tracks; `c` is still read
  // afterwards.
  const AnimClip again = *rebind_clip(c, humanoid(1.2f));
  EXPECT_EQ(again.clip_id, 42u);
  EXPECT_EQ(again.decoded.track_names, c.decoded.track_names);
}

TEST(AnimClipTest, RootTravelGivesSpeedDirectionAndPinnedRoot) {
  const Skeleton s = humanoid();
  // The root covers 3 m along z in 2 s, which gives the speed of 1.5 and the unit direction (0,
  // 1).
  const AnimClip c = travelling_clip(s, 0, 3, 2.0f);
  EXPECT_FLOAT_EQ(c.length, 2.0f);
  EXPECT_FLOAT_EQ(c.speed, 1.5f);
  EXPECT_EQ(c.direction, (ClipVec2{0, 1}));
  EXPECT_FLOAT_EQ(c.hip_height, 1.0f);
  EXPECT_EQ(c.hip_twist, 0.0f);  // it travels
  EXPECT_EQ(c.pinned_root, (ClipVec2{0, 0}));
  const std::vector<AnimClip> clips{c};
  // Unpinned, the root would stand at z = 1.5 after 1 s. Slot sampling has to hold it at the
  // pinned x and z at every time.
  for (float t : {0.0f, 1.0f, 1.9f}) {
    const auto pose = *sample_slot_pose(clips, s, ClipSlot{std::nullopt, 0, t, false});
    EXPECT_EQ(pose[kRoot].translation[0], 0.0f);
    EXPECT_EQ(pose[kRoot].translation[2], 0.0f);
  }
  // Sideways and diagonal travel.
  const AnimClip d = travelling_clip(s, 3, 4, 1.0f);
  // A 3-4-5 triangle: sqrt(9 + 16) = 5 m in 1 s, and the direction is (3/5, 4/5).
  EXPECT_FLOAT_EQ(d.speed, 5.0f);
  EXPECT_FLOAT_EQ(d.direction[0], 0.6f);
  EXPECT_FLOAT_EQ(d.direction[1], 0.8f);
}

TEST(AnimClipTest, ZeroDurationClipSamplesTimeZero) {
  const Skeleton s = humanoid();
  // The second frame differs on purpose: if any of the times below were not taken as 0, the hand
  // would leave x = 1.
  auto d = decoded_clip({bone_hash(kHand)}, {{at(1, 0, 0)}, {at(5, 0, 0)}}, 0.0f);
  const AnimClip c = *bind_clip(std::move(d), s, 1);
  EXPECT_EQ(c.length, 0.0f);
  EXPECT_EQ(c.speed, 0.0f);
  for (float t : {0.0f, 0.7f, -3.0f, std::nanf("")}) {
    EXPECT_EQ(sample_clip_looped(c, s, t)[kHand].translation[0], 1.0f);
  }
  // A negative duration counts as 0 too.
  auto n = decoded_clip({bone_hash(kHand)}, {{at(1, 0, 0)}, {at(5, 0, 0)}}, -2.0f);
  EXPECT_EQ(bind_clip(std::move(n), s, 1)->length, 0.0f);
}

// A clip turning the pelvis about y by `turn` over the duration, standing in place with the
// hips at the skeleton's rest height.
AnimClip turning_clip(const Skeleton& s, float turn, float duration, float travel = 0) {
  // Both frames start from the rest transform, so only the rotation differs and the hips keep the
  // skeleton's own height. A non-zero `travel` moves the root along z, and the clip no longer
  // counts as in place.
  BoneTransform p0 = s.rest[kPelvis], p1 = p0;
  p1.rotation = about_y(turn);
  auto d = decoded_clip({bone_hash(kRoot), bone_hash(kPelvis)},
                        {{at(0, 0, 0), p0}, {at(0, 0, travel), p1}}, duration);
  return *bind_clip(std::move(d), s, 1);
}

TEST(AnimClipTest, HipTwistOnlyForInPlaceClipsAtStandingHeight) {
  const float quarter = std::numbers::pi_v<float> / 2;
  EXPECT_NEAR(turning_clip(humanoid(1.0f), quarter, 1.0f).hip_twist, quarter, 1e-5f);
  // A turn past a half counts the shorter way round.
  EXPECT_NEAR(turning_clip(humanoid(1.0f), 4.0f, 1.0f).hip_twist, 2 * std::numbers::pi_v<float> - 4.0f,
              1e-3f);
  // Hips at 1.4 m and 0.8 m both fall outside the standing range, so the same quarter turn yields
  // no twist; below, 0.5 m of travel rules it out as well.
  EXPECT_EQ(turning_clip(humanoid(1.4f), quarter, 1.0f).hip_twist, 0.0f);
  EXPECT_EQ(turning_clip(humanoid(0.8f), quarter, 1.0f).hip_twist, 0.0f);
  EXPECT_EQ(turning_clip(humanoid(1.0f), quarter, 1.0f, 0.5f).hip_twist, 0.0f);
  // The count grows by about ten samples a second, so 2.05 s gives 20.5 and becomes 21. It never
  // falls below 8 and saturates at the largest 32-bit value instead of overflowing. The optional
  // second argument caps it, but the minimum of 8 wins over a cap of 2.
  EXPECT_EQ(twist_sample_count(0.3f), 8u);
  EXPECT_EQ(twist_sample_count(2.05f), 21u);
  EXPECT_EQ(twist_sample_count(0.0f), 8u);
  EXPECT_EQ(twist_sample_count(1e30f), 0xFFFFFFFFu);
  EXPECT_EQ(twist_sample_count(2.05f, 30), 21u);
  EXPECT_EQ(twist_sample_count(1e30f, 30), 30u);
  EXPECT_EQ(twist_sample_count(1e30f, 2), 8u);
}

// A duration out of measure binds at the cost of its frames; one that never ends is refused.
TEST(AnimClipTest, AbsurdDurationsCostNoMoreThanTheFrames) {
  const float quarter = std::numbers::pi_v<float> / 2;
  EXPECT_NEAR(turning_clip(humanoid(1.0f), quarter, 1e30f).hip_twist, quarter, 1e-5f);
  const Skeleton s = humanoid(1.0f);
  // Unlike the finite 1e30 above, infinity and NaN give no usable length, so binding itself fails.
  for (float d : {INFINITY, NAN}) {
    auto clip = decoded_clip({bone_hash(kRoot), bone_hash(kPelvis)},
                             {{at(0, 0, 0), s.rest[kPelvis]}, {at(0, 0, 0), s.rest[kPelvis]}}, d);
    EXPECT_FALSE(bind_clip(std::move(clip), s, 1)) << d;
  }
}

TEST(AnimClipTest, HipHeightWithoutATopChild) {
  Skeleton s;
  s.bone_ids = {bone_hash(0)};
  s.parents = {std::nullopt};
  s.rest = {at(0, 0, 0)};
  // The root moves from x = 0 to x = 1, and the pinned root is still the first frame's position.
  auto d = decoded_clip({bone_hash(0)}, {{at(0, 0, 0)}, {at(1, 0, 0)}}, 1.0f);
  const AnimClip c = *bind_clip(std::move(d), s, 1);
  EXPECT_EQ(c.hip_height, kNoHipHeight);
  EXPECT_EQ(c.pinned_root, (ClipVec2{0, 0}));
  // A slot height on a root without a child shifts nothing.
  const std::vector<AnimClip> clips{c};
  const auto pose = *sample_slot_pose(clips, s, ClipSlot{0.5f, 0, 0.0f, true});
  EXPECT_EQ(pose[0].translation[1], 0.0f);
}

TEST(AnimClipTest, SlotTimeOnceHoldsAndLoopWraps) {
  const Skeleton s = humanoid();
  // Three frames at x = 0, 1 and 2 spread over 2 s make the hand's x equal to the sampled time, so
  // the checks below read the slot's effective time directly.
  auto d = decoded_clip({bone_hash(kHand)}, {{at(0, 0, 0)}, {at(1, 0, 0)}, {at(2, 0, 0)}}, 2.0f);
  const std::vector<AnimClip> clips{*bind_clip(std::move(d), s, 1)};
  auto hand_x = [&](ClipSlot slot) { return (*sample_slot_pose(clips, s, slot))[kHand].translation[0]; };
  // Playing once clamps the time to the clip: 5 s holds at 2 and -0.5 s at 0. Looping wraps it: 5
  // s becomes 1 and -0.5 s becomes 1.5.
  EXPECT_FLOAT_EQ(hand_x({std::nullopt, 0, 5.0f, true}), 2.0f);
  EXPECT_FLOAT_EQ(hand_x({std::nullopt, 0, 5.0f, false}), 1.0f);
  EXPECT_FLOAT_EQ(hand_x({std::nullopt, 0, -0.5f, false}), 1.5f);
  EXPECT_FLOAT_EQ(hand_x({std::nullopt, 0, -0.5f, true}), 0.0f);
  // Index 1 lies past the only clip, and that yields no pose at all instead of the rest pose.
  EXPECT_EQ(sample_slot_pose(clips, s, {std::nullopt, 1, 0, false}), std::nullopt);
  // The hip height shifts the root so that the hips stand at it.
  const auto raised = *sample_slot_pose(clips, s, {1.25f, 0, 0, true});
  EXPECT_FLOAT_EQ(raised[kRoot].translation[1], 0.25f);
}

TEST(AnimClipTest, BadTracksAndFramesFallBackToRest) {
  const Skeleton s = humanoid();
  // Frames cut short of what the header promises: no tracks sampled, every bone at rest.
  auto d = decoded_clip({bone_hash(kHand), bone_hash(kArm)}, {{at(9, 0, 0), at(9, 0, 0)}}, 1.0f);
  // The header now promises 4 frames of 2 tracks, 8 transforms, while 2 are stored. Binding still
  // succeeds; the shortfall shows only in sampling.
  d.frame_count = 4;
  const AnimClip c = *bind_clip(std::move(d), s, 1);
  for (float t : {0.0f, 0.99f, 1e9f, std::nanf("")}) {
    EXPECT_EQ(sample_clip_at(c, s, t)[kHand].translation, s.rest[kHand].translation);
  }
  // A binding past the sampled tracks and a zero rotation.
  std::vector<BoneTransform> track(1);
  track[0].rotation = {0, 0, 0, 0};
  std::vector<BoneTransform> out;
  // Track 5 does not exist in a list of one, so bone 1 takes its rest transform just as the
  // unbound bone 2 does. The output follows the three bindings and not the four rest entries.
  const std::vector<std::optional<std::uint32_t>> bindings{0u, 5u, std::nullopt};
  const std::vector<BoneTransform> rest{at(1, 0, 0), at(2, 0, 0), at(3, 0, 0), at(4, 0, 0)};
  copy_track_transforms(bindings, rest, track, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].rotation, kIdentityQuat);
  EXPECT_EQ(out[1].translation[0], 2.0f);
  EXPECT_EQ(out[2].translation[0], 3.0f);
}

TEST(AnimClipTest, PoseDistanceComparesFirstRotations) {
  const Skeleton s = humanoid();
  const AnimClip a = turning_clip(s, 1.0f, 1.0f);
  AnimClip b = a;
  EXPECT_EQ(pose_distance(a, b), 0.0f);
  // The distance is one minus the rotations' dot product: for 1 rad that is 1 - cos(0.5), about
  // 0.122. The single differing bone counts in full and is not averaged with the equal ones.
  b.first_rotations[kPelvis] = about_y(1.0f);
  EXPECT_NEAR(pose_distance(a, b), 1.0f - std::cos(0.5f), 1e-6f);
  EXPECT_EQ(clip_event_time(event_at(0.95f)), 0.95f);
}

}  // namespace
}  // namespace kq::engine
