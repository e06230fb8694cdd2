/*
 * Turns one tick of driving input into state that the next physics step consumes. Boats and
 * helicopters only have the input stored, and physics_step later flies or floats them from it. For
 * wheeled vehicles the order matters: the gear gives the acceleration, that and the slope give the
 * force, and force, brake and steering are then written to each wheel for update_vehicle to act
 * on. Bikes and tracked vehicles also have their angular velocity rewritten directly. The time
 * step is the one physics_step last stored in the world.
 */
#include "kq-engine/physics/drive.hpp"

#include <algorithm>
#include <cmath>

#include "kq-engine/physics/engine_drive.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-core/numeric.hpp"

namespace kq::engine {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kSlopeHelp = 0.4968801f;    // the sine of about 29.8 degrees
constexpr float kTrackedSlope = 0.76432896f;  // about 49.8 degrees
constexpr float kDefaultSteerAngle = 0.6f;

// A steering rate must bound the change from both sides: a negative one counts by its size
// and one that is not a number as 0.
float steer_rate(float rate) { return std::isnan(rate) ? 0.0f : std::fabs(rate); }

void balance_bike(PhysicsWorld& world, VehicleBody& v, const Isometry& pose, float t, float q,
                  float dt) {
  // The three axes are corrected one after another on a local angular velocity, which reaches the
  // engine once at the end.
  RigidEngine& e = *world.engine;
  const BikeTuning& b = *v.bike;
  const Vec3 inertia = glm::max(v.inertia_per_mass, Vec3(0.001f));
  const Vec3 x = pose.rotation * Vec3(1, 0, 0), y = pose.rotation * Vec3(0, 1, 0),
             z = pose.rotation * Vec3(0, 0, 1);
  const Vec3 w0 = e.angular_velocity(v.chassis);
  // The apparent up: gravity's reaction plus the turn, so the bike leans into a curve, never
  // as far as 45 degrees.
  Vec3 turn = glm::cross(Vec3(0, w0.y, 0), e.linear_velocity(v.chassis));
  Vec3 horizontal(turn.x, 0, turn.z);
  // Compared squared: 9.802192 squared is 96.08. Against 9.81 upwards this limit leaves a lean of
  // about 44.98 degrees. turn.y is 0, as a cross product with a vertical vector is horizontal.
  if (glm::dot(horizontal, horizontal) > 96.08296f) {
    horizontal = glm::normalize(horizontal) * 9.802192f;
  }
  const Vec3 apparent = glm::normalize(Vec3(horizontal.x, kGravity + turn.y, horizontal.z));
  // The id is recovered from the vehicle's place in world.vehicles, so v must be an element of
  // that array, not a copy.
  const bool on_ground = wheels_on_ground(world, std::uint32_t(&v - world.vehicles.data())).first > 0;
  // With a wheel down the air controls are off; the damping below still acts.
  const float tp = on_ground ? 0.0f : t, ts = on_ground ? 0.0f : q;
  Vec3 w = w0;
  {  // roll about z
    const float err = glm::dot(glm::cross(y, apparent), z);
    const float k = b.roll_stability / inertia.z, c = b.extra_roll_damping / inertia.z;
    // A spring and damper solved implicitly, the divisor keeping large steps from overshooting.
    // With k 10, c 2, an error of 0.1, no roll rate and dt 0.02, this is 0.02 / 1.044, about
    // 0.019.
    const float grow = (err * k - c * glm::dot(w, z)) * dt / (dt * dt * k + dt * c + 1);
    w += z * grow;
  }
  {  // pitch about x
    const float p = glm::dot(w, x);
    // Damping divides the rate instead of subtracting from it, so it shrinks the rate without
    // turning it round.
    const float np = (p + tp * b.air_control_pitch / inertia.x * dt) /
                     (dt * b.extra_pitch_damping / inertia.x + 1);
    w += x * (np - p);
  }
  {  // yaw about y
    const float yy = glm::dot(w, y);
    const float ny = (yy + ts * b.air_control_yaw / inertia.y * dt) /
                     (dt * b.extra_yaw_damping / inertia.y + 1);
    w += y * (ny - yy);
  }
  if (w != w0) e.set_angular_velocity(v.chassis, w);
}

}  // namespace

void drive_vehicle(PhysicsWorld& world, std::uint32_t id, const DriveInput& input) {
  VehicleBody* vp = find_vehicle(world, id);
  if (!vp || vp->wrecked) return;
  VehicleBody& v = *vp;
  // The boat input is stored raw; float_boat clamps it.
  if (v.hull_points) {
    v.boat_input = BoatInput{input.throttle, input.steering, input.brake, input.idle};
    return;
  }
  // State 2 means not a helicopter. Otherwise the idle flag becomes the state, and at 1
  // fly_helicopter gives gravity back and lets the craft fall.
  if (v.heli_state != 2) {
    v.heli_input.forward = input.throttle;
    v.heli_input.turn = input.steering;
    v.heli_brake = input.brake;
    v.heli_state = input.idle;
    return;
  }
  RigidEngine& e = *world.engine;
  const float dt = std::max(world.step_length, 0.001f);
  const std::size_t wheels = e.wheel_count(v.controller);
  // Force and brake are worked out for the whole vehicle and shared out by n, which is at least 1
  // so the division holds without wheels.
  const float n = float(std::max<std::size_t>(wheels, 1));
  const float m = v.mass;
  const float speed = vehicle_speed(world, id);
  const float av = std::fabs(speed);

  // 1.
  const float t = std::clamp(input.throttle, -1.0f, 1.0f);
  // Throttle against the motion brakes instead of driving: speed 5 with throttle -1 counts, speed
  // 0.4 does not.
  const bool counter = av > 0.5f && speed * t < 0;
  v.brake_lights = !input.idle && (counter || input.brake);
  // 2. Gears.
  if (v.gearbox) {
    // No new gear is considered until the clutch delay has run out, and forward throttle gives no
    // acceleration meanwhile.
    if (v.shift_timer > 0) {
      v.shift_timer -= dt;
    } else {
      const std::uint32_t gear = select_gear(*v.gearbox, v.gear, std::max(speed, 0.0f));
      if (gear != v.gear) {
        v.gear = gear;
        v.shift_timer = v.gearbox->clutch_delay;
      }
    }
  }
  // 3-4. Drive acceleration.
  const float limit = t >= 0 ? v.max_speed : v.max_reverse_speed;
  // Drive fades out over the last unit of speed: at 29.6 with a limit of 30 it is 0.4.
  const float headroom = std::clamp(limit - av, 0.0f, 1.0f);
  const float left = std::clamp(1 - av / limit, 0.0f, 1.0f);
  float a;
  if (v.gearbox) {
    a = (t > 0 && v.shift_timer > 0)
            ? 0.0f
            : headroom * engine_drive_force(*v.gearbox, v.gear, av, t < 0) / m;
  } else if (v.torque_curve) {
    const auto& c = v.torque_curve->ratios;
    // The used share of the top speed is spread over the four curve points. At half the limit s is
    // 1.5, halfway between points 1 and 2; capping i at 2 keeps i + 1 on the curve at full speed.
    const float s = (1 - left) * 3;
    const int i = std::min(sat_cast<int>(s), 2);
    a = headroom * (c[i] + (s - i) * (c[i + 1] - c[i])) * 4;
  } else {
    a = left * 4;
  }
  // 5. Slope help.
  const auto pose = e.pose(v.chassis);
  const Isometry chassis = pose.value_or(Isometry{});
  const float k = v.tracked ? 0.0f : kSlopeHelp;
  const float sign = t > 0 ? 1.0f : t < 0 ? -1.0f : 0.0f;
  // The sine of the climb in the direction of travel; downhill gives 0.
  const float g = std::max((chassis.rotation * Vec3(0, 0, 1)).y * sign, 0.0f);
  // 6. Engine force and brake per wheel.
  float force = 0, brake = 0;
  if (input.idle) {
    brake = (av > 3 ? 3.0f : 9.0f) * m * dt / n;
  } else if (input.brake) {
    brake = 0.6f * m * dt / n;
  } else if (counter) {
  } else if (t != 0) {
    // Slope help cancels gravity's pull up to kSlopeHelp and scales with the throttle: 20 degrees
    // at full throttle adds about 3.36 to the acceleration.
    force = m * t * (a + std::min(k, g) * kGravity) / n;
  } else {
    brake = (av < 1 ? 3.0f : 0.6f) * m * dt / n;
  }
  // 7. Steering, rate-limited with handling values.
  const float q = std::clamp(input.steering, -1.0f, 1.0f);
  const float max_angle = v.handling ? v.handling->max_steer_angle : kDefaultSteerAngle;
  // The angle shrinks with speed: at 25 the divisor is 2, so 0.6 becomes 0.3.
  const float target = v.tracked ? 0.0f : max_angle * q / (0.04f * av + 1);
  if (v.handling) {
    const float rate = steer_rate(av < v.handling->low_speed_limit ? v.handling->low_speed_steer_speed
                                                                   : v.handling->steer_speed);
    // steer_rate never gives a negative value, which keeps the two clamp bounds in order.
    v.steering += std::clamp(target - v.steering, -rate * dt, rate * dt);
  } else {
    v.steering = target;
  }
  // 8. Wheels.
  for (std::size_t i = 0; i < wheels; ++i) {
    const bool steered = i < v.steered_wheels.size() && v.steered_wheels[i] != 0;
    e.set_wheel_engine_force(v.controller, i, force);
    e.set_wheel_steering(v.controller, i, steered ? v.steering : 0.0f);
    float b = brake;
    // Counter-throttle left the force at 0 above; its braking is set here, in proportion to the
    // throttle.
    if (counter && !input.idle && !input.brake) {
      const float factor = v.handling ? (steered ? v.handling->front_brake : v.handling->rear_brake)
                                      : 8.0f;
      b = factor * std::fabs(t) * m * dt / n;
    } else if (input.brake && !input.idle && !steered) {
      // The brake holds the unsteered wheels at 9 while the steered ones keep 0.6.
      b = 9 * m * dt / n;
    }
    e.set_wheel_brake(v.controller, i, b);
  }
  if (!pose) return;
  // 9. Two-wheelers balance.
  if (v.bike) balance_bike(world, v, chassis, t, q, dt);
  // 10. Tracked vehicles: the slope's pull cancelled, and skid steering.
  if (v.tracked) {
    if (wheels_on_ground(world, id).first > 1) {
      const Vec3 up = chassis.rotation * Vec3(0, 1, 0);
      const Vec3 gravity(0, -kGravity, 0);
      const Vec3 along = gravity - up * glm::dot(gravity, up);
      // The length over gravity is the slope's sine. Up to kTrackedSlope the pull is cancelled
      // whole; at 60 degrees f is about 0.88.
      const float f = std::min(kTrackedSlope / std::max(glm::length(along) / kGravity, 0.001f), 1.0f);
      e.apply_impulse(v.chassis, -along * f * m * dt, isometry_apply(chassis, e.mass_properties(v.chassis)->centre_of_mass));
    }
    const Vec3 up = chassis.rotation * Vec3(0, 1, 0);
    const Vec3 w = e.angular_velocity(v.chassis);
    // Only the spin about the vehicle's own up axis is replaced: 0.9 at full steering when
    // standing, 0.45 at speed 20.
    const Vec3 nw = w - up * glm::dot(w, up) + up * (0.9f * q / (0.05f * av + 1));
    if (nw != w) e.set_angular_velocity(v.chassis, nw);
  }
}

}  // namespace kq::engine
