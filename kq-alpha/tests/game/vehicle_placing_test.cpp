/*
 * Places vehicles in a fresh physics world and reads back where their bodies ended up, then checks
 * how drivers are taken off a rider list. The fixture supplies the world, a car rig and a vehicle
 * description, which a test adjusts before calling place_vehicle. The returned body id goes
 * through placed_at to become a position.
 */
#include "kq-alpha/game/vehicle_placing.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::game {
namespace {

const scene::SettleWheel kWheels[] = {
    {{0.8f, 0.35f, 1.4f}, 0.35f}, {{-0.8f, 0.35f, 1.4f}, 0.35f},
    {{0.8f, 0.35f, -1.4f}, 0.35f}, {{-0.8f, 0.35f, -1.4f}, 0.35f}};

struct VehiclePlacing : ::testing::Test {
  engine::PhysicsWorld physics = engine::new_physics_world();
  engine::VehicleRigView rig = traffic::testing::car_view();
  PlacingVehicle vehicle{"car", 0.0f, kWheels, {engine::Vec3(-0.9f, 0, -2.2f), engine::Vec3(0.9f, 1.2f, 2.2f)}};

  // ASSERT macros need a void function, so this one uses EXPECT and returns NaN for a missing
  // matrix, which makes the caller's comparisons fail too.
  engine::Vec3 placed_at(std::optional<std::uint32_t> body) {
    EXPECT_TRUE(body);
    const auto m = engine::vehicle_matrix(physics, body.value_or(0));
    EXPECT_TRUE(m);
    return m ? engine::Vec3((*m)[3]) : engine::Vec3(NAN);
  }
};

TEST_F(VehiclePlacing, ABoatFloatsAtSeaUnlessBeached) {
  physics.sea_level = 0.0f;
  vehicle.class_word = "boat";
  vehicle.float_offset = 3.0f;  // over deep water the offset plays no part
  auto at = placed_at(place_vehicle(physics, rig, vehicle, engine::Vec3(10, 0, 10), 0.0f));
  EXPECT_FLOAT_EQ(at.y, -0.35f);
  EXPECT_FLOAT_EQ(at.x, 10.0f);
  // Ground 1 m up: the float height -0.35 + 0.5 lies below it, so it rests like a car.
  props::testing::add_floor(physics, 1.0f);
  vehicle.float_offset = 0.5f;
  at = placed_at(place_vehicle(physics, rig, vehicle, engine::Vec3(30, 1, 10), 0.0f));
  EXPECT_GT(at.y, 1.0f);
  // Ground below the float height: afloat again.
  vehicle.float_offset = 2.0f;
  // The float height is now -0.35 + 2.0 = 1.65, above the ground at 1. The offset only decides
  // whether it floats; the resting height stays -0.35.
  at = placed_at(place_vehicle(physics, rig, vehicle, engine::Vec3(50, 1, 10), 0.0f));
  EXPECT_FLOAT_EQ(at.y, -0.35f);
}

TEST_F(VehiclePlacing, ACarSettlesOrIsDroppedUpright) {
  props::testing::add_floor(physics, 2.0f);
  const auto body = place_vehicle(physics, rig, vehicle, engine::Vec3(0, 2, 0), 0.5f);
  const engine::Vec3 at = placed_at(body);
  EXPECT_NEAR(at.y, 2.3f, 0.05f);
  // A wheel past the floor's edge finds no ground: dropped at ground + 4.4 + 0.3.
  const engine::Vec3 edge = placed_at(place_vehicle(physics, rig, vehicle, engine::Vec3(499.5f, 2, 0), 0.0f));
  // With x at 499.5, the wheels at +0.8 reach 500.3 and are the ones off the floor. The drop
  // height comes to 6.7.
  EXPECT_NEAR(edge.y, 2.0f + 4.4f + 0.3f, 0.01f);
  // Nothing below at all: no body.
  EXPECT_FALSE(place_vehicle(physics, rig, vehicle, engine::Vec3(2000, 2, 0), 0.0f));
}

TEST(DriverSeats, NamesHoldingDriverInAnyCase) {
  std::vector<Rider> riders = {{"seat_passenger", "civ"}, {"Driver", "soldier_a"},
                               {"drive", "civ_b"},        {"seat_DRIVER_2", "soldier_b"}};
  kq::ScopedLogCapture log;
  // The names come back in list order. "drive" lacks the final r and so stays seated.
  EXPECT_EQ(take_drivers(riders, "Jeep"), (std::vector<std::string>{"soldier_a", "soldier_b"}));
  EXPECT_EQ(riders, (std::vector<Rider>{{"seat_passenger", "civ"}, {"drive", "civ_b"}}));
  // Two drivers were removed, but the call logs a single line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"hijack: she takes the Jeep from its driver"}));
  EXPECT_TRUE(take_drivers(riders, "Jeep").empty());
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace kq::alpha::game
