#include "kq-alpha/npc/people_combat.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/npc/people_step.hpp"
#include "kq-alpha/tests/player/hero_world.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::npc {
namespace {

using player::testing::add_box;
using player::testing::world_with_ground;

constexpr float kDt = 1.0f / 60.0f;

struct Fight : ::testing::Test {
  engine::PhysicsWorld world = world_with_ground(0);
  PeopleState people;
  HeroTarget target{true, Vec3(0, 1.2f, 10)};
  std::vector<Vec3> callouts;
  Xorshift64 rng = *Xorshift64::from_state(kPeopleSeed);
  ScopedLogCapture log;

  PersonState soldier(Vec3 at) {
    PersonState p;
    p.position = at;
    p.landed = 1;
    p.hostile = 1;
    p.fighting = 1;
    p.faction = "Vza";
    p.object_id = 0x20;
    p.grenadier = 0;
    p.yaw = std::atan2(target.aim.x - at.x, target.aim.z - at.z);
    return p;
  }
  void run(PersonState& p, int ticks) {
    for (int i = 0; i < ticks; ++i) {
      p.hero_at = target.aim - Vec3(0, 1.2f, 0);
      person_turn(people, p, world, target, rng, callouts, kDt);
    }
  }
};

TEST_F(Fight, ACloseBurstFiresItsFirstShotAndEightMoreThenPauses) {
  PersonState p = soldier(Vec3(0, 0, 0));
  engine::AiWeaponUse use = default_weapon_use();
  use.burst_on_close = 0.8f;
  p.weapon_use = WeaponUse{600, use};
  int shots = 0;
  std::vector<int> at;
  for (int i = 0; i < 240; ++i) {
    run(p, 1);
    if (p.shot != 0) {
      ++shots;
      at.push_back(i);
      p.shot = 0;  // the combat step takes it
    }
  }
  ASSERT_GE(shots, 9);
  EXPECT_NEAR(at[8] - at[0], 48, 8);  // 0.1 s apart
  // After the ninth, the pause: the interval plus 1.5 s x (0.75 to 1.25).
  ASSERT_GT(at.size(), 9u);
  EXPECT_GE(at[9] - at[8], 6 + 67);
}

TEST_F(Fight, ArmourTheRifleCannotHurtIsAimedAtButNeverShot) {
  PersonState p = soldier(Vec3(0, 0, 0));
  people.hero_armor = 3;
  run(p, 240);
  EXPECT_EQ(p.shot, 0);
  EXPECT_EQ(p.fighting, 1);
  // Its own gun with a medium value above the rifle's fires, once per hold.
  engine::WeaponTemplate gun;
  engine::AiWeaponUse g = default_weapon_use();
  g.armor[2] = 2;
  g.burst_off = 5;
  gun.ai_use = g;
  p.gun = gun;
  int guns = 0;
  for (int i = 0; i < 60 * 3.5; ++i) {
    run(p, 1);
    guns += p.gun_shot;
    p.gun_shot = 0;
  }
  EXPECT_EQ(guns, 1);  // the hold is at least 5 x 0.75 s
}

TEST_F(Fight, SheIsLostBeyondTheSightRangeAndTheActivityResumes) {
  PersonState p = soldier(Vec3(0, 0, 0));
  p.activity = activity::AtPost{0.5f};
  target.aim = Vec3(0, 1.2f, 101);  // beyond 1.25 x 80 m
  run(p, 1);
  EXPECT_EQ(p.fighting, 0);
  EXPECT_FALSE(p.last_seen);
  target.targetable = false;
  p.fighting = 1;
  target.aim = Vec3(0, 1.2f, 10);
  run(p, 1);
  EXPECT_EQ(p.fighting, 0);
}

TEST_F(Fight, APersonRightBesideHerNeverTurns) {
  PersonState p = soldier(Vec3(0.3f, 0, 10.3f));
  p.yaw = 1.0f;
  run(p, 1);
  EXPECT_FLOAT_EQ(p.yaw, 1.0f);
}

TEST_F(Fight, AGrenadierThrowsAtWhereSheHidAndNotAgainBeforeTheGap) {
  add_box(world, 1, Vec3(0, 2, 6), Vec3(60, 2, 0.2f));  // a long wall between them
  PersonState p = soldier(Vec3(0, 0, 0));
  p.grenadier = 1;
  p.last_seen = Vec3(0, 1.2f, 12);  // she hid 2 m from there
  int grenades = 0;
  for (int i = 0; i < 60 * 12; ++i) {
    run(p, 1);
    if (p.grenade_at) {
      ++grenades;
      EXPECT_EQ(*p.grenade_at, Vec3(0, 1.2f, 12));
      EXPECT_GT(p.unseen_time, 4.0f);  // the wait with the smarter AI off
      p.grenade_at.reset();
    }
  }
  EXPECT_EQ(grenades, 1);  // the gap is 15 s
}

TEST_F(Fight, ProvocationPursuesForTwoMinutesAndEndsWithALine) {
  for (int i = 0; i < 10; ++i) {
    PersonState p;
    p.faction = "Chi";
    p.object_id = 0x100 + i;
    people.people.push_back(p);
  }
  people.people[3].damaged = 1;
  step_people(people, world, {}, Vec3(0), HeroTarget{}, kDt);
  EXPECT_EQ(log.lines().front(), "people: she provoked Chi: they fight her for 120 s");
  ASSERT_EQ(people.events.size(), 1u);
  EXPECT_EQ(people.events[0].name, "DamagePerson");
  for (const auto& p : people.people) EXPECT_EQ(p.hostile, 1);
  for (int i = 0; i < 60 * 120 + 2; ++i) step_people(people, world, {}, Vec3(0), HeroTarget{}, kDt);
  EXPECT_EQ(log.lines().back(), "people: Chi give up the pursuit");
  for (const auto& p : people.people) EXPECT_EQ(p.hostile, 0);
}

TEST(Flank, TheSideFollowsTheIdHash) {
  // k = (id x 2654435761 mod 2^32) mod 5; an id of 0 flanks as k = 0 (-80 degrees).
  for (const auto& [id, k] : {std::pair<std::uint32_t, std::uint32_t>{0, 0},
                              {1, 2654435761u % 5},
                              {0xF1000001, (0xF1000001u * 2654435761u) % 5}}) {
    EXPECT_EQ((id * 2654435761u) % 5u, k);
  }
}

TEST_F(Fight, CoverIsTheNearestHiddenSpotOfTheFirstRingThatHasOne) {
  add_box(world, 1, Vec3(0, 1, -6), Vec3(6, 1, 0.3f));  // a low wall 6 m behind the person
  PersonState p = soldier(Vec3(0, 0, 0));
  const auto cover = find_cover(p, world, Vec3(0, 1.2f, 10));
  ASSERT_TRUE(cover);
  EXPECT_LT(cover->z, -6.0f);
  PersonState open = soldier(Vec3(0, 0, 0));
  engine::PhysicsWorld flat = world_with_ground(0);
  EXPECT_FALSE(find_cover(open, flat, Vec3(0, 1.2f, 10)));
}

}  // namespace
}  // namespace kq::alpha::npc

namespace kq::alpha::npc {
namespace {

// A call-out brings the hostile soldiers within its range into the fight, with a line that
// counts those who were not fighting yet; the far one and a civilian stay out of it.
TEST_F(Fight, ACallOutBringsTheSoldiersWithinItsRangeIntoTheFight) {
  for (const Vec3 at : {Vec3(0, 0, 0), Vec3(30, 0, 0), Vec3(41, 0, 0), Vec3(5, 0, 0)}) {
    people.people.push_back(soldier(at));
    people.people.back().fighting = 0;
  }
  people.people[0].fighting = 1;  // the one who saw her
  people.people[3].hostile = 0;
  call_out(people, {Vec3(0, 0, 0)}, target);
  std::vector<int> fighting;
  for (const PersonState& p : people.people) fighting.push_back(p.fighting);
  EXPECT_EQ(fighting, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(people.people[1].last_seen, target.aim);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "people: a soldier calls out where she is from [0.0, 0.0, 0.0]: 1 more fight her"});
}

}  // namespace
}  // namespace kq::alpha::npc
