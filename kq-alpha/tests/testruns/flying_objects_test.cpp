/*
 * Tests flyovers, rounds and the grapple by advancing them in steps of 1/60 s and checking the
 * state after a counted number of steps. Flyovers and rounds live in one FlyingObjects and are
 * moved by the same call, which appends to lists of arrivals and impacts that stay until someone
 * clears them. The grapple has its own record, which goes from hook flying to reeling to idle, and
 * each of its steps returns an outcome that can be turned into a log line. Many speeds are chosen
 * to give round distances per step, so a burst or arrival that comes one step off is noticed.
 */
#include "kq-alpha/game/flying_objects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::game {
namespace {

using engine::Vec3;
using testruns::testing::FlatGame;

constexpr float kDt = 1.0f / 60.0f;

struct Flying : ::testing::Test {
  FlatGame flat;
  FlyingObjects state;
  // Despite its name, step_flyovers moves the rounds too, so this one call serves all tests of the
  // fixture.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) step_flyovers(state, flat.physics(), kDt);
  }
  // The reference points into the vector, and adding another round may move the storage. Finish
  // setting up one round before adding the next.
  Round& round(Vec3 at, Vec3 velocity, std::uint32_t kind = kRoundPlain) {
    Round r;
    r.position = at;
    r.velocity = velocity;
    r.kind = kind;
    r.impact_key = 0x51;
    // Eight distinct bytes, so a lost or reordered owner shows up in the impact.
    r.owner = {1, 2, 3, 4, 5, 6, 7, 8};
    state.rounds.push_back(r);
    return state.rounds.back();
  }
};

TEST_F(Flying, FlyoversPassOnTheGroundPlaneAndLeave1500MLater) {
  Flyover level;
  level.id = 4;
  level.position = Vec3(0, 100, -10);
  level.heading = Vec3(0, 0, 1);
  level.speed = 60;  // 1 m a step
  // The target lies half a metre between two step positions, so passing it never depends on an
  // exact float tie. Its height, 100 m below the flyover, doesn't count.
  level.target = Vec3(0, 0, -0.5f);
  Flyover upright = level;
  upright.id = 9;
  upright.heading = Vec3(0, 1, 0);  // no horizontal part: passed at once
  state.flyovers = {level, upright};
  step();
  ASSERT_EQ(state.arrivals.size(), 1u);
  // The upright flyover is second in the list but arrives first, as the level one still has 9.5 m
  // to go.
  EXPECT_EQ(state.arrivals[0], (FlyoverArrival{9, Vec3(0, 0, -0.5f)}));
  step(8);
  EXPECT_EQ(state.arrivals.size(), 1u);  // at z = -1: still ahead
  step();
  ASSERT_EQ(state.arrivals.size(), 2u);  // at z = 0: past the target
  EXPECT_EQ(state.arrivals[1].id, 4u);
  EXPECT_EQ(state.flyovers[0].flown_since_passing, 0.0f);
  // The upright one passed on step 1 and the level one on step 10. After 1509 steps in all they
  // have 1508 and 1499 m behind them, so only the first has reached the 1500 m limit.
  step(1499);
  EXPECT_EQ(state.flyovers.size(), 1u);  // the upright one went first, 1500 m after its pass
  EXPECT_EQ(state.flyovers[0].id, 4u);
  step();
  EXPECT_TRUE(state.flyovers.empty());
}

// Speeds of 36 and 60 m/s mean 0.6 and 1 m a step. The plain round falls from 1 m to 0.4 m and
// meets the ground in step 2, bursting at the surface and not at the -0.2 m it would have reached.
// The round with a range of 2.5 m likewise bursts at x = 2.5 in step 3, not at 3. The proximity
// round bursts at y = 2, since one more metre would bring it within 1.5 m of the ground.
TEST_F(Flying, RoundsBurstByKind) {
  struct Case {
    const char* what;
    Round r;
    std::optional<Vec3> burst;
    std::uint32_t steps;  // steps until it bursts (or the last step looked at)
  };
  auto make = [](Vec3 at, Vec3 v, std::uint32_t kind, float distance = 0) {
    Round r;
    r.position = at;
    r.velocity = v;
    r.kind = kind;
    r.distance = distance;
    return r;
  };
  Round fused = make(Vec3(0, 50, 0), Vec3(0), kRoundPlain);
  fused.fuse = 1;
  // 0.04 s is 2.4 steps, so the fuse runs out during the third.
  fused.fuse_time = 0.04f;
  const Case cases[] = {
      {"a plain round reaches the ground", make(Vec3(0, 1, 0), Vec3(0, -36, 0), kRoundPlain),
       Vec3(0, 0, 0), 2},
      {"a named kind bursts as a plain one", make(Vec3(0, 1, 0), Vec3(0, -36, 0), 1), Vec3(0, 0, 0),
       2},
      {"a range-limited round beyond its range",
       make(Vec3(0, 10, 0), Vec3(60, 0, 0), kRoundRangeLimited, 0), Vec3(0, 10, 0), 1},
      {"a range-limited round at its range",
       make(Vec3(0, 10, 0), Vec3(60, 0, 0), kRoundRangeLimited, 2.5f), Vec3(2.5f, 10, 0), 3},
      {"a proximity round near the ground",
       make(Vec3(0, 3, 0), Vec3(0, -60, 0), kRoundProximity, 1.5f), Vec3(0, 2, 0), 2},
      {"a fuse at its time", fused, Vec3(0, 50, 0), 3},
  };
  for (const Case& c : cases) {
    // The impact count and first impact point outlast a burst, so each case needs a fresh state.
    state = {};
    state.rounds = {c.r};
    for (std::uint32_t i = 0; i < c.steps; ++i) {
      // Looking before every step makes the step count exact and not just an upper limit.
      EXPECT_TRUE(state.impacts.empty()) << c.what << " burst early, at step " << i;
      step();
    }
    ASSERT_EQ(state.impacts.size(), 1u) << c.what;
    EXPECT_NEAR(state.impacts[0].point.x, c.burst->x, 1e-4f) << c.what;
    EXPECT_NEAR(state.impacts[0].point.y, c.burst->y, 1e-4f) << c.what;
    EXPECT_NEAR(state.impacts[0].point.z, c.burst->z, 1e-4f) << c.what;
    EXPECT_TRUE(state.rounds.empty()) << c.what;
    EXPECT_EQ(state.impact_count, 1u) << c.what;
    EXPECT_TRUE(state.first_impact_seen) << c.what;
    EXPECT_EQ(state.first_impact_point, state.impacts[0].point) << c.what;
  }
}

TEST_F(Flying, ImpactsKeepOwnersAndTheFirstPointStays) {
  // Both rounds start 0.5 m up and fall 1 m a step, so they burst together in the first step, in
  // list order.
  round(Vec3(5, 0.5f, 0), Vec3(0, -60, 0));
  round(Vec3(-5, 0.5f, 0), Vec3(0, -60, 0)).impact_key = 0x77;
  step();
  ASSERT_EQ(state.impacts.size(), 2u);
  EXPECT_EQ(state.impacts[0].owner, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(state.impacts[1].impact_key, 0x77u);
  EXPECT_NEAR(state.first_impact_point.x, 5.0f, 1e-5f);
  state.impacts.clear();  // the world step takes them
  round(Vec3(9, 0.5f, 0), Vec3(0, -60, 0));
  step();
  EXPECT_EQ(state.impact_count, 3u);
  EXPECT_NEAR(state.first_impact_point.x, 5.0f, 1e-5f);
}

// 30 s are 1800 steps. The round must still be there after 1799 and gone after 1801, which leaves
// one step of slack for rounding in the summed time. It expires without an impact.
TEST_F(Flying, AStillRoundCastsDownWithNoLengthAndLives30Seconds) {
  round(Vec3(0, 10, 0), Vec3(0));
  step(1799);
  EXPECT_EQ(state.rounds.size(), 1u);
  EXPECT_EQ(state.rounds[0].position, Vec3(0, 10, 0));
  step(2);
  EXPECT_TRUE(state.rounds.empty());
  EXPECT_TRUE(state.impacts.empty());
  EXPECT_FALSE(state.first_impact_seen);
}

TEST_F(Flying, GravityAndHomingBendTheFlight) {
  Round& falling = round(Vec3(0, 100, 0), Vec3(10, 0, 0));
  falling.gravity_scale = 1;
  Round& homing = round(Vec3(0, 100, 0), Vec3(0, 0, 10));
  homing.homing = 1;
  homing.homing_active = true;
  homing.homing_target = Vec3(100, 100, 0);
  homing.turn_limits = {180, 90};
  step();
  // One step of gravity gives -9.81 / 60, about -0.16 m/s.
  EXPECT_FLOAT_EQ(state.rounds[0].velocity.y, -9.81f * kDt);
  EXPECT_GT(state.rounds[1].velocity.x, 0.0f);
  // Homing turns the velocity towards the target at +x but keeps its length of 10 m/s.
  EXPECT_NEAR(glm::length(state.rounds[1].velocity), 10.0f, 1e-3f);
  // The distance flown uses the velocity after gravity has been added, not the one at launch.
  EXPECT_NEAR(state.rounds[0].distance_flown, glm::length(state.rounds[0].velocity) * kDt, 1e-5f);
}

// Starts with the hook already in flight towards vehicle 0, the helicopter, so a test only changes
// what it is about.
struct GrappleScene {
  FlatGame flat;
  GrappleRecord g;
  GrappleScene() {
    flat.her_at(Vec3(0, 0, 0));
    // Its entrance 1.3 m above her hand's height when she stands 20 m off.
    flat.helicopter(Vec3(0, 1, 20), Vec3(0, 1.6f, 0));
    g.state = kGrappleHookFlying;
    g.target = 0;
  }
  // Takes the entrance from the body's present matrix. The local offset must match the one given
  // to flat.helicopter, and the w of 1 makes the body's position count as well as its rotation.
  Vec3 entrance() {
    const auto m = engine::vehicle_matrix(flat.physics(), *flat.game.scene.vehicles[0].body);
    return Vec3(*m * glm::vec4(0, 1.6f, 0, 1));
  }
};

TEST(Grapple, HookFliesReachesAndReelsHerIn) {
  GrappleScene t;
  auto& g = t.g;
  auto& flat = t.flat;
  // The hook starts 1.3 m above her feet, and she stands at the origin.
  const float d = glm::length(t.entrance() - Vec3(0, 1.3f, 0));
  std::uint32_t steps = 0;
  GrappleOutcome o;
  do {
    o = step_grapple_hook(g, flat.game, kDt);
    ++steps;
  } while (o.code == kGrappleNothing && steps < 100);
  EXPECT_EQ(o.code, kGrappleHooked);
  // At 55 m/s the hook covers about 0.92 m a step, so some 20 m take about 22 steps. The limit of
  // 100 in the loop keeps a hook that never arrives from hanging the test.
  EXPECT_NEAR(static_cast<float>(steps), d / (55.0f * kDt), 1.0f);
  EXPECT_FLOAT_EQ(o.distance, d);
  EXPECT_EQ(g.state, kGrappleReeling);
  EXPECT_EQ(grapple_outcome_line(o),
            kq::format("grapple: hooked {:.1} m away after {:.2} s", d, o.time));
  steps = 0;
  do {
    o = step_grapple_hook(g, flat.game, kDt);
    ++steps;
    // Her fall speed must stay zero on every reeling step, or gravity would build up while she is
    // pulled.
    EXPECT_EQ(flat.game.scene.hero->body.vertical_velocity, 0.0f);
  } while (o.code == kGrappleNothing && steps < 1000);
  EXPECT_EQ(o.code, kGrappleArrived);
  EXPECT_EQ(g.state, kGrappleIdle);
  // Her feet end 1.3 m below the entrance, so her hand is level with it. The position must match
  // exactly, without a remainder from the last step.
  const Vec3 goal = t.entrance() - Vec3(0, 1.3f, 0);
  EXPECT_EQ(flat.game.scene.hero->body.position, goal);
  EXPECT_FALSE(flat.game.scene.hero->body.grounded);
  // The time reported on arrival covers the reeling alone, which is why the steps were counted
  // anew.
  EXPECT_NEAR(o.time, static_cast<float>(steps) * kDt, 1e-4f);
  EXPECT_EQ(grapple_outcome_line(o),
            kq::format("grapple: pulled to the entrance in {:.2} s", o.time));
}

TEST(Grapple, StatesAndTheirEdges) {
  struct Case {
    const char* what;
    std::function<void(GrappleScene&)> set_up;
    std::int32_t code;
    std::uint32_t state_after;
  };
  // Every case changes the flying-hook scene and takes a single step. Losing the helicopter ends
  // the grapple in either phase, but losing the character ends it only while the hook flies;
  // during reeling the state is kept. With 9.99 s already on the clock, one step brings the hook
  // to about 10.007 s and it misses.
  const Case cases[] = {
      {"idle reports nothing", [](GrappleScene& t) { t.g.state = kGrappleIdle; }, kGrappleNothing,
       kGrappleIdle},
      {"a reach already covering the distance hooks at once",
       [](GrappleScene& t) { t.g.hook_reach = 100; }, kGrappleHooked, kGrappleReeling},
      {"the hook's time runs out", [](GrappleScene& t) { t.g.hook_time = 9.99f; }, kGrappleMissed,
       kGrappleIdle},
      {"no character while the hook flies", [](GrappleScene& t) { t.flat.game.scene.hero.reset(); },
       kGrappleMissed, kGrappleIdle},
      {"a wrecked helicopter",
       [](GrappleScene& t) { t.flat.game.scene.vehicles[0].wrecked = true; }, kGrappleMissed,
       kGrappleIdle},
      {"a car is no helicopter",
       [](GrappleScene& t) { t.flat.game.scene.vehicles[0].kind = "car"; }, kGrappleMissed,
       kGrappleIdle},
      {"a target past the vehicles", [](GrappleScene& t) { t.g.target = 3; }, kGrappleMissed,
       kGrappleIdle},
      {"reeling from within the arrive distance arrives on the first step",
       [](GrappleScene& t) {
         t.g.state = kGrappleReeling;
         // This is 2.5 m short of the goal along z and at the right height, so 2.5 m still counts
         // as arrived.
         t.g.reel_position = t.entrance() - Vec3(0, 1.3f, 2.5f);
       },
       kGrappleArrived, kGrappleIdle},
      {"reeling without a character waits",
       [](GrappleScene& t) {
         t.g.state = kGrappleReeling;
         t.flat.game.scene.hero.reset();
       },
       kGrappleNothing, kGrappleReeling},
      {"the entrance lost while reeling",
       [](GrappleScene& t) {
         t.g.state = kGrappleReeling;
         t.flat.game.scene.vehicles[0].body.reset();
       },
       kGrappleMissed, kGrappleIdle},
  };
  for (const Case& c : cases) {
    GrappleScene t;
    c.set_up(t);
    const GrappleOutcome o = step_grapple_hook(t.g, t.flat.game, kDt);
    EXPECT_EQ(o.code, c.code) << c.what;
    EXPECT_EQ(t.g.state, c.state_after) << c.what;
    if (c.code == kGrappleHooked || c.code == kGrappleArrived) {
      EXPECT_FLOAT_EQ(o.time, kDt) << c.what;
    }
  }
  EXPECT_EQ(grapple_outcome_line({kGrappleMissed}), "grapple: the hook missed");
  // A default outcome carries no event and gives an empty line.
  EXPECT_EQ(grapple_outcome_line({}), "");
}

}  // namespace
}  // namespace kq::alpha::game
