/*
 * Two separate units are checked here against literal expectations. The first picks the index of a
 * vehicle from a callback that yields an optional position per index, using a distance window and
 * an angle limit. The second turns a set of combat counters into one sentence.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/traffic/boarding_check.hpp"
#include "kq-alpha/traffic/combat_tally.hpp"

namespace kq::alpha::traffic {
namespace {

using engine::Vec3;

TEST(BoardingCheck, TheNearestHelicopterWithinTwelveDegrees) {
  const BoardingWindow window{true, 2, 30};
  const BoardingHero hero{true, true, false, {0, 0, 0}};
  // Measures the angle from +z, the direction passed as {0, 1}. The 1.3 m of height shows that
  // distance is taken flat: counted in 3D, the 2 m case would be 2.39 m and pass, and the 30 m
  // case 30.03 m and fail.
  auto degrees_off = [](float deg, float d) {
    const float a = deg * 3.14159265f / 180;
    return Vec3{d * std::sin(a), 1.3f, d * std::cos(a)};
  };
  struct Case {
    std::vector<std::optional<Vec3>> frames;
    std::optional<std::size_t> found;
  };
  const Case cases[] = {
      {{degrees_off(12, 10)}, 0},
      {{degrees_off(12.1f, 10)}, std::nullopt},
      {{degrees_off(0, 2)}, std::nullopt},  // not farther than the minimum
      {{degrees_off(0, 30)}, 0},            // at the maximum
      {{std::nullopt, degrees_off(5, 20), degrees_off(-5, 8), degrees_off(-5, 8)}, 2},
  };
  for (const auto& c : cases) {
    const auto frame = [&](std::size_t i) { return c.frames[i]; };
    // In the last case index 0 has no position and is skipped but still counted, and of the two
    // vehicles at 8 m the first one seen, index 2, wins.
    EXPECT_EQ(nearest_enterable_vehicle(window, hero, c.frames.size(), frame, {0, 1}), c.found);
  }
  const auto one = [&](std::size_t) { return std::optional<Vec3>(degrees_off(0, 10)); };
  // A vehicle 10 m straight ahead is found with the arguments used above, so these four calls
  // change one argument each, and that change alone must give no result. A zero direction has no
  // angle to compare.
  EXPECT_EQ(nearest_enterable_vehicle(window, hero, 1, one, {0, 0}), std::nullopt);
  EXPECT_EQ(nearest_enterable_vehicle({false, 2, 30}, hero, 1, one, {0, 1}), std::nullopt);
  EXPECT_EQ(nearest_enterable_vehicle(window, {true, true, true, {0, 0, 0}}, 1, one, {0, 1}), std::nullopt);
  EXPECT_EQ(nearest_enterable_vehicle(window, {true, false, false, {0, 0, 0}}, 1, one, {0, 1}), std::nullopt);
}

TEST(CombatTally, RatiosAndTheirEmptyForms) {
  CombatTally t;
  t.soldier_hits = 4;
  t.soldier_damage = 130;
  t.soldiers_killed = 3;
  t.damage_from_rounds = 41.6f;
  t.damage_from_blasts = 0.4f;
  t.rounds_on_her = 7;
  t.downs = 1;
  // 130 / 4 = 32.5, 10 / 3 = 3.3 and 4 / 3 = 1.3, while 41.6 and 0.4 round to 42 and 0.
  EXPECT_EQ(describe_combat_tally(10, t),
            "10 rounds, 4 hits on soldiers (32.5 a hit), 3 killed by rounds (3.3 rounds, 1.3 hits each); she took 42 "
            "from 7 rounds and 0 from blasts, down 1 times");
  // With nothing to divide by, the number is left out and its surrounding text stays, hence the
  // doubled spaces.
  EXPECT_EQ(describe_combat_tally(0, {}),
            "0 rounds, 0 hits on soldiers ( a hit), 0 killed by rounds ( rounds,  hits each); she took 0 from 0 rounds "
            "and 0 from blasts, down 0 times");
}

}  // namespace
}  // namespace kq::alpha::traffic
