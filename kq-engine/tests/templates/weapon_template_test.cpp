/*
 * Checks the readers that join many components into weapon, thrown weapon and vehicle part tables,
 * and the stricter reader for single-shot weapon statistics. One shared database holds a
 * well-filled weapon beside others whose values are zero, NaN, missing or too large, so the tests
 * can follow a normal join and each fallback in the same data. The weapon row leads to its
 * ammunition entity, and that leads on to damage, damage key, fuse and blast.
 */
#include "kq-engine/templates/weapon_template.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::TestDb;

const float kNan = std::numeric_limits<float>::quiet_NaN();

// Weapons 1 (a rifle, ammunition 100), 2, 3 (defaults, ammunition 101),
// 4 (counts past their low bits); 2 fires single shots; thrown weapons 5 (a grenade whose fuse answers 300, which
// has no blast) and 6 (a charge whose fuse answers 301, which has one); vehicle 50 carries
// parts linked to 1 and 3 and to 999, which is no weapon; 51 links only 999.
TestDb weapon_db() {
  // Each table gives a component name, its fields, and rows of an entity id with values in the
  // same order; the closing list names entities. Several tests read this database, so a changed
  // row can move expectations in more than one of them.
  return TestDb(
      {
          {"WeaponProjectileBase",
           {"AmmoTemplate", "FireType", "RateOfFire", "iClipSize", "MaxAmmoReserve",
            "iBulletsPerShot", "iRoundsPerReload"},
           {{1, {100, 1, f(600.0f), 30, 300, 1, 5}},
            {2, {100, 0, f(1.0f), 1, 1, 1, 1}},
            {3, {101, 0, f(kNan), 0, 0, 256, 0}},
            {4, {100, 2, f(2.0f), 70000, 5, 0, 0}}}},
          {"ProjectilePhysics", {"Damage"}, {{100, {f(25.0f)}}}},
          {"DamageKey", {"DamageKey"}, {{100, {h("Bullet")}}, {101, {0}}}},
          {"ModelName", {"model"}, {{1, {h("rifle")}}, {3, {0}}, {5, {h("grenade")}}}},
          {"Equipment", {"EquipmentClass"}, {{1, {h("Rifle")}}, {3, {0}}}},
          {"HomingWeapon", {"LockOnTime", 0x1A0969D2u}, {{4, {f(1.5f), f(kNan)}}}},
          {"Pickup", {"Type", 0xC867D0D0u, 0xA06B3FAAu},
           {{1, {2, 100, 10}}, {1, {1, 101, 20}}, {1, {1, 100, 30}}, {1, {1, 100, 40}}}},
          {"WeaponScatter",
           {0x00065D26u, 0xA2F3CAD9u, 0x3A4EAF3Bu, 0x0BBDCC45u, 0x2DE4F3C3u, 0x2F0E093Du,
            0x931844BEu},
           {{1, {f(0.1f), f(0.2f), f(0.3f), f(0.4f), f(kNan), f(0.6f), f(0.7f)}}}},
          {"WeaponHint",
           {"MinFireRange", "FireRange", "FireAngle", "BurstOnLength", "BurstOffLength",
            "BurstOnCloseLength", "BurstOffCloseLength", "ArmorNone", "ArmorHeavy"},
           {{1, {f(1.0f), f(80.0f), f(kNan), f(0.5f), f(1.0f), f(0.2f), f(0.4f), f(1.0f), f(0.1f)}},
            {3, {f(1.0f), f(kNan), 0, 0, 0, 0, 0, 0, 0}}}},
          {"WeaponEffects", {"MuzzleFlashTemplate", 0x1EFECDEAu, 0xD62DAB7Bu},
           {{1, {h("flash"), 0, h("hp_eject")}}}},
          {"SoundEffect", {0x14A67FA6u, "SoundSet"}, {{1, {h("bank"), 0}}}},
          {"WeaponUI", {"texture", "ReticleTexture", {"bReticleCrosshair", 8, 0, 0}},
           {{1, {h("icon"), h("reticle"), 0x100}}, {3, {h("icon"), 0, 1}}}},
          {"HumanCameraModifier",
           {"AimAssist", "HorizontalAimAssistClose", "VerticalAimAssistClose",
            "HorizontalAimAssistFar", "VerticalAimAssistFar", "FOV", "CrouchFov", "YawSpeed",
            "PitchSpeed", "CrouchYawSpeed", "CrouchPitchSpeed"},
           {{1, {0, f(5.0f), f(3.0f), f(2.0f), f(1.0f), f(60.0f), f(50.0f), f(1.0f), f(1.0f),
                 f(1.0f), f(1.0f)}},
            {3, {1, f(5.0f), f(kNan), f(2.0f), f(1.0f), f(60.0f), f(0.0f), f(1.0f), f(1.0f),
                 f(1.0f), f(1.0f)}}}},
          {"WeaponScope", {"MinZoomLevel", "MaxZoomLevel"}, {{1, {f(2.0f), f(8.0f)}}, {3, {f(2.0f), 0}}}},
          {"WeaponThrown",
           {"AmmoTemplate", "MaxAmmoReserve", 0x0C14CA3Du, 0xD4C52205u, 0x73496C4Cu, 0x26667136u,
            0xEE873859u, 0x6CEF3429u, "ThrowAngle", "bCook", "TriggerTemplate"},
           {{5, {200, 260, f(-30.0f), f(10.0f), f(0.0f), f(15.0f), f(45.0f), f(25.0f), f(kNan), 1,
                 0}},
            {6, {201, 3, 0, 0, 0, 0, 0, 0, f(20.0f), 2, 77}},
            {7, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
          {"TriggerOnTimer", {"time"}, {{200, {f(3.0f)}}, {201, {f(1.0f)}}, {300, {f(9.0f)}}}},
          {"TimerResponse", {0x7461C0CDu}, {{200, {300}}, {201, {301}}}},
          {"Stimulus", {0x1417F4DDu}, {{300, {f(0.75f)}}}},
          {"Explosive", {"Radius"}, {{301, {f(4.0f)}}}},
          {"PhysicalLink", {0x54704554u, "Name", "Hardpoint"},
           {{50, {1, h("gun"), h("hp_gun")}},
            {50, {999, h("bogus"), 0}},
            {50, {3, h("cannon"), h("hp_cannon")}},
            {51, {999, h("x"), 0}}}},
          {"WeaponCoupling", {0x96A04514u, 0xADFBC57Fu}, {{50, {h("gun"), h("cannon")}}, {50, {0, 0}}}},
          {"SeatLink", {0x54704554u, "Name"},
           {{50, {60, h("seat_gunner")}}, {50, {61, h("seat_gunner")}}, {50, {62, h("seat_driver")}},
            {50, {61, h("seat_driver")}}}},
          {"ControllerWeapon", {"Priority", 0x31E1A9B0u},
           {{61, {3, h("c")}}, {61, {1, h("a")}}, {61, {1, h("b")}}, {62, {0, h("d")}}}},
      },
      {{1, "Rifle"}, {5, "Grenade"}});
}

TEST(WeaponTemplates, TheWeaponTable) {
  TestDb db = weapon_db();
  const WeaponTemplates t = read_weapon_templates(db);
  // Rows 1 to 4 each name a nonzero ammunition, which is what the table asks for; a NaN rate or a
  // zero clip does not keep a weapon out.
  ASSERT_EQ(t.weapons.size(), 4u);
  const WeaponTemplate& rifle = t.weapons.at(1);
  EXPECT_EQ(rifle.name, "Rifle");
  EXPECT_EQ(rifle.model, h("rifle"));
  EXPECT_EQ(rifle.equipment_class, h("Rifle"));
  EXPECT_EQ(rifle.projectile.entity, 100u);
  // Found through the ammunition: the weapon row names 100, and the damage is on entity 100.
  EXPECT_EQ(rifle.projectile.damage, 25.0f);
  EXPECT_TRUE(rifle.automatic);
  EXPECT_EQ(rifle.rate_of_fire, 600.0f);
  EXPECT_EQ(rifle.clip_size, 30);
  EXPECT_EQ(rifle.max_ammo_reserve, 44);  // 300 cut to 8 bits
  EXPECT_EQ(rifle.rounds_per_reload, 5);
  // The first Pickup row has type 2 and the second belongs to ammunition 101. The third matches
  // and gives 30, so the fourth, with 40, is not reached.
  EXPECT_EQ(rifle.pickup_ammo, 30u);  // the first row of type 1 with its own ammunition
  EXPECT_EQ(rifle.sound_effect, h("bank"));
  // A zero id reads as an empty optional, here and for the shell ejection template below.
  EXPECT_FALSE(rifle.sound_set);
  EXPECT_EQ(rifle.muzzle_flash, h("flash"));
  EXPECT_FALSE(rifle.shell_eject);
  EXPECT_EQ(rifle.shell_eject_hardpoint, h("hp_eject"));
  // The NaN in fifth place becomes 0.0 and the other values keep their positions.
  EXPECT_EQ(rifle.scatter, (std::array<float, 7>{0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.6f, 0.7f}));
  // Equal to the first of the scatter values.
  EXPECT_EQ(rifle.spread, 0.1f);
  ASSERT_TRUE(rifle.ai_use);
  EXPECT_EQ(rifle.ai_use->fire_range, 80.0f);
  EXPECT_TRUE(std::isnan(rifle.ai_use->fire_angle));  // taken as stored
  // The component has fields for the first and last armor kinds alone; the two between them read
  // as 0.
  EXPECT_EQ(rifle.ai_use->armor, (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.1f}));
  EXPECT_EQ(rifle.ui, (WeaponUi{h("icon"), h("reticle"), false}));  // low byte of 0x100 is 0
  // The switch comes first in the row but last in the struct. A zero there does not remove the
  // record: the angles stay available with assistance turned off.
  EXPECT_EQ(rifle.aim_assist, (AimAssist{5.0f, 3.0f, 2.0f, 1.0f, 0}));
  EXPECT_EQ(rifle.camera, (CameraModifier{60.0f, 50.0f, 1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(rifle.scope, (ScopeZoom{2.0f, 8.0f}));
  EXPECT_FALSE(rifle.homing);
}

TEST(WeaponTemplates, DefaultsAndCutCounts) {
  TestDb db = weapon_db();
  const WeaponTemplates t = read_weapon_templates(db);
  // Weapon 3 has rows in many components, but each carries a value that makes the reader fall back
  // or give up that part.
  const WeaponTemplate& plain = t.weapons.at(3);
  EXPECT_EQ(plain.name, "");
  EXPECT_FALSE(plain.model);
  EXPECT_FALSE(plain.equipment_class);
  EXPECT_FALSE(plain.automatic);
  // The stored rate is NaN, so the default of 60 is used.
  EXPECT_EQ(plain.rate_of_fire, 60.0f);
  EXPECT_EQ(plain.clip_size, 1);         // 0 becomes 1
  EXPECT_EQ(plain.bullets_per_shot, 1);  // 256 cut to 0, then 1
  EXPECT_FALSE(plain.ai_use);            // a NaN fire range
  EXPECT_FALSE(plain.ui);                // no reticle texture
  EXPECT_FALSE(plain.aim_assist);        // one angle NaN
  EXPECT_FALSE(plain.camera);            // crouch FOV 0.0
  // The maximum zoom is 0, so there is no scope even though the minimum is 2.
  EXPECT_FALSE(plain.scope);
  // The Pickup rows belong to weapon 1, so the row for ammunition 101 does not reach weapon 3.
  EXPECT_FALSE(plain.pickup_ammo);
  const WeaponTemplate& big = t.weapons.at(4);
  // 70000 - 65536 = 4464.
  EXPECT_EQ(big.clip_size, 4464);  // 70000 cut to 16 bits
  EXPECT_FALSE(big.automatic);     // FireType 2
  // One NaN does not discard the lock: the lock time of 1.5 stays and the second value reads as
  // 0.0. Aim assist above is stricter and drops out on a single NaN.
  EXPECT_EQ(big.homing, (HomingLock{1.5f, 0.0f}));
}

TEST(WeaponTemplates, ThrownWeaponsAndFuseResponses) {
  TestDb db = weapon_db();
  const WeaponTemplates t = read_weapon_templates(db);
  // Three rows exist, but entity 7 has ammunition 0 and is left out.
  ASSERT_EQ(t.thrown.size(), 2u);
  const ThrownTemplate& grenade = t.thrown.at(5);
  EXPECT_EQ(grenade.name, "Grenade");
  EXPECT_EQ(grenade.model, h("grenade"));
  EXPECT_EQ(grenade.max_ammo_reserve, 4);  // 260 cut to 8 bits
  // The six hashed fields pair up as pitch and speed, in row order.
  EXPECT_EQ(grenade.throw_curve,
            (std::array<ThrowPoint, 3>{{{-30.0f, 10.0f}, {0.0f, 15.0f}, {45.0f, 25.0f}}}));
  // A NaN angle reads as 0.
  EXPECT_EQ(grenade.throw_angle, 0.0f);
  EXPECT_TRUE(grenade.cook);
  EXPECT_FALSE(grenade.trigger_template);
  // The path runs from weapon 5 to ammunition 200 and from its timer response to entity 300. The
  // projectile read there carries that entity's own fuse of 9 seconds, not the 3 seconds of
  // ammunition 200.
  ASSERT_TRUE(grenade.response_projectile);
  EXPECT_EQ(grenade.response_projectile->entity, 300u);
  EXPECT_EQ(grenade.response_projectile->fuse_time, 9.0f);
  // Taken from the Stimulus row of the response entity 300.
  EXPECT_EQ(grenade.response_visibility, 0.75f);
  const ThrownTemplate& charge = t.thrown.at(6);
  EXPECT_FALSE(charge.response_projectile);  // its response has a blast
  // The blast of entity 301 ends up on the charge's own projectile, as what happens when its timer
  // runs out.
  EXPECT_EQ(charge.projectile.on_timer.radius, 4.0f);
  // The stored value is 2, which does not count as set; the grenade's 1 does.
  EXPECT_FALSE(charge.cook);
  EXPECT_EQ(charge.trigger_template, 77u);
}

TEST(WeaponTemplates, VehiclePartRecords) {
  TestDb db = weapon_db();
  const WeaponTemplates t = read_weapon_templates(db);
  ASSERT_EQ(t.links.size(), 1u);  // 51 links only an entity that is no weapon
  const VehiclePartRecord& r = t.links.at(50);
  // The link to 999 falls out of the middle, and the remaining links keep their row order.
  EXPECT_EQ(r.part_links, (std::vector<PartLink>{{h("gun"), 1, h("hp_gun")},
                                                  {h("cannon"), 3, h("hp_cannon")}}));
  // Couplings are not filtered, so the pair of zeros stays.
  EXPECT_EQ(r.parent_links, (std::vector<ParentLink>{{h("gun"), h("cannon")}, {0, 0}}));
  // The gunner's first row has a controller without weapons, so the second is taken; the
  // driver's later row is dropped. Priorities 3, 1, 1 give a, b, c.
  EXPECT_EQ(r.groups, (std::vector<PartGroup>{{h("seat_gunner"), {h("a"), h("b"), h("c")}},
                                               {h("seat_driver"), {h("d")}}}));
}

TEST(WeaponStats, OnlySingleShotWeaponsWithEveryRequiredField) {
  TestDb db = weapon_db();
  // The full table replaces a NaN rate with 60, whereas this reader drops the weapon.
  const auto stats = read_weapon_projectile_templates(db);
  // 1 fires automatically, 3 has no finite rate, 4 is FireType 2.
  ASSERT_EQ(stats.size(), 1u);
  const WeaponStats& s = stats.at(2);
  // The key and the damage both come from ammunition 100.
  EXPECT_EQ(s.damage_key, h("Bullet"));
  EXPECT_EQ(s.damage, 25.0f);
  EXPECT_EQ(s.rate_of_fire, 1.0f);
  // Weapon 2 has no row for a model or for AI use. These are optional, so the weapon is still
  // listed.
  EXPECT_FALSE(s.model);
  EXPECT_FALSE(s.ai_use);
}

TEST(WeaponStats, ZeroClipStaysAndZeroDamageKeyIsKept) {
  // Weapon 1 names ammunition 0, and entity 0 really has damage and key rows. Here 0 is an id like
  // any other.
  TestDb db({{"WeaponProjectileBase", {"AmmoTemplate", "FireType", "RateOfFire", "iClipSize",
                                       "MaxAmmoReserve", "iBulletsPerShot"},
              {{1, {0, 0, f(1e-40f), 0, 300, 0}}, {2, {7, 0, f(5.0f), 1, 1, 1}}}},
             {"ProjectilePhysics", {"Damage"}, {{0, {f(1.0f)}}, {7, {f(kNan)}}}},
             {"DamageKey", {"DamageKey"}, {{0, {0}}}}});
  const auto stats = read_weapon_projectile_templates(db);
  ASSERT_EQ(stats.size(), 1u);  // 2's ammunition damage is NaN
  const WeaponStats& s = stats.at(1);
  // A clip of 0 is left alone, while 0 bullets per shot still becomes 1.
  EXPECT_EQ(s.clip_size, 0);
  EXPECT_EQ(s.max_ammo_reserve, 44);
  EXPECT_EQ(s.bullets_per_shot, 1);
  EXPECT_EQ(s.damage_key, 0u);
  // A subnormal rate is finite and above zero, so it passes unchanged.
  EXPECT_EQ(s.rate_of_fire, 1e-40f);
  // The full weapon table needs a non-zero "AmmoTemplate".
  EXPECT_FALSE(read_weapon_templates(db).weapons.contains(1));
  // Unusable ammunition damage bars weapon 2 from the statistics but not from the full table.
  EXPECT_TRUE(read_weapon_templates(db).weapons.contains(2));
}

TEST(WeaponTemplates, EmptyDatabaseGivesEmptyTables) {
  // With no components at all the readers return empty tables and do not fail.
  TestDb db({});
  const WeaponTemplates t = read_weapon_templates(db);
  EXPECT_TRUE(t.weapons.empty() && t.thrown.empty() && t.links.empty());
  EXPECT_TRUE(read_weapon_projectile_templates(db).empty());
}

}  // namespace
}  // namespace kq::engine
