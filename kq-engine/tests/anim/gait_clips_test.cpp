/*
 * Tests how a list of clips is sorted into idle, walk, run and sprint from the figures already
 * derived for each clip. The clips here are filled in by hand, without a skeleton or tracks, so
 * each test sets just the speed, direction, hip height, length, twist and first rotations it
 * depends on. Results are indices into the clip list, whereas the allowed and keep-out sets hold
 * clip ids. A classification is all or nothing: one gait without a clip leaves no result.
 */
#include "kq-engine/anim/gait_clips.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kq::engine {
namespace {

// The single identity rotation matches the default of idle(), so the pose distance between the two
// is 0 unless a test passes another rotation.
AnimClip moving(float speed, ClipVec2 dir = {0, 1}, float hips = 1.0f) {
  AnimClip c;
  c.speed = speed;
  c.direction = dir;
  c.hip_height = hips;
  c.length = 1.0f;
  c.first_rotations = {{0, 0, 0, 1}};
  return c;
}

AnimClip idle(float length = 2.0f, float twist = 0.0f, QuatXyzw first = {0, 0, 0, 1}) {
  AnimClip c;
  c.length = length;
  c.hip_height = 1.0f;
  c.hip_twist = twist;
  c.first_rotations = {first};
  return c;
}

// An absent classification gives nullopt, but a present one without the key throws from at(), so a
// partial result cannot pass for a missing one.
std::optional<std::uint32_t> gait(const std::optional<GaitClips>& g, std::uint8_t key) {
  if (!g) return std::nullopt;
  return g->clips.at(key);
}

TEST(GaitClipsTest, ClassifiesTheFourGaits) {
  // Speeds of 1.2 and 1.5 are walks, 5.0 is a run and 5.6 a sprint, while 1.9 falls between walk
  // and run. The 8.0 clip loses to the earlier 5.6 but still counts as the third fast clip.
  const std::vector<AnimClip> clips{idle(0.9f),  moving(1.2f), moving(1.5f), moving(5.0f),
                                    moving(5.6f), idle(),      moving(1.9f), moving(8.0f)};
  const auto g = classify_gait_clips(clips);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->clips.size(), 4u);
  EXPECT_EQ(gait(g, kGaitIdle), 5u);  // the 0.9 s one is too short
  EXPECT_EQ(gait(g, kGaitWalk), 1u);  // the first walk of two
  EXPECT_EQ(gait(g, kGaitRun), 3u);
  EXPECT_EQ(gait(g, kGaitSprint), 4u);  // 5.6 m/s is a sprint
  EXPECT_EQ(g->forward, (ClipVec2{0, 1}));
  EXPECT_EQ(fast_clip_directions(clips).size(), 3u);
}

TEST(GaitClipsTest, FastClipsStrictlyAboveFourMetresASecond) {
  std::vector<AnimClip> clips(3);
  clips[0].speed = 4.0f;
  clips[1].speed = 4.01f;
  clips[1].direction = {0.6f, 0.8f};
  clips[2].speed = 9;
  const auto out = fast_clip_directions(clips);
  ASSERT_EQ(out.size(), 2u);
  // The results refer to the directions inside `clips`, so the vector must stay alive and
  // unchanged while they are in use.
  EXPECT_EQ(&out[0].get(), &clips[1].direction);
}

TEST(GaitClipsTest, MissingGaitsGiveNone) {
  struct Case {
    const char* name;
    std::vector<AnimClip> clips;
  };
  // The opposed directions (0, 1) and (0, -1) sum to zero and leave no forward. In the sideways
  // case the fast clips run along x, at right angles to the walk along z.
  const Case cases[] = {
      {"no fast clip", {idle(), moving(1.2f)}},
      {"directions cancel", {idle(), moving(5.0f, {0, 1}), moving(5.0f, {0, -1})}},
      {"walk at 1.9 m/s", {idle(), moving(1.9f), moving(5.0f), moving(6.0f)}},
      {"sideways only fast clip", {idle(), moving(1.2f), moving(5.0f, {1, 0}), moving(6.0f, {1, 0})}},
      {"hips too low", {idle(), moving(1.2f, {0, 1}, 0.85f), moving(5.0f), moving(6.0f)}},
      {"idle too short", {idle(0.9f), moving(1.2f), moving(5.0f), moving(6.0f)}},
      {"idle turning", {idle(2.0f, 0.5f), moving(1.2f), moving(5.0f), moving(6.0f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify_gait_clips(c.clips).has_value(), false);
  }
}

TEST(GaitClipsTest, IdleClosestToTheWalkEarlierOnEqualDistances) {
  // Against the walk's identity rotation the dot product is 0.8, a distance of 0.2. Clips 2 and 3
  // are both at 0, and the earlier is chosen.
  const QuatXyzw turned{0, 0.6f, 0, 0.8f};
  const std::vector<AnimClip> clips{idle(2.0f, 0, turned), moving(1.2f), idle(), idle(),
                                    moving(5.0f), moving(6.0f)};
  EXPECT_EQ(gait(classify_gait_clips(clips), kGaitIdle), 2u);
  // Scanned after the first candidate: a strictly smaller distance replaces it.
  const auto [index, distance] = closest_idle_clip(std::span(clips).subspan(1), 1, clips[1], 0, 0.2f);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(distance, 0.0f);
  // Clip 3 equals the best distance of 0 passed in, and a tie keeps the earlier candidate 2. The
  // second argument is the list index of the span's first clip, so results are not relative to the
  // span.
  const auto kept = closest_idle_clip(std::span(clips).subspan(3), 3, clips[1], 2, 0.0f);
  EXPECT_EQ(kept.first, 2u);
}

TEST(GaitClipsTest, IdleCandidateBounds) {
  struct Case {
    AnimClip clip;
    bool idle;
  };
  AnimClip drifting = idle();
  drifting.speed = 0.0005f;  // 1 mm over 2 s
  AnimClip high = idle();
  high.hip_height = 1.3f;
  // A length of exactly 1 s is accepted, while a twist of 0.35 is already refused.
  for (const Case& c : {Case{idle(1.0f), true}, Case{idle(0.9f), false}, Case{idle(2.0f, 0.34f), true},
                        Case{idle(2.0f, 0.35f), false}, Case{drifting, false}, Case{high, false}}) {
    EXPECT_EQ(stands_for_idle(c.clip), c.idle);
  }
}

TEST(GaitClipsTest, TurnLimitDecidesWhichIdleMayTurn) {
  const std::vector<AnimClip> clips{idle(2.0f, 0.35f), moving(1.2f), moving(5.0f), moving(6.0f)};
  EXPECT_FALSE(classify_clip_gaits(clips, 0.35f));  // a turn equal to the limit is refused
  EXPECT_EQ(gait(classify_clip_gaits(clips, std::numeric_limits<float>::infinity()), kGaitIdle), 0u);
}

TEST(GaitClipsTest, FigureGaitsCountOnlyTheAllowedClips) {
  std::vector<AnimClip> clips{idle(), moving(1.2f), moving(1.5f), moving(5.0f), moving(6.0f),
                              moving(5.0f, {0, -1})};
  for (std::uint32_t i = 0; i < clips.size(); ++i) clips[i].clip_id = 100 + i;
  // Ids start at 100, so they cannot be mistaken for indices. Leaving out 101 passes the walk on
  // to index 2, and leaving out 105 removes the backward clip.
  const auto g = classify_figure_gaits(clips, {100, 102, 103, 104}, 0.35f);
  ASSERT_TRUE(g);
  EXPECT_EQ(gait(g, kGaitWalk), 2u);  // the first walk is not allowed
  EXPECT_EQ(gait(g, kGaitRun), 3u);
  EXPECT_EQ(g->forward, (ClipVec2{0, 1}));
  EXPECT_FALSE(classify_figure_gaits(clips, {}, 0.35f));
  EXPECT_EQ(gait(classify_clip_gaits(clips, 0.35f), kGaitWalk), 1u);
}

TEST(GaitClipsTest, ExcludedNamesAreTheClipsOutsideTheKeepOutSet) {
  std::vector<AnimClip> clips{idle(), moving(1.2f), moving(5.0f)};
  for (std::uint32_t i = 0; i < clips.size(); ++i) clips[i].clip_id = 100 + i;
  // The 7 already present must survive: names are added to the target, which is not cleared first.
  std::set<std::uint32_t> target{7};
  collect_excluded_clip_names(clips, {101}, target);
  EXPECT_EQ(target, (std::set<std::uint32_t>{7, 100, 102}));
  std::set<std::uint32_t> all;
  collect_excluded_clip_names(clips, {}, all);
  EXPECT_EQ(all, (std::set<std::uint32_t>{100, 101, 102}));
}

}  // namespace
}  // namespace kq::engine
