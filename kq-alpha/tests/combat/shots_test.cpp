/*
 * Checks the geometry and arithmetic under shooting: what a straight shot meets first, where her
 * aim ray begins, how a thrown charge is launched, and the random and arc cosine helpers. The hit
 * tests place people and walls on a CombatIsland and fire along +z from 1 m up. The remaining
 * helpers are compared with values that can be worked out by hand.
 */
#include "kq-alpha/combat/shots.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::engine::Vec3;

// Both limits are inclusive: 0.3 m to the side and a person at exactly the maximum distance still
// count.
TEST(ShotHitsPerson, GrazeDistanceAndOrder) {
  struct Case {
    Vec3 person;
    float max_distance;
    HitKind kind;
  } cases[] = {
      {{0.3f, 0, 10}, 20, HitKind::Person},    // grazed at exactly 0.3 m
      {{0.31f, 0, 10}, 20, HitKind::Nothing},
      {{0, 0, 10}, 10, HitKind::Person},       // at exactly the distance
      {{0, 0, 10}, 9.9f, HitKind::Nothing},
  };
  for (const Case& c : cases) {
    // A fresh island for each case keeps earlier people out of the line of fire.
    CombatIsland island;
    island.add_person(c.person);
    const PersonHit hit =
        shot_hits_person(island.physics, island.people, {0, 1, 0}, {0, 0, 1}, c.max_distance, std::nullopt, std::nullopt);
    EXPECT_EQ(hit.kind, c.kind) << c.person.x << " " << c.max_distance;
  }
}

TEST(ShotHitsPerson, NearestFirstAndWallsShield) {
  CombatIsland island;
  island.add_person({0, 0, 10});
  island.add_person({0, 0, 10});
  island.add_person({0, 0, 5});
  PersonHit hit = shot_hits_person(island.physics, island.people, {0, 1, 0}, {0, 0, 1}, 50, std::nullopt, std::nullopt);
  EXPECT_EQ(hit.kind, HitKind::Person);
  EXPECT_EQ(hit.index, 2u);
  // Passing index 2 leaves the nearest person out, which exposes the tie between the two at 10 m.
  hit = shot_hits_person(island.physics, island.people, {0, 1, 0}, {0, 0, 1}, 50, 2u, std::nullopt);
  EXPECT_EQ(hit.index, 0u);  // equal distances: the first in the list
  island.people[0].landed = 0;
  hit = shot_hits_person(island.physics, island.people, {0, 1, 0}, {0, 0, 1}, 50, 2u, std::nullopt);
  EXPECT_EQ(hit.index, 1u);  // not landed: no target
  island.add_wall(7, {0, 1, 8}, {2, 2, 0.1f});
  hit = shot_hits_person(island.physics, island.people, {0, 1, 0}, {0, 0, 1}, 50, 2u, std::nullopt);
  EXPECT_EQ(hit.kind, HitKind::World);
  // The wall's sizes are half extents, so its near face is at 8 - 0.1 = 7.9 m, in front of the
  // person at 10 m.
  EXPECT_NEAR(hit.distance, 7.9f, 1e-3);
}

TEST(HeroAimRay, StartsNearHerNeverBehindTheCamera) {
  CombatIsland island;
  island.hero.yaw = 0;
  island.hero.pitch = 0;
  island.hero.camera_distance = 4;
  // A wall between the camera and her is not hit: the ray starts beside her.
  island.add_wall(7, {0, 1.6f, -2}, {2, 2, 0.1f});
  const AimRay ray = hero_aim_ray(island.hero);
  // The point of the aim line nearest to her feet, past the wall.
  EXPECT_NEAR(glm::dot(ray.origin - island.hero.body.position, ray.direction), 0, 1e-4);
  // -1.9 is the wall's face toward her, so the ray begins beyond it.
  EXPECT_GT(ray.origin.z, -1.9f);
  const PersonHit hit = shot_hits_person(island.physics, island.people, ray.origin, ray.direction, 50, std::nullopt,
                                         std::nullopt);
  EXPECT_NE(hit.kind, HitKind::World);
}

TEST(BallisticLaunch, LowArcStraightAndOutOfReach) {
  // At 20 m/s the range under 9.81 m/s² is about 40.8 m. 20 m away is reachable by a low and a
  // high arc; 100 m is not reachable.
  const auto v = ballistic_launch({0, 0, 0}, {20, 0, 0}, 20);
  ASSERT_TRUE(v);
  EXPECT_NEAR(glm::length(*v), 20, 1e-3);
  EXPECT_GT(v->y, 0);
  EXPECT_LT(v->y, v->x);  // the low arc
  EXPECT_FALSE(ballistic_launch({0, 0, 0}, {100, 0, 0}, 20));
  EXPECT_EQ(*ballistic_launch({0, 0, 0}, {0, 5, 0}, 12), Vec3(0, 12, 0));
  EXPECT_EQ(*ballistic_launch({0, 0, 0}, {0, 0, 0}, 12), Vec3(0, -12, 0));
  // 12 m/s carries under 15 m, so this falls back to 45 degrees at full speed, with equal x and y.
  const Vec3 lob = lob_or_45({0, 0, 0}, {100, 0, 0}, 12);
  EXPECT_NEAR(lob.x, lob.y, 1e-4);
  EXPECT_NEAR(glm::length(lob), 12, 1e-4);
}

TEST(NextRandom, GoldenDrawsFromTheFixedSeed) {
  // Worked by hand: x ^= x << 13; x ^= x >> 7; x ^= x << 17 from 0x2545F4914F6CDD1D, then
  // (x >> 40) / 2^24 - 0.5.
  HeroCombat c = new_combat_state();
  EXPECT_FLOAT_EQ(next_random(c), -0.0022559166f);
  EXPECT_FLOAT_EQ(next_random(c), 0.39235073f);
  EXPECT_FLOAT_EQ(next_random(c), -0.29261339f);
  // A draw shows only the top 24 bits; comparing the whole state also catches an extra or missing
  // step.
  EXPECT_EQ(c.rng.state(), 0x35174a4158b8a0b7ull);
}

TEST(AcosApprox, MatchesTheArcCosineAndNeverGoesNaN) {
  for (const float x : {-1.0f, -0.5f, 0.0f, 0.3f, 0.9f, 1.0f}) {
    EXPECT_NEAR(acos_approx(x), std::acos(x), 2e-4) << x;
  }
  // Rounding in a dot product can end just past 1, where std::acos gives NaN; here the result
  // stays at the end of the range.
  EXPECT_EQ(acos_approx(1.0000001f), 0.0f);
  EXPECT_NEAR(acos_approx(-1.0000001f), std::numbers::pi_v<float>, 1e-6);
}

}  // namespace
