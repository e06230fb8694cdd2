/*
 * Checks how one vehicle record per entity is assembled from many physics, turret, camera, damage
 * and weapon classes. The tests build a TestDb, run read_vehicle_physics_kinds with or without a
 * modifier table, and look at the optional parts of the record. A part is filled only when the
 * fields it needs pass their range checks, so most tests start from a valid set of values and
 * spoil one at a time. A part that fails leaves the others, and the entity's entry, in place.
 */
#include "kq-engine/templates/vehicle_physics_template.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "kq-engine/templates/vehicle_class_reader.hpp"
#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::Cls;
using testing::f;
using testing::Fld;
using testing::h;
using testing::TestDb;

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using Values = std::vector<std::pair<const char*, float>>;

// One class with one row for `entity`, every field a float.
Cls one_row(const char* cls, std::uint32_t entity, const Values& values) {
  // The class starts with no fields and one empty row. The loop adds a field and its word
  // together, so word i always belongs to field i.
  Cls c{cls, {}, {{entity, {}}}};
  for (const auto& [name, v] : values) {
    c.fields.emplace_back(name);
    c.rows[0].second.push_back(f(v));
  }
  return c;
}

// One class with a row per entity; the fields are those of the first entity's values.
Cls rows_of(const char* cls, const std::vector<std::pair<std::uint32_t, Values>>& rows) {
  // Field names come from the first entity alone, and later names are ignored. Every entity must
  // therefore list the same fields in the same order, and the list must not be empty because
  // front() needs an element.
  Cls c{cls, {}, {}};
  for (const auto& [name, v] : rows.front().second) c.fields.emplace_back(name);
  for (const auto& [entity, values] : rows) {
    std::vector<std::uint32_t> words;
    for (const auto& [name, v] : values) words.push_back(f(v));
    c.rows.push_back({entity, words});
  }
  return c;
}

// The base is taken by value, so shared sets such as kCar stay unchanged. The name must already be
// in the set: an unknown one changes nothing, and the caller would be testing the original values.
Values with(Values base, const char* name, float v) {
  for (auto& [n, value] : base) {
    // The names are C strings, so they are compared by content through a string_view rather than
    // by pointer.
    if (std::string_view(n) == name) value = v;
  }
  return base;
}

// A car that passes the checks of the gearbox, handling and bike blocks at once. Some values are
// odd on purpose: the negative downshift speed, the last three gear ratios, the negative zero and
// the zero BikeAirControlYaw must all be tolerated.
const Values kCar{{"Mass", 1500},
                  {"MaxSpeed", 90},
                  {"EngineTorque", 400},
                  {"GearMinRPM", 1000},
                  {"GearOptRPM", 3000},
                  {"GearMaxRPM", 6000},
                  {"GearUpshiftRPM", 5000},
                  {"GearDownshiftRPM", -1},
                  {"ClutchDelayTime", 0.2f},
                  {"GearRatioPrimary", 3.5f},
                  {"GearRatio1", 3},
                  {"GearRatio2", 2},
                  {"GearRatio3", -2},
                  {"GearRatio4", 0},
                  {"GearRatio5", kNan},
                  {"GearRatioReverse", -3},
                  {"RearWheelRadius", 0.35f},
                  {"TorqueFactorAtMinRPM", 0.5f},
                  {"TorqueFactorAtMaxRPM", 0.7f},
                  {"ReverseMaxSpeed", 36},
                  {"LowSpeedLimit", 18},
                  {"LowSpeedSteerSpeed", 2},
                  {"SteerMaxAngle", 0.6f},
                  {"FrontBrake", 1},
                  {"RearBrake", 2},
                  {"FrontWheelFrictionSide", 3},
                  {"RearWheelFrictionSide", 4},
                  {"SteerSpeed", 5},
                  {"FrontWheelSuspStrength", 6},
                  {"RearWheelSuspStrength", 7},
                  {"FrontWheelSuspDamp", 8},
                  {"RearWheelSuspDamp", 9},
                  {"BikeRollStabilityStrength", 1},
                  {"BikeExtraDampRoll", -0.0f},
                  {"BikeExtraDampPitch", 2},
                  {"BikeExtraDampYaw", 3},
                  {"BikeAirControlPitch", 4},
                  {"BikeAirControlYaw", 0}};

VehiclePhysicsTemplate car(const Values& values) {
  // The car row is the sole content of the database, so whatever shows up in the result can only
  // come from these values. The template is returned by value because the map it sits in is a
  // temporary.
  TestDb db({one_row("_CarPhysicsV2", 1, values)});
  return read_vehicle_physics_kinds(db, nullptr).at(1);
}

TEST(VehiclePhysics, CarBlocks) {
  const VehiclePhysicsTemplate t = car(kCar);
  EXPECT_EQ(t.mass, 1500.0f);
  // Top speeds are divided by 3.6: 90 becomes 25 here, and the reverse speed of 36 becomes 10
  // below.
  EXPECT_EQ(t.max_speed, 25.0f);
  ASSERT_TRUE(t.gearbox);
  // The stored -1 is replaced by 0 and does not cost the car its gearbox.
  EXPECT_EQ(t.gearbox->downshift_rpm, 0.0f);
  EXPECT_EQ(t.gearbox->clutch_delay, 0.2f);
  // Ratios 3 to 5 hold -2, 0 and NaN, and each becomes 0. Only the first gear has to be usable, as
  // the rules test shows.
  EXPECT_EQ(t.gearbox->gear_ratios, (std::array<float, 5>{3, 2, 0, 0, 0}));
  // The reverse ratio keeps its sign, unlike the forward ones.
  EXPECT_EQ(t.gearbox->reverse_ratio, -3.0f);
  EXPECT_EQ(t.gearbox->reverse_speed, 10.0f);
  EXPECT_EQ(t.gearbox->torque_factor_min_rpm, 0.5f);
  ASSERT_TRUE(t.handling);
  // The limit is scaled like the other speeds, 18 / 3.6 = 5, but the steer speed next to it is
  // taken as stored.
  EXPECT_EQ(t.handling->low_speed_limit, 5.0f);
  EXPECT_EQ(t.handling->low_speed_steer_speed, 2.0f);
  EXPECT_EQ(t.handling->steer_speed, 5.0f);
  EXPECT_EQ(t.handling->rear_suspension_damping, 9.0f);
  ASSERT_TRUE(t.bike);
  EXPECT_EQ(t.bike->extra_roll_damping, 0.0f);
  // -0.0f compares equal to 0.0f, so the check above cannot tell them apart; the sign bit shows
  // that the negative zero was normalised.
  EXPECT_FALSE(std::signbit(t.bike->extra_roll_damping));
  EXPECT_FALSE(t.boat || t.helicopter || t.torque_curve || t.turret || t.tank_camera);
}

TEST(VehiclePhysics, CarBlockRules) {
  struct Case {
    const char* field;
    float value;
    bool gearbox, handling, bike;
  };
  // Each case changes one field of the good car and lists which blocks should survive. The engine
  // speeds must rise strictly from minimum through optimum to maximum, so equality already fails.
  // The wheel radius fails at 0.05 and passes at 0.06. BikeAirControlYaw may be 0 but not
  // negative, whereas the roll stability strength must be above 0.
  const Case cases[] = {
      {"GearOptRPM", 6000, false, true, true},  // equal to the maximum
      {"GearMinRPM", 3000, false, true, true},
      {"RearWheelRadius", 0.05f, false, true, true},
      {"RearWheelRadius", 0.06f, true, true, true},
      {"GearRatio1", 0, false, true, true},
      {"EngineTorque", kInf, false, true, true},
      {"GearRatioReverse", kNan, false, true, true},
      {"SteerMaxAngle", 1.5f, true, false, true},
      {"SteerMaxAngle", 0, true, false, true},
      {"RearWheelSuspDamp", 0, true, false, true},
      {"LowSpeedSteerSpeed", 0, true, true, true},
      {"BikeAirControlYaw", -1, true, true, false},
      {"BikeRollStabilityStrength", 0, true, true, false},
      {"BikeExtraDampYaw", kNan, true, true, false},
  };
  for (const Case& c : cases) {
    const VehiclePhysicsTemplate t = car(with(kCar, c.field, c.value));
    // The field and value are added to the message because the loop would otherwise not say which
    // case failed.
    EXPECT_EQ(t.gearbox.has_value(), c.gearbox) << c.field << " " << c.value;
    EXPECT_EQ(t.handling.has_value(), c.handling) << c.field << " " << c.value;
    EXPECT_EQ(t.bike.has_value(), c.bike) << c.field << " " << c.value;
  }
  const VehiclePhysicsTemplate slow = car(with(kCar, "LowSpeedSteerSpeed", 0));
  // A steer speed of 0 clears the limit as well: the stored 18 would otherwise have given 5. The
  // handling block itself stays.
  EXPECT_EQ(slow.handling->low_speed_limit, 0.0f);
  EXPECT_EQ(slow.handling->low_speed_steer_speed, 0.0f);
}

// For each value the search goes on to the next class when one holds nothing usable. Entity 1 has
// a tank mass of 0, so its mass comes from the car row.
TEST(VehiclePhysics, MassAndSpeedSearchTheClassesInOrder) {
  TestDb db({one_row("_TankPhysics", 1, {{"Mass", 0}, {"MaxSpeed", -1}}),
             one_row("_CarPhysicsV2", 1, {{"Mass", 1500}}),
             one_row("_HelicopterPhysics", 2, {{"Mass", 3000}, {"MaxSpeed", 200}}),
             one_row("_BoatPhysics", 3, {{"Mass", -5}})});
  const auto t = read_vehicle_physics_kinds(db, nullptr);
  EXPECT_EQ(t.at(1).mass, 1500.0f);
  // The tank row holds -1 and the car class has no such field, so the search ends with nothing.
  EXPECT_FALSE(t.at(1).max_speed);
  EXPECT_EQ(t.at(2).mass, 3000.0f);
  EXPECT_FALSE(t.at(2).max_speed);  // not read from helicopters
  // The only mass is negative, yet the entity still has an entry because its boat row makes it a
  // vehicle.
  EXPECT_FALSE(t.at(3).mass);
}

TEST(VehiclePhysics, TankCurveTurretAndCamera) {
  // The curve includes both ends of the accepted range, 0 and 1. Entity 2 gets the same curve with
  // 1.01 in one place, which is enough to lose it.
  const Values curve{{"EngineTorqueRatio0", 0}, {"EngineTorqueRatio1", 0.5f},
                     {"EngineTorqueRatio2", 1}, {"EngineTorqueRatio3", 1}};
  // The turret rows cover the choice between rows: a single row is taken even without a name, but
  // among several only "main_turret" will do. The camera rows put the preferred seat second for
  // entities 1 and 2, so taking the first row would fail.
  TestDb db({rows_of("_TankPhysics", {{1, curve}, {2, with(curve, "EngineTorqueRatio2", 1.01f)}}),
             {"Turret", {"Name", "maxYawSpeed", "maxYawAccel", "MinPitch", "MaxPitch",
                         "maxPitchSpeed", "maxPitchAccel", "MinYaw"},
              {{1, {0, f(90), f(45), f(-10), f(20), f(30), f(60), f(-90)}},
               {3, {h("a"), f(90), f(45), f(-10), f(20), f(30), f(60), 0}},
               {3, {h("b"), f(90), f(45), f(-10), f(20), f(30), f(60), 0}},
               {4, {h("a"), f(90), f(45), f(-10), f(20), f(30), f(60), 0}},
               {4, {h("main_turret"), f(1), f(1), f(1), f(1), f(1), f(1), 0}},
               {5, {0, f(90), f(kNan), f(-10), f(20), f(30), f(60), 0}}}},
             {"CameraTank", {"SeatName", "CameraOffset", 0x2AFA6AE4u, "DefaultPitch", "MinPitch", "MaxPitch"},
              {{1, {h("seat_gunner"), f(5), f(2), f(0.1f), f(-0.5f), f(0.5f)}},
               {1, {h("seat_driver"), f(6), f(3), f(0.2f), f(-0.4f), f(0.4f)}},
               {2, {h("seat_other"), f(7), f(3), f(0.2f), f(-0.4f), f(0.4f)}},
               {2, {h("seat_gunner"), f(8), f(3), f(0.2f), f(-0.4f), f(0.4f)}},
               {3, {h("seat_rear"), f(9), f(3), f(0.2f), f(-0.4f), f(0.4f)}},
               {5, {h("seat_driver"), f(9), f(kNan), f(0.2f), f(-0.4f), f(0.4f)}}}},
             one_row("CameraHelicopter", 6, {{"DefaultPitch", 1}})});
  const auto t = read_vehicle_physics_kinds(db, nullptr);
  // 6 has only a helicopter camera: no vehicle.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t.at(1).torque_curve, (TorqueCurve{{0, 0.5f, 1, 1}}));
  EXPECT_FALSE(t.at(2).torque_curve);
  ASSERT_TRUE(t.at(1).turret);
  // Turret angles are stored in degrees and returned in radians: 90 * 0.017453292 = 1.5707964.
  // Comparisons are exact, so the next check uses the same float factor.
  EXPECT_EQ(t.at(1).turret->yaw_speed, 1.5707964f);
  EXPECT_EQ(t.at(1).turret->min_pitch, -10 * 0.017453292f);
  EXPECT_FALSE(t.at(1).turret->yaw_limits);  // "MinYaw" without "MaxYaw"
  EXPECT_FALSE(t.at(1).turret->main);
  EXPECT_FALSE(t.at(3).turret);  // two rows, neither named "main_turret"
  ASSERT_TRUE(t.at(4).turret);
  EXPECT_TRUE(t.at(4).turret->main);
  // The value 1 degree comes from the second row, which shows that the name decides and not the
  // position.
  EXPECT_EQ(t.at(4).turret->yaw_speed, 0.017453292f);
  // A NaN acceleration rejects the whole turret, not just that field.
  EXPECT_FALSE(t.at(5).turret);
  // The driver's row wins over the gunner's row before it. Camera pitches are not converted: 0.2
  // and the range of -0.4 to 0.4 come out as stored.
  EXPECT_EQ(t.at(1).tank_camera, (TankCamera{{-0.4f, 0.4f}, 6, 3, 0.2f}));
  EXPECT_EQ(t.at(2).tank_camera->distance, 8.0f);  // the gunner's row
  EXPECT_EQ(t.at(3).tank_camera->distance, 9.0f);  // other seats only: the first row
  // The driver's row is the only one and holds a NaN, so there is no camera at all.
  EXPECT_FALSE(t.at(5).tank_camera);
  // A template with only a turret or a camera has no physics blocks.
  EXPECT_FALSE(t.at(3).mass || t.at(3).max_speed || t.at(3).gearbox || t.at(3).boat);
}

TEST(VehiclePhysics, HelicopterBoatAndCamera) {
  // The values run from 1 to 12 so that two fields read in the wrong order would show up in the
  // comparison below.
  const Values heli{{"MaxElevationSpeed", 1}, {"MaxFwdSpeed", 2},     {"MaxRightSpeed", 3},
                    {"maxYawSpeed", 4},       {"LowSpeedLimit", 5},   {"LowSpeedYawSpeed", 6},
                    {"MaxPitch", 7},          {"PitchAccel", 8},      {"MaxRollSide", 9},
                    {"MaxRollBank", 10},      {"RollAccel", 11},      {"BankSpeedLimit", 12}};
  // A reverse speed of zero is accepted, here as negative zero, while a forward drag of zero is
  // not: entity 4 loses its boat block for that, and entity 5 for a negative brake drag.
  const Values boat{{"MaxSpeedReverse", -0.0f}, {"EngineTorque", 100},   {"EngineReverseTorque", 50},
                    {"WaterDragFwd", 1},        {"WaterDragSide", 2},    {"WaterDragUp", 3},
                    {"BrakeDrag", 4},           {"EngineTorqueRatio0", 0.1f}, {"EngineTorqueRatio1", 0.2f},
                    {"EngineTorqueRatio2", 0.3f}, {"EngineTorqueRatio3", 0.4f}};
  TestDb db({rows_of("_HelicopterPhysics", {{1, heli}, {2, with(heli, "RollAccel", kNan)}}),
             rows_of("_BoatPhysics", {{3, boat},
                                      {4, with(boat, "WaterDragFwd", 0)},
                                      {5, with(boat, "BrakeDrag", -1)}}),
             {"CameraHelicopter", {"SeatName", 0xEE30A43Du, "DefaultPitch"},
              {{1, {h("seat_gunner"), f(20), f(0.3f)}}, {1, {h("seat_driver"), f(15), f(0.2f)}},
               {2, {h("seat_gunner"), f(20), f(0.3f)}}}}});
  const auto t = read_vehicle_physics_kinds(db, nullptr);
  EXPECT_EQ(t.at(1).helicopter, (FlightTuning{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_FALSE(t.at(2).helicopter);
  // The driver's camera is chosen although the gunner's row comes first; entity 2 has no driver
  // row and falls back to the gunner.
  EXPECT_EQ(t.at(1).heli_camera, (HeliCamera{15, 0.2f}));
  EXPECT_EQ(t.at(2).heli_camera, (HeliCamera{20, 0.3f}));
  ASSERT_TRUE(t.at(3).boat);
  EXPECT_EQ(t.at(3).boat->reverse_speed, 0.0f);
  EXPECT_EQ(t.at(3).boat->thrust, 100.0f);
  EXPECT_EQ(t.at(3).boat->thrust_ratios, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_FALSE(t.at(4).boat);
  EXPECT_FALSE(t.at(5).boat);
}

// Health and the tick threshold may be stored as integers or as float bits: the word 500 reads as
// 500.0 and the bits of 750.5f as 750.5. A negative health is dropped.
TEST(VehiclePhysics, DamageValuesAndModifierKeys) {
  TestDb db({one_row("_CarPhysicsV2", 1, {{"Mass", 1}}),
             {"_TankPhysics", {"Mass"}, {{2, {f(1)}}, {3, {f(1)}}, {4, {f(1)}}}},
             {"Health", {0xD122919Du}, {{1, {500}}, {2, {f(750.5f)}}, {3, {f(-1)}}}},
             {"ObjectHint", {"Armor"}, {{1, {5}}, {2, {4}}, {3, {0x104}}}},
             {"ExplosionFudge", {0x6BCC541Eu}, {{1, {f(2.5f)}}}},
             {"TickDamage", {0x9A6663A4u}, {{1, {30}}}},
             {"ModifierKey", {"Name", "ModifierKey"},
              {{1, {7, h("Heavy")}}, {1, {0, h("Jeep")}}, {2, {0, 0}}, {2, {0, h("Jeep")}},
               {3, {h("x"), h("Jeep")}}, {4, {0, h("Tank")}}}}});
  // Values are laid out row by row, one row per vehicle key and one column per damage key. Jeep
  // reads indexes 0 and 1, giving 0.3 and 0.6. Tank needs indexes 2 and 3, but there are only
  // three values, so it gets no factors at all rather than half a pair.
  const ModifierTable table{{h("Jeep"), h("Tank")}, {h("Bullet"), h("BulletLarge")}, {0.3f, 0.6f, 0.1f}};
  const auto t = read_vehicle_physics_kinds(db, &table);
  EXPECT_EQ(t.at(1).health, 500.0f);
  EXPECT_EQ(t.at(2).health, 750.5f);
  EXPECT_FALSE(t.at(3).health);
  // The stored 5 is out of range and gives no armor, while 4 is accepted.
  EXPECT_FALSE(t.at(1).armor);
  EXPECT_EQ(t.at(2).armor, 4);
  // Only the low byte counts: 0x104 reads as 4.
  EXPECT_EQ(t.at(3).armor, 4);
  EXPECT_EQ(t.at(1).explosion_force_fudge, 2.5f);
  EXPECT_EQ(t.at(1).tick_damage_threshold, 30.0f);
  EXPECT_EQ(t.at(1).modifier_key, h("Jeep"));  // the named row is passed over
  EXPECT_EQ(t.at(1).bullet_factors, (BulletFactors{0.3f, 0.6f}));
  // The search stops at the first unnamed row even when its key is 0, so the Jeep key in the
  // second row is not used.
  EXPECT_FALSE(t.at(2).modifier_key);  // the first unnamed row holds 0
  EXPECT_FALSE(t.at(3).modifier_key);
  EXPECT_EQ(t.at(4).modifier_key, h("Tank"));
  EXPECT_FALSE(t.at(4).bullet_factors);  // "BulletLarge" lies past the values
  const auto without = read_vehicle_physics_kinds(db, nullptr);
  // Without a table there are no factors, but the modifier key is still read, since it comes from
  // the database.
  EXPECT_FALSE(without.at(1).bullet_factors);
  EXPECT_EQ(without.at(1).modifier_key, h("Jeep"));
}

// Links lead to weapons, each weapon to its ammunition, and the ammunition to velocity and
// gravity. The lowest RateOfFire wins among complete weapons. Weapon 24 has the lowest rate of 1
// but is incomplete, which leaves 21 and 22 tied at 2, and 21 is the expected choice.
TEST(VehiclePhysics, TheSlowestLinkedWeapon) {
  TestDb db({one_row("_TankPhysics", 1, {{"Mass", 1}}),
             {"PhysicalLink", {0x54704554u}, {{1, {20}}, {1, {21}}, {1, {22}}, {1, {23}}, {1, {24}}}},
             {"WeaponProjectileBase", {"AmmoTemplate", "RateOfFire", "iClipSize"},
              {{20, {100, f(10), 30}}, {21, {101, f(2), 5}}, {22, {100, f(2), 6}},
               {24, {102, f(1), 1}}}},
             {"ControllerVelocity", {"Velocity", "MaxVelocity"},
              {{100, {f(300), f(300)}}, {101, {f(50), f(80)}}}},
             {"ProjectilePhysics", {"GravityScale"}, {{101, {f(0.5f)}}}},
             {"WeaponEffects", {"MuzzleFlashTemplate"}, {{21, {900}}, {20, {901}}}},
             {"RedEffectComponent", {"duration"}, {{900, {f(0.05f)}}}},
             {"SoundEffect", {0x14A67FA6u}, {{21, {h("cannon")}}, {22, {0}}}}});
  const auto t = read_vehicle_physics_kinds(db, nullptr);
  // 23 has no weapon row and 24's ammunition has no velocity: both are passed over.
  EXPECT_EQ(t.at(1).mounted_weapon,
            (MountedWeapon{0.05f, h("cannon"), 21, 2.0f, 5, 50.0f, 80.0f, 0.5f}));
  const ClassView base = class_view_by_name(db, "WeaponProjectileBase");
  const ClassView effects = class_view_by_name(db, "WeaponEffects");
  const ClassView sound = class_view_by_name(db, "SoundEffect");
  const ClassView velocity = class_view_by_name(db, "ControllerVelocity");
  const ClassView physics = class_view_by_name(db, "ProjectilePhysics");
  const ClassView red = class_view_by_name(db, "RedEffectComponent");
  // The views are passed by position and share one type, so a swapped pair would still compile;
  // keep the order used here.
  const WeaponClassViews views{base, effects, sound, velocity, physics, red};
  auto w = read_mounted_weapon_fields(views, 20);
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->muzzle_flash_duration);  // the flash has no duration, still a weapon
  // Ammunition 100 has no "ProjectilePhysics" row, so gravity defaults to 1.0.
  EXPECT_EQ(w->gravity_scale, 1.0f);
  EXPECT_FALSE(read_mounted_weapon_fields(views, 24));
}

TEST(VehicleClassReader, WhichEntitiesAreVehicles) {
  TestDb empty({});
  EXPECT_TRUE(read_vehicle_physics_kinds(empty, nullptr).empty());
  // Health and links only add to a vehicle found elsewhere; rows in these classes alone do not
  // make one.
  TestDb none({one_row("Health", 1, {{"TestFloat", 5}}), one_row("PhysicalLink", 2, {{"x", 1}})});
  EXPECT_TRUE(read_vehicle_physics_kinds(none, nullptr).empty());
  // The entity appears in three classes but must give one entry. Its turret and camera rows lack
  // most fields, and this does not stop the mass from being read.
  TestDb one({one_row("Turret", 1, {{"maxYawSpeed", 1}}), one_row("CameraTank", 1, {{"x", 1}}),
              one_row("_TankPhysics", 1, {{"Mass", 5}})});
  const auto t = read_vehicle_physics_kinds(one, nullptr);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.at(1).mass, 5.0f);
}

}  // namespace
}  // namespace kq::engine
