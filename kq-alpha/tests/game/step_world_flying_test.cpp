// The world step flies what the scripts launched and reels in her grapple line: a flyover
// blows up once, in the tick it passes its target, and the grapple's outcomes are reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq-alpha/game/flying_objects.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

using testruns::testing::FlatGame;

constexpr float kDt = 1.0f / 60.0f;
const PhaseRecorder kNoProfile = [](std::string_view, std::chrono::nanoseconds) {};

void tick(Game& game, int n = 1) {
  for (int i = 0; i < n; ++i) {
    player::HeroControls controls = neutral_controls();
    step_world(game, controls, kDt, kNoProfile);
  }
}

std::size_t count_starting(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// A bomber whose entity 0x910 links to one explosive entity, 1 m from its target each tick
// at 60 m/s; she stands far from the target, out of the blast.
struct Bomber {
  FlatGame flat;
  Bomber() {
    flat.world->destruction_links[0x910] = {0xA01};
    flat.world->destruction_links[0xA01] = {};
    flat.world->tables.explosive_templates[0xA01] = {4, 10, 0, 0};
    Flyover f;
    f.id = 0x910;
    f.position = engine::Vec3(200, 80, -3.5f);
    f.heading = engine::Vec3(0, 0, 1);
    f.speed = 60;
    f.target = engine::Vec3(200, 0, 0);
    flat.game.flying.flyovers.push_back(f);
  }
};

TEST(StepWorldFlying, AFlyoverBlowsUpOnceInTheTickItPassesItsTarget) {
  Bomber b;
  Game& game = b.flat.game;
  b.flat.her_at(engine::Vec3(0, 0, 0));
  kq::ScopedLogCapture quiet;
  tick(game, 3);  // at z = -0.5 it is still short of the target
  EXPECT_TRUE(game.flying.arrivals.empty());
  EXPECT_EQ(game.scene.combat.explosions, 0u);
  tick(game);
  ASSERT_EQ(game.flying.arrivals.size(), 1u);
  EXPECT_EQ(game.flying.arrivals[0], (FlyoverArrival{0x910, engine::Vec3(200, 0, 0)}));
  EXPECT_EQ(game.scene.combat.explosions, 1u);
  // The arrival stays listed for the scripts, and is not blown up again.
  tick(game, 30);
  EXPECT_EQ(game.flying.arrivals.size(), 1u);
  EXPECT_EQ(game.scene.combat.explosions, 1u);
  // Taken by its owner: later ticks still find nothing new.
  game.flying.arrivals.clear();
  tick(game, 5);
  EXPECT_EQ(game.scene.combat.explosions, 1u);
}

TEST(StepWorldFlying, NothingFliesWhileNoHeroIsPlaced) {
  Bomber b;
  Game& game = b.flat.game;
  kq::ScopedLogCapture quiet;
  tick(game, 10);
  ASSERT_EQ(game.flying.flyovers.size(), 1u);
  EXPECT_EQ(game.flying.flyovers[0].position.z, -3.5f);
  EXPECT_TRUE(game.flying.arrivals.empty());
}

TEST(StepWorldFlying, TheGrappleHooksAndPullsHerToTheEntranceOnce) {
  FlatGame flat;
  Game& game = flat.game;
  flat.her_at(engine::Vec3(0, 0, 0));
  flat.helicopter(engine::Vec3(0, 1, 20), engine::Vec3(0, 1.6f, 0));
  game.grapple.state = kGrappleHookFlying;
  game.grapple.target = 0;
  kq::ScopedLogCapture log;
  int ticks = 0;
  while (!game.reached_entrance && ticks < 600) {
    tick(game);
    ++ticks;
  }
  EXPECT_TRUE(game.reached_entrance);
  EXPECT_TRUE(game.hijack_game.grapple_request);  // the hijack scripts start one there
  const auto lines = log.lines();
  EXPECT_EQ(count_starting(lines, "grapple: hooked "), 1u);
  EXPECT_EQ(count_starting(lines, "grapple: pulled to the entrance in "), 1u);
  EXPECT_EQ(count_starting(lines, "grapple: the hook missed"), 0u);
  EXPECT_EQ(game.grapple.state, kGrappleIdle);
  // Idle, the line reports nothing more.
  kq::ScopedLogCapture after;
  tick(game, 5);
  EXPECT_EQ(count_starting(after.lines(), "grapple: "), 0u);
}

TEST(StepWorldFlying, TheGrappleMissesWithoutAHelicopter) {
  FlatGame flat;
  Game& game = flat.game;
  flat.her_at(engine::Vec3(0, 0, 0));
  game.grapple.state = kGrappleHookFlying;
  game.grapple.target = 3;  // no vehicle in play there
  kq::ScopedLogCapture log;
  tick(game);
  EXPECT_EQ(count_starting(log.lines(), "grapple: the hook missed"), 1u);
  EXPECT_FALSE(game.reached_entrance);
  EXPECT_FALSE(game.hijack_game.grapple_request);
}

TEST(StepWorldFlying, TheIslandsGrapplingToolGivesTheLineItsParameters) {
  FlatGame flat;
  Game& game = flat.game;
  // The entity with the lower id stands first.
  flat.world->tables.grapple_templates[0x20] = {1, 2, 3, 4, 5, true};
  flat.world->tables.grapple_templates[0x10] = {2.5f, 80, 12, 70, 6, false};
  kq::ScopedLogCapture quiet;
  tick(game);
  EXPECT_EQ(game.grapple.arrive_distance, 2.5f);
  EXPECT_EQ(game.grapple.reach_limit, 80.0f);
  EXPECT_EQ(game.grapple.reel_speed, 12.0f);
  EXPECT_EQ(game.grapple.hook_speed, 70.0f);
  EXPECT_EQ(game.grapple.hook_time_limit, 6.0f);
  EXPECT_EQ(game.grapple.flags[0], 0);
}

}  // namespace
}  // namespace kq::alpha::game
