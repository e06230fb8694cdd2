/*
 * Steps single people tick by tick through a small physics world and checks where they end up and
 * in which state. Nearly all tests set up one person, choose an activity or a condition and let
 * the turn function run; two water tests call the water check directly instead. Knock-downs, the
 * ambient sequence and swimming override the activity, so several tests give the person somewhere
 * to go just to show that he doesn't. Random draws come from a generator seeded afresh for each
 * test, which makes them repeatable.
 */
#include "kq-alpha/npc/people_step.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/npc/people_locomotion.hpp"
#include "kq-alpha/tests/npc/people_fixture.hpp"
#include "kq-alpha/tests/player/hero_world.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::npc {
namespace {

using player::testing::add_box;
using player::testing::world_with_ground;

// With 60 ticks to the second, a count written as 60 * n is n seconds.
constexpr float kDt = 1.0f / 60.0f;

// Already landed, so the first turn doesn't look for ground below him. The id 0x10 appears in the
// log as 00000010.
PersonState standing(Vec3 at) {
  PersonState p;
  p.position = at;
  p.landed = 1;
  p.object_id = 0x10;
  return p;
}

struct Step : ::testing::Test {
  engine::PhysicsWorld world = world_with_ground(0);
  PeopleState people;
  HeroTarget target;  // not targetable
  std::vector<Vec3> callouts;
  Xorshift64 rng = *Xorshift64::from_state(kPeopleSeed);
  ScopedLogCapture log;

  // The person is stepped on his own and is never put into the list in the people state.
  void run(PersonState& p, int ticks) {
    for (int i = 0; i < ticks; ++i) person_turn(people, p, world, target, rng, callouts, kDt);
  }
};

TEST_F(Step, ATwoPointPatrolReversesAtBothEndsAndPausesTwoToSixSeconds) {
  PersonState p = standing(Vec3(0, 0, 0));
  p.activity = activity::Patrol{0, 1, 0.0f, {Vec3(0, 0, 0), Vec3(0, 0, 3)}};
  std::vector<float> pauses;
  float last_pause = 0;
  for (int i = 0; i < 60 * 40; ++i) {
    run(p, 1);
    const auto& patrol = std::get<activity::Patrol>(p.activity);
    // A running pause only falls, so a rise of more than half a second can only be a fresh draw.
    // That value is recorded once, at its start.
    if (patrol.pause > last_pause + 0.5f) pauses.push_back(patrol.pause);
    last_pause = patrol.pause;
  }
  ASSERT_GE(pauses.size(), 2u);
  for (const float s : pauses) {
    EXPECT_GE(s, 2.0f);
    EXPECT_LE(s, 6.0f);
  }
}

TEST_F(Step, AClosedLoopNeverPausesAtItsSeam) {
  PersonState p = standing(Vec3(0, 0, 0));
  p.activity =
      activity::Patrol{0, 1, 0.0f, {Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 0, 3), Vec3(0.5f, 0, 0)}};
  for (int i = 0; i < 60 * 30; ++i) {
    run(p, 1);
    ASSERT_LE(std::get<activity::Patrol>(p.activity).pause, 0.0f) << i;
  }
}

TEST_F(Step, ABlockedRunnerSlidesThroughToItsPointAndLandsAgain) {
  // The sizes are half extents: the wall spans 6 m across, is 2 m high and lies from z = 2.8 to
  // 3.2, right across the way to the first point at z = 6.
  add_box(world, 1, Vec3(0, 1, 3), Vec3(3, 1, 0.2f));
  PersonState p = standing(Vec3(0, 0, 0));
  p.activity = activity::ScriptPath{0, {Vec3(0, 0, 6), Vec3(0, 0, 9)}};
  // Shared by both loops: he has 600 ticks to start sliding and 900 in all to come out again, so a
  // runner who is stuck fails the test instead of hanging it.
  int ticks = 0;
  while (p.sliding == 0 && ticks++ < 600) run(p, 1);
  ASSERT_EQ(p.sliding, 1);
  // Through the wall to its point, where it is landed again in the same turn and runs on.
  while (p.sliding == 1 && ticks++ < 900) run(p, 1);
  EXPECT_EQ(p.sliding, 0);
  EXPECT_EQ(p.landed, 1);
  EXPECT_GT(p.position.z, 5.2f);
  EXPECT_EQ(std::get<activity::ScriptPath>(p.activity).next, 1u);
  for (int i = 0; i < 600 && std::holds_alternative<activity::ScriptPath>(p.activity); ++i)
    run(p, 1);
  EXPECT_TRUE(std::holds_alternative<activity::AtPost>(p.activity));
  EXPECT_EQ(p.arrived, 1);
  EXPECT_TRUE(log.lines().back().starts_with("people check: 00000010 at its route's end, ["))
      << log.lines().back();
}

TEST_F(Step, AFollowerStopsAtTheEdgeOfACliff) {
  world = world_with_ground(-30, 200);
  // Added after the world is replaced, as a box put in earlier would be lost. Its top is at y = 0
  // and its edge at z = 10, while she is far beyond and 30 m lower.
  add_box(world, 1, Vec3(0, -1, 0), Vec3(10, 1, 10));  // a plateau 10 m each way
  PersonState p = standing(Vec3(0, 0, 0));
  p.activity = activity::Follow{2.0f};
  p.hero_at = Vec3(0, -30, 40);
  run(p, 60 * 5);
  // The lower bound shows that he did set out; the other two show that he neither crossed the edge
  // nor fell.
  EXPECT_GT(p.position.z, 7.0f);
  EXPECT_LT(p.position.z, 10.0f);
  EXPECT_GT(p.position.y, -1.0f);
}

TEST_F(Step, AmbientStepThreePlaysItsLateLoopThenHoldsForGood) {
  PersonState p = standing(Vec3(0, 0, 0));
  p.body = testing::body_with({{0xF550757D}});
  p.anims.ambient_loop_late = 0;
  p.ambient_step = 3;
  // Three ticks' worth, so the five below are enough to run it out and reach step 4.
  p.ambient_timer = 0.05f;
  p.hostile = 1;
  run(p, 5);
  EXPECT_EQ(p.ambient_step, 4);
  ASSERT_TRUE(p.body.figure.player.current);
  EXPECT_EQ(p.body.figure.player.current->clip, 0u);
  // Gives him a reason to walk, since she is 20 m off; his place must still be exactly the same
  // two seconds later.
  p.activity = activity::Follow{0.5f};
  p.hero_at = Vec3(0, 0, 20);
  run(p, 120);
  EXPECT_EQ(p.position, Vec3(0, 0, 0));
  EXPECT_EQ(p.ambient_step, 4);
}

// Knocked down, he lies through the ambient sequence's first 11 s, gets up in its last 1.5 s
// and is upright when it ends.
TEST_F(Step, AKnockDownFollowsTheAmbientSequenceUntilHeIsUp) {
  PersonState p = standing(Vec3(0, 0, 0));
  p.ambient_step = 0;
  p.ambient_timer = 1.0f;
  p.knock_down = kKnockedDown;
  // Stops five ticks short of 11 s, and the next ten pass it by as much, so rounding in the summed
  // ticks can't tip the result. The 90 after that reach about 12.58 s, just past the end at 12.5
  // s.
  run(p, 60 * 11 - 5);
  EXPECT_EQ(p.knock_down, kKnockedDown);
  run(p, 10);
  EXPECT_EQ(p.ambient_step, 2);
  EXPECT_EQ(p.knock_down, kKnockGettingUp);
  run(p, 90);
  EXPECT_EQ(p.ambient_step, -1);
  EXPECT_EQ(p.knock_down, kKnockUpright);
}

// Being subdued, he stays down through the subdue clock and then lies subdued for good; lying
// subdued or carried he neither moves, fights nor gets up; the clock ends once, with a line.
TEST_F(Step, TheSubdueClockEndsInLyingSubduedAndHeldPeopleStayDown) {
  PersonState p = standing(Vec3(0, 0, 0));
  p.ambient_step = 1;
  // Would run out after about six ticks and move the sequence on; that step 1 is still there at
  // the end shows that it stands still while he is held down.
  p.ambient_timer = 0.1f;
  p.knock_down = kKnockSubduing;
  p.subdue_clock = 1.0f;
  p.fighting = 1;
  p.activity = activity::Follow{0.5f};
  p.hero_at = Vec3(0, 0, 20);
  // One tick short of the 1 s clock; the two that follow take it past its end.
  run(p, 59);
  EXPECT_EQ(p.knock_down, kKnockSubduing);
  EXPECT_EQ(p.fighting, 0);
  run(p, 2);
  EXPECT_EQ(p.knock_down, kKnockSubdued);
  EXPECT_EQ(p.subdue_clock, 0.0f);
  run(p, 60 * 15);  // past the ambient sequence's end
  EXPECT_EQ(p.knock_down, kKnockSubdued);
  EXPECT_EQ(p.ambient_step, 1);
  p.knock_down = kKnockCarried;
  run(p, 60);
  EXPECT_EQ(p.knock_down, kKnockCarried);
  EXPECT_EQ(p.position, Vec3(0, 0, 0));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"people: 00000010 lies subdued"});
}

TEST_F(Step, APushWithoutABodyBuildsItFromThePose) {
  PersonState p = standing(Vec3(0, 0, 0));
  p.body = testing::body_with({{0x1}}, {0xA, 0xB});
  // The fixture's skeleton has only bone ids and parents. A ragdoll also needs the rest pose and
  // the inverse bind matrices, so a copy is filled in and put in its place.
  auto skeleton = std::make_shared<engine::Skeleton>(*p.body.figure.skeleton);
  skeleton->parents = {std::nullopt, 0u};
  skeleton->rest.assign(2, engine::kIdentityBone);
  skeleton->rest[1].translation = {0, 0.5f, 0};
  skeleton->inverse_bind.assign(2, engine::Mat4(1.0f));
  p.body.figure.skeleton = skeleton;
  p.push = Vec3(1, 0, 0);
  run(p, 1);
  EXPECT_FALSE(p.push);
  ASSERT_TRUE(p.character);
  EXPECT_TRUE(engine::find_ragdoll(world, *p.character));
}

TEST_F(Step, LandingFromAboveAndOverTheSea) {
  PersonState high = standing(Vec3(0, 50, 0));
  high.landed = 0;
  run(high, 1);
  EXPECT_EQ(high.landed, 1);
  EXPECT_NEAR(high.position.y, 0.05f, 1e-3f);

  world = world_with_ground(-5);
  world.sea_level = 0.0f;
  PersonState swimmer = standing(Vec3(0, 2, 0));
  swimmer.landed = 0;
  // Copied before either is stepped, so far_despawn is the only difference: the swimmer isn't
  // landed over the sea, while the rider is set 0.35 m below its surface.
  PersonState rider = swimmer;
  rider.far_despawn = 1;
  run(swimmer, 1);
  run(rider, 1);
  EXPECT_EQ(swimmer.landed, 0);
  EXPECT_EQ(rider.landed, 1);
  EXPECT_FLOAT_EQ(rider.position.y, -0.35f);
}

TEST_F(Step, WaterHysteresisAndADeckOverDeepWater) {
  struct Case {
    float floor;
    std::uint32_t before, after;
  };
  // At a depth of 1.3 m each keeps what he was doing; at 1.5 m a walker starts to swim and at 1.0
  // m a swimmer stands up. The gap keeps him from flickering between the two.
  for (const Case c :
       {Case{-1.3f, kOnFoot, kOnFoot}, Case{-1.3f, kSwimmingNoShore, kSwimmingToShore},
        Case{-1.5f, kOnFoot, kSwimmingNoShore}, Case{-1.0f, kSwimmingNoShore, kOnFoot}}) {
    world = world_with_ground(c.floor, 20);  // beyond 20 m no ground is known: a shore
    world.sea_level = 0.0f;
    PersonState p = standing(Vec3(0, c.floor, 0));
    p.water = c.before;
    if (c.before != kOnFoot) p.position.y = -0.35f;
    run(p, 1);
    // Only swimming or not is compared, as the kind of swimming may change within the tick once a
    // shore is found.
    const bool swims = p.water != kOnFoot;
    EXPECT_EQ(swims, c.after != kOnFoot) << c.floor << " " << c.before;
  }
  // Standing under a deck over deep water counts as on foot.
  world = engine::new_physics_world();
  world.sea_level = 0.0f;
  // The underside is at y = 2.8, well above him, and this world has no ground below.
  add_box(world, 1, Vec3(0, 3, 0), Vec3(5, 0.2f, 5));
  PersonState under = standing(Vec3(0, -0.35f, 0));
  under.water = kSwimmingNoShore;
  EXPECT_EQ(water_check(under, world, kDt), WaterTurn::OnFoot);
  EXPECT_EQ(under.water, kOnFoot);
}

TEST_F(Step, ASwimmerHeadsForTheFirstShallowPointOfTheRings) {
  world = world_with_ground(-5, 200);  // deep everywhere the rings reach
  world.sea_level = 0.0f;
  // A shelf 0.5 m under the surface that only the 12 m ring's eastward point finds.
  add_box(world, 1, Vec3(12, -1, 0), Vec3(1.5f, 0.5f, 1));
  PersonState p = standing(Vec3(0, -0.35f, 0));
  p.water = kSwimmingNoShore;
  // Makes the search for a shore due at once.
  p.shore_timer = 0.0f;
  EXPECT_EQ(water_check(p, world, kDt), WaterTurn::Ended);
  EXPECT_EQ(p.water, kSwimmingToShore);
  EXPECT_NEAR(p.shore.x, 12, 1e-4f);
  EXPECT_NEAR(p.shore.z, 0, 1e-4f);
  EXPECT_GT(p.velocity.x, 0.0f);  // already swimming toward it
  // A shelf 1 m under the surface is no shore.
  world = world_with_ground(-5, 200);
  world.sea_level = 0.0f;
  // The top is now at y = -1 instead of -0.5. A swimmer could stand at that depth, as the cases
  // above show, but he doesn't head for it.
  add_box(world, 1, Vec3(12, -1.5f, 0), Vec3(1.5f, 0.5f, 1));
  PersonState q = standing(Vec3(0, -0.35f, 0));
  q.water = kSwimmingNoShore;
  q.shore_timer = 0.0f;
  water_check(q, world, kDt);
  EXPECT_EQ(q.water, kSwimmingNoShore);
}

TEST_F(Step, AWalkerStopsWhereTheFloorLiesAMetreUnderTheSurface) {
  world = world_with_ground(-3, 200);
  world.sea_level = 0.0f;
  // The top is level with the sea and ends at z = 0, where the floor drops to 3 m. He starts 2 m
  // from the edge and would be well past it in three seconds.
  add_box(world, 1, Vec3(0, -0.5f, -20), Vec3(30, 0.5f, 20));  // a beach up to z = 0
  PersonState p = standing(Vec3(0, 0.05f, -2));
  p.activity = activity::Follow{0.5f};
  p.hero_at = Vec3(0, 0, 30);
  run(p, 60 * 3);
  EXPECT_LT(p.position.z, 0.5f);
  EXPECT_EQ(p.water, kOnFoot);
}

TEST_F(Step, AStrollDrawsItsPauseThenTheAngleThenTheReachInThatOrder) {
  // The draws worked out by hand from the people's seed.
  std::uint64_t x = kPeopleSeed;
  // Repeats the generator's steps and keeps the top 24 bits, which a float holds exactly, scaled
  // to run from 0 to just under 1.
  const auto draw = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<float>(x >> 40) * 0x1p-24f;
  };
  // Three statements, because the order of the draws is what is tested, and C++ doesn't fix the
  // order of calls within one expression.
  const float pause = 2 + 4 * draw();
  const float angle = 6.2831855f * draw();
  const float reach = 30 * draw();
  PersonState p = standing(Vec3(0, 0, 0));
  // His target is where he already stands and no pause is left, so the very first tick makes all
  // three draws.
  p.activity = activity::Stroll{Vec3(5, 0, 5), Vec3(0, 0, 0), 0.0f};
  run(p, 1);
  const auto& s = std::get<activity::Stroll>(p.activity);
  EXPECT_FLOAT_EQ(s.pause, pause);
  EXPECT_FLOAT_EQ(s.target.x, 5 + std::sin(angle) * reach);
  EXPECT_FLOAT_EQ(s.target.z, 5 + std::cos(angle) * reach);
}

}  // namespace
}  // namespace kq::alpha::npc
