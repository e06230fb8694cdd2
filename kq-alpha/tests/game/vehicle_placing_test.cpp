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
  EXPECT_NEAR(edge.y, 2.0f + 4.4f + 0.3f, 0.01f);
  // Nothing below at all: no body.
  EXPECT_FALSE(place_vehicle(physics, rig, vehicle, engine::Vec3(2000, 2, 0), 0.0f));
}

TEST_F(VehiclePlacing, SheAndTheRidersStepOutOnTheSeatsSide) {
  props::testing::add_floor(physics, 0.0f);
  const float half_turn = 3.14159265f;
  const auto body = place_vehicle(physics, rig, vehicle, engine::Vec3(10, 0, 0), half_turn);
  ASSERT_TRUE(body);
  const auto m = *engine::vehicle_matrix(physics, *body);
  const engine::RigBox& box = vehicle.part_box;
  EXPECT_EQ(exit_spot(box, std::nullopt), engine::Vec3(-1.7f, 0, 0));
  EXPECT_EQ(exit_spot(box, engine::Vec3(0.0f, 0.5f, 0.3f)), engine::Vec3(1.7f, 0, 0.3f));  // the middle: max side
  EXPECT_EQ(exit_spot(box, engine::Vec3(-0.4f, 0.5f, 0.3f)), engine::Vec3(-1.7f, 0, 0.3f));

  player::HeroCharacter hero;
  hero.seat = player::SeatRef{};
  hero.body.velocity_x = 3;
  hero.body.grounded = true;
  step_out_beside_vehicle(physics, body, box, engine::Vec3(-0.4f, 0.5f, 0.3f), hero);
  const engine::Vec3 want(m * glm::vec4(-1.7f, 0, 0.3f, 1));
  EXPECT_NEAR(hero.body.position.x, want.x, 1e-4f);
  EXPECT_NEAR(hero.body.position.x, 11.7f, 0.01f);  // turned about: her left is +x
  EXPECT_NEAR(hero.body.position.z, want.z, 1e-4f);
  EXPECT_EQ(hero.body.velocity_x, 0.0f);
  EXPECT_FALSE(hero.body.grounded);
  EXPECT_FALSE(hero.seat);
  EXPECT_NEAR(std::fabs(hero.facing), half_turn, 1e-3f);

  kq::ScopedLogCapture log;
  std::vector<std::string> seen;
  const std::vector<std::string> riders = {"soldier", "ghost"};
  put_out_riders(physics, body, box, std::nullopt, riders,
                 [&](std::string_view kind, const engine::Vec3& spot) {
                   seen.push_back(kq::format("{} {:.1}", kind, std::array{spot.x, spot.y, spot.z}));
                   return kind == "soldier";
                 });
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[0].find("hijack: soldier put out at ["), std::string::npos);
  EXPECT_NE(log.lines()[0].find("]: stands there"), std::string::npos);
  EXPECT_NE(log.lines()[1].find("]: their kind isn't in: not drawn"), std::string::npos);

  // A vehicle without a body: she only leaves her seat, and no rider is put out.
  hero.seat = player::SeatRef{};
  hero.body.position = engine::Vec3(1, 2, 3);
  step_out_beside_vehicle(physics, std::nullopt, box, std::nullopt, hero);
  EXPECT_FALSE(hero.seat);
  EXPECT_EQ(hero.body.position, engine::Vec3(1, 2, 3));
  put_out_riders(physics, std::nullopt, box, std::nullopt, riders,
                 [&](std::string_view, const engine::Vec3&) { return true; });
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(DriverSeats, NamesHoldingDriverInAnyCase) {
  std::vector<Rider> riders = {{"seat_passenger", "civ"}, {"Driver", "soldier_a"},
                               {"drive", "civ_b"},        {"seat_DRIVER_2", "soldier_b"}};
  kq::ScopedLogCapture log;
  EXPECT_EQ(take_drivers(riders, "Jeep"), (std::vector<std::string>{"soldier_a", "soldier_b"}));
  EXPECT_EQ(riders, (std::vector<Rider>{{"seat_passenger", "civ"}, {"drive", "civ_b"}}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"hijack: she takes the Jeep from its driver"}));
  EXPECT_TRUE(take_drivers(riders, "Jeep").empty());
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace kq::alpha::game
