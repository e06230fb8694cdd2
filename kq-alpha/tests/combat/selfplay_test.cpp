/*
 * Tests the choices and steering behind self-play: which vehicle, marker or spot to go for, how
 * far to turn, and the status lines that report it. The choosing functions are called directly
 * with small hand-made lists, so distances can sit just inside or outside a limit. Where ground or
 * bodies matter, a CombatIsland supplies them; steering gets its clearances from a lambda that
 * also records what was asked.
 */
#include "kq-alpha/combat/selfplay_choices.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/combat/drive_state.hpp"
#include "kq-alpha/combat/selfplay_steering.hpp"
#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::engine::Vec3;

// Jeeps 0 and 1 are both 39 m away and the first wins. The boat at 1 m is passed over, and the
// jeep at 40.5 m is too far.
TEST(NearestDrivableVehicle, ForthyMetresAndNoBoats) {
  CombatIsland island;
  island.add_jeep({39, 0.5f, 0});
  island.add_jeep({0, 0.5f, 39});
  island.add_jeep({1, 0.5f, 0}).kind = "boat";
  island.add_jeep({0, 0.5f, -40.5f});
  const auto best = nearest_drivable_vehicle(island.vehicles, &island.physics, {0, 0.5f, 0});
  ASSERT_TRUE(best);
  EXPECT_EQ(best->first, 0u);
  // Without physics there are no body positions to measure, so the answer is none.
  EXPECT_FALSE(nearest_drivable_vehicle(island.vehicles, nullptr, {0, 0, 0}));
  island.vehicles[3].kind = "helicopter";
  EXPECT_TRUE(helicopter_seat_point(island.vehicles, &island.physics, 3));
  // The kind has to match as a whole word, not as a prefix.
  island.vehicles[3].kind = "helicopters";
  EXPECT_FALSE(helicopter_seat_point(island.vehicles, &island.physics, 3));
}

// The range is measured from the first point but the choice is made by distance to the second:
// marker 3 is closer to the origin, yet marker 1 is 101 m from the goal against 300 m.
TEST(Markers, RangeFromPNearestToQ) {
  const std::vector<Marker> markers{{1, {299, 0, 0}}, {2, {0, 0, 300}}, {3, {100, 0, 0}}};
  const auto m = nearest_marker_in_range(markers, {0, 0, 0}, {400, 0, 0});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->id, 1u);
  const std::vector<HudMarker> hud{{"objective", 4}, {"radar", 5}};
  EXPECT_TRUE(has_other_objective_marker(hud, 4u));
  EXPECT_FALSE(has_other_objective_marker(std::span(hud).first(1), 4u));
}

// A deliverable 19 m to the side covers the destroy marker only when it is higher: 11 against 10
// does, 9 does not. A point to avoid 69 m off rules it out as well.
TEST(IsDestroyEvent, CoveredAndAvoided) {
  const SceneMarker destroy{"destroy", {0, 10, 0}};
  const std::vector<SceneMarker> higher{{"deliverable", {19, 11, 0}}};
  const std::vector<SceneMarker> lower{{"deliverable", {19, 9, 0}}};
  const Vec3 far{1000, 0, 1000};
  EXPECT_FALSE(is_destroy_event(higher, {}, far, destroy));
  EXPECT_TRUE(is_destroy_event(lower, {}, far, destroy));
  const std::vector<Vec3> avoid{{69, 0, 0}};
  EXPECT_FALSE(is_destroy_event(lower, avoid, far, destroy));
  EXPECT_FALSE(is_destroy_event(lower, {}, far, SceneMarker{"destroyed", {0, 10, 0}}));
}

TEST(FindViewSpot, SkipsDeepGroundAndPrefersLevelSpots) {
  CombatIsland island;
  const std::vector<float> none;
  // With no radii to try there are no candidates at all.
  EXPECT_FALSE(find_view_spot(island.physics, {0, 0, 0}, {0, 0, 0}, 6, none, {}));
  const std::vector<float> radii{10};
  const auto spot = find_view_spot(island.physics, {0, 0, 0}, {0, 0, 12}, 6, radii, {});
  ASSERT_TRUE(spot);
  EXPECT_NEAR(spot->z, 10, 1e-3);  // the direction nearest to her
  EXPECT_NEAR(spot->y, 0, 1e-3);
}

// The search stops at the first point that passes: five failures give a count of 5, an immediate
// success gives 1.
TEST(DeepWater, TriedCountsThePointsTested) {
  CombatIsland island;
  FootprintProbe boat;
  boat.physics = &island.physics;
  boat.water = 0;
  boat.floor = -5;
  WaterLine line;
  DeepWaterProbe probe;
  EXPECT_FALSE(probe_deep_water(line, boat, 0, probe));  // the ground stands under every point
  EXPECT_EQ(probe.tried, 5u);
  boat.floor = 1;  // nothing above the floor
  EXPECT_TRUE(probe_deep_water(line, boat, 0, probe));
  EXPECT_EQ(probe.tried, 1u);
}

TEST(PickSteering, ClearanceAndAlternatives) {
  std::vector<float> asked;
  const SteeringClearance open = [&](float a, float) {
    asked.push_back(a);
    return 100.0f;
  };
  // The wish of 2.0 is limited to 1.4 before clearance is asked for, and at 100 m clear it is
  // taken unchanged.
  EXPECT_EQ(pick_steering(open, 2.0f, 0), 1.4f);
  EXPECT_EQ(asked.front(), 1.4f);
  asked.clear();
  const SteeringClearance blocked_ahead = [&](float a, float needed) {
    asked.push_back(a);
    EXPECT_EQ(needed, 25.0f);
    // Compares floats exactly, so this relies on the limit being 1.4f itself. The next angle asked
    // is 0.15 less, and its 30 m satisfies the 25 m needed at speed 20.
    return a == 1.4f ? 0.0f : 30.0f;
  };
  const float chosen = pick_steering(blocked_ahead, 2.0f, 20);
  ASSERT_GE(asked.size(), 2u);
  EXPECT_FLOAT_EQ(asked[1], 1.25f);
  EXPECT_FLOAT_EQ(chosen, 1.25f);
}

// 5 rad/s over 0.1 s allows 0.5 rad. The target is almost directly behind, so either direction
// will do, and the error above 3 is the one before turning; afterwards only about 2.64 would
// remain.
TEST(AutoplayAimAt, TurnsAtMostFiveRadiansASecond) {
  kq::alpha::player::HeroCharacter hero;
  hero.camera_distance = 4;
  const AimStep s = autoplay_aim_at(hero, 0.1f, {0, 1.6f, -50});
  EXPECT_FLOAT_EQ(std::fabs(s.yaw_change), 0.5f);
  EXPECT_GT(s.error, 3.0f);
}

// At 30 degrees a second for 0.1 s the velocity swings 3 degrees toward a point 89 degrees off and
// keeps its length of 10. At 91 degrees it is outside the 90 degree limit and stays as it was.
TEST(TurnTowardPoint, InsideTheConeOnly) {
  const float deg = 3.14159265f / 180;
  Vec3 v{0, 0, 10};
  turn_toward_point(v, {0, 0, 0}, {std::sin(91 * deg), 0, std::cos(91 * deg)}, 90, 30, 0.1f);
  EXPECT_EQ(v, Vec3(0, 0, 10));
  turn_toward_point(v, {0, 0, 0}, {std::sin(89 * deg), 0, std::cos(89 * deg)}, 90, 30, 0.1f);
  EXPECT_NEAR(glm::length(v), 10, 1e-4);
  EXPECT_NEAR(std::atan2(v.x, v.z) / deg, 3, 0.05);
}

TEST(DriveState, NotPlacedAndAStillCarOnOpenGround) {
  CombatIsland island;
  const DescribeOwner describe = [](const kq::engine::ColliderOwner& o) { return std::to_string(o.kind); };
  const kq::alpha::traffic::ModelBox box{{-0.9f, 0, -2}, {0.9f, 1.4f, 2}};
  EXPECT_EQ(describe_drive_state(island.physics, 7, box, false, describe), "not placed");
  island.add_jeep({0, 0.5f, 0});
  const std::string line = describe_drive_state(island.physics, *island.vehicles[0].body, box, true, describe);
  // The first 47 characters are exactly this prefix; the later parts are searched for separately.
  EXPECT_EQ(line.substr(0, 47), "0.0 m/s backing out, nose +0 deg, rolled +0 deg");
  EXPECT_NE(line.find("ahead [0.3 m up: clear; 0.8 m up: clear; 1.5 m up: clear]"), std::string::npos);
  EXPECT_NE(line.find("ground [+0.0 m at 3 m, +0.0 m at 6 m, +0.0 m at 10 m]"), std::string::npos) << line;
}

TEST(PropsStatusLine, Text) {
  // The values are, in order, shown, loaded, loading, waiting within reach, waiting in all, and
  // failed.
  EXPECT_EQ(write_props_status({5, 3, 1, 2, 4, 0}),
            "5 shown; their models: 3 loaded, 1 loading, 2 waiting within reach (4 in all), 0 failed");
}

}  // namespace
