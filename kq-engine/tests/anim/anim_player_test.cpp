#include "kq-engine/anim/anim_player.hpp"

#include <gtest/gtest.h>

#include "kq-engine/tests/anim/anim_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

constexpr float kTick = 1.0f / 60.0f;

// Clip k moves the hand to x = k + 1 and holds it there; clip 0 lasts 1 s with events.
struct PlayerFixture {
  Skeleton s = humanoid();
  std::vector<AnimClip> clips;
  PlayerFixture() {
    for (std::uint32_t k = 0; k < 3; ++k) {
      const float x = static_cast<float>(k + 1);
      auto d = decoded_clip({bone_hash(kHand)}, {{at(x, 0, 0)}, {at(x, 0, 0)}}, 1.0f);
      if (k == 0) d.events = {event_at(0.95f), event_at(0.2f)};
      clips.push_back(*bind_clip(std::move(d), s, k));
    }
  }
  float hand_x(const AnimPlayer& p) { return anim_player_pose(p, s, clips)[kHand].translation[0]; }
};

int ticks_to_full_weight(AnimPlayer& p) {
  int n = 0;
  while (p.fading && n < 100) {
    anim_advance(p, kTick);
    ++n;
  }
  return n;
}

TEST(AnimPlayerTest, FreshPlayerStartsAtFullWeight) {
  AnimPlayer p;
  EXPECT_EQ(p.overlay_mode, OverlayMode::None);
  EXPECT_EQ(p.fade_time, 0.25f);
  anim_play_loop(p, 1);
  EXPECT_EQ(p.weight, 1.0f);
  EXPECT_FALSE(p.fading);
  EXPECT_EQ(p.current, (ClipSlot{std::nullopt, 1, 0.0f, false}));
}

TEST(AnimPlayerTest, CrossFadesTakeFifteenAndSixTicks) {
  AnimPlayer p;
  anim_play_loop(p, 0);
  anim_advance(p, 0.5f);
  anim_play_loop(p, 0);  // the same clip runs on
  EXPECT_EQ(p.current->time, 0.5f);
  EXPECT_FALSE(p.fading);
  anim_play_loop(p, 1);
  EXPECT_EQ(p.weight, 0.0f);
  EXPECT_EQ(p.fading, (ClipSlot{std::nullopt, 0, 0.5f, false}));
  EXPECT_EQ(ticks_to_full_weight(p), 15);
  anim_play_once(p, 2);
  EXPECT_EQ(p.fade_time, 0.1f);
  EXPECT_EQ(ticks_to_full_weight(p), 6);
}

TEST(AnimPlayerTest, RepeatedOnceCallsOnlyRestartTheFadeTimer) {
  AnimPlayer p;
  anim_play_once(p, 0);
  anim_advance(p, 0.4f);
  p.fade_time = 0.7f;
  anim_play_once(p, 0);
  EXPECT_EQ(p.current->time, 0.4f);
  EXPECT_EQ(p.fade_time, 0.1f);
  // Another height restarts the clip with a cross-fade; the same height does not.
  anim_play_once_at_height(p, 0, 1.1f);
  EXPECT_EQ(p.current, (ClipSlot{1.1f, 0, 0.0f, true}));
  EXPECT_TRUE(p.fading);
  anim_advance(p, 0.2f);
  anim_play_once_at_height(p, 0, 1.1f);
  EXPECT_EQ(p.current->time, 0.2f);
  anim_play_once_at_height(p, 0, 1.2f);
  EXPECT_EQ(p.current->time, 0.0f);
  // A looping call over a clip that plays once restarts it as a loop.
  anim_play_loop(p, 0);
  EXPECT_FALSE(p.current->once);
}

TEST(AnimPlayerTest, PoseBlendsTheFadingSlotAndLaysTheOverlay) {
  PlayerFixture f;
  AnimPlayer p;
  EXPECT_EQ(f.hand_x(p), f.s.rest[kHand].translation[0]);
  anim_play_loop(p, 0);
  EXPECT_FLOAT_EQ(f.hand_x(p), 1.0f);
  anim_play_loop(p, 1);
  p.weight = 0.25f;
  EXPECT_FLOAT_EQ(f.hand_x(p), 1.25f);
  // The overlay replaces the masked bones whole.
  auto mask = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(kBoneCount, 1));
  anim_set_overlay(p, 2, mask);
  EXPECT_FLOAT_EQ(f.hand_x(p), 3.0f);
  // A mask shorter than the skeleton replaces only the bones it covers.
  auto short_mask = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(kHand, 1));
  anim_set_overlay(p, 2, nullptr);
  EXPECT_EQ(p.overlay_mode, OverlayMode::None);
  EXPECT_FALSE(p.overlay_mask);
  anim_set_overlay_at(p, 2, short_mask, 0.3f);
  EXPECT_FLOAT_EQ(f.hand_x(p), 1.25f);
  // A current clip index out of range gives the rest pose, overlay or not.
  anim_set_overlay(p, 2, mask);
  p.current->clip = 7;
  EXPECT_EQ(anim_player_pose(p, f.s, f.clips), f.s.rest);
}

TEST(AnimPlayerTest, OverlayOfTheSameLoopingClipIsKept) {
  AnimPlayer p;
  auto a = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
  auto b = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0});
  anim_set_overlay(p, 3, a);
  anim_advance(p, 0.5f);
  anim_set_overlay(p, 3, b);
  EXPECT_EQ(p.overlay_time, 0.5f);
  EXPECT_EQ(p.overlay_mask, a);
  EXPECT_EQ(b.use_count(), 1);  // the new mask is not held
  anim_set_overlay(p, 4, b);
  EXPECT_EQ(p.overlay_time, 0.0f);
  EXPECT_EQ(a.use_count(), 1);
}

TEST(AnimPlayerTest, LoopEventsOncePerPassAcrossTheWrap) {
  PlayerFixture f;
  AnimPlayer p;
  anim_play_loop(p, 0);
  std::vector<ClipEventRef> out;
  struct Step {
    float t, dt;
    std::vector<ClipEventRef> events;
  };
  for (const Step& s : {Step{0.9f, 0.1f, {{0, 0}}}, Step{1.0f, 0.1f, {}}, Step{1.9f, 0.1f, {{0, 0}}},
                        Step{0.95f, 0.3f, {{0, 0}, {0, 1}}}, Step{0.1f, 2.0f, {{0, 0}, {0, 1}}},
                        Step{0.5f, 0.0f, {}}, Step{0.5f, -1.0f, {}}}) {
    SCOPED_TRACE(s.t);
    p.current->time = s.t;
    out.clear();
    anim_collect_events(p, s.dt, f.clips, out);
    EXPECT_EQ(out, s.events);
  }
  // Once: the plain window, no wrap.
  anim_play_once(p, 0);
  p.current->time = 0.9f;
  out.clear();
  anim_collect_events(p, 0.4f, f.clips, out);
  EXPECT_EQ(out, (std::vector<ClipEventRef>{{0, 0}}));
}

TEST(AnimPlayerTest, VeryShortLoopsAndOverlaysUseThePlainWindow) {
  PlayerFixture f;
  f.clips[1].length = 0.0005f;
  f.clips[1].decoded.events = {event_at(0.0002f)};
  AnimPlayer p;
  anim_play_loop(p, 1);
  std::vector<ClipEventRef> out;
  anim_collect_events(p, kTick, f.clips, out);
  EXPECT_EQ(out, (std::vector<ClipEventRef>{{1, 0}}));
  p.current->time = 0.01f;  // a wrapped loop would report again here
  out.clear();
  anim_collect_events(p, kTick, f.clips, out);
  EXPECT_TRUE(out.empty());
  // A once overlay reports its own window; a looping one reports nothing.
  auto mask = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
  anim_set_overlay_at(p, 0, mask, 0.15f);
  out.clear();
  anim_collect_events(p, 0.1f, f.clips, out);
  EXPECT_EQ(out, (std::vector<ClipEventRef>{{0, 1}}));
  anim_set_overlay(p, 0, mask);
  p.overlay_time = 0.15f;
  out.clear();
  anim_collect_events(p, 0.1f, f.clips, out);
  EXPECT_TRUE(out.empty());
}

TEST(AnimPlayerTest, AdvanceWithNaNStepEndsTheFade) {
  AnimPlayer p;
  anim_play_loop(p, 0);
  anim_play_loop(p, 1);
  anim_advance(p, std::nanf(""));
  EXPECT_EQ(p.weight, 1.0f);
  EXPECT_FALSE(p.fading);
}

}  // namespace
}  // namespace kq::engine
