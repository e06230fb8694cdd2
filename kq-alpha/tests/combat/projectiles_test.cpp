/*
 * Flies rockets, shells, grenades and placed charges one tick at a time and checks when they
 * burst, bounce, wait or vanish. Most tests put one projectile in a variant and pass it to
 * step_projectile, which returns true while it lives on and leaves impacts, smoke and streaks in
 * the lists of a Tick. The last test goes through fly_projectiles instead, where the same smoke
 * ends up as effects and cues on the island's combat state.
 */
#include "kq-alpha/combat/projectiles.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::engine::Vec3;

constexpr float kDt = 1.0f / 60;

// Owns the output lists that a ProjectileTick writes to, so a test can read them after stepping.
// The proximity points are gathered once, at construction: people and vehicles have to be on the
// island before the Tick is made.
struct Tick {
  explicit Tick(CombatIsland& island, float dt = kDt)
      : proximity(gather_proximity_points(island.physics, island.people, island.vehicles)),
        tick{island.physics, island.people, dt, impacts, smoke, streaks, proximity} {}
  std::vector<Impact> impacts;
  std::vector<Vec3> smoke;
  std::vector<std::pair<Vec3, Vec3>> streaks;
  std::vector<Vec3> proximity;
  // Declared last because members are built in declaration order, and this one is wired to the
  // lists above.
  ProjectileTick tick;
};

// 60 m/s for 1/60 s adds 1 m, taking 399 to exactly 400, which still flies; the next step passes
// the limit. The bursting step leaves smoke too, hence two puffs.
TEST(Rocket, ExplodesOnlyPastFourHundredMetres) {
  CombatIsland island;
  projectile::Rocket r;
  r.position = {0, 100, 0};
  r.velocity = {0, 0, 60};
  r.travelled = 399;
  Projectile p = r;
  Tick t(island);
  EXPECT_TRUE(step_projectile(t.tick, p));  // 400 exactly
  EXPECT_FLOAT_EQ(std::get<projectile::Rocket>(p).travelled, 400);
  EXPECT_FALSE(step_projectile(t.tick, p));
  ASSERT_EQ(t.impacts.size(), 1u);
  EXPECT_EQ(t.smoke.size(), 2u);
}

TEST(Rocket, PassesThroughItsOwnVehicle) {
  CombatIsland island;
  island.add_jeep({0, 0.5f, 3});
  projectile::Rocket r;
  r.position = {0, 1, 0};
  // Covers 10 m in one step, so the jeep at 3 m lies well inside the swept path.
  r.velocity = {0, 0, 600};
  r.streak = true;
  r.from_vehicle = 1;
  r.shooter_vehicle = *island.vehicles[0].body;
  Projectile own = r;
  Tick t(island);
  EXPECT_TRUE(step_projectile(t.tick, own));
  EXPECT_EQ(t.streaks.size(), 1u);
  // from_vehicle is the vehicle's index plus one, and 0 means none. With 0 the jeep stops the
  // rocket even though shooter_vehicle still names its body.
  r.from_vehicle = 0;
  Projectile other = r;
  EXPECT_FALSE(step_projectile(t.tick, other));
  ASSERT_EQ(t.impacts.size(), 1u);
  EXPECT_LT(t.impacts[0].point.z, 3);
}

TEST(Shell, ExplodesUnderTheSea) {
  CombatIsland island;
  island.physics.sea_level = 50.0f;
  // One step at 1 m/s drops it about 0.017 m, enough to cross the surface 0.01 m below.
  Projectile p = projectile::Shell{default_blast(), {0, 50.01f, 0}, {0, -1, 0}, 0};
  Tick t(island);
  EXPECT_FALSE(step_projectile(t.tick, p));
  ASSERT_EQ(t.impacts.size(), 1u);
  EXPECT_LT(t.impacts[0].point.y, 50.0f);
}

// Gravity is added before the bounce, so about 12.16 m/s down becomes 4.87 m/s up. The 0.04 s fuse
// outlasts two steps of 0.0167 s and runs out in the third.
TEST(Grenade, BouncesWithFourTenthsOfItsSpeedUntilItsFuse) {
  CombatIsland island;
  Projectile p = projectile::Grenade{default_blast(), {0, 0.1f, 0}, {0, -12, 0}, 0.04f};
  Tick t(island);
  EXPECT_TRUE(step_projectile(t.tick, p));
  const auto& g = std::get<projectile::Grenade>(p);
  EXPECT_NEAR(g.velocity.y, 0.4f * (12 + 9.81f * kDt), 1e-3);
  EXPECT_GE(g.position.y, 0.0f);
  EXPECT_TRUE(step_projectile(t.tick, p));
  EXPECT_FALSE(step_projectile(t.tick, p));
  EXPECT_EQ(t.impacts.size(), 1u);
}

TEST(Placed, MinesArmThenTriggerOrExpire) {
  CombatIsland island;
  island.add_person({0, 0, 0.5f});
  projectile::Placed mine;
  mine.mine = default_blast();
  mine.trigger_radius = 3;
  mine.fuse = 2 * kDt;
  mine.mine_life = 10;
  mine.mine_limit = 10;
  mine.landed = true;
  Projectile p = mine;
  Tick t(island);
  EXPECT_TRUE(step_projectile(t.tick, p));  // arming, however close he is
  EXPECT_FALSE(step_projectile(t.tick, p));
  EXPECT_EQ(t.impacts.size(), 1u);

  CombatIsland empty;
  mine.fuse = 0;
  mine.mine_life = 0.5f * kDt;
  mine.mine_limit = 0;
  Projectile q = mine;
  Tick u(empty);
  EXPECT_FALSE(step_projectile(u.tick, q));  // its life ran out: removed without a blast
  EXPECT_TRUE(u.impacts.empty());
}

// What sets the two apart is the mine blast: a placed charge without one answers the detonator,
// while one with it stays in the list.
TEST(Placed, TheDetonatorTakesChargesStillInTheAir) {
  std::vector<Projectile> list;
  projectile::Placed c4;
  c4.fuse = std::numeric_limits<float>::infinity();
  c4.position = {1, 5, 1};
  list.push_back(c4);
  projectile::Placed mine = c4;
  mine.mine = default_blast();
  list.push_back(mine);
  list.push_back(projectile::Grenade{});
  const auto taken = take_placed_charges(list);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].second, Vec3(1, 5, 1));
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<projectile::Placed>(list[0]));
}

// 0.01 s is less than one tick and falls due at once; 0.3 s keeps waiting.
TEST(DelayedBlasts, AgeIntoDefaultImpacts) {
  std::vector<DelayedBlast> delayed{{{1, 0, 0}, 0.01f}, {{2, 0, 0}, 0.3f}};
  std::vector<Impact> impacts;
  age_delayed_blasts(delayed, kDt, impacts);
  ASSERT_EQ(impacts.size(), 1u);
  EXPECT_TRUE(is_default_blast(impacts[0].blast));
  EXPECT_EQ(delayed.size(), 1u);
}

TEST(FlyProjectiles, RocketTrailsBecomeSmokeAndKeyedCues) {
  CombatIsland island;
  projectile::Rocket r;
  r.position = {0, 100, 0};
  r.velocity = {0, 0, 60};
  island.combat.projectiles = {r, r};
  auto ctx = island.ctx();
  std::vector<Impact> impacts;
  fly_projectiles(island.combat, ctx, impacts, kDt);
  ASSERT_EQ(island.combat.cues.size(), 2u);
  EXPECT_EQ(island.combat.cues[1].key, (CueKey{1, 2}));
  EXPECT_EQ(island.combat.effects.size(), 2u);
  EXPECT_EQ(island.combat.effects[0].length, 0.8f);
}

}  // namespace
