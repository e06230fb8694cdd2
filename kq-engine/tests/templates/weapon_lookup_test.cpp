/*
 * Checks name lookup and the weapon arithmetic: damage falloff, blasts, throw speed, shot spread
 * and aim assist. Templates are filled in directly, without a database, so the expected numbers
 * can be worked out from the values beside them. Much of the attention goes to the edges, where a
 * range is empty, an input is NaN or a target has no direction.
 */
#include "kq-engine/templates/weapon_lookup.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kq::engine {
namespace {

TEST(WeaponLookup, WholeNamesFoldedAndTheSmallestId) {
  WeaponTemplates t;
  t.weapons[9].entity = 9;
  t.weapons[9].name = "Carbine";
  t.weapons[4].entity = 4;
  t.weapons[4].name = "carbine";
  t.weapons[5].entity = 5;
  t.weapons[5].name = "Caf\xC3\xA9";
  t.thrown[2].entity = 2;
  t.thrown[2].name = "C4";
  // A fatal check, because the next line dereferences the result.
  ASSERT_NE(find_weapon_template(t, "CARBINE"), nullptr);
  EXPECT_EQ(find_weapon_template(t, "CARBINE")->entity, 4u);
  EXPECT_EQ(find_weapon_template(t, "Carbine "), nullptr);
  EXPECT_EQ(find_weapon_template(t, ""), nullptr);
  EXPECT_EQ(find_weapon_template(t, "CAF\xC3\x89"), nullptr);  // only ASCII letters fold
  EXPECT_EQ(find_weapon_template(t, "caf\xC3\xA9")->entity, 5u);
  EXPECT_EQ(find_thrown_template(t, "c4")->entity, 2u);
  // The two tables are searched separately; this name exists among the weapons alone.
  EXPECT_EQ(find_thrown_template(t, "Carbine"), nullptr);
}

TEST(WeaponLookup, DamageOverDistance) {
  ProjectileTemplate p;
  p.damage = 100;
  p.min_damage = 20;
  p.falloff_start = 50;
  p.falloff_end = 150;
  p.falloff_fraction = 0.5f;
  struct Case {
    float distance, expected;
  };
  // At 100 the shot is (100 - 50) / (150 - 50) = 0.5 along the ramp and loses 0.5 x 0.5 of its
  // damage, leaving 75. From 150 on the loss stays at the full fraction.
  for (Case c : {Case{40, 100}, Case{100, 75}, Case{150, 50}, Case{500, 50}}) {
    EXPECT_FLOAT_EQ(damage_at_distance(p, c.distance), c.expected) << c.distance;
  }
  // Losing the whole fraction would give 0 at the end of the ramp, so the minimum of 20 decides.
  p.falloff_fraction = 1.0f;
  EXPECT_FLOAT_EQ(damage_at_distance(p, 150), 20);  // the floor
  // A minimum above the damage does not raise it: the result is 100 at each distance.
  p.min_damage = 120;
  for (float d : {0.0f, 100.0f, 1000.0f}) EXPECT_FLOAT_EQ(damage_at_distance(p, d), 100);
  p.min_damage = 20;
  // Start and end now coincide; the empty ramp means no falloff, not a division by zero.
  p.falloff_end = 50;
  EXPECT_FLOAT_EQ(damage_at_distance(p, 1000), 100);
}

TEST(WeaponLookup, BlastValue) {
  BlastTemplate b;
  b.radius = 10;
  b.damage = 200;
  b.min_damage = 50;
  // The value runs linearly from 200 at the centre to 50 at the radius, so 5 gives 125. The radius
  // itself still counts as inside.
  EXPECT_FLOAT_EQ(blast_value_at(b, 0), 200);
  EXPECT_FLOAT_EQ(blast_value_at(b, 5), 125);
  EXPECT_FLOAT_EQ(blast_value_at(b, 10), 50);
  EXPECT_FLOAT_EQ(blast_value_at(b, 10.01f), 0);
  // With no radius, distance 0 must still give full damage and not 0 / 0.
  b.radius = 0;
  EXPECT_FLOAT_EQ(blast_value_at(b, 0), 200);
}

TEST(WeaponLookup, ThrowCurve) {
  ThrownTemplate t;
  t.throw_curve = {{{-30, 10}, {0, 15}, {45, 25}}};
  struct Case {
    float pitch, speed;
  };
  // Pitches outside the curve take the nearest end's speed. Between points the speed is
  // interpolated: -15 is halfway from 10 to 15, and 22.5 halfway from 15 to 25.
  for (Case c : {Case{-60, 10}, Case{-15, 12.5f}, Case{0, 15}, Case{22.5f, 20}, Case{90, 25}}) {
    EXPECT_FLOAT_EQ(falloff_value_at(t, c.pitch), c.speed) << c.pitch;
  }
  t.throw_curve = {{{0, 10}, {0, 15}, {0, 25}}};  // both segments collapsed
  // A segment of zero width yields the speed at its end: 15 for the first, 25 for the second.
  EXPECT_FLOAT_EQ(falloff_value_at(t, -5), 15);
  EXPECT_FLOAT_EQ(falloff_value_at(t, 5), 25);
}

TEST(WeaponLookup, ShotSpread) {
  auto s = shot_spread(0, 1, 0);
  EXPECT_FLOAT_EQ(s.horizontal, 0.006f);
  EXPECT_FLOAT_EQ(s.vertical, 0.003f);
  s = shot_spread(0, 0.4f, 0);
  EXPECT_FLOAT_EQ(s.horizontal, 0.03f);
  EXPECT_FLOAT_EQ(s.vertical, 0.015f);
  // The third argument is in degrees and is added to both axes in radians: 2 degrees are
  // 0.0349066.
  s = shot_spread(0, 1, 2);
  EXPECT_FLOAT_EQ(s.horizontal, 0.006f + 0.0349066f);
  EXPECT_FLOAT_EQ(s.vertical, 0.003f + 0.0349066f);
  // NaN in the first and third arguments acts like zero here.
  s = shot_spread(std::nanf(""), 1, std::nanf(""));
  EXPECT_FLOAT_EQ(s.vertical, 0.003f);
}

TEST(WeaponLookup, SpreadDirection) {
  const Vec3f aim{0, 0, 1};
  EXPECT_EQ(spread_direction(aim, 0, 0.3f, 0.1f), aim);
  EXPECT_EQ(spread_direction(aim, -5, 0.3f, 0.1f), aim);
  // u = 0.5 gives the full half-angle; v = -0.5 points along the side axis.
  const Vec3f up{0, 1, 0};
  const Vec3f d = spread_direction(up, 10, 0.5f, -0.5f);
  // The offset is added to the unit aim and the sum normalized, so the side part is r / sqrt(1 + r
  // * r) and the turn is atan(r). Here r is about 0.0873.
  const float r = 10 * 0.017453292f * 0.5f;
  EXPECT_NEAR(d[0], r / std::sqrt(1 + r * r), 1e-6f);  // side axis (1, 0, 0) when aiming up
  EXPECT_NEAR(d[2], 0, 1e-6f);
  const Vec3f e = spread_direction(aim, 10, 0.5f, 0.0f);  // half a turn: minus the side axis
  EXPECT_GT(e[0], 0.0f);                                  // side of +z is (-1, 0, 0)
  EXPECT_NEAR(std::acos(e[2]), std::atan(r), 1e-5f);      // slightly less than r
}

TEST(WeaponLookup, AimAssist) {
  // Horizontal and vertical limits in degrees, 5 and 3 close up, 2 and 1 far away, then the
  // switch. The last check's 0.07 radians are about 4 degrees, over the vertical limit of 3 but
  // under the horizontal 5.
  const AimAssist assist{5, 3, 2, 1, 1};
  const Vec3f aim{0, 0, 1};
  // Turns the target from +z towards -x within the horizontal plane, so the vertical limit plays
  // no part.
  auto at = [](float distance, float degrees) {
    const float a = degrees * 0.017453292f;
    return Vec3f{-std::sin(a) * distance, 0, std::cos(a) * distance};
  };
  const Vec3f near = at(5, 4);
  const Vec3f assisted = aim_assist_direction(assist, aim, near);
  EXPECT_NEAR(assisted[0], near[0] / 5, 1e-6f);
  // The same 4 degrees lie outside the far limit of 2, so the aim comes back unchanged.
  EXPECT_EQ(aim_assist_direction(assist, aim, at(100, 4)), aim);
  EXPECT_EQ(aim_assist_direction(assist, aim, Vec3f{0, 0, -5}), aim);
  EXPECT_EQ(aim_assist_direction(assist, aim, Vec3f{0, 0, 0}), aim);
  EXPECT_EQ(aim_assist_direction(AimAssist{5, 3, 2, 1, 0}, aim, near), aim);
  // Above the vertical cone at 5 m.
  EXPECT_EQ(aim_assist_direction(assist, aim, Vec3f{0, std::sin(0.07f) * 5, std::cos(0.07f) * 5}),
            aim);
}

}  // namespace
}  // namespace kq::engine
