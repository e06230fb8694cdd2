/*
 * Checks how a vehicle is set down on the ground. Each test builds terrain with height_field,
 * describes a vehicle by its wheels and box, usually through car, and settles it with
 * settle_placed_vehicle or settle_vehicle_on_ground. The resulting pose carries position,
 * rotation, tilt and protrusion, and is compared with values worked out from the terrain. A settle
 * that finds no ground within reach gives no pose.
 */
#include "kq-alpha/scene/vehicle_settle.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "kq-engine/physics/collision.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::alpha::scene {
namespace {

using engine::Vec3;

// A height field as a triangle mesh: vertices every metre over [-half, half] in x and z.
engine::PhysicsWorld height_field(std::function<float(int, int)> height, int half = 20) {
  std::vector<Vec3> v;
  // Both edges are included, so half = 20 gives 41 vertices a side and 40 by 40 cells of two
  // triangles each.
  const int n = 2 * half + 1;
  for (int iz = 0; iz < n; ++iz) {
    for (int ix = 0; ix < n; ++ix) {
      const int x = ix - half, z = iz - half;
      v.emplace_back(static_cast<float>(x), height(x, z), static_cast<float>(z));
    }
  }
  std::vector<std::array<std::uint32_t, 3>> t;
  std::vector<std::uint32_t> keys;
  for (int iz = 0; iz + 1 < n; ++iz) {
    for (int ix = 0; ix + 1 < n; ++ix) {
      // Vertices were added row by row along x, so i + 1 is the neighbour in x and i + w the
      // neighbour in z. The triangle indices below hold only while both loops keep that order.
      const auto i = static_cast<std::uint32_t>(iz * n + ix);
      const auto w = static_cast<std::uint32_t>(n);
      // Both triangles are wound so that their normals point up: the edge along z crossed with the
      // edge along x gives +y.
      t.push_back({i, i + w, i + 1});
      t.push_back({i + 1, i + w, i + w + 1});
      // One key for each triangle, so keys stays as long as t.
      keys.push_back(1);
      keys.push_back(1);
    }
  }
  engine::PhysicsWorld world = engine::new_physics_world();
  auto shape = engine::build_mesh_shape(v, t, keys);
  engine::add_object_body(world, engine::testing::owner(0, 1),
                          std::make_shared<const engine::ModelCollision>(*shape), Vec3(0),
                          engine::Quat(1, 0, 0, 0));
  return world;
}

// The lowest point of each wheel is its mount less its radius, 0.5 - 0.4 = 0.1 above the vehicle's
// origin.
const std::vector<SettleWheel> kFourWheels{
    {{-1, 0.5f, -2}, 0.4f}, {{1, 0.5f, -2}, 0.4f}, {{-1, 0.5f, 2}, 0.4f}, {{1, 0.5f, 2}, 0.4f}};

VehicleFootprint car(std::span<const SettleWheel> wheels = kFourWheels) {
  return VehicleFootprint{wheels, {-1.2f, -0.3f, -2.5f}, {1.2f, 1.5f, 2.5f}};
}

// With four wheels the origin rests at 2 - 0.1 = 1.9. With none, or only two, the corners of the
// box at -0.3 are used instead and the origin rests at 2 + 0.3 = 2.3.
TEST(VehicleSettleTest, FlatGroundRestsTheLowestContactOnIt) {
  const auto world = height_field([](int, int) { return 2.0f; });
  // The cases hold spans, so this vector must outlive the loop that reads them.
  const std::vector<SettleWheel> two(kFourWheels.begin(), kFourWheels.begin() + 2);
  struct Case {
    const char* what;
    std::span<const SettleWheel> wheels;
    float y;  // ground height less the lowest contact point's y
  };
  for (const Case c :
       {Case{"four wheels", kFourWheels, 2.0f - 0.1f}, Case{"no wheels: box corners", {}, 2.3f},
        Case{"two wheels: box corners", two, 2.3f}}) {
    // The starting height of 99 has no effect on the result; x and z are kept as given.
    const auto pose = settle_placed_vehicle(car(c.wheels), {3, 99, -4}, 0.7f, 5.0f, world);
    ASSERT_TRUE(pose) << c.what;
    EXPECT_NEAR(pose->position[1], c.y, 1e-4f) << c.what;
    EXPECT_FLOAT_EQ(pose->position[0], 3.0f);
    EXPECT_FLOAT_EQ(pose->position[2], -4.0f);
    EXPECT_EQ(pose->tilt, 0.0f) << c.what;
    EXPECT_NEAR(pose->protrusion, 0.0f, 1e-4f) << c.what;
    // Level ground: the rotation is the yaw alone.
    EXPECT_NEAR(pose->rotation[1], std::sin(0.35f), 1e-6f);
    // The scalar part of the rotation is at index 3, and both components use half the yaw, 0.7 / 2
    // = 0.35.
    EXPECT_NEAR(pose->rotation[3], std::cos(0.35f), 1e-6f);
    EXPECT_EQ(pose->rotation[0], 0.0f);
    EXPECT_EQ(pose->rotation[2], 0.0f);
  }
}

// A vehicle in play gets its wheels from its rig and its box from model_box. With the same numbers
// as car it must settle to exactly the same pose, so the comparison has no tolerance.
TEST(VehicleSettleTest, AVehicleInPlaySettlesOnItsRigsWheelsAndPartBox) {
  const auto world = height_field([](int, int) { return 2.0f; });
  traffic::VehicleInPlay v;
  EXPECT_TRUE(settle_wheels(v).empty());  // no spawn record yet
  auto rig = std::make_shared<engine::DrivableRig>();
  for (const auto& w : kFourWheels) rig->wheels.push_back({Vec3(w.mount[0], w.mount[1], w.mount[2]), w.radius});
  v.rig = rig;
  v.model_box = {{-1.2f, -0.3f, -2.5f}, {1.2f, 1.5f, 2.5f}};
  const auto wheels = settle_wheels(v);
  ASSERT_EQ(wheels.size(), 4u);
  const auto pose = settle_placed_vehicle(vehicle_footprint(v, wheels), {3, 99, -4}, 0.7f, 5.0f, world);
  const auto same = settle_placed_vehicle(car(), {3, 99, -4}, 0.7f, 5.0f, world);
  ASSERT_TRUE(pose && same);
  EXPECT_EQ(pose->position, same->position);
  EXPECT_EQ(pose->rotation, same->rotation);
}

// The ground rises 0.25 m for each metre of x, so the tilt is atan(0.25), about 0.245 radians. All
// contacts lie on one plane, which leaves nothing protruding.
TEST(VehicleSettleTest, SlopeTiltsOntoThePlane) {
  const auto world = height_field([](int x, int) { return 0.25f * static_cast<float>(x); });
  const auto pose = settle_vehicle_on_ground(car(), {0, 0, 0}, 0.0f, 0.0f, world);
  ASSERT_TRUE(pose);
  EXPECT_NEAR(pose->tilt, std::atan(0.25f), 1e-4f);
  // The turned up axis is the ground's normal (-0.25, 1, 0) normalised.
  const auto up = engine::rotate_point(pose->rotation, {0, 1, 0});
  const float l = std::sqrt(1.0f + 0.0625f);
  EXPECT_NEAR(up[0], -0.25f / l, 1e-5f);
  EXPECT_NEAR(up[1], 1.0f / l, 1e-5f);
  EXPECT_NEAR(up[2], 0.0f, 1e-6f);
  EXPECT_NEAR(pose->protrusion, 0.0f, 1e-3f);
  // Every contact point rests on or above the ground probed under it, one touches it.
  float lowest = 1e9f;
  for (const SettleWheel& w : kFourWheels) {
    auto p = engine::rotate_point(pose->rotation, {w.mount[0], w.mount[1] - w.radius, w.mount[2]});
    // The ground height is taken at the untilted mount's x, where the probe went down, not at the
    // x the point has after rotation.
    const float gap = pose->position[1] + p[1] - 0.25f * w.mount[0];
    EXPECT_GE(gap, -1e-4f);
    lowest = std::min(lowest, gap);
  }
  EXPECT_NEAR(lowest, 0.0f, 1e-4f);
}

// The peak is the single vertex at the origin and is back to zero one metre away. The wheels at x
// = ±1, z = ±2 all stand on level ground, so the pose stays flat and the full 0.5 m shows as
// protrusion.
TEST(VehicleSettleTest, ARockInsideTheFootprintProtrudes) {
  const auto world = height_field([](int x, int z) { return x == 0 && z == 0 ? 0.5f : 0.0f; });
  const auto pose = settle_placed_vehicle(car(), {0, 0, 0}, 0.0f, 0.0f, world);
  ASSERT_TRUE(pose);
  EXPECT_NEAR(pose->protrusion, 0.5f, 1e-3f);
  EXPECT_EQ(pose->tilt, 0.0f);
}

TEST(VehicleSettleTest, GroundBeyondTheProbesReachFailsTheSettle) {
  // One wheel stands over ground far below the others; the world-step probe reaches 16 m
  // below the base height, the placing probe 50 m.
  struct Case {
    float deep;
    bool placed, search;
  };
  for (const Case c : {Case{-15.5f, true, true}, Case{-16.5f, true, false},
                       Case{-49.5f, true, false}, Case{-50.5f, false, false}}) {
    // With the vehicle at (0.5, 1.5) only the wheel at (1.5, 3.5) is over the deep part; the other
    // three stand at height 0. The depths lie half a metre either side of 16 and 50, so each limit
    // is tested from both sides.
    const auto world =
        height_field([&](int x, int z) { return x >= 1 && z >= 2 ? c.deep : 0.0f; }, 6);
    EXPECT_EQ(settle_placed_vehicle(car(), {0.5f, 0, 1.5f}, 0.0f, 0.0f, world).has_value(),
              c.placed)
        << c.deep;
    EXPECT_EQ(settle_vehicle_on_ground(car(), {0.5f, 0, 1.5f}, 0.0f, 0.0f, world).has_value(),
              c.search)
        << c.deep;
  }
}

TEST(VehicleSettleTest, PolynomialAcosFollowsTheLibraryClosely) {
  EXPECT_EQ(polynomial_acos(1.0f), 0.0f);
  EXPECT_FLOAT_EQ(polynomial_acos(0.0f), 1.5707963f);
  // The step is 1/32, which a float holds exactly, so the loop reaches 1.0 itself after 33 values.
  for (float v = 0.0f; v <= 1.0f; v += 0.03125f)
    EXPECT_NEAR(polynomial_acos(v), std::acos(v), 1e-6f) << v;
}

}  // namespace
}  // namespace kq::alpha::scene
