#include "kq-alpha/testruns/plough.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Quat;
using engine::Vec3;
using testing::FlatGame;

TEST(ParkingSpot, ShortOfTheTargetFacingIt) {
  FlatGame flat;
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Vec3 target;
    float dx, dz, short_by;
    Vec3 at;
    float yaw;
  };
  const Case cases[] = {
      {"from +z", {10, 3, 10}, 0, 1, 12, {10, 1, 22}, kPi},
      {"from -x", {10, 3, 10}, -1, 0, 14, {-4, 1, 10}, kPi / 2},
      {"no ground-plane offset: +x, facing -x", {10, 3, 10}, 0, 0, 12, {22, 1, 10}, -kPi / 2},
      {"a broken direction counts as none", {10, 3, 10}, inf, 0, 12, {22, 1, 10}, -kPi / 2},
      {"over a hole: a metre above the target", {900, 3, 0}, 0, 1, 12, {900, 4, 12}, kPi},
  };
  for (const Case& c : cases) {
    const ParkingSpot s = parking_spot(flat.physics(), c.target, c.dx, c.dz, c.short_by);
    EXPECT_NEAR(s.position.x, c.at.x, 1e-4f) << c.what;
    EXPECT_NEAR(s.position.y, c.at.y, 1e-4f) << c.what;
    EXPECT_NEAR(s.position.z, c.at.z, 1e-4f) << c.what;
    EXPECT_NEAR(std::remainder(s.yaw - c.yaw, 2 * kPi), 0.0f, 1e-5f) << c.what;
  }
}

TEST(PloughProp, OnlyAHexIdMakesThePropForm) {
  EXPECT_TRUE(is_prop_plough("prop:1a"));
  EXPECT_TRUE(is_prop_plough("prop:0x0x1a"));
  EXPECT_FALSE(is_prop_plough("prop:xyz"));
  EXPECT_FALSE(is_prop_plough("fence"));
}

struct Plough : ::testing::Test {
  FlatGame flat;
  void SetUp() override {
    flat.her_at(Vec3(0));
    flat.vehicle("jeep", "car", Vec3(0, 1, 0));
    flat.seat_her(0);
  }
};

TEST_F(Plough, ACarParksFourteenMetresShortOfTheNearestOther) {
  flat.vehicle("far truck", "car", Vec3(0, 1, 100));
  flat.vehicle("truck", "car", Vec3(40, 1, 0));
  flat.vehicle("wreck", "car", Vec3(20, 1, 0)).wrecked = true;
  flat.vehicle("too far", "car", Vec3(0, 1, -150));
  kq::ScopedLogCapture log;
  ASSERT_TRUE(set_up_plough(flat.game, "car"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("plough: the jeep parked 14 m short of the truck at ["))
      << log.text();
  EXPECT_TRUE(log.lines()[0].ends_with("], facing it")) << log.text();
  const auto m = engine::vehicle_matrix(flat.physics(), *flat.game.scene.vehicles[0].body);
  ASSERT_TRUE(m);
  EXPECT_NEAR((*m)[3].x, 26.0f, 0.05f);
  EXPECT_NEAR((*m)[2].x, 1.0f, 1e-3f);  // its nose toward the truck
}

TEST_F(Plough, NothingToPloughLeavesTheVehicleWhereItWas) {
  const auto body = flat.game.scene.vehicles[0].body;
  flat.vehicle("too far", "car", Vec3(0, 1, 151));
  kq::ScopedLogCapture log;
  EXPECT_FALSE(set_up_plough(flat.game, "car"));
  EXPECT_FALSE(set_up_plough(flat.game, "fence"));
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.lines()[0].starts_with("plough: no other vehicle within 150 m of [0.0, "))
      << log.text();
  EXPECT_TRUE(log.lines()[1].starts_with("plough: no fence within 150 m of [0.0, ")) << log.text();
  EXPECT_EQ(flat.game.scene.vehicles[0].body, body);
  // On foot nothing happens and nothing is logged.
  flat.game.scene.hero->seat.reset();
  kq::ScopedLogCapture none;
  EXPECT_FALSE(set_up_plough(flat.game, "car"));
  EXPECT_TRUE(none.lines().empty());
}

}  // namespace
}  // namespace kq::alpha::testruns
