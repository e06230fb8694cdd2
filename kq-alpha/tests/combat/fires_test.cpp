/*
 * Steps flares, burning vehicles, wrecks and ground fires by hand and checks when they give off
 * cues and when they end. Each test puts entries straight into the HeroCombat lists or sets fields
 * on a jeep, runs the step function, and reads the cues, effects and events it appended. Nothing
 * here empties the cue list between steps, so a growing size marks a new cue.
 */
#include "kq-alpha/combat/fires.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::engine::Vec3;

constexpr float kDt = 1.0f / 60;

// Each coordinate is stored in tenths, cut to 16 bits: y and z share the first word, the group and
// x the second. So (1, 2, 3) in group 5 gives 20 and 30, then 5 and 10.
TEST(PointCueKey, TenthsSaturateAndNaNIsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec3 point;
    std::uint32_t group;
    CueKey key;
  } cases[] = {
      {{1.0f, 2.0f, 3.0f}, 5, {20u * 65536 + 30, 5u * 65536 + 10}},
      {{-0.1f, 0, 0}, 1, {0, 65536u + 0xFFFF}},         // -1 cut to 16 bits
      {{1e10f, 0, nan}, 4, {0, 4u * 65536 + 0xFFFF}},    // saturated, then cut; NaN is 0
      {{0.04f, 0.05f, 0}, 1, {65536u, 65536u}},          // 0.5 rounds away from zero
  };
  for (const Case& k : cases) EXPECT_EQ(point_cue_key(k.point, k.group), k.key) << k.point.x;
}

TEST(Flares, SmokeFirstAtOnePointTwoThenEveryThreeTenths) {
  CombatIsland island;
  island.combat.flares.push_back({0, {0, 100, 0}, {0, 0, 0}, 0, 0});
  std::vector<int> smoke_ticks;
  for (int tick = 1; tick <= 96; ++tick) {
    const std::size_t before = island.combat.cues.size();
    // Resetting speed and place each tick keeps gravity from taking the flare to the ground, so
    // only its age matters. 96 ticks are 1.6 s, which ends before a third puff at 1.8 s.
    island.combat.flares[0].velocity = Vec3(0);
    island.combat.flares[0].position = Vec3(0, 100, 0);
    step_flares(island.combat, island.physics, kDt);
    if (island.combat.cues.size() > before) smoke_ticks.push_back(tick);
  }
  ASSERT_EQ(smoke_ticks.size(), 2u);
  // About 1.2 s (the sum of ticks rounds), never the multiples before 1 s; then 0.3 s on.
  EXPECT_NEAR(smoke_ticks[0], 72, 1);
  EXPECT_NEAR(smoke_ticks[1] - smoke_ticks[0], 18, 1);
  EXPECT_EQ(island.combat.cues[0].key->second >> 16, 1u);
}

TEST(Flares, BounceAndComeToRest) {
  CombatIsland island;
  island.combat.flares.push_back({0, {0, 0.05f, 0}, {0, -3, 0}, 0, 0});
  step_flares(island.combat, island.physics, kDt);
  // Gravity acts before the bounce: 3 + 9.81 / 60 = 3.1635 down becomes 0.4 times that, about
  // 1.265, up.
  EXPECT_NEAR(island.combat.flares[0].velocity.y, 0.4f * (3 + 9.81f * kDt), 1e-3);
  island.combat.flares[0].velocity = {0, -1, 0};
  island.combat.flares[0].position = {0, 0.01f, 0};
  step_flares(island.combat, island.physics, kDt);
  // The same bounce would leave only about 0.47, which counts as resting, so the speed becomes
  // exactly 0.
  EXPECT_EQ(island.combat.flares[0].velocity, Vec3(0));
  // Half a step short of 30 s, so the next step passes the age limit and removes the flare.
  island.combat.flares[0].age = 30 - kDt / 2;
  step_flares(island.combat, island.physics, kDt);
  EXPECT_TRUE(island.combat.flares.empty());
}

TEST(BurningVehicles, BurnDownFiftySecondsAfterTheirThreshold) {
  // Fire starts once health less damage is down to the threshold: 500 - 400 = 100 burns, 500 - 399
  // = 101 does not. A missing health gives the same result as 500 here, and without a threshold
  // the jeep never burns.
  struct Case {
    std::optional<float> health;
    std::optional<float> threshold;
    float damage;
    int seconds;  // to the wreck; -1 never
  } cases[] = {{500.0f, 100.0f, 400, 50}, {std::nullopt, 100.0f, 400, 50}, {500.0f, std::nullopt, 450, -1},
               {500.0f, 100.0f, 0, -1},   {500.0f, 100.0f, 399, -1}};
  for (const Case& k : cases) {
    CombatIsland island;
    auto& v = island.add_jeep({0, 0.5f, 0});
    v.health = k.health;
    v.burn_threshold = k.threshold;
    v.damage = k.damage;
    auto ctx = island.ctx();
    int wrecked_at = -1;
    for (int s = 1; s <= 60 && wrecked_at < 0; ++s) {
      step_burning_vehicles(island.combat, ctx, 1.0f);
      if (island.vehicles[0].wrecked) wrecked_at = s;
    }
    EXPECT_EQ(wrecked_at, k.seconds) << k.damage;
    if (k.seconds > 0) EXPECT_EQ(island.combat.game_events.back(), kq::engine::VoiceReaction::Wreck);
  }
}

TEST(Wrecks, SmokeFromTheTopOfTheirBoxEveryFourTenths) {
  CombatIsland island;
  island.add_jeep({0, 0.5f, 0}).wrecked = true;
  // The smoke timer starts at 0, so the first step smokes at once and sets it to 0.4; a further
  // 1/60 s is too short for more.
  island.combat.wrecks.push_back({0, 0});
  auto ctx = island.ctx();
  step_burning_vehicles(island.combat, ctx, kDt);
  ASSERT_EQ(island.combat.cues.size(), 2u);
  EXPECT_EQ(island.combat.cues[0].key, (CueKey{0, 3}));
  EXPECT_EQ(island.combat.wrecks[0].smoke_timer, 0.4f);
  step_burning_vehicles(island.combat, ctx, kDt);
  EXPECT_EQ(island.combat.cues.size(), 2u);
}

TEST(Fires, GroundFireSizesAndLife) {
  CombatIsland island;
  island.combat.fires.push_back({{0, 1, 0}, 0.4f, 0.5f, 0});
  island.combat.large_fires.push_back({{5, 0, 0}, 1.0f, 0});
  step_fires(island.combat, kDt);
  ASSERT_EQ(island.combat.cues.size(), 4u);
  EXPECT_EQ(island.combat.cues[0].effect, EffectRef{std::string("global_particle_firelargesmoke")});
  // The third cue is the small fire's, 0.1 above its point at y = 1, so the large fire's cues come
  // first although it was added last.
  EXPECT_EQ(island.combat.cues[2].position, Vec3(0, 1.1f, 0));
  const auto& light = island.combat.effects[2];
  const auto& smoke = island.combat.effects[3];
  EXPECT_EQ(light.kind, EffectKind::FireLight);
  EXPECT_EQ(light.size, 0.8f);
  EXPECT_EQ(smoke.size, 1.0f);
  // With the first step this makes 31 steps, about 0.52 s, enough to end the ground fire but not
  // the large one.
  for (int i = 0; i < 30; ++i) step_fires(island.combat, kDt);
  EXPECT_TRUE(island.combat.fires.empty());
  EXPECT_EQ(island.combat.large_fires.size(), 1u);
}

}  // namespace
