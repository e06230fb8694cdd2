#include "kq-alpha/mission/strike_requests.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

namespace r = game::request;

TEST(StrikeRequests, FlybysFlyOnTheGroundPlaneAtOneMetreASecondAtLeast) {
  struct Case {
    Position from, to;
    float speed;
    Position heading;
    float flown;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0},
       {3, 7, 4},
       20,
       {0.6f, 0, 0.8f},
       20,
       "strike: Jet flies from [0, 0, 0] over [3, 7, 4] at 20 m/s"},
      {{1, 0, 1},
       {1, 90, 1},
       12.5f,
       {0, 0, 1},
       12.5f,
       "strike: Jet flies from [1, 0, 1] over [1, 90, 1] at 12.5 m/s"},
      {{0, 0, 0},
       {10, 0, 0},
       0.5f,
       {1, 0, 0},
       1,
       "strike: Jet flies from [0, 0, 0] over [10, 0, 0] at 0.5 m/s"},
      {{0, 0, 0},
       {10, 0, 0},
       -3,
       {1, 0, 0},
       1,
       "strike: Jet flies from [0, 0, 0] over [10, 0, 0] at -3 m/s"},
  };
  for (const Case& c : cases) {
    StrikeState strikes;
    kq::ScopedLogCapture log;
    apply_strike_request(strikes, r::Flyby{7, "Jet", c.from, c.to, c.speed}, empty_world_tables());
    ASSERT_EQ(strikes.flybys.size(), 1u);
    EXPECT_EQ(strikes.flybys[0].heading, c.heading) << c.line;
    EXPECT_EQ(strikes.flybys[0].speed, c.flown);
    EXPECT_FALSE(strikes.flybys[0].klass);  // the empty tables know no name
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

TEST(StrikeRequests, OrdnanceTakesItsSpeedAndClassFromTheTemplate) {
  engine::WorldTables t;
  t.name_by_id[0x40] = "Bomb";
  engine::NameEntry bomb;
  bomb.model_present = 1;
  bomb.model_key = 0x77;
  t.entry_by_name["bomb"] = bomb;
  t.entry_by_name["shell"] = bomb;
  engine::ProjectileEntry slow;
  slow.velocity = -2;
  slow.gravity_scale = 0.5f;
  t.projectile_links[0x40] = slow;
  StrikeState strikes;
  const game::OrdnanceLaunch down{game::OrdnanceLaunch::Kind::Along, {0, 0, 0}};
  const game::OrdnanceLaunch given{game::OrdnanceLaunch::Kind::Velocity, {1, 2, 3}};
  const game::OrdnanceLaunch east{game::OrdnanceLaunch::Kind::Along, {2, 0, 0}};
  apply_strike_request(strikes, r::Ordnance{1, "Nothing", {}, down, {}, std::nullopt, std::nullopt},
                       empty_world_tables());
  apply_strike_request(strikes, r::Ordnance{2, "Bomb", {}, given, {}, std::nullopt, std::nullopt},
                       t);
  apply_strike_request(
      strikes,
      r::Ordnance{3, "Bomb", {}, east, {}, game::OrdnanceTarget{std::nullopt, {4, 5, 6}}, 9}, t);
  ASSERT_EQ(strikes.ordnance.size(), 3u);
  EXPECT_EQ(strikes.ordnance[0].velocity, (Position{0, -80, 0}));
  EXPECT_FALSE(strikes.ordnance[0].entity);
  EXPECT_EQ(strikes.ordnance[0].scale, 1.0f);
  EXPECT_EQ(strikes.ordnance[1].velocity, (Position{1, 2, 3}));
  EXPECT_EQ(strikes.ordnance[1].entity, 0x40u);
  EXPECT_EQ(strikes.ordnance[1].klass, 0x77u);  // the template has none: the name table's
  EXPECT_EQ(strikes.ordnance[1].scale, 0.5f);
  EXPECT_EQ(strikes.ordnance[2].velocity, (Position{80, 0, 0}));  // a speed of -2 counts as none
  EXPECT_TRUE(strikes.ordnance[2].has_target);
  EXPECT_EQ(strikes.ordnance[2].target_at, (Position{4, 5, 6}));
  EXPECT_EQ(strikes.classes, (std::vector<std::uint32_t>{0x77, 0x77}));
}

}  // namespace
}  // namespace kq::alpha::mission
