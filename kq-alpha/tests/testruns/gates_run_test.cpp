#include "kq-alpha/testruns/gates_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

namespace fs = std::filesystem;
namespace pt = props::testing;
using engine::Vec3;
using testing::lines_starting;

constexpr std::uint32_t kGateId = 0x4400;
constexpr std::uint32_t kCrateTemplate = 0x77;

std::shared_ptr<const engine::ModelCollision> box_of(Vec3 half) {
  return std::make_shared<const engine::ModelCollision>(engine::box_shape(half));
}

// The flat game with a gate 4 m wide and tall: a collapsing template of two debris pieces,
// named by the layer that placed it, which the props can place again from the world.
struct GatesRun : ::testing::Test {
  kq::alpha::testing::TempDir dir;
  testing::FlatScenario run;
  game::Game& game = run.flat.game;
  double clock_step = 0.01;

  GatesRun() {
    auto t = pt::wreck_look_template({-2, 0, -1}, {2, 4, 1}, true);
    t.piece_colliders = pt::part_set({pt::box_part({0.5f, 0.5f, 0.5f}, 10, 3u, {-1, 0.5f, 0}),
                                      pt::box_part({0.5f, 0.5f, 0.5f}, 10, 4u, {1, 3.5f, 0})},
                                     {{-1, 0, 0}, {1, 0, 0}});
    pt::add_template(game.scene.props, kGateClass, std::move(t));
    run.flat.world->placed_by_id[kGateId] = pt::layer_object(kGateClass, {50, 0, 80});
    game.prop_source = props::PropWorkerConfig{};
    pt::add_placed(game.scene.props, kGateId, kGateClass, {50, 0, 80});
    props::set_prop_name(game.scene.props, kGateId, "gates_layer");
  }

  std::expected<void, Error> play() {
    ScenarioInputs in{run.flat.frames, game, 60, 1, run.options, run.install, dir / "shot.ppm",
                      [this] { return run.now += clock_step; }};
    return run_gates_shot(in);
  }
};

TEST(GatesRunTicks, TwoSecondsAre120TicksAndSixMore360) {
  EXPECT_EQ(gate_check_ticks(2.0f), 120u);
  EXPECT_EQ(gate_check_ticks(6.0f), 360u);
  EXPECT_EQ(gate_check_ticks(0.0f), 0u);
  EXPECT_EQ(gate_check_ticks(-1.0f), 0u);
}

TEST(GatesRunEye, RaisedTwoMetresOverHigherGroundOnly) {
  testing::FlatGame flat;  // ground at 0
  // A hillside 30 m high under x = 100.
  engine::add_object_body(flat.physics(), engine::testing::owner(1, 7), box_of(Vec3(10, 15, 10)),
                          Vec3(100, 15, 0), engine::Quat(1, 0, 0, 0));
  const struct {
    Vec3 eye;
    float y;
  } cases[] = {
      {Vec3(0, 14, 0), 14},      // over low ground: as it was
      {Vec3(0, 1, 0), 2},        // under 2 m over the ground
      {Vec3(100, 14, 0), 32},    // the hillside stands above it
      {Vec3(900, 14, 900), 14},  // no ground under it
  };
  for (const auto& c : cases)
    EXPECT_NEAR(eye_over_ground(flat.physics(), c.eye).y, c.y, 1e-4f) << c.eye.x;
}

TEST_F(GatesRun, NoPhysicsWorldNoLinesAtAll) {
  game.scene.stream_world.reset();
  ScopedLogCapture log;
  ASSERT_TRUE(play());
  EXPECT_TRUE(lines_starting(log, "gate").empty());
  EXPECT_EQ(run.flat.frames.frames(), 0u);
}

TEST(GatesRunNone, NoGateOnlyTheListAndTheFreeCamera) {
  testing::FlatScenario s;
  s.flat.her_at(Vec3(0, 1, 0));
  ScopedLogCapture log;
  ScenarioInputs in = s.inputs();
  ASSERT_TRUE(run_gates_shot(in));
  EXPECT_EQ(lines_starting(log, "gate"), std::vector<std::string>{"gates: 0 placed: "});
  EXPECT_FALSE(s.flat.game.camera_follows_hero);
}

TEST_F(GatesRun, FourTriesWithPicturesAndReportsInTheFirstAndTheLast) {
  // A crate standing wholly in the gate's box, another mostly out of it, and an island object.
  pt::add_template(game.scene.props, kCrateTemplate, pt::box_template({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}));
  pt::add_template(game.scene.props, kCrateTemplate + 1,
                   pt::box_template({-0.25f, 0, -0.25f}, {0.25f, 0.5f, 0.25f}));
  pt::add_placed(game.scene.props, 0x501, kCrateTemplate, {50, 0, 80});
  pt::add_placed(game.scene.props, 0x502, kCrateTemplate + 1, {52.1f, 0, 80});  // 30% inside
  engine::add_object_body(run.flat.physics(), engine::testing::owner(1, 9), box_of(Vec3(0.5f)),
                          Vec3(50, 2.5f, 80), engine::Quat(1, 0, 0, 0));
  ScopedLogCapture log;
  const std::size_t frames = run.flat.frames.frames();
  ASSERT_TRUE(play());
  const auto lines = lines_starting(log, "gate");
  ASSERT_GE(lines.size(), 6u) << log.text();
  EXPECT_EQ(lines[0], "gates: 1 placed: 0x4400 at [50.0, 0.0, 80.0]");
  EXPECT_EQ(lines[1],
            "gate 1 (0x4400) at [50.0, 0.0, 80.0], seen from [50.0, 8.0, 30.0], its z axis "
            "[0.00, 0.00, 1.00]");
  EXPECT_TRUE(lines[2].starts_with("gate 1: 2 other models in its box, biggest first: 0x501 "))
      << lines[2];
  EXPECT_TRUE(lines[3].starts_with("gate 1: ")) << lines[3];
  EXPECT_NE(lines[3].find("statics in its box: "), std::string::npos) << lines[3];
  EXPECT_NE(lines[3].find("object 9"), std::string::npos) << lines[3];

  const auto tries = [&](std::string_view head) {
    std::vector<std::string> out;
    for (const auto& l : lines)
      if (l.starts_with(head)) out.push_back(l);
    return out;
  };
  const auto set_off = tries("gate 1, try ");
  std::vector<std::string> heads;
  for (const auto& l : set_off) heads.push_back(l.substr(0, l.find(':')));
  EXPECT_EQ(heads, (std::vector<std::string>{
                       "gate 1, try 1 (1 times as fast), blast at [50.0, 1.8, 80.0]",
                       "gate 1, try 1", "gate 1, try 1", "gate 1, try 1",
                       "gate 1, try 2 (0.6 times as fast), blast at [50.0, 1.8, 80.0]",
                       "gate 1, try 2", "gate 1, try 2",
                       "gate 1, try 3 (1.6 times as fast), blast at [50.0, 1.8, 80.0]",
                       "gate 1, try 3", "gate 1, try 3",
                       "gate 1, try 4 (1 times as fast, alone), blast at [50.0, 1.8, 80.0]",
                       "gate 1, try 4", "gate 1, try 4", "gate 1, try 4"}))
      << log.text();
  EXPECT_TRUE(set_off[1].starts_with("gate 1, try 1: 2 s on: ")) << set_off[1];
  EXPECT_NE(set_off[1].find(" of 2 within 1 m of where they started, "), std::string::npos)
      << set_off[1];
  EXPECT_TRUE(set_off[2].starts_with("gate 1, try 1: 2 s on, ")) << set_off[2];
  EXPECT_NE(set_off[2].find("pieces within 2.5 m of where they started: "), std::string::npos);
  EXPECT_TRUE(set_off[3].starts_with("gate 1, try 1: 8 s on: ")) << set_off[3];
  EXPECT_EQ(tries("gate 1, alone: "),
            std::vector<std::string>{"gate 1, alone: took down 1 other models and 1 island statics"});

  // The pictures: the place without it, the first try's four, the last try's two.
  for (const char* name : {"without", "rest", "pieces", "2s", "8s", "alone-2s", "alone-8s"})
    EXPECT_TRUE(fs::exists(dir / (std::string("shot-gate1-") + name + ".ppm"))) << name;
  EXPECT_FALSE(fs::exists(dir / "shot-gate1-alone-rest.ppm"));
  // Two pictures' frames and the 2 s and 8 s checks' frames every tenth tick, each try.
  const std::size_t per_try = 1 + 12 + 36;
  EXPECT_EQ(run.flat.frames.frames() - frames, 1 + 4 * per_try + 2 + 2 + 2);
  // The first try's fires stand 1.2 m over the ground under the gate's two points.
  ASSERT_EQ(game.scene.combat.large_fires.size(), 2u);
  EXPECT_FLOAT_EQ(game.scene.combat.large_fires[0].point.y, 1.2f);
  EXPECT_EQ(game.scene.combat.large_fires[0].time_left, 40.0f);
  EXPECT_FALSE(game.scene.props.hidden);
  EXPECT_EQ(game.scene.props.piece_view, 0);
}

TEST_F(GatesRun, WithoutALayerToPlaceItAgainTheSecondTryWillNotBreak) {
  game.prop_source.reset();
  ScopedLogCapture log;
  ASSERT_TRUE(play());
  const auto lines = lines_starting(log, "gate 1");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "gate 1: it would not break") << log.text();
}

TEST_F(GatesRun, AGateWhoseTemplateNeverBuildsIsWaitedForTwoMinutes) {
  game.scene.props.templates[kGateClass].built.reset();
  clock_step = 5;  // s of the wall clock a look: the cap does not count them
  ScopedLogCapture log;
  ASSERT_TRUE(play());
  EXPECT_EQ(lines_starting(log, "gate 1"),
            std::vector<std::string>{"gate 1 (0x4400): its model never loaded"});
  // 120 s of the game's time, rounds of 30 ticks: the check after round 241 is past it.
  EXPECT_EQ(game.ticks, 241u * 30u);
}

}  // namespace
}  // namespace kq::alpha::testruns
