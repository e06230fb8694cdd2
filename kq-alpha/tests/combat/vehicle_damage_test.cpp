/*
 * Follows damage to vehicles from its sources, shots and crashes, to the point where a vehicle
 * becomes a wreck. Shots and crashes add to a vehicle's damage, scaled by its own factors or a
 * modifier table, and wreck_if_spent compares that total with a threshold. Since damage
 * accumulates, the tests often prove that something was ignored by finding the total unchanged.
 */
#include "kq-alpha/combat/vehicle_damage.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/tests/combat/combat_fixture.hpp"
#include "kq-engine/physics/physics_step.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::alpha::combat::testing::modifier_table;
using kq::assets::hash_name;
using kq::engine::Vec3;

TEST(WreckRule, ThresholdIsHealthAtLeastOneElseFiveHundred) {
  struct Case {
    std::optional<float> health;
    float damage;
    bool wrecked;
  } cases[] = {{std::nullopt, 499.9f, false}, {std::nullopt, 500, true}, {0.5f, 0.99f, false},
               {0.5f, 1, true},                {200.0f, 200, true}};
  for (const Case& k : cases) {
    CombatIsland island;
    auto& v = island.add_jeep({0, 0.5f, 0});
    v.health = k.health;
    v.damage = k.damage;
    EXPECT_EQ(wreck_if_spent(island.combat, island.physics, v, 0), k.wrecked) << k.damage;
    EXPECT_EQ(v.wrecked, k.wrecked);
    EXPECT_EQ(island.combat.wrecks.size(), k.wrecked ? 1u : 0u);
    // Once only.
    EXPECT_FALSE(wreck_if_spent(island.combat, island.physics, v, 0));
  }
}

// The pair holds one factor for each value of the bool argument: 10 x 0.5 = 5 with false, then 10
// x 2 = 20 more with true, making 25. These factors work without a modifier table.
TEST(ShotHitsVehicle, TemplateFactorsAndWhatBlocksTheShot) {
  CombatIsland island;
  auto& jeep = island.add_jeep({0, 0.5f, 10});
  jeep.damage_factors = std::pair{0.5f, 2.0f};
  const Vec3 from{0, 1.2f, 0};
  const Vec3 north{0, 0, 1};
  shot_hits_vehicle(island.combat, island.physics, island.vehicles, nullptr, 10, from, north, 20, false, std::nullopt);
  EXPECT_FLOAT_EQ(island.vehicles[0].damage, 5);
  shot_hits_vehicle(island.combat, island.physics, island.vehicles, nullptr, 10, from, north, 20, true, std::nullopt);
  EXPECT_FLOAT_EQ(island.vehicles[0].damage, 25);
  // Its own body is left out; so is a car beyond the distance.
  shot_hits_vehicle(island.combat, island.physics, island.vehicles, nullptr, 10, from, north, 20, true,
                    island.vehicles[0].body);
  shot_hits_vehicle(island.combat, island.physics, island.vehicles, nullptr, 10, from, north, 5, true, std::nullopt);
  EXPECT_FLOAT_EQ(island.vehicles[0].damage, 25);
  // A wall in front shields it.
  island.add_wall(9, {0, 1, 5}, {2, 2, 0.2f});
  shot_hits_vehicle(island.combat, island.physics, island.vehicles, nullptr, 10, from, north, 20, true, std::nullopt);
  EXPECT_FLOAT_EQ(island.vehicles[0].damage, 25);
}

// With neither factors of its own nor a table, even 1000 damage charges nothing.
TEST(ShotHitsVehicle, NoDamageTableIgnoresShots) {
  CombatIsland island;
  island.add_jeep({0, 0.5f, 10});
  shot_hits_vehicle(island.combat, island.physics, island.vehicles, nullptr, 1000, {0, 1.2f, 0}, {0, 0, 1}, 20, true,
                    std::nullopt);
  EXPECT_EQ(island.vehicles[0].damage, 0.0f);
}

// One collision yields two records, one for each vehicle as the one hit, and both are charged. The
// pair is then remembered in contact_pairs, which is what stops a lasting contact from being
// charged again on later calls.
TEST(ApplyCarDamage, ChargesAPairOncePerContact) {
  CombatIsland island;
  island.table = modifier_table({"Jeep"}, {"Car"}, {1.0f});
  island.add_jeep({0, 0.01f, 0});
  island.add_jeep({1.78f, 0.01f, 0});
  for (auto& v : island.vehicles) {
    // Must equal the table's row name, or the lookup would find no modifier for the jeep.
    v.modifier_key = hash_name("Jeep");
    kq::engine::wreck_vehicle_body(island.physics, *v.body);
  }
  kq::engine::set_vehicle_velocity(island.physics, *island.vehicles[0].body, {10, 0, 0});
  // The contacts that apply_car_damage reads come from this step, so the velocity has to be set
  // before it.
  kq::engine::physics_step(island.physics, 1.0f / 60);
  const auto crashes = apply_car_damage(island.combat, island.physics, island.vehicles, &*island.table);
  ASSERT_EQ(crashes.size(), 2u);
  EXPECT_EQ(crashes[0].vehicle, 0u);
  EXPECT_EQ(crashes[0].other, 1u);
  EXPECT_NEAR(crashes[0].speed, 10, 0.01);
  EXPECT_NEAR(crashes[0].damage, 14, 0.02);
  EXPECT_NEAR(island.vehicles[1].damage, 14, 0.02);
  // Cut after the first digit of the speed, leaving the rest of the wording free.
  EXPECT_EQ(describe_crash(island.vehicles, crashes[0]).substr(0, 36), "crash: the jeep hit by the jeep at 1");
  // Still touching: nothing more.
  EXPECT_TRUE(apply_car_damage(island.combat, island.physics, island.vehicles, &*island.table).empty());
  // Without a table, crashes charge nothing but are still recorded.
  island.combat.contact_pairs.clear();
  // No physics step has run since, so the same contacts are still there; forgetting the pair makes
  // them count as new. The missing table brings the damage to 0 while both records remain.
  const auto free = apply_car_damage(island.combat, island.physics, island.vehicles, nullptr);
  ASSERT_EQ(free.size(), 2u);
  EXPECT_EQ(free[0].damage, 0.0f);
}

}  // namespace
