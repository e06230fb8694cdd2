/*
 * Fires the guns of a vehicle she is sitting in, both the built-in ones and those on mounts, and
 * reads the results from the combat state: cooldowns, effects, projectiles and sounds. seated()
 * prepares the island, then each test takes a context from it and calls the fire function
 * directly. Those calls set the cooldown but do not wait for it, so several shots can follow each
 * other with no time passing.
 */
#include "kq-alpha/combat/vehicle_guns.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::engine::Vec3;

// She sits in a jeep at the origin, aiming along +z.
CombatIsland seated(bool tank = false) {
  CombatIsland island;
  auto& v = island.add_jeep({0, 0.5f, 0});
  v.own_gun = true;
  v.own_gun_point = {0, 1.5f, 2.5f};
  if (tank) v.kind = "tank";
  // Vehicle 0, seat 0: the jeep added above, which is why the tests fire with vehicle index 0.
  island.hero.seat = kq::alpha::player::SeatRef{0, 0};
  island.hero.seat_camera = kq::alpha::player::SeatCamera{{0, 2, 0}, 0};
  island.hero.seat_pitch_offset = 0;
  return island;
}

TEST(FireVehicleGun, TheBuiltInMachineGunsCooldowns) {
  CombatIsland island = seated();
  // The context refers to the island rather than copying it: the launcher given to the jeep
  // further down is seen by the next call.
  auto ctx = island.ctx();
  fire_vehicle_gun(island.combat, ctx, 0, 0);
  EXPECT_EQ(island.combat.cooldown[0], 0.09f);
  EXPECT_EQ(island.combat.effects.front().kind, EffectKind::Tracer);
  // A car's second gun needs a slow launcher of its own.
  const auto effects = island.combat.effects.size();
  fire_vehicle_gun(island.combat, ctx, 0, 1);
  EXPECT_EQ(island.combat.effects.size(), effects);
  island.vehicles[0].own_launcher = kq::alpha::traffic::OwnLauncher{60, 4, 80, std::nullopt, 0};
  fire_vehicle_gun(island.combat, ctx, 0, 1);
  EXPECT_FLOAT_EQ(island.combat.cooldown[1], 0.1333f);
}

// Unlike a car, a tank needs no launcher record for either gun: the first sends a rocket at 150
// m/s with a 2.5 s cooldown, and the second still gets its 0.1333 s.
TEST(FireVehicleGun, ATankFiresStreakingRocketsWithoutALauncherRecord) {
  CombatIsland island = seated(true);
  auto ctx = island.ctx();
  fire_vehicle_gun(island.combat, ctx, 0, 0);
  EXPECT_EQ(island.combat.cooldown[0], 2.5f);
  ASSERT_EQ(island.combat.projectiles.size(), 1u);
  // Refers into the projectile list, so it is read before the second gun fires, as a longer list
  // could move its elements.
  const auto& r = std::get<projectile::Rocket>(island.combat.projectiles[0]);
  EXPECT_NEAR(glm::length(r.velocity), 150, 1e-3);
  EXPECT_TRUE(r.streak);
  // Index 0 plus one, keeping 0 free for rockets from no vehicle.
  EXPECT_EQ(r.from_vehicle, 1u);
  EXPECT_TRUE(is_default_blast(r.blast));
  EXPECT_EQ(island.vehicles[0].rounds_fired, 1u);
  EXPECT_EQ(island.combat.sounds[0].tag(), 5u);
  fire_vehicle_gun(island.combat, ctx, 0, 1);
  EXPECT_FLOAT_EQ(island.combat.cooldown[1], 0.1333f);
}

TEST(FireVehicleGun, AFixedGunFiresAlongItsBarrelUnlessTheCrosshairIsOnIt) {
  struct Case {
    float yaw_degrees;
    bool to_crosshair;
  } cases[] = {{3, true}, {10, false}};
  for (const Case& k : cases) {
    CombatIsland island = seated();
    island.hero.yaw = k.yaw_degrees * 3.14159265f / 180;
    island.hero.pitch = 0;
    // Gives the crosshair something to rest on about 60 m out. At 3 degrees that point is some 3 m
    // to the side, so a shot toward it has x near 0.05; a shot along the barrel keeps x near 0.
    island.add_wall(1, {0, 0, 60}, {80, 30, 0.5f});
    auto ctx = island.ctx();
    fire_vehicle_gun(island.combat, ctx, 0, 0);
    const TimedEffect& tracer = island.combat.effects.front();
    const Vec3 d = glm::normalize(tracer.end - tracer.point);
    EXPECT_EQ(std::fabs(d.x) > 0.01f, k.to_crosshair) << k.yaw_degrees;
  }
}

TEST(FireVehicleMount, AWreckedVehiclesMountHandlesTheRequest) {
  CombatIsland island = seated();
  kq::alpha::traffic::MountPlace mount;
  mount.seat_key = kq::assets::hash_name("seat_driver");
  mount.weapon = kq::engine::WeaponTemplate{};
  island.vehicles[0].mounts.push_back(mount);
  island.vehicles[0].wrecked = true;
  auto ctx = island.ctx();
  // True means the mount took the request, not that it fired: the wreck leaves no effects. False
  // is kept for a gun without a mount, or a vehicle index that does not exist, such as 5.
  EXPECT_TRUE(fire_vehicle_mount(island.combat, ctx, 0, 0));
  EXPECT_TRUE(island.combat.effects.empty());
  EXPECT_FALSE(fire_vehicle_mount(island.combat, ctx, 0, 1));  // no mount for the second gun
  EXPECT_FALSE(fire_vehicle_mount(island.combat, ctx, 5, 0));
}

TEST(FireVehicleMount, HardpointsTakeTurnsAndTheFirstShotIsLogged) {
  CombatIsland island = seated();
  auto rig = std::make_shared<kq::engine::DrivableRig>();
  rig->rest_matrices = {kq::engine::Mat4(1.0f), kq::engine::Mat4(1.0f), kq::engine::Mat4(1.0f)};
  // Each hardpoint's x equals its index, so the start of a tracer tells which one fired.
  for (int i = 0; i < 3; ++i) rig->rest_matrices[i][3] = glm::vec4(static_cast<float>(i), 1.5f, 2.5f, 1);
  island.vehicles[0].rig = rig;
  kq::alpha::traffic::MountPlace mount;
  mount.seat_key = kq::assets::hash_name("seat_driver");
  kq::engine::WeaponTemplate gun;
  gun.name = "Mounted MG";
  gun.rate_of_fire = 600;
  mount.weapon = gun;
  mount.hardpoints = {0u, 1u, 2u};
  island.vehicles[0].mounts.push_back(mount);
  auto ctx = island.ctx();
  // Has to exist before the first shot, whose line it is meant to catch.
  kq::ScopedLogCapture log;
  std::vector<float> xs;
  for (int i = 0; i < 4; ++i) {
    // Cleared so that front() is this shot's tracer and not the first one's.
    island.combat.effects.clear();
    ASSERT_TRUE(fire_vehicle_mount(island.combat, ctx, 0, 0));
    xs.push_back(island.combat.effects.front().point.x);
  }
  EXPECT_NEAR(xs[0], 0, 1e-4);
  EXPECT_NEAR(xs[1], 1, 1e-4);
  EXPECT_NEAR(xs[2], 2, 1e-4);
  // The fourth shot wraps round to the first of the three hardpoints.
  EXPECT_NEAR(xs[3], 0, 1e-4);
  // 600 rounds a minute is 60 / 600 = 0.1 s between shots.
  EXPECT_FLOAT_EQ(island.combat.cooldown[0], 0.1f);
  ASSERT_GE(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("vehicle fire: Mounted MG (Round, 600 a minute) from node Some(0) at [", 0), 0u);
  EXPECT_NE(log.lines()[0].find("3 hardpoints, ammo 0 m/s None"), std::string::npos);
}

}  // namespace
