/*
 * Checks how a decoded clip becomes one transform per track at a given time, and how two
 * transforms and their rotations are blended. The clips are synthetic: their moving values grow
 * linearly with the frame number, so a sampled value shows the fractional frame position directly.
 * The rotation tests skip clips and call the blending and quaternion functions with hand-made
 * inputs, many of them degenerate.
 */
#include "kq-assets/anim/animation_sample.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace kq::assets {
namespace {

// A one-track clip whose frame f has translation (f, 0, 0) and scale (1, 1, 1 + f).
AnimationClip ramp(uint32_t frames, float duration) {
  AnimationClip c;
  c.frame_count = frames;
  c.track_count = 1;
  c.duration = duration;
  for (uint32_t f = 0; f < frames; ++f) {
    TrackTransform t;
    t.translation = {static_cast<float>(f), 0, 0};
    t.scale = {1, 1, 1.0f + static_cast<float>(f)};
    c.transforms.push_back(t);
  }
  return c;
}

// An empty sample gives NaN, which equals nothing, so the caller's comparison fails without
// reading s[0].
float x_at(const AnimationClip& c, float t) {
  auto s = sample_decoded_clip(c, t);
  EXPECT_EQ(s.size(), 1u);
  return s.empty() ? NAN : s[0].translation[0];
}

TEST(ClipSampling, FramePosition) {
  // Eleven frames span ten intervals, so time 0.25 is position 2.5. Finite times clamp to the
  // clip's ends, but +infinity gives frame 0, not the last frame.
  const AnimationClip c = ramp(11, 1.0f);
  struct Case {
    float time;
    float x;
  };
  const Case cases[] = {
      {0.25f, 2.5f}, {0.0f, 0.0f}, {-3.0f, 0.0f}, {1.0f, 10.0f}, {7.0f, 10.0f},
      {NAN, 0.0f},   {INFINITY, 0.0f}, {-INFINITY, 0.0f}, {0.5f, 5.0f},
  };
  for (const auto& k : cases) EXPECT_EQ(x_at(c, k.time), k.x) << k.time;
  auto s = sample_decoded_clip(c, 0.25f);
  EXPECT_EQ(s[0].scale[2], 3.5f);
}

TEST(ClipSampling, DegenerateClipsSampleTheFirstFrame) {
  EXPECT_EQ(x_at(ramp(1, 1.0f), 0.7f), 0.0f);
  EXPECT_EQ(x_at(ramp(5, 0.0f), 0.7f), 0.0f);
  EXPECT_EQ(x_at(ramp(5, -1.0f), 0.7f), 0.0f);
  EXPECT_TRUE(sample_decoded_clip(ramp(0, 1.0f), 0.5f).empty());
}

TEST(ClipSampling, MissingFramesGiveNothing) {
  AnimationClip c = ramp(4, 1.0f);
  // Time 0.9 is position 0.9 * 3 = 2.7, which needs frames 2 and 3.
  c.transforms.pop_back();
  EXPECT_EQ(sample_decoded_clip(c, 0.0f).size(), 1u);  // frames 0 and 1 are there
  EXPECT_TRUE(sample_decoded_clip(c, 0.9f).empty());   // frame 3 is not
}

TEST(ClipSampling, RotationsTakeTheShorterArc) {
  const float h = std::sqrt(0.5f);
  TrackTransform a, b;
  a.rotation = {0, 0, 0, 1};
  b.rotation = {0, 0, -h, -h};  // 90 degrees about z, stored negated
  auto r = blend_transforms(a, b, 0.5f);
  // Halfway along the short arc: 45 degrees about z, not 135 the long way.
  EXPECT_NEAR(r.rotation[2], 0.38268343f, 1e-6f);
  EXPECT_NEAR(r.rotation[3], 0.9238795f, 1e-6f);

  // q and -q are one rotation: the blend stays on it.
  TrackTransform q, nq;
  q.rotation = {0, h, 0, h};
  nq.rotation = {0, -h, 0, -h};
  r = blend_transforms(q, nq, 0.3f);
  EXPECT_NEAR(r.rotation[1], h, 1e-6f);
  EXPECT_NEAR(r.rotation[3], h, 1e-6f);
}

TEST(ClipSampling, ZeroAndUnnormalisedRotations) {
  TrackTransform a, b;
  a.rotation = {0, 0, 0, 0};
  b.rotation = {0, 0, 0, 2};
  auto r = blend_transforms(a, b, 0.5f);
  EXPECT_EQ(r.rotation, (std::array<float, 4>{0, 0, 0, 1}));
  // At weight 0 the result is a alone, so the identity seen here comes from replacing the NaN
  // rotation, not from b.
  a.rotation = {NAN, 0, 0, 1};
  r = blend_transforms(a, b, 0.0f);
  EXPECT_EQ(r.rotation, (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(ClipSampling, NormalisedOrIdentity) {
  using Q = std::array<float, 4>;
  const std::pair<Q, Q> cases[] = {
      {{0, 3, 0, 4}, {0, 0.6f, 0, 0.8f}},
      {{0, 0, 0, 0}, {0, 0, 0, 1}},
      {{1e30f, 0, 0, 0}, {0, 0, 0, 1}},  // the squared length overflows
      {{0, NAN, 0, 1}, {0, 0, 0, 1}},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quat_normalised_or_identity(in), want);
}

TEST(ClipSampling, NearlyEqualRotationsUseTheNormalisedLerp) {
  std::array<float, 4> a{0, 0, 0, 1};
  std::array<float, 4> b{0, 0, 1e-4f, 1};
  // In float, 1 + 1e-8 rounds to 1, so the dot product of a and b is exactly 1. The angle then
  // computes as 0, and a slerp dividing by its sine would divide by zero.
  const float len = std::sqrt(b[2] * b[2] + 1);
  b = {0, 0, b[2] / len, 1 / len};
  auto r = quat_slerp(a, b, 0.5f);
  EXPECT_NEAR(r[2], 5e-5f, 1e-9f);
  EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3], 1.0f, 1e-6f);
  EXPECT_EQ(quat_slerp(a, a, 0.7f), a);
}

}  // namespace
}  // namespace kq::assets
