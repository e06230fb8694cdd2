/*
 * Checks the timing and geometry of the designator's sweep. sweep_position turns elapsed seconds
 * into a ring number and an angle, the hit functions turn an angle into one of two sectors or
 * none, and target_kind_eq compares states by value.
 */
#include "kq-alpha/player/designator.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kq::alpha::player {
namespace {

constexpr float kPi = 3.14159265358979f;

TEST(Sweep, RingsAndAngles) {
  EXPECT_FALSE(sweep_position(0.4f));
  EXPECT_FALSE(sweep_position(NAN));
  EXPECT_EQ(sweep_position(0.5f), (SweepPosition{0, 0.0f}));
  EXPECT_EQ(sweep_position(1.5f), (SweepPosition{1, 0.0f}));
  // Ring 0 runs from 0.5 to 1.5 s and ring 1 takes 1.2 s. At 2.1 s, 0.6 s of ring 1 has passed:
  // half a turn.
  auto p = sweep_position(2.1f);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ring, 1u);
  EXPECT_NEAR(p->angle, kPi, 1e-5f);
  EXPECT_EQ(sweep_position(1.0f), (SweepPosition{0, kPi}));
}

TEST(Sweep, LongSweepsGrowOneRingEverySevenSeconds) {
  // Rings 0 to 10 take 1 + 1.2 + ... + 1.2^10 seconds; ring 11 and later take 7 s each.
  float start11 = 0.5f;
  // Each pass adds one ring's length and then works out the next. Ring 11 would take 1.2^11 = 7.43
  // s, so it is held to 7.
  float d = 1.0f;
  for (uint32_t i = 1; i <= 11; ++i) {
    start11 += d;
    d = std::min(static_cast<float>(std::pow(1.2, i)), 7.0f);
  }
  auto a = sweep_position(start11 + 1.0f);
  auto b = sweep_position(start11 + 8.0f);
  // 700 s after a is 100 rings of 7 s.
  auto c = sweep_position(start11 + 701.0f);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(b->ring, a->ring + 1);
  EXPECT_EQ(c->ring, a->ring + 100);
  EXPECT_NEAR(a->angle, b->angle, 1e-3f);
  EXPECT_GE(c->angle, 0.0f);
  EXPECT_LT(c->angle, 6.2831855f);
  auto huge = sweep_position(3e38f);
  ASSERT_TRUE(huge);  // the ring count saturates and wraps instead of overflowing
  auto endless = sweep_position(INFINITY);
  ASSERT_TRUE(endless);
  EXPECT_EQ(endless->angle, 0.0f);
}

TEST(Sweep, HitSectors) {
  using H = HitSector;
  // Sectors open at 3/4 pi and 7/4 pi. Their width is (0.5 + 0.2 / ring seconds) pi: 0.7 pi for
  // the 1 s ring 0, about 0.529 pi for the 7 s ring 11. Angles wrap, so pi/4 lies 0.5 pi into
  // Sector1.
  const std::tuple<uint32_t, float, std::optional<H>> ring_cases[] = {
      {0, 3 * kPi / 4, H::Sector0},
      {0, 7 * kPi / 4, H::Sector1},
      {0, kPi / 4, H::Sector1},
      {0, kPi / 2, std::nullopt},
      {0, 3 * kPi / 4 + 0.69f * kPi, H::Sector0},
      {0, 3 * kPi / 4 + 0.71f * kPi, std::nullopt},
      {11, 3 * kPi / 4 + (0.5f + 0.2f / 7) * kPi - 0.01f, H::Sector0},
      {11, 3 * kPi / 4 + 0.6f * kPi, std::nullopt},
      {0, -kPi / 4, H::Sector1},
  };
  for (const auto& [ring, angle, want] : ring_cases)
    EXPECT_EQ(ring_hit_sector(ring, angle), want) << ring << " " << angle;
  // The centre test has no ring to widen it: Sector1 includes angles just short of pi/4 but not
  // pi/2.
  const std::pair<float, std::optional<H>> centre_cases[] = {
      {kPi, H::Sector0},
      {0.0f, H::Sector1},
      {2 * kPi, H::Sector1},
      {kPi / 2, std::nullopt},
      {3 * kPi / 4 + 0.01f, H::Sector0},
      {3 * kPi / 4 - 0.01f, std::nullopt},
      {-kPi, H::Sector0},
      {kPi / 4 - 0.01f, H::Sector1},
  };
  for (const auto& [angle, want] : centre_cases) EXPECT_EQ(centre_hit_sector(angle), want) << angle;
}

TEST(Designator, StatesCompareByVariantAndFields) {
  using namespace designator;
  EXPECT_TRUE(target_kind_eq(Idle{}, Idle{}));
  EXPECT_FALSE(target_kind_eq(Idle{}, Menu{}));
  // Fields compare as floats do: 0 equals -0, and NaN differs even from itself.
  EXPECT_TRUE(target_kind_eq(Viewing{{0.0f, 1}, 2}, Viewing{{-0.0f, 1}, 2}));
  EXPECT_FALSE(target_kind_eq(Viewing{{NAN, 1}, 2}, Viewing{{NAN, 1}, 2}));
  EXPECT_FALSE(target_kind_eq(Holding{1}, Holding{2}));
  Timing a{{1, 2}, {1, 2}, 0.1f, 0.6f};
  Timing b = a;
  EXPECT_TRUE(target_kind_eq(a, b));
  b.hit[0] = true;
  EXPECT_FALSE(target_kind_eq(a, b));
  b = a;
  b.mark = false;
  EXPECT_FALSE(target_kind_eq(a, b));
}

}  // namespace
}  // namespace kq::alpha::player
