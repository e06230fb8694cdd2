// The world step's spine: the phase labels in their order, the on-foot block only with a world
// and a followed, placed hero, the countdown's floor and the controls gate; and 600 ticks on the
// small island over Bullet with the frame's streaming update between them.
#include "kq-alpha/game/step_world.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/scene/streaming_update.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-core/profile.hpp"

namespace kq::alpha::game {
namespace {

const std::vector<std::string> kMainLabels = {
    "game: moving",   "game: arrival", "game: player and physics",
    "game: vehicles", "game: people",  "game: on foot",
    "game: pickups",  "game: effects", "game: scene"};

const std::vector<std::string> kOnFootLabels = {"game: moving",
                                                "game: arrival",
                                                "game: player and physics",
                                                "game: vehicles",
                                                "game: people",
                                                "on foot: combat",
                                                "on foot: vehicles hit her",
                                                "on foot: hit world",
                                                "game: on foot",
                                                "game: pickups",
                                                "game: effects",
                                                "game: scene"};

struct Labels {
  std::vector<std::string> seen;
  PhaseRecorder recorder() {
    return [this](std::string_view label, std::chrono::nanoseconds elapsed) {
      EXPECT_GE(elapsed.count(), 0);
      seen.emplace_back(label);
    };
  }
  std::vector<std::string> take() { return std::exchange(seen, {}); }
};

player::HeroControls busy_controls() {
  player::HeroControls c;
  c.fire = true;
  c.use = true;
  c.move_x = 0.5f;
  c.move_y = 1.0f;
  c.look_yaw = 0.1f;
  c.weapon_slot = player::kSlotLauncher;
  return c;
}

TEST(StepWorld, WithoutAWorldRecordsTheNineLabelsAndCountsTheCountdownDown) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  game.hud_countdown = 0.02f;
  Labels labels;
  const float dt = 1.0f / 60;
  for (int tick = 0; tick < 3; ++tick) {
    player::HeroControls controls = busy_controls();
    step_world(game, controls, dt, labels.recorder());
    EXPECT_EQ(labels.take(), kMainLabels) << "tick " << tick;
    // The countdown stops at 0 and never goes below it.
    EXPECT_GE(game.hud_countdown, 0.0f);
    // Without a world nothing takes her controls.
    EXPECT_EQ(controls, busy_controls());
  }
  EXPECT_EQ(game.hud_countdown, 0.0f);
}

TEST(StepWorld, TheScriptsHoldingHerControlsMakeThemNeutralForTheTick) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  game.scripts_hold_controls = true;
  player::HeroControls controls = busy_controls();
  Labels labels;
  step_world(game, controls, 1.0f / 60, labels.recorder());
  EXPECT_EQ(controls, neutral_controls());
  EXPECT_EQ(controls.weapon_slot, player::kNoSlot);
}

TEST(StepWorld, TheProfileGetsEveryLabelOfATick) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  (void)kq::take_profile();
  player::HeroControls controls;
  step_world(game, controls, 1.0f / 60);
  std::vector<std::string> labels;
  for (const auto& entry : kq::take_profile()) labels.emplace_back(entry.label);
  EXPECT_EQ(labels, kMainLabels);
}

TEST(StepWorld, SixHundredTicksOnTheSmallIsland) {
  testing::IslandGame island;
  Game& game = island.game;
  ASSERT_TRUE(game.scene.stream_world);
  Labels labels;
  kq::ScopedLogCapture log;
  for (int tick = 0; tick < 600; ++tick) {
    player::HeroControls controls;
    controls.move_y = tick % 120 < 60 ? 1.0f : 0.0f;  // walks now and then once she stands
    step_world(game, controls, 1.0f / 60, labels.recorder());
    // With a world and a hero to follow (placed, or waiting to land) the on-foot block runs.
    ASSERT_EQ(labels.take(), kOnFootLabels) << "tick " << tick;
    const engine::Vec3 focus = focus_point(game);
    auto streamed = scene::update_streaming(game.scene, island.gpu, {focus.x, focus.y, focus.z});
    ASSERT_TRUE(streamed) << streamed.error().report();
    ASSERT_TRUE(std::isfinite(game.scene.hero->body.position.y)) << "tick " << tick;
  }
  EXPECT_NE(hero_mode(game), kNoHeroPlaced);

  // With the free camera the people go on but the on-foot block does not run.
  game.camera_follows_hero = false;
  player::HeroControls controls;
  step_world(game, controls, 1.0f / 60, labels.recorder());
  EXPECT_EQ(labels.take(), kMainLabels);
}

}  // namespace
}  // namespace kq::alpha::game
