/*
 * Builds a vehicle's physics values by reading one entity id through a set of class views.
 * read_vehicle_physics is the main entry: it hands each view to a small reader that picks one row
 * and returns a filled block, or nothing when a required field is missing or out of range. Blocks
 * are independent, so a failed one leaves the rest intact, and callers learn what a vehicle has
 * from which blocks are present. The readers keep no state between calls. Unit conversion happens
 * here, field by field, so a value without a visible conversion is passed on as stored.
 */
#include "kq-engine/templates/vehicle_physics_template.hpp"

#include "kq-assets/archive/hash.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/templates/chunk_template.hpp"

namespace kq::engine {

using assets::hash_name;

namespace {

// Speeds stored in km/h are divided by this to get m/s: 90 / 3.6 = 25.
constexpr float kKmhPerMs = 3.6f;

// The read rules over one chosen row.
struct RowReader {
  // Held by reference, so a reader must not outlive the view it was made from.
  const ClassView& view;
  Row row;
  std::optional<float> finite(std::uint32_t field) const {
    return view_read_row_f32(view, row, field);
  }
  std::optional<float> finite(const char* name) const { return finite(hash_name(name)); }
  // Zero counts as missing here, as do negative values and NaN, which fails the comparison.
  std::optional<float> positive(const char* name) const {
    auto v = finite(name);
    if (v && *v > 0.0f) return v;
    return std::nullopt;
  }
  std::optional<float> non_negative(const char* name) const {
    auto v = finite(name);
    if (v && !(*v < 0.0f)) return *v == 0.0f ? 0.0f : *v;  // -0.0 counts as 0.0
    return std::nullopt;
  }
  // Folds missing, zero and negative into 0, so the caller cannot tell them apart. Use it only for
  // fields whose absence must not reject the block.
  float positive_or_zero(const char* name) const { return positive(name).value_or(0.0f); }
};

// Only the entity's first row is used, and further rows are ignored. The result refers to the
// caller's view.
std::optional<RowReader> first_row_of(const ClassView& view, std::uint32_t entity) {
  auto rows = view_rows(view, entity);
  if (rows.empty()) return std::nullopt;
  return RowReader{view, rows.front()};
}

// The order of the list is the priority. A missing or non-positive value falls through to the next
// view, so a mass of 0 in the first and 1200 in the second gives 1200.
std::optional<float> first_positive(std::initializer_list<const ClassView*> views,
                                    std::uint32_t entity, const char* field) {
  for (const ClassView* v : views) {
    auto f = view_read_f32(*v, entity, field);
    if (f && *f > 0.0f) return f;
  }
  return std::nullopt;
}

// A row named "main_turret" wins. Without one, a lone row is accepted with main left false, but
// several rows give no turret because nothing tells which to use.
std::optional<TurretTemplate> read_turret(const ClassView& view, std::uint32_t entity) {
  auto rows = view_rows(view, entity);
  bool main = false;
  std::optional<Row> chosen = component_named(view, entity, "main_turret");
  if (chosen) {
    main = true;
  } else if (rows.size() == 1) {
    chosen = rows.front();
  }
  if (!chosen) return std::nullopt;
  const RowReader r{view, *chosen};
  TurretTemplate t;
  // Runs parallel to kFields: index i ties a target to its field name, so both arrays must be
  // reordered or extended together, along with the loop bound.
  float* targets[] = {&t.yaw_speed, &t.yaw_accel, &t.min_pitch, &t.max_pitch, &t.pitch_speed,
                      &t.pitch_accel};
  static const char* kFields[] = {"maxYawSpeed", "maxYawAccel",   "MinPitch",
                                  "MaxPitch",    "maxPitchSpeed", "maxPitchAccel"};
  for (std::size_t i = 0; i < 6; ++i) {
    auto v = r.finite(kFields[i]);
    // One missing value of the six drops the whole turret.
    if (!v) return std::nullopt;
    *targets[i] = *v * kRadiansPerDegree;
  }
  auto min_yaw = r.finite("MinYaw");
  auto max_yaw = r.finite("MaxYaw");
  // The limits are optional but come as a pair. With just one of them present, yaw_limits stays
  // empty and the turret is still returned.
  if (min_yaw && max_yaw) t.yaw_limits = YawLimits{*min_yaw * kRadiansPerDegree, *max_yaw * kRadiansPerDegree};
  t.main = main;
  return t;
}

// The first row whose "SeatName" is one of the seats, tried in order; else the first row.
std::optional<Row> seat_row(const ClassView& view, std::uint32_t entity,
                            std::initializer_list<const char*> seats) {
  auto rows = view_rows(view, entity);
  if (rows.empty()) return std::nullopt;
  const std::uint32_t seat_field = hash_name("SeatName");
  // Seats are the outer loop so that their order outranks row order: with a gunner row stored
  // before a driver row, {"seat_driver", "seat_gunner"} still picks the driver.
  for (const char* seat : seats) {
    const std::uint32_t wanted = hash_name(seat);
    for (Row row : rows) {
      auto v = view_read_u32(view, row, seat_field);
      if (v && *v == wanted) return row;
    }
  }
  return rows.front();
}

// Prefers the driver's row, then the gunner's, then the first row. The choice is made before the
// fields are read, so a chosen row that lacks one of the five values gives no camera, and no other
// row is tried.
std::optional<TankCamera> read_tank_camera(const ClassView& view, std::uint32_t entity) {
  auto row = seat_row(view, entity, {"seat_driver", "seat_gunner"});
  if (!row) return std::nullopt;
  const RowReader r{view, *row};
  auto distance = r.finite("CameraOffset");
  auto height = r.finite(0x2AFA6AE4);
  auto pitch = r.finite("DefaultPitch");
  auto min_pitch = r.finite("MinPitch");
  auto max_pitch = r.finite("MaxPitch");
  if (!distance || !height || !pitch || !min_pitch || !max_pitch) return std::nullopt;
  // Positional initialisation: the order must follow the member order of TankCamera, pitch range
  // first. Swapped floats would still compile.
  return TankCamera{{*min_pitch, *max_pitch}, *distance, *height, *pitch};
}

// Works like read_tank_camera, but only the driver's seat is preferred and two values are enough.
std::optional<HeliCamera> read_heli_camera(const ClassView& view, std::uint32_t entity) {
  auto row = seat_row(view, entity, {"seat_driver"});
  if (!row) return std::nullopt;
  const RowReader r{view, *row};
  auto distance = r.finite(0xEE30A43D);
  auto pitch = r.finite("DefaultPitch");
  if (!distance || !pitch) return std::nullopt;
  return HeliCamera{*distance, *pitch};
}

// Collects all fields before judging them, and copies the required ones into the block only after
// the range checks pass. Most fields are required; the downshift RPM, the clutch delay and gears 2
// to 5 fall back to 0.
std::optional<Gearbox> read_gearbox(const ClassView& car, std::uint32_t entity) {
  auto r = first_row_of(car, entity);
  if (!r) return std::nullopt;
  Gearbox g;
  auto torque = r->finite("EngineTorque");
  auto min_rpm = r->finite("GearMinRPM");
  auto opt_rpm = r->finite("GearOptRPM");
  auto max_rpm = r->finite("GearMaxRPM");
  auto upshift = r->finite("GearUpshiftRPM");
  if (!torque || !min_rpm || !opt_rpm || !max_rpm || !upshift) return std::nullopt;
  g.downshift_rpm = r->positive_or_zero("GearDownshiftRPM");
  g.clutch_delay = r->positive_or_zero("ClutchDelayTime");
  auto primary = r->finite("GearRatioPrimary");
  if (!primary) return std::nullopt;
  static const char* kGears[] = {"GearRatio1", "GearRatio2", "GearRatio3", "GearRatio4",
                                 "GearRatio5"};
  // A missing gear becomes 0 without rejecting the block. Gear 1 is the exception, tested below.
  for (std::size_t i = 0; i < 5; ++i) g.gear_ratios[i] = r->positive_or_zero(kGears[i]);
  auto reverse = r->finite("GearRatioReverse");
  auto radius = r->finite("RearWheelRadius");
  auto tf_min = r->finite("TorqueFactorAtMinRPM");
  auto tf_max = r->finite("TorqueFactorAtMaxRPM");
  auto reverse_speed = r->finite("ReverseMaxSpeed");
  if (!reverse || !radius || !tf_min || !tf_max || !reverse_speed) return std::nullopt;
  // The RPM points must rise strictly, as in 1000 < 3500 < 6000, which keeps the gaps between them
  // above zero for anyone dividing by them. The tests are written as negations so that a NaN fails
  // too.
  if (!(*opt_rpm < *max_rpm) || !(*min_rpm < *opt_rpm) || !(g.gear_ratios[0] > 0.0f) ||
      !(*torque > 0.0f) || !(*primary > 0.0f) || !(*radius > 0.05f)) {
    return std::nullopt;
  }
  g.torque_factor_min_rpm = *tf_min;
  g.torque_factor_max_rpm = *tf_max;
  g.engine_torque = *torque;
  g.min_rpm = *min_rpm;
  g.opt_rpm = *opt_rpm;
  g.max_rpm = *max_rpm;
  g.upshift_rpm = *upshift;
  g.primary_ratio = *primary;
  g.reverse_ratio = *reverse;
  g.wheel_radius = *radius;
  // 18 km/h becomes 5 m/s.
  g.reverse_speed = *reverse_speed / kKmhPerMs;
  return g;
}

std::optional<Handling> read_handling(const ClassView& car, std::uint32_t entity) {
  auto r = first_row_of(car, entity);
  if (!r) return std::nullopt;
  Handling h;
  // The low-speed pair is optional and taken together. If either is missing or not positive, both
  // members stay 0 and the handling is still read.
  auto low_limit = r->positive("LowSpeedLimit");
  auto low_steer = r->positive("LowSpeedSteerSpeed");
  if (low_limit && low_steer) {
    h.low_speed_limit = *low_limit / kKmhPerMs;
    h.low_speed_steer_speed = *low_steer;
  }
  auto steer = r->finite("SteerMaxAngle");
  // Both bounds are exclusive. The angle is kept as stored, in radians, so a value such as 35 is
  // refused and takes the whole block with it.
  if (!steer || !(*steer > 0.0f && *steer < 1.5f)) return std::nullopt;
  h.max_steer_angle = *steer;
  // Each of these must be above zero. The loop writes through the pointers into h, which is
  // discarded if a later field fails.
  const std::pair<const char*, float*> fields[] = {
      {"FrontBrake", &h.front_brake},
      {"RearBrake", &h.rear_brake},
      {"FrontWheelFrictionSide", &h.front_side_friction},
      {"RearWheelFrictionSide", &h.rear_side_friction},
      {"SteerSpeed", &h.steer_speed},
      {"FrontWheelSuspStrength", &h.front_suspension_stiffness},
      {"RearWheelSuspStrength", &h.rear_suspension_stiffness},
      {"FrontWheelSuspDamp", &h.front_suspension_damping},
      {"RearWheelSuspDamp", &h.rear_suspension_damping}};
  for (const auto& [name, target] : fields) {
    auto v = r->positive(name);
    if (!v) return std::nullopt;
    *target = *v;
  }
  return h;
}

// All four ratios must lie in 0 to 1 inclusive. A single 1.2 rejects the curve; it is not clamped.
std::optional<TorqueCurve> read_torque_curve(const ClassView& tank, std::uint32_t entity) {
  auto r = first_row_of(tank, entity);
  if (!r) return std::nullopt;
  static const char* kFields[] = {"EngineTorqueRatio0", "EngineTorqueRatio1",
                                  "EngineTorqueRatio2", "EngineTorqueRatio3"};
  TorqueCurve c;
  for (std::size_t i = 0; i < 4; ++i) {
    auto v = r->finite(kFields[i]);
    if (!v || !(*v >= 0.0f && *v <= 1.0f)) return std::nullopt;
    c.ratios[i] = *v;
  }
  return c;
}

// All twelve fields are required, but no range is checked and no unit converted. The speeds here
// are therefore as stored, unlike the m/s values of the gearbox, handling and boat blocks.
std::optional<FlightTuning> read_flight(const ClassView& heli, std::uint32_t entity) {
  FlightTuning f;
  const std::pair<const char*, float*> fields[] = {
      {"MaxElevationSpeed", &f.climb}, {"MaxFwdSpeed", &f.forward},
      {"MaxRightSpeed", &f.sideways},  {"maxYawSpeed", &f.yaw},
      {"LowSpeedLimit", &f.low_speed}, {"LowSpeedYawSpeed", &f.low_speed_yaw},
      {"MaxPitch", &f.pitch},          {"PitchAccel", &f.pitch_accel},
      {"MaxRollSide", &f.roll_side},   {"MaxRollBank", &f.roll_bank},
      {"RollAccel", &f.roll_accel},    {"BankSpeedLimit", &f.bank_speed}};
  for (const auto& [name, target] : fields) {
    auto v = view_read_f32(heli, entity, name);
    if (!v) return std::nullopt;
    *target = *v;
  }
  return f;
}

std::optional<BoatTuning> read_boat(const ClassView& boat, std::uint32_t entity) {
  auto r = first_row_of(boat, entity);
  if (!r) return std::nullopt;
  BoatTuning b;
  // Read into a local because the block holds m/s; the converted value is stored once all checks
  // have passed.
  float reverse_speed = 0.0f;
  const std::pair<const char*, float*> fields[] = {
      {"MaxSpeedReverse", &reverse_speed},     {"EngineTorque", &b.thrust},
      {"EngineReverseTorque", &b.reverse_thrust}, {"WaterDragFwd", &b.forward_drag},
      {"WaterDragSide", &b.side_drag},         {"WaterDragUp", &b.vertical_drag},
      {"BrakeDrag", &b.brake_drag},            {"EngineTorqueRatio0", &b.thrust_ratios[0]},
      {"EngineTorqueRatio1", &b.thrust_ratios[1]}, {"EngineTorqueRatio2", &b.thrust_ratios[2]},
      {"EngineTorqueRatio3", &b.thrust_ratios[3]}};
  for (const auto& [name, target] : fields) {
    auto v = r->non_negative(name);
    if (!v) return std::nullopt;
    *target = *v;
  }
  // The loop lets zero through, which suits the other fields, but thrust and forward drag must be
  // above zero for the block to count.
  if (!(b.thrust > 0.0f) || !(b.forward_drag > 0.0f)) return std::nullopt;
  b.reverse_speed = reverse_speed / kKmhPerMs;
  return b;
}

// Reads the car view, the same one that feeds the gearbox and handling. A car row without the bike
// fields gives nothing, so the presence of this block is what sets a bike apart.
std::optional<BikeTuning> read_bike(const ClassView& car, std::uint32_t entity) {
  auto r = first_row_of(car, entity);
  if (!r) return std::nullopt;
  BikeTuning b;
  const std::pair<const char*, float*> fields[] = {
      {"BikeRollStabilityStrength", &b.roll_stability},
      {"BikeExtraDampRoll", &b.extra_roll_damping},
      {"BikeExtraDampPitch", &b.extra_pitch_damping},
      {"BikeExtraDampYaw", &b.extra_yaw_damping},
      {"BikeAirControlPitch", &b.air_control_pitch}};
  for (const auto& [name, target] : fields) {
    auto v = r->non_negative(name);
    if (!v) return std::nullopt;
    *target = *v;
  }
  auto yaw = r->finite("BikeAirControlYaw");
  // Roll stability must be above zero, while the damping and air control values may be 0.
  if (!yaw || !(b.roll_stability > 0.0f) || !(*yaw >= 0.0f)) return std::nullopt;
  b.air_control_yaw = *yaw;
  return b;
}

}  // namespace

// Rows with a non-zero name are passed over, and the first row whose name is zero or missing
// decides alone. If its key is zero or missing the result is empty, even when later rows hold a
// key. Rows (name 5, key 7) and (name 0, key 9) give 9.
std::optional<std::uint32_t> vehicle_modifier_key(const ClassView& modifier_key,
                                                  std::uint32_t entity) {
  const std::uint32_t name = hash_name("Name");
  const std::uint32_t key = hash_name("ModifierKey");
  for (Row row : view_rows(modifier_key, entity)) {
    auto n = view_read_u32(modifier_key, row, name);
    if (n && *n != 0) continue;
    auto k = view_read_u32(modifier_key, row, key);
    if (k && *k != 0) return k;
    return std::nullopt;
  }
  return std::nullopt;
}

// Follows links between entities: the weapon's first base row names an ammo entity, and speed and
// gravity come from that one. Ammo, rate of fire, clip size and both velocities are required;
// muzzle flash, gravity scale and sound bank are not.
std::optional<MountedWeapon> read_mounted_weapon_fields(const WeaponClassViews& v,
                                                        std::uint32_t weapon) {
  auto base = view_rows(v.weapon_projectile_base, weapon);
  if (base.empty()) return std::nullopt;
  const RowReader r{v.weapon_projectile_base, base.front()};
  auto ammo = view_read_u32(r.view, r.row, hash_name("AmmoTemplate"));
  if (!ammo) return std::nullopt;
  MountedWeapon m;
  m.weapon = weapon;
  if (auto flash = view_first_u32(v.weapon_effects, weapon, hash_name("MuzzleFlashTemplate"))) {
    m.muzzle_flash_duration = view_read_f32(v.red_effect_component, *flash, "duration");
  }
  auto rate = r.finite("RateOfFire");
  auto clip = view_read_u32(r.view, r.row, hash_name("iClipSize"));
  if (!rate || !clip) return std::nullopt;
  m.rate_of_fire = *rate;
  m.clip_size = *clip;
  auto velocity = view_read_f32(v.controller_velocity, *ammo, "Velocity");
  if (!velocity) return std::nullopt;
  auto max_velocity = view_read_f32(v.controller_velocity, *ammo, "MaxVelocity");
  if (!max_velocity) return std::nullopt;
  m.velocity = *velocity;
  m.max_velocity = *max_velocity;
  // Without a stored scale the projectile falls at normal gravity, a factor of 1.
  m.gravity_scale = view_read_f32(v.projectile_physics, *ammo, "GravityScale").value_or(1.0f);
  // A bank of 0 means none, so sound_bank is never set to 0.
  if (auto bank = view_first_u32(v.sound_effect, weapon, 0x14A67FA6); bank && *bank != 0) {
    m.sound_bank = bank;
  }
  return m;
}

// The sections may be filled in any order, except that the bullet factors need the modifier key
// read before them.
VehiclePhysicsTemplate read_vehicle_physics(const VehicleClassViews& v, std::uint32_t entity) {
  VehiclePhysicsTemplate t;
  // The helicopter view can supply a mass but is not asked for a maximum speed below.
  t.mass = first_positive({&v.tank, &v.car, &v.boat, &v.helicopter}, entity, "Mass");
  if (auto s = first_positive({&v.tank, &v.car, &v.boat}, entity, "MaxSpeed")) {
    t.max_speed = *s / kKmhPerMs;
  }
  t.health = view_read_number(v.health, entity, 0xD122919D);
  if (auto armor = view_first_u32(v.object_hint, entity, hash_name("Armor"))) {
    // Only the low byte counts, and only 1 to 4 are kept: 0x102 gives 2, while 0x105 gives 5 and
    // leaves armor empty.
    const std::uint8_t low = static_cast<std::uint8_t>(*armor & 0xFFu);
    if (low >= 1 && low <= 4) t.armor = low;
  }
  t.explosion_force_fudge = view_read_number(v.explosion_fudge, entity, 0x6BCC541E);
  t.tick_damage_threshold = view_read_number(v.tick_damage, entity, 0x9A6663A4);
  t.modifier_key = vehicle_modifier_key(v.modifier_key, entity);
  // Needs both a key and a table, since the table pointer is null when the world has none.
  if (t.modifier_key && v.modifier_table != nullptr) {
    if (auto f = modifier_bullet_factors(*v.modifier_table, *t.modifier_key)) {
      t.bullet_factors = BulletFactors{f->first, f->second};
    }
  }
  t.turret = read_turret(v.turret, entity);
  t.tank_camera = read_tank_camera(v.tank_camera, entity);

  // Links that lead to no complete weapon are skipped. Rates of 600, 120 and 120 choose the second
  // link, because only a strictly lower rate replaces the current choice.
  for (Row row : view_rows(v.physical_link, entity)) {
    auto linked = view_read_u32(v.physical_link, row, kLinkField);
    if (!linked) continue;
    auto w = read_mounted_weapon_fields(v.weapons, *linked);
    if (!w) continue;
    // The slowest-firing linked weapon, the earliest among equal rates.
    if (!t.mounted_weapon || total_cmp(w->rate_of_fire, t.mounted_weapon->rate_of_fire) < 0) {
      t.mounted_weapon = w;
    }
  }

  t.gearbox = read_gearbox(v.car, entity);
  t.handling = read_handling(v.car, entity);
  t.torque_curve = read_torque_curve(v.tank, entity);
  t.helicopter = read_flight(v.helicopter, entity);
  t.boat = read_boat(v.boat, entity);
  t.bike = read_bike(v.car, entity);
  t.heli_camera = read_heli_camera(v.helicopter_camera, entity);
  return t;
}

}  // namespace kq::engine
