/*
 * Checks how the hero's vehicle is set down ready to ram something: the spot and heading chosen,
 * the words that pick a target, and the line logged for success or failure. The spot and the word
 * are first tried alone with plain values; then set_up_plough runs whole on a flat world where she
 * sits in a jeep. The fixtures build on each other, the second adding objects to the world's
 * placed_by_id. Results are read from the returned bool, the captured log and the jeep's matrix in
 * the physics world.
 */
#include "kq-alpha/testruns/plough.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string_view>

#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Quat;
using engine::Vec3;
using testing::FlatGame;

// The direction (dx, dz) leads from the target to the vehicle, so the nose points back along it.
// From +z by 12 m: z = 10 + 12 = 22 with yaw pi, looking down -z. From -x by 14 m: x = 10 - 14 =
// -4 with yaw pi / 2, looking down +x.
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
  // A zero or infinite direction has no usable unit length, so both rows expect the same fallback,
  // x = 10 + 12 = 22. Over ground y is 1 although the target is at 3; at x = 900 it is taken from
  // the target, 3 + 1 = 4.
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
    // Yaw pi and yaw -pi are one heading, so whole turns are folded away first: a difference of 2
    // pi becomes 0, where a plain comparison would fail.
    EXPECT_NEAR(std::remainder(s.yaw - c.yaw, 2 * kPi), 0.0f, 1e-5f) << c.what;
  }
}

// Both the prefix and at least one hex digit are needed. A leading 0x is optional and a doubled
// one is dropped too, while "prop:0x" has no digits left and gives nothing.
TEST(PloughProp, OnlyAHexIdMakesThePropForm) {
  struct Case {
    std::string_view word;
    std::optional<std::uint32_t> id;
  };
  for (const Case c : {Case{"prop:1a", 0x1a}, Case{"prop:0x1a", 0x1a}, Case{"prop:0x0x1a", 0x1a},
                       Case{"prop:0x", std::nullopt}, Case{"prop:xyz", std::nullopt},
                       Case{"fence", std::nullopt}, Case{"1a", std::nullopt}})
    EXPECT_EQ(plough_prop_id(c.word), c.id) << c.word;
}

// The jeep is added first, so it stays scene.vehicles[0] whatever a test adds later; the checks
// read it by that index.
struct Plough : ::testing::Test {
  FlatGame flat;
  void SetUp() override {
    flat.her_at(Vec3(0));
    flat.vehicle("jeep", "car", Vec3(0, 1, 0));
    flat.seat_her(0);
  }
};

// The wreck at 20 m is nearer than the truck at 40 m but is passed over. The jeep comes from -x,
// so it stops at x = 40 - 14 = 26.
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
  // Column 3 of the matrix is the position and column 2 the forward axis, so the place and the
  // heading are both read from the body itself.
  const auto m = engine::vehicle_matrix(flat.physics(), *flat.game.scene.vehicles[0].body);
  ASSERT_TRUE(m);
  EXPECT_NEAR((*m)[3].x, 26.0f, 0.05f);
  EXPECT_NEAR((*m)[2].x, 1.0f, 1e-3f);  // its nose toward the truck
}

// At 151 m the only other vehicle is just past the limit. The word "car" is reported as "no other
// vehicle", while another kind is named as it was typed.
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
  // A second capture, because the first already holds the two lines from the failed tries.
  kq::ScopedLogCapture none;
  EXPECT_FALSE(set_up_plough(flat.game, "car"));
  EXPECT_TRUE(none.lines().empty());
}

// The state layers' props are the world's placed objects by id.
struct PloughProps : Plough {
  // Enters the object in the world's table only; nothing is added to the scene's props. The
  // rotation is a quaternion about y with w last, so yaw pi gives (0, 1, 0, 0). Using the same id
  // again replaces the entry, which the table of cases below relies on.
  void prop(std::uint32_t id, engine::Vec3f at, float yaw) {
    flat.world->placed_by_id[id] = props::testing::layer_object(
        0x100, at, 0xabcd, false, {0, std::sin(yaw / 2), 0, std::cos(yaw / 2)});
  }
};

// 0x1a reads as an id but only 0x2b is placed, so it gets its own message. "prop:xyz" is no id at
// all and falls through to the search by kind, which reports the whole word.
TEST_F(PloughProps, AnUnknownIdChangesNothingAndABadOneIsAKindWord) {
  const auto body = flat.game.scene.vehicles[0].body;
  prop(0x2b, {0, 0, 40}, 0);
  kq::ScopedLogCapture log;
  EXPECT_FALSE(set_up_plough(flat.game, "prop:0x1a"));
  EXPECT_FALSE(set_up_plough(flat.game, "prop:xyz"));
  ASSERT_EQ(log.lines().size(), 2u) << log.text();
  EXPECT_EQ(log.lines()[0], "plough: 0x1a is no state layer's prop");
  EXPECT_TRUE(log.lines()[1].starts_with("plough: no prop:xyz within 150 m of [0.0, ")) << log.text();
  EXPECT_EQ(flat.game.scene.vehicles[0].body, body);
  EXPECT_FALSE(flat.game.scene.props.names.contains(0x1a));
}

// The prop's forward axis is used as it is if it points to her side and reversed if not. At yaw 0
// it is +z while she is at z = 0, so it is reversed: z = 40 - 14 = 26. In the last case she stands
// at (0, 26), 5 m to the +x side of the prop, so +x is kept: x = -5 + 14 = 9.
TEST_F(PloughProps, ParksFourteenMetresOutAlongItsAxisOnHerSide) {
  constexpr float kPi = std::numbers::pi_v<float>;
  struct Case {
    const char* what;
    const char* word;
    engine::Vec3f at;   // the prop's place
    float yaw;          // and heading
    engine::Vec3 park;  // where her vehicle stands after
    engine::Vec3 nose;  // and the way it faces
  };
  // She comes from -z (each case starts where the one before parked her).
  const Case cases[] = {
      // Its forward axis +z points away from her: turned round, she parks on the -z side.
      {"facing away", "prop:1a", {0, 0, 40}, 0, {0, 1, 26}, {0, 0, 1}},
      {"written with 0x", "prop:0x0x1a", {0, 0, 40}, 0, {0, 1, 26}, {0, 0, 1}},
      {"facing her", "prop:1a", {0, 0, 40}, kPi, {0, 1, 26}, {0, 0, 1}},
      // Facing +x, where she is: out along +x.
      {"facing across", "prop:1a", {-5, 0, 40}, kPi / 2, {9, 1, 40}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    prop(0x1a, c.at, c.yaw);
    kq::ScopedLogCapture log;
    ASSERT_TRUE(set_up_plough(flat.game, c.word)) << c.what;
    ASSERT_EQ(log.lines().size(), 1u) << c.what << "\n" << log.text();
    // "put up 0" is right here because prop_source is not set; the jeep is parked all the same.
    EXPECT_TRUE(log.lines()[0].starts_with(kq::format(
        "plough: prop 0x1a (model 0000abcd, template 00000100) at {:.1}, put up 0; the jeep "
        "parked 14 m short at [",
        c.at)))
        << log.text();
    EXPECT_TRUE(log.lines()[0].ends_with("], facing it")) << log.text();
    const auto m = engine::vehicle_matrix(flat.physics(), *flat.game.scene.vehicles[0].body);
    ASSERT_TRUE(m) << c.what;
    EXPECT_NEAR((*m)[3].x, c.park.x, 0.05f) << c.what;
    EXPECT_NEAR((*m)[3].z, c.park.z, 0.05f) << c.what;
    EXPECT_NEAR((*m)[2].x, c.nose.x, 1e-3f) << c.what;
    EXPECT_NEAR((*m)[2].z, c.nose.z, 1e-3f) << c.what;
    EXPECT_EQ(*flat.game.scene.props.names.at(0x1a), "--plough") << c.what;
  }
}

// With prop_source set, the object from the world's table is also added to the scene's props, and
// the log counts it as "put up 1".
TEST_F(PloughProps, WithTheGamesPropsUpThePropIsPutUp) {
  prop(0x1a, {0, 0, 40}, 0);
  flat.game.prop_source = props::PropWorkerConfig{};
  // Its template is known already, so no worker is started for it.
  flat.game.scene.props.templates.emplace(0x100, props::PropTemplate{0x100, std::nullopt});
  kq::ScopedLogCapture log;
  ASSERT_TRUE(set_up_plough(flat.game, "prop:1a"));
  EXPECT_NE(log.text().find(", put up 1; the jeep parked 14 m short at [0.0, 1.0, 26.0], facing it"),
            std::string::npos)
      << log.text();
  ASSERT_TRUE(flat.game.scene.props.placed.contains(0x1a));
  EXPECT_EQ(flat.game.scene.props.placed.at(0x1a).template_key, 0x100u);
  // Put up once: a second plough finds it standing.
  kq::ScopedLogCapture again;
  // The id is in props.placed by now, so the count falls to 0, yet the call still succeeds and
  // parks the jeep.
  ASSERT_TRUE(set_up_plough(flat.game, "prop:1a"));
  EXPECT_NE(again.text().find(", put up 0; "), std::string::npos) << again.text();
}

}  // namespace
}  // namespace kq::alpha::testruns
