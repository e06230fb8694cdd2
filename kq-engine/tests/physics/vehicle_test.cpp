/*
 * Tests vehicles from the rig description through to the moving body. car() describes a vehicle,
 * build_vehicle_body or spawn_vehicle_body turns it into a chassis with a wheel controller,
 * drive_vehicle applies the input, and physics_step advances the world. Input has to be given
 * before the step it should act on, so the driving loops call the two in that order. Many tests
 * read the engine straight after drive_vehicle, with no step between, to see the exact forces,
 * brakes and steering it set. The rest let the world run and check positions and speeds, and the
 * last two test gear and torque arithmetic without a world.
 */
#include "kq-engine/physics/vehicle_body.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-core/log.hpp"
#include "kq-engine/physics/drive.hpp"
#include "kq-engine/physics/engine_drive.hpp"
#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

constexpr float kDt = 1.0f / 60.0f;

// A 1200 kg car: hull (+-0.9, 0..1.2, +-2.2), four 0.35 m wheels, the front pair steered.
VehicleRigView car(const VehiclePhysicsTemplate* t = nullptr) {
  VehicleRigView r;
  r.drivable_kind = "car";
  r.hull_box = {Vec3(-0.9f, 0, -2.2f), Vec3(0.9f, 1.2f, 2.2f)};
  // The order matters to the tests below: wheels 0 and 1 are the steered front pair, 2 and 3 the
  // rear pair.
  r.wheels = {{Vec3(0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1}, {Vec3(-0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1},
              {Vec3(0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0}, {Vec3(-0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0}};
  r.mass = 1200;
  // The view takes over the caller's pointer, so the template must stay alive for as long as the
  // view is used.
  r.template_block = t;
  return r;
}

// Flat ground at y = 0 is in the world before each test. Tests that need an empty world or several
// fresh ones make their own.
class VehicleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_object_body(w, owner(0, 1), flat_ground(0, 200), Vec3(0), Quat(1, 0, 0, 0));
  }
  PhysicsWorld w = new_physics_world();
};

TEST_F(VehicleTest, ChassisMassAndWheelsAsHandedToTheEngine) {
  const std::uint32_t id = build_vehicle_body(w, car(), Vec3(0, 0.01f, 0), Quat(1, 0, 0, 0));
  const VehicleBody& v = w.vehicles[id];
  const auto& colliders = w.engine->colliders(v.chassis);
  ASSERT_EQ(colliders.size(), 1u);
  const auto half = shape_box_half_extents(*colliders[0].shape);
  // bottom = min(0.35, 1.0) so the box is (0.9, 0.425, 2.2) about y = 0.775.
  EXPECT_NEAR(half->x, 0.9f, 1e-5f);
  EXPECT_NEAR(half->y, 0.425f, 1e-5f);
  EXPECT_NEAR(colliders[0].place.translation.y, 0.775f, 1e-5f);
  const auto mass = *w.engine->mass_properties(v.chassis);
  EXPECT_NEAR(mass.mass, 1200, 1e-2f);
  // The centre of mass sits 0.8 of the half height below the middle of the box: 0.775 - 0.34 =
  // 0.435. This low point keeps the car from tipping easily.
  EXPECT_NEAR(mass.centre_of_mass.y, 0.775f - 0.8f * 0.425f, 1e-5f);
  // The inertia is that of a solid box, mass / 12 times the sum of two squared full sides, scaled
  // by 1.5. That makes k = 150, and about x it gives 150 x (0.7225 + 19.36) = 3012.
  const float k = 1200.0f / 12 * 1.5f;
  EXPECT_NEAR(mass.principal_inertia.x, k * (0.85f * 0.85f + 4.4f * 4.4f), 0.5f);
  EXPECT_NEAR(mass.principal_inertia.y, k * (1.8f * 1.8f + 4.4f * 4.4f), 0.5f);
  EXPECT_NEAR(mass.principal_inertia.z, k * (1.8f * 1.8f + 0.85f * 0.85f), 0.5f);
  EXPECT_EQ(w.engine->groups(v.chassis), kChassisGroups);
  EXPECT_NEAR(w.engine->friction(v.chassis), 0.6f, 1e-6f);
  EXPECT_EQ(w.engine->damping(v.chassis), std::pair(0.02f, 0.5f));

  ASSERT_EQ(w.engine->wheel_count(v.controller), 4u);
  const WheelState front = w.engine->wheel(v.controller, 0);
  const float c = 0.5f * 9.81f / (2 * 40);  // half the weight on two front wheels
  EXPECT_NEAR(front.desc.connection.x, 0.8f, 1e-5f);
  // The spring is fixed 0.3 m above the wheel centre: 0.35 + 0.3. Its rest length adds c, about
  // 0.061, so that under the car's own weight it shortens to 0.3 and the wheel sits where the rig
  // puts it.
  EXPECT_NEAR(front.desc.connection.y, 0.65f, 1e-5f);
  EXPECT_NEAR(front.desc.connection.z, 1.4f, 1e-5f);
  EXPECT_NEAR(front.desc.rest_length, c + 0.3f, 1e-5f);
  EXPECT_NEAR(front.desc.max_travel, c + 0.3f, 1e-4f);
  EXPECT_EQ(front.desc.radius, 0.35f);
  EXPECT_EQ(front.desc.stiffness, 40.0f);
  EXPECT_EQ(front.desc.compression, 2.0f);
  EXPECT_EQ(front.desc.damping, 3.0f);
  EXPECT_EQ(front.desc.friction_slip, 2.0f);
  EXPECT_EQ(front.desc.max_force, 48000.0f);
  EXPECT_EQ(v.max_speed, 30.0f);
  EXPECT_EQ(v.max_reverse_speed, 8.0f);
  EXPECT_EQ(v.heli_state, 2);
  EXPECT_FALSE(v.bike);
}

TEST_F(VehicleTest, ClassRules) {
  VehicleRigView bare = car();
  // Without wheels the body must still be built, and the wheel queries must give zero counts and
  // an empty list.
  bare.wheels.clear();
  const auto a = build_vehicle_body(w, bare, Vec3(20, 5, 0), Quat(1, 0, 0, 0));
  EXPECT_EQ(wheels_on_ground(w, a), std::pair(0u, 0u));
  EXPECT_TRUE(wheel_drop_offsets(w, a).empty());
  // No wheels: bottom = min(0, 1.0), a box 0.6 high.
  EXPECT_NEAR(shape_box_half_extents(*w.engine->colliders(w.vehicles[a].chassis)[0].shape)->y, 0.6f,
              1e-5f);

  VehicleRigView bike = car();
  // The kind is still "car", so having two wheels is what makes it a bike. With no template the
  // bike gets the tuning values listed here.
  bike.wheels.resize(2);
  const auto b = build_vehicle_body(w, bike, Vec3(30, 5, 0), Quat(1, 0, 0, 0));
  ASSERT_TRUE(w.vehicles[b].bike);
  EXPECT_EQ(*w.vehicles[b].bike, (BikeTuning{5, 1.5f, 20, 10, 10, 1}));

  VehiclePhysicsTemplate heli_t;
  heli_t.helicopter = FlightTuning{};
  VehicleRigView heli = car(&heli_t);
  heli.drivable_kind = "helicopter";
  // The hull is 2.5 m to each side, but the chassis box is narrowed to 1.6, as the check below
  // shows.
  heli.hull_box = {Vec3(-2.5f, 0, -4), Vec3(2.5f, 2, 4)};
  const auto h = build_vehicle_body(w, heli, Vec3(40, 5, 0), Quat(1, 0, 0, 0));
  EXPECT_NEAR(shape_box_half_extents(*w.engine->colliders(w.vehicles[h].chassis)[0].shape)->x, 1.6f,
              1e-5f);
  EXPECT_EQ(w.vehicles[h].heli_state, 1);

  VehicleRigView boat = car();
  // The kind alone changes the top speed from 30 to 18 and adds the nine buoyancy points, three by
  // three; the reverse speed limit stays at 8.
  boat.drivable_kind = "boat";
  const auto s = build_vehicle_body(w, boat, Vec3(50, 5, 0), Quat(1, 0, 0, 0));
  EXPECT_EQ(w.vehicles[s].max_speed, 18.0f);
  EXPECT_EQ(w.vehicles[s].max_reverse_speed, 8.0f);
  ASSERT_TRUE(w.vehicles[s].hull_points);
  EXPECT_EQ(w.vehicles[s].hull_points->size(), 9u);
  EXPECT_EQ(w.vehicles[s].boat.reverse_speed, 4.0f);
}

TEST_F(VehicleTest, RestsOnItsWheelsAndParkedDoesNotMove) {
  const std::uint32_t id = spawn_vehicle_body(w, car(), Vec3(0, 0.01f, 0), 0);
  // Two seconds let the springs settle before the height is checked.
  for (int i = 0; i < 120; ++i) physics_step(w, kDt);
  EXPECT_EQ(wheels_on_ground(w, id), std::pair(4u, 4u));
  EXPECT_NEAR((*vehicle_matrix(w, id))[3].y, 0.0f, 0.05f);
  set_vehicle_parked(w, id, true);
  // Parking twice must equal parking once. If the second call stored the parked state as the one
  // to restore, the checks after unparking would fail.
  set_vehicle_parked(w, id, true);
  const Mat4 before = *vehicle_matrix(w, id);
  // A parked vehicle must not take on a speed: after thirty more steps its matrix has to be
  // exactly the same, not just close.
  set_vehicle_velocity(w, id, Vec3(5, 0, 0));
  for (int i = 0; i < 30; ++i) physics_step(w, kDt);
  EXPECT_EQ(*vehicle_matrix(w, id), before);
  EXPECT_EQ(vehicle_speed(w, id), 0.0f);
  set_vehicle_parked(w, id, false);
  EXPECT_TRUE(w.engine->is_dynamic(w.vehicles[id].chassis));
  EXPECT_EQ(w.engine->groups(w.vehicles[id].chassis), kChassisGroups);
}

TEST_F(VehicleTest, FullThrottleWithoutGearboxDrives) {
  const std::uint32_t id = spawn_vehicle_body(w, car(), Vec3(0, 0.01f, 0), 0);
  // The car settles first, so that the force below is the one for a car at rest: 1200 x 4 / 4
  // wheels = 1200.
  for (int i = 0; i < 60; ++i) physics_step(w, kDt);
  drive_vehicle(w, id, DriveInput{1, 0, 0, 0});
  // At rest: e = m x 4 / n per wheel.
  EXPECT_NEAR(w.engine->wheel(w.vehicles[id].controller, 0).engine_force, 1200.0f, 1.0f);
  EXPECT_TRUE(vehicle_engine_driven(w, id));
  // At the starting push of 4 m/s² two seconds would give about 8 m/s; the limit of 3 leaves room
  // for losses.
  for (int i = 0; i < 120; ++i) {
    drive_vehicle(w, id, DriveInput{1, 0, 0, 0});
    physics_step(w, kDt);
  }
  EXPECT_GT(vehicle_speed(w, id), 3.0f);
  EXPECT_GT(vehicle_forward_speed(w, id), 3.0f);
  EXPECT_GT((*vehicle_matrix(w, id))[3].z, 3.0f);
  // Reverse while rolling forward brakes instead and lights the brake lights.
  drive_vehicle(w, id, DriveInput{-1, 0, 0, 0});
  EXPECT_TRUE(w.vehicles[id].brake_lights);
  EXPECT_EQ(w.engine->wheel(w.vehicles[id].controller, 0).engine_force, 0.0f);
  // The brake value is an impulse for one step, shared by the wheels: 8 m/s² x 1200 kg / 60 / 4 =
  // 40.
  EXPECT_NEAR(w.engine->wheel(w.vehicles[id].controller, 0).brake, 8 * 1200 * kDt / 4, 1e-2f);
}

TEST_F(VehicleTest, BrakesPerWheel) {
  const std::uint32_t id = spawn_vehicle_body(w, car(), Vec3(0, 0.01f, 0), 0);
  const std::uint32_t c = w.vehicles[id].controller;
  drive_vehicle(w, id, DriveInput{0, 0, 1, 0});
  // The third input value brakes the rear far harder than the front: 0.6 x 1200 / 60 / 4 = 3 at a
  // front wheel, and 45 with the factor 9 at a rear one.
  EXPECT_NEAR(w.engine->wheel(c, 0).brake, 0.6f * 1200 * kDt / 4, 1e-3f);
  EXPECT_NEAR(w.engine->wheel(c, 2).brake, 9 * 1200 * kDt / 4, 1e-3f);
  // The fourth value, called idle in the helicopter test, gives the same 45 at the rear wheels but
  // must leave the brake lights off.
  drive_vehicle(w, id, DriveInput{0, 0, 0, 1});
  EXPECT_NEAR(w.engine->wheel(c, 2).brake, 9 * 1200 * kDt / 4, 1e-3f);
  EXPECT_FALSE(w.vehicles[id].brake_lights);
}

TEST_F(VehicleTest, SteeringRateWithBadRatesStaysBounded) {
  VehiclePhysicsTemplate t;
  t.handling = Handling{};
  t.handling->max_steer_angle = 0.5f;
  // A rate of -2 acts as 2, so one tick of full steering gives 2 / 60 = 0.033. NaN must give 0,
  // because a NaN angle would otherwise stay in the steering and spread into the body.
  for (float rate : {-2.0f, NAN}) {
    t.handling->steer_speed = rate;
    t.handling->low_speed_steer_speed = rate;
    PhysicsWorld s = new_physics_world();
    const std::uint32_t id = spawn_vehicle_body(s, car(&t), Vec3(0, 5, 0), 0);
    drive_vehicle(s, id, DriveInput{0, 1, 0, 0});
    const float expected = std::isnan(rate) ? 0.0f : 2.0f * kDt;
    EXPECT_NEAR(s.vehicles[id].steering, expected, 1e-6f) << rate;
    EXPECT_NEAR(s.engine->wheel(s.vehicles[id].controller, 0).steering, expected, 1e-6f);
    // Wheel 2 is on the rear axle and stays straight.
    EXPECT_EQ(s.engine->wheel(s.vehicles[id].controller, 2).steering, 0.0f);
  }
}

TEST_F(VehicleTest, TankSkidSteersWithoutSteeringItsWheels) {
  VehicleRigView tank = car();
  // The track flag makes steering turn the whole chassis: drive_vehicle sets a yaw rate, 0.9 at
  // full input, at once and without a physics step, while the wheel angles stay 0.
  tank.tracked = true;
  const std::uint32_t id = spawn_vehicle_body(w, tank, Vec3(0, 0.01f, 0), 0);
  drive_vehicle(w, id, DriveInput{0, 1, 0, 0});
  EXPECT_EQ(w.engine->wheel(w.vehicles[id].controller, 0).steering, 0.0f);
  EXPECT_NEAR(w.engine->angular_velocity(w.vehicles[id].chassis).y, 0.9f, 1e-5f);
}

TEST_F(VehicleTest, WreckLowersTheBoxOnceAndIgnoresInput) {
  const std::uint32_t id = spawn_vehicle_body(w, car(), Vec3(0, 0.01f, 0), 0);
  wreck_vehicle_body(w, id);
  const VehicleBody& v = w.vehicles[id];
  // A copy, so that it keeps the collider as it was after the first wreck call.
  const BodyCollider box = w.engine->colliders(v.chassis)[0];
  // low = 0.65 - 0.3 - 0.245 = 0.105; the box reaches from there to its top 1.2.
  const float half = (1.2f - 0.105f) / 2;
  EXPECT_NEAR(shape_box_half_extents(*box.shape)->y, half, 1e-5f);
  EXPECT_NEAR(box.place.translation.y, 0.105f + half, 1e-5f);
  EXPECT_NEAR(w.engine->friction(v.chassis), 0.9f, 1e-6f);
  EXPECT_EQ(w.engine->damping(v.chassis), std::pair(1.5f, 1.5f));
  // With no grip left in the wheels, friction of the hull and the raised damping bring the wreck
  // to a stop.
  EXPECT_EQ(w.engine->wheel(v.controller, 1).desc.friction_slip, 0.0f);
  // A second call must not lower the box again; the half height stays the same.
  wreck_vehicle_body(w, id);
  EXPECT_NEAR(shape_box_half_extents(*w.engine->colliders(v.chassis)[0].shape)->y, half, 1e-5f);
  // Full throttle on a wreck must not count as engine driven.
  drive_vehicle(w, id, DriveInput{1, 0, 0, 0});
  EXPECT_FALSE(vehicle_engine_driven(w, id));
}

TEST_F(VehicleTest, RightingKeepsTheHeadingAndLifts) {
  // The car hangs at y = 3, turned 0.7 about the vertical and then rolled 2.5 about its own
  // length, which leaves it almost on its roof.
  const std::uint32_t id =
      build_vehicle_body(w, car(), Vec3(0, 3, 0),
                         glm::angleAxis(0.7f, Vec3(0, 1, 0)) * glm::angleAxis(2.5f, Vec3(0, 0, 1)));
  right_vehicle(w, id);
  const Mat4 m = *vehicle_matrix(w, id);
  // Column 1 is the car's up axis, so a y of 1 means fully upright. The height goes from 3 to 4.5,
  // a lift of 1.5 m that makes room for the turn.
  EXPECT_NEAR(m[1].y, 1.0f, 1e-5f);
  EXPECT_NEAR(m[3].y, 4.5f, 1e-5f);
  const Vec3 f(m[2]);
  // Column 2 is the forward axis, and atan2(x, z) gives back the heading of 0.7 that the roll must
  // not change.
  EXPECT_NEAR(std::atan2(f.x, f.z), 0.7f, 1e-4f);
  remove_vehicle_body(w, id);
  // After removal the id gives no matrix and a velocity of zero, and removing it again does
  // nothing.
  EXPECT_FALSE(vehicle_matrix(w, id));
  EXPECT_EQ(vehicle_velocity(w, id), Vec3(0));
  remove_vehicle_body(w, id);
}

TEST_F(VehicleTest, RaysFindVehiclesAndContactsListThem) {
  VehicleRigView tank = car();
  // The turret becomes a second collider on the same chassis, which lets the contact check below
  // show that two colliders still count as one vehicle.
  tank.turret_box = RigBox{Vec3(-0.5f, 1.2f, -0.5f), Vec3(0.5f, 1.6f, 0.5f)};
  const std::uint32_t a = spawn_vehicle_body(w, tank, Vec3(0, 0.01f, 0), 0);
  ASSERT_EQ(w.engine->colliders(w.vehicles[a].chassis).size(), 2u);
  for (int i = 0; i < 60; ++i) physics_step(w, kDt);
  const auto hit = ray_cast_vehicle(w, Vec3(0, 10, 0), Vec3(0, -1, 0), 20, std::nullopt);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->second, a);
  // Passing the vehicle itself leaves it out of the cast. The ray then reaches the ground 10 m
  // down, and the empty second value says that no vehicle was hit.
  const auto through = ray_cast_vehicle(w, Vec3(0, 10, 0), Vec3(0, -1, 0), 20, a);
  ASSERT_TRUE(through);
  EXPECT_FALSE(through->second);
  EXPECT_NEAR(through->first, 10.0f, 1e-4f);
  // A wreck lies on its hull box; hull and turret are one chassis, so the ground is listed
  // once.
  wreck_vehicle_body(w, a);
  for (int i = 0; i < 60; ++i) physics_step(w, kDt);
  const auto owners = vehicle_contacts(w, a);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0], owner(0, 1));
  EXPECT_EQ(vehicle_touching_owners(w, a).size(), 1u);
}

TEST_F(VehicleTest, TouchingVehiclesGiveOneDamageContactEachWay) {
  const std::uint32_t a = spawn_vehicle_body(w, car(), Vec3(0, 0.01f, 0), 0);
  // Each hull is 1.8 m wide, so centres 1.78 m apart leave the overlap of 0.02 m.
  const std::uint32_t b = spawn_vehicle_body(w, car(), Vec3(1.78f, 0.01f, 0), 0);
  wreck_vehicle_body(w, a);
  wreck_vehicle_body(w, b);
  physics_step(w, kDt);  // the hulls overlap by 2 cm at several points
  const auto ca = vehicle_contacts_for_damage(w, a);
  const auto cb = vehicle_contacts_for_damage(w, b);
  // Several contact points between the same two vehicles must come out as one entry on each side;
  // otherwise one collision would be counted several times as damage.
  ASSERT_EQ(ca.size(), 1u);
  ASSERT_EQ(cb.size(), 1u);
  EXPECT_EQ(ca[0].vehicle, b);
  EXPECT_EQ(cb[0].vehicle, a);
}

TEST(PhysicsStepTest, BoatsFloatOnlyOnASea) {
  VehicleRigView boat = car();
  boat.drivable_kind = "boat";
  boat.wheels.clear();
  // This world has no ground. Without a sea level the boat falls for four seconds and ends far
  // below -20, while with the sea at 0 buoyancy must hold it within a metre of the surface.
  for (bool sea : {false, true}) {
    PhysicsWorld w = new_physics_world();
    if (sea) w.sea_level = 0.0f;
    const std::uint32_t id = spawn_vehicle_body(w, boat, Vec3(0, 0, 0), 0);
    for (int i = 0; i < 240; ++i) physics_step(w, kDt);
    const float y = (*vehicle_matrix(w, id))[3].y;
    if (sea) {
      EXPECT_GT(y, -1.0f);
    } else {
      EXPECT_LT(y, -20.0f);
    }
  }
}

// Runs the same boat twice with full throttle, once sound and once wrecked before the first step.
// The boat has no wheels, so any forward speed must come from its drive on the water.
TEST(PhysicsStepTest, BoatThrottleDrivesAlongItsHeadingAndWrecksStop) {
  VehicleRigView boat = car();
  boat.drivable_kind = "boat";
  boat.wheels.clear();
  for (bool wrecked : {false, true}) {
    PhysicsWorld w = new_physics_world();
    w.sea_level = 0.0f;
    const std::uint32_t id = spawn_vehicle_body(w, boat, Vec3(0, 0, 0), 0);
    if (wrecked) wreck_vehicle_body(w, id);
    for (int i = 0; i < 120; ++i) {
      drive_vehicle(w, id, DriveInput{1, 0, 0, 0});
      physics_step(w, kDt);
    }
    if (wrecked) {
      EXPECT_LT(vehicle_forward_speed(w, id), 0.5f);
    } else {
      EXPECT_GT(vehicle_forward_speed(w, id), 1.0f);
      // drive_vehicle also stores the input on the vehicle, where the physics step can read it for
      // boats.
      EXPECT_EQ(w.vehicles[id].boat_input.throttle, 1.0f);
    }
  }
}

TEST(DriveTest, BikeRollsBackTowardsUpright) {
  VehicleRigView bike = car();
  bike.wheels.resize(2);
  // Cutting the car to two wheels keeps the front pair, so the second one is moved to the back and
  // made unsteered. That gives one wheel ahead and one behind, as on a bike.
  bike.wheels[1].centre.z = -1.4f;
  bike.wheels[1].steered = 0;
  PhysicsWorld w = new_physics_world();
  const std::uint32_t id =
      build_vehicle_body(w, bike, Vec3(0, 10, 0), glm::angleAxis(0.3f, Vec3(0, 0, 1)));
  // All input is zero and no step is taken, so the roll speed checked below comes from
  // drive_vehicle itself.
  drive_vehicle(w, id, DriveInput{0, 0, 0, 0});
  const Vec3 z = glm::angleAxis(0.3f, Vec3(0, 0, 1)) * Vec3(0, 0, 1);
  // z is the bike's own forward axis and the tilt about it is +0.3, so a negative speed about z
  // turns the bike back towards upright.
  EXPECT_LT(glm::dot(w.engine->angular_velocity(w.vehicles[id].chassis), z), -0.01f);
}

TEST(PhysicsStepTest, HelicopterFallsWithEngineOffAndHoversWhenFlying) {
  VehiclePhysicsTemplate t;
  t.helicopter = FlightTuning{4, 20, 0, 1, 0, 0, 0.2f, 2, 0, 0.3f, 2, 10};
  VehicleRigView heli = car(&t);
  heli.drivable_kind = "helicopter";
  heli.wheels.clear();
  // With idle at 1 the helicopter falls freely: 0.5 x 9.81 x 2² is about 19.6 m in two seconds,
  // which ends below 85. With idle at 0 the gravity scale drops to 0 and, with no input, the
  // height stays at 100.
  for (std::uint8_t idle : {1, 0}) {
    PhysicsWorld w = new_physics_world();
    const std::uint32_t id = spawn_vehicle_body(w, heli, Vec3(0, 100, 0), 0);
    drive_vehicle(w, id, DriveInput{0, 0, 0, idle});
    for (int i = 0; i < 120; ++i) physics_step(w, kDt);
    const float y = (*vehicle_matrix(w, id))[3].y;
    if (idle) {
      EXPECT_LT(y, 85.0f);
      EXPECT_EQ(w.engine->gravity_scale(w.vehicles[id].chassis), 1.0f);
    } else {
      EXPECT_NEAR(y, 100.0f, 0.01f);
      EXPECT_EQ(w.engine->gravity_scale(w.vehicles[id].chassis), 0.0f);
    }
  }
}

TEST(PhysicsStepTest, BudgetFreezesTheOldestAndTheFallen) {
  PhysicsWorld w = new_physics_world();
  // One metre between neighbours keeps the pieces from touching, so none is moved by another
  // before the step.
  for (int i = 0; i < 161; ++i) {
    spawn_shard_body(w, box_piece(Vec3(0.1f), 2), translation(Vec3(float(i), 100, 0)), Vec3(0),
                     Vec3(0));
  }
  spawn_shard_body(w, box_piece(Vec3(0.1f), 2), translation(Vec3(0, -600, 0)), Vec3(0), Vec3(0));
  physics_step(w, kDt);
  // 162 present: the newest (the fallen one) freezes for its height, the two oldest by count.
  EXPECT_FALSE(w.engine->is_dynamic(*prop_body_handle(w, 0)));
  EXPECT_FALSE(w.engine->is_dynamic(*prop_body_handle(w, 1)));
  EXPECT_TRUE(w.engine->is_dynamic(*prop_body_handle(w, 2)));
  EXPECT_TRUE(w.engine->is_dynamic(*prop_body_handle(w, 160)));
  EXPECT_FALSE(w.engine->is_dynamic(*prop_body_handle(w, 161)));
  EXPECT_TRUE(prop_body_matrix(w, 0));  // frozen ones stay present and readable
}

TEST(PhysicsStepTest, VelocityBeforeStepIsRecordedForParkedVehiclesToo) {
  PhysicsWorld w = new_physics_world();
  const std::uint32_t id = spawn_vehicle_body(w, car(), Vec3(0, 50, 0), 0);
  physics_step(w, kDt);
  // Two steps are needed: the first records the speed of 0 the car started with, the second the
  // roughly -0.16 m/s that gravity added in the first.
  physics_step(w, kDt);
  EXPECT_LT(vehicle_velocity_before_step(w, id).y, -0.1f);
  set_vehicle_parked(w, id, true);
  // The step must write the record for a parked vehicle as well, or the old falling speed would
  // stay there and be read as the speed of a later impact.
  physics_step(w, kDt);
  EXPECT_EQ(vehicle_velocity_before_step(w, id), Vec3(0));
}

TEST(PhysicsDeterminismTest, VehiclesStepAlikeInFreshWorlds) {
  // Drives with throttle and half steering on a slightly turned car that first drops onto its
  // springs, so suspension, steering and engine force all feed into the matrix that is compared.
  auto run = [] {
    PhysicsWorld w = new_physics_world();
    add_object_body(w, owner(0, 1), flat_ground(0, 200), Vec3(0), Quat(1, 0, 0, 0));
    const std::uint32_t id = spawn_vehicle_body(w, car(), Vec3(0, 0.2f, 0), 0.3f);
    for (int i = 0; i < 150; ++i) {
      drive_vehicle(w, id, DriveInput{1, 0.5f, 0, 0});
      physics_step(w, kDt);
    }
    return *vehicle_matrix(w, id);
  };
  const Mat4 a = run(), b = run();
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(a[c][r]), std::bit_cast<std::uint32_t>(b[c][r]));
}

TEST(EngineDriveTest, GearsForceAndCurve) {
  Gearbox g;
  g.torque_factor_min_rpm = 0.5f;
  g.torque_factor_max_rpm = 0.6f;
  g.engine_torque = 300;
  g.min_rpm = 1000;
  g.opt_rpm = 3000;
  g.max_rpm = 6000;
  g.upshift_rpm = 5000;
  g.downshift_rpm = 2000;
  g.primary_ratio = 3;
  g.gear_ratios = {3, 2, 0, 1, 1};
  g.reverse_ratio = 3;
  g.wheel_radius = 0.3f;
  // Counting stops at the first ratio of 0, so the two values after it are not gears: {3, 2, 0, 1,
  // 1} has 2.
  EXPECT_EQ(forward_gear_count(g), 2u);
  EXPECT_EQ(select_gear(g, 4, 0), 0u);  // capped to gear 1, then down at 0 rpm
  // rpm = v / 0.3 x 3 x 3 x 60 / 2pi: v for a given rpm in gear 0.
  auto speed_at = [&](float rpm, float ratio) {
    // The inverse of the formula above, so the checks can be written in rpm. For 5001 rpm at ratio
    // 3 it gives about 17.5 m/s.
    return rpm * 2 * 3.14159265f / 60 * 0.3f / (3 * ratio);
  };
  // These speeds lie close to the shift points on purpose: 5001 is just over the upshift at 5000,
  // 4990 just under it, and 1990 just under the downshift at 2000.
  EXPECT_EQ(select_gear(g, 0, speed_at(5001, 3)), 1u);
  EXPECT_EQ(select_gear(g, 0, speed_at(4990, 3)), 0u);
  EXPECT_EQ(select_gear(g, 1, speed_at(1990, 2)), 0u);
  // Full force is gear ratio x primary ratio x torque / wheel radius: 3 x 3 x 300 / 0.3 = 9000.
  // The factor is 0.5 at a standstill, 1 at the best rpm and close to 0.6 just before the maximum,
  // and beyond 6000 rpm the force is cut to 0.
  const float full = 3 * 3 * 300 / 0.3f;
  EXPECT_NEAR(engine_drive_force(g, 0, 0, false), full * 0.5f, 1e-1f);
  EXPECT_NEAR(engine_drive_force(g, 0, speed_at(3000, 3), false), full, 1.0f);
  EXPECT_NEAR(engine_drive_force(g, 0, speed_at(5999, 3), false), full * 0.6f, 2.0f);
  EXPECT_EQ(engine_drive_force(g, 0, speed_at(6010, 3), false), 0.0f);

  const std::array<float, 8> curve{1, 2, 3, 4, 1, 0.5f, 0, 2};
  EXPECT_NEAR(torque_ratio_at(curve, 0, 10, false), 10 * 2 * 0.25f, 1e-5f);
  // The same curve and speed give 20 forward and 10 in reverse, so the last argument picks
  // different values of the curve.
  EXPECT_NEAR(torque_ratio_at(curve, 20, 10, false), 20.0f, 1e-5f);
  EXPECT_NEAR(torque_ratio_at(curve, 20, 10, true), 10.0f, 1e-5f);
}

TEST(EngineDriveTest, ZeroWheelRadiusAndZeroFifthValueGiveNoForce) {
  // Has to be set up before the first call, so that both log lines are caught.
  ScopedLogCapture log;
  Gearbox g;
  g.gear_ratios = {1, 1, 0, 0, 0};
  g.engine_torque = 100;
  g.primary_ratio = 1;
  EXPECT_EQ(engine_drive_force(g, 0, 5, false), 0.0f);
  // The same call again: the force is still 0, but the log checked at the end has the wheel radius
  // line once, so a repeated call must not add another.
  EXPECT_EQ(engine_drive_force(g, 0, 5, false), 0.0f);
  // Engine speed cannot be worked out from a radius of 0, so the current gear is kept.
  EXPECT_EQ(select_gear(g, 1, 5), 1u);
  const std::array<float, 8> curve{1, 1, 1, 1, 0, 1, 0, 1};
  EXPECT_EQ(torque_ratio_at(curve, 1, 10, true), 0.0f);
  // The zero fifth value affects reverse alone; the forward result is still 10.
  EXPECT_EQ(torque_ratio_at(curve, 1, 10, false), 10.0f);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "vehicle: rear wheel radius 0 gives no drive force",
                             "vehicle: a torque curve whose fifth value is 0 gives no reverse force"}));
}

}  // namespace
}  // namespace kq::engine
