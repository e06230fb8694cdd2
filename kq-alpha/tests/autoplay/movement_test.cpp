// Self-play movement, headway and hops, and the way planning's limits and log verdicts.
#include "kq-alpha/autoplay/autoplay_moves.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/autoplay/autoplay_fixture.hpp"

namespace kq::alpha::autoplay {
namespace {

using testing::AutoplayScene;

// Checks how she gets to a target: walking, jumping aside when stuck, hopping when that doesn't
// help, and the limits and wording of planned ways. The tests mostly call one movement function on
// the scene's shared state and controls, then read the outcome from those, her body and the log.
// walk doesn't move her body from the controls, so she stays where put_her left her until a hop;
// that is how the lack of headway comes about.
struct Moves : ::testing::Test, AutoplayScene {
  // One tick of walking with the driver's clock.
  void walk(const Vec3& target, float radius = 2.5f, float step = testing::kStep) {
    state.clock += step;
    walk_to(state, controls, radius, step, game, target);
  }
};

TEST_F(Moves, SideJumpsStartAfterThreeSecondsWithoutHeadwayFirstToTheRight) {
  add_marker("objective", "camp", 0x10, {0, 0, 50});
  std::vector<std::pair<float, float>> jumps;  // (clock, sideways axis)
  for (int i = 0; i < 60 * 10; ++i) {
    tick();
    if (controls.jump) {
      EXPECT_TRUE(controls.up);
      jumps.emplace_back(state.clock, controls.move_x);
    }
  }
  ASSERT_GE(jumps.size(), 3u);
  EXPECT_GT(jumps[0].first, 3.0f);
  EXPECT_LT(jumps[0].first, 3.1f);
  // Positive is right. The jump is one part sideways to half a part forward, scaled to length one,
  // so this axis comes to about 0.894 and the forward share to 0.447.
  EXPECT_GT(jumps[0].second, 0.0f);
  EXPECT_NEAR(jumps[1].first - jumps[0].first, 3.0f, 0.05f);
  EXPECT_LT(jumps[1].second, 0.0f);
  EXPECT_GT(jumps[2].second, 0.0f);
  // The jump's axes are one long, and she sprints toward a target this far off.
  EXPECT_NEAR(std::hypot(jumps[0].second, 0.5f / std::hypot(1.0f, 0.5f)), 1.0f, 1e-5f);
}

TEST_F(Moves, HeadwayCountsFromOneMetreAndProgressFromFourMetres) {
  state.clock = 10;
  EXPECT_FALSE(note_headway(state, game, 20.0f, {20, 0, 0}));
  ASSERT_TRUE(state.progress);
  EXPECT_EQ(state.closest, 20.0f);
  // Half a metre nearer than 20 isn't enough, so both the distance and its time of 10 s must stay.
  state.clock = 11;
  note_headway(state, game, 19.5f, {20, 0, 0});  // less than a metre nearer: no headway
  EXPECT_EQ(state.closest, 20.0f);
  EXPECT_EQ(state.closest_at, 10.0f);
  put_her({3, 0, 0});
  note_headway(state, game, 17.0f, {20, 0, 0});
  EXPECT_EQ(state.closest, 17.0f);
  EXPECT_EQ(state.progress->time, 10.0f);  // 3 m from the progress point keeps its time
  // Now she is 5 m from the origin, where the progress point was set. That is past 4 m, so the
  // point is renewed with the current clock.
  put_her({5, 0, 0});
  state.clock = 12;
  note_headway(state, game, 15.0f, {20, 0, 0});
  EXPECT_EQ(state.progress->time, 12.0f);
}

TEST_F(Moves, AHopTowardATargetToDestroyStopsTwentyMetresShort) {
  with_world();
  struct Case {
    float target_x;
    float landed_x;
  };
  // The hop is the way left less 20 m, but at most 25 m and not backwards: 30 m gives 10, 15 gives
  // 0 although she is already nearer than 20, and 60 gives 25 instead of 40.
  for (const Case c : {Case{30, 10}, Case{15, 0}, Case{60, 25}}) {
    put_her({0, 2, 0});
    state.goal = goal::Destroy{0x40, {c.target_x, 0, 0}};
    state.goal_label = "blowing it up";
    hop_ahead(state, game, 26, {c.target_x, 0, 0});
    EXPECT_NEAR(hero().body.position.x, c.landed_x, 1e-4f) << c.target_x;
    EXPECT_NEAR(hero().body.position.y, 0.1f, 1e-4f) << c.target_x;  // her height is the ground's
  }
  EXPECT_EQ(state.hops.size(), 3u);
  EXPECT_EQ(lines_with("hopped")[0],
            "autoplay 0.0 s: no headway for 26 s at [0.0, 2.0, 0.0] (blowing it up): hopped to [10.0, 0.0, 0.0]");
  // The old closest distance and way belong to the place she left, so a hop drops both and headway
  // is measured afresh.
  EXPECT_EQ(state.closest, kInfinity);
  EXPECT_FALSE(state.way);
}

TEST_F(Moves, AHopWithoutAWorldDoesNothing) {
  put_her({0, 0, 0});
  hop_ahead(state, game, 26, {30, 0, 0});
  EXPECT_EQ(hero().body.position, Vec3(0));
  EXPECT_TRUE(state.hops.empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Moves, AfterTwentyFiveSecondsWithoutHeadwaySheIsHoppedWithThoseFollowingHer) {
  with_world();
  add_person({-5, 0, 0}).activity = npc::activity::Follow{};
  put_her({0, 0, 0});
  state.goal = goal::GoTo{0x10, {0, 0, 20}};
  state.goal_label = "going there";
  bool hopped = false;
  for (int i = 0; i < 60 * 26 && !hopped; ++i) {
    walk({0, 0, 20}, 2.5f);
    hopped = !state.hops.empty();
  }
  ASSERT_TRUE(hopped);
  EXPECT_GT(state.clock, 25.0f);
  EXPECT_EQ(controls, player::HeroControls{});
  // A place to go to has no 20 m margin, and 20 m is within one hop's 25, so she lands on the
  // target.
  EXPECT_NEAR(hero().body.position.z, 20.0f, 1e-4f);
  EXPECT_EQ(lines_with("following her hopped with her"),
            std::vector<std::string>{"autoplay 25.0 s: 1 following her hopped with her"});
}

TEST_F(Moves, AtTheTargetSheStandsFourSecondsThenWalksACircle) {
  put_her({0, 0, 0});
  walk({1, 0, 0});
  EXPECT_TRUE(state.arrived);
  for (int i = 0; i < 60 * 3; ++i) walk({1, 0, 0});
  EXPECT_EQ(controls, player::HeroControls{});
  for (int i = 0; i < 60 * 2; ++i) walk({1, 0, 0});
  EXPECT_EQ(controls.move_y, 1.0f);
}

TEST_F(Moves, ATargetFiveMetresAboveHerIsHoppedToAfterSixSecondsAndOneFourMetresAboveCircled) {
  with_world();
  put_her({0, 0, 0});
  for (int i = 0; i < 60 * 7; ++i) walk({1, 4, 0});
  EXPECT_TRUE(state.hops.empty());
  // A fresh state puts the clock back to zero, so the 6 s below count from the first step under
  // the higher target.
  state = AutoplayState{};
  for (int i = 0; i < 60 * 7 && state.hops.empty(); ++i) walk({1, 5, 0});
  ASSERT_EQ(state.hops.size(), 1u);
  EXPECT_NEAR(state.clock, 6.0f, 0.05f);
  EXPECT_FALSE(state.arrived);
}

TEST_F(Moves, StopAndGetOutBrakesThenPressesUseEveryOneAndAHalfSeconds) {
  state.use_wait = 2;
  stop_and_get_out(controls, state, 1.5f);
  EXPECT_TRUE(controls.up);
  EXPECT_FALSE(controls.use);
  // A slow roll backwards counts as stopped. The press puts use_wait back to zero, and since
  // nothing adds time to it here, the next call must leave use unpressed.
  stop_and_get_out(controls, state, -0.5f);
  EXPECT_TRUE(controls.use);
  EXPECT_EQ(state.use_wait, 0.0f);
  stop_and_get_out(controls, state, 0);
  EXPECT_FALSE(controls.use);
}

traffic::Route route(std::vector<Vec3> points, bool found, Vec3 goal) {
  traffic::Route r;
  r.points = std::move(points);
  r.found = found;
  r.goal = goal;
  return r;
}

TEST(WayVerdict, GoingRoundIsToldAbove115TimesTheStraightWay) {
  const Vec3 start{0, 0, 0};
  struct Case {
    traffic::Route way;
    const char* verdict;  // null: not told
  };
  // The length of the points is weighed against the 100 m passed in: 107.45 out and 7.45 back is
  // 114.9 m and goes untold, 108 and 8 is 116 m and is told. Of the ways not found, 40 m towards
  // 100 ends 60 short, while the last two have their goal just 0.4 m past the way's end and 0.3 m
  // from the start.
  const Case cases[] = {
      {route({{0, 0, 0}, {107.45f, 0, 0}, {100, 0, 0}}, true, {100, 0, 0}), nullptr},
      {route({{0, 0, 0}, {108, 0, 0}, {100, 0, 0}}, true, {100, 0, 0}), "goes round: 116 m, not 100 m straight"},
      {route({{0, 0, 0}}, true, {100, 0, 0}), nullptr},
      {route({{0, 0, 0}, {40, 0, 0}}, false, {100, 0, 0}), "is not found: 40 m of way ends 60 m short"},
      {route({{0, 0, 0}, {40, 0, 0}}, false, {40.4f, 0, 0}),
       "is not found: no step brings her nearer, so straight at it"},
      {route({}, false, {0.3f, 0, 0}), "is not found: no step brings her nearer, so straight at it"},
  };
  for (const Case& c : cases) {
    const auto v = way_verdict(c.way, start, 100);
    if (c.verdict == nullptr) {
      // The message is streamed only when the check fails, which is when v holds a value, so
      // reading it there is valid.
      EXPECT_FALSE(v) << *v;
    } else {
      EXPECT_EQ(v.value_or("none"), c.verdict);
    }
  }
}

TEST_F(Moves, ThePlannersSeaLevelIsNotBelowMinus36) {
  EXPECT_EQ(planner_sea_level(game), -36.0f);  // no world
  with_world();
  for (const auto& [sea, handed] : {std::pair{-40.0f, -36.0f}, std::pair{-30.0f, -30.0f}, std::pair{-36.0f, -36.0f}}) {
    game.scene.stream_world->physics.sea_level = sea;
    EXPECT_EQ(planner_sea_level(game), handed);
  }
}

TEST_F(Moves, ThePlannersLimitsOnFootAndSeated) {
  with_world();
  add_jeep({0, 0, 0});
  const traffic::RouteParams foot = planner_limits(game, false, std::nullopt);
  EXPECT_TRUE(foot.on_foot);
  EXPECT_EQ(foot.min_cell, 2.0f);
  EXPECT_EQ(foot.max_slope, 0.6981317f);
  // Seated, the limits follow the vehicle at the given index: cells are twice as wide and the
  // slope limit is lower than on foot. Changing that vehicle's kind is enough to get the boat's
  // limits below.
  const traffic::RouteParams car = planner_limits(game, true, 0);
  EXPECT_FALSE(car.on_foot);
  EXPECT_EQ(car.min_cell, 4.0f);
  EXPECT_EQ(car.max_slope, 0.3839724f);
  EXPECT_EQ(car.vehicle, game.scene.vehicles[0].body);
  EXPECT_FALSE(car.boat);
  game.scene.vehicles[0].kind = "boat";
  const traffic::RouteParams boat = planner_limits(game, true, 0);
  EXPECT_TRUE(boat.boat);
  EXPECT_NEAR(boat.boat_clearance, 0.95f, 1e-6f);
}

TEST_F(Moves, ANearTargetIsGoneToStraightAndAFarOneAlongAPlannedWay) {
  with_world();
  const Vec3 near = plan_way(state, game, 6, false, std::nullopt, {0, 0, 0}, {24.9f, 0, 0});
  EXPECT_EQ(near, Vec3(24.9f, 0, 0));
  EXPECT_FALSE(state.way);
  const Vec3 step = plan_way(state, game, 6, false, std::nullopt, {0, 0, 0}, {60, 0, 0});
  ASSERT_TRUE(state.way);
  EXPECT_NEAR(step.x, 8.6f, 0.5f);  // 6 x 0.6 + 5 m ahead on open ground
  EXPECT_TRUE(log.lines().empty());  // a straight way is not told
  // Kept while the goal stays within 5 m for 20 s.
  const float planned = state.way->planned_at;
  // The goal has moved 4 m, within the allowance, so age alone decides: at 19 s the way is kept,
  // at 21 s it is planned anew.
  state.clock = 19;
  plan_way(state, game, 6, false, std::nullopt, {1, 0, 0}, {60, 0, 4});
  EXPECT_EQ(state.way->planned_at, planned);
  state.clock = 21;
  plan_way(state, game, 6, false, std::nullopt, {1, 0, 0}, {60, 0, 4});
  EXPECT_EQ(state.way->planned_at, 21.0f);
}

}  // namespace
}  // namespace kq::alpha::autoplay
