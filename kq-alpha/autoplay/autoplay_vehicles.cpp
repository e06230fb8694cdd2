// Getting into vehicles, driving them to a point, the boat's shore test and the vehicle taken
// for a long way.
#include <algorithm>
#include <cmath>

#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/autoplay/autoplay_moves.hpp"
#include "kq-alpha/combat/drive_state.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/combat/selfplay_steering.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/steering_clearance.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::autoplay {

namespace {

bool listed(const std::vector<std::size_t>& list, std::size_t i) {
  return std::find(list.begin(), list.end(), i) != list.end();
}

// The door in the vehicle's own frame: its seat's side, else the middle of its min-x side.
Vec3 door_in_frame(const traffic::VehicleInPlay& v) {
  // A box from x -1 to 1 and z -2 to 2 without a seat point gives (-1, 0, 0).
  const auto& b = v.model_box;
  return v.seat_point.value_or(Vec3(b.min[0], 0, (b.min[2] + b.max[2]) * 0.5f));
}

// The signed angle from the vehicle's forward axis to the point, adjusted by pick_steering for
// what stands in the way. The game must have a physics world, as it is dereferenced at once;
// drive_to makes sure of that by asking for the vehicle's pose first.
float steering_angle(const game::Game& game, std::size_t vehicle, const engine::Mat4& m, const Vec3& point) {
  const Vec3 forward(m[2]);
  const Vec3 at(m[3]);
  const float wanted = wrap_angle(std::atan2(forward.x, forward.z) - std::atan2(point.x - at.x, point.z - at.z));
  const traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  const engine::PhysicsWorld& physics = *physics_of(game);
  if (!v.body) return wanted;
  // The frame is filled once and shared by every probe; only the look-ahead changes between them,
  // while the angle is passed separately.
  engine::SteeringFrame f;
  f.up = Vec3(m[1]);
  f.forward = forward;
  f.min_x = v.model_box.min[0];
  f.min_y = v.model_box.min[1];
  f.max_x = v.model_box.max[0];
  f.max_z = v.model_box.max[2];
  f.matrix = m;
  f.vehicle = *v.body;
  const combat::SteeringClearance clearance = [&](float angle, float look_ahead) {
    f.look_ahead = look_ahead;
    return engine::steering_clearance(physics, f, angle);
  };
  return combat::pick_steering(clearance, wanted, engine::vehicle_speed(physics, *v.body));
}


}  // namespace

// Casts a ray down beside the hull to learn whether she would step out onto something solid.
// Whatever can't be tested, or isn't a boat on a sea, counts as having ground.
bool ground_beside_boat_door(const engine::PhysicsWorld& physics, const traffic::VehicleInPlay& v) {
  if (!v.body || v.kind != "boat" || !physics.sea_level) return true;
  const auto m = engine::vehicle_matrix(physics, *v.body);
  if (!m) return true;
  const auto& b = v.model_box;
  Vec3 door = door_in_frame(v);
  // The door is moved 0.8 m outside the hull on whichever side of the middle it lies, so the ray
  // falls clear of the deck.
  door.x = door.x < (b.min[0] + b.max[0]) * 0.5f ? b.min[0] - 0.8f : b.max[0] + 0.8f;
  // Starting 2 m above the door point and running 3.4 m, the ray finds ground down to 1.4 m below
  // that point. The boat itself is left out, or its own hull could answer.
  const Vec3 start = Vec3(*m * glm::vec4(door, 1.0f)) + Vec3(0, 2, 0);
  return engine::ray_cast_excluding_vehicle(physics, start, {0, -1, 0}, 3.4f, *v.body).has_value();
}

bool boat_at_shore(const game::Game& game, std::size_t vehicle) {
  const engine::PhysicsWorld* physics = physics_of(game);
  if (vehicle >= game.scene.vehicles.size() || !physics) return false;
  const traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  return v.kind == "boat" && ground_beside_boat_door(*physics, v);
}

// Unlike boat_at_shore, this is true for anything that isn't a boat; a boat needs a physics world
// and ground beside its door.
bool vehicle_can_leave(const game::Game& game, std::size_t vehicle) {
  if (vehicle >= game.scene.vehicles.size()) return false;
  const traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  if (v.kind != "boat") return true;
  const engine::PhysicsWorld* physics = physics_of(game);
  return physics && ground_beside_boat_door(*physics, v);
}

// Refuses an index past the list, wrecks, boats and vehicles given up. The distance is taken in
// space, height included, and must be under the radius.
bool vehicle_takeable(const game::Game& game, const AutoplayState& state, const Vec3& her_position,
                      std::size_t vehicle, float radius) {
  if (vehicle >= game.scene.vehicles.size()) return false;
  const traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  if (v.wrecked || v.kind == "boat" || listed(state.vehicles_given_up, vehicle)) return false;
  const auto at = vehicle_position(game, vehicle);
  return at && glm::length(*at - her_position) < radius;
}

// Tries four choices in order: the vehicle of a boarding goal, an unused one with no crew, the
// last one she had, then whichever listed one is near. The first two reach out to 150 m, the
// others only 40 m.
std::optional<std::size_t> vehicle_to_take(const game::Game& game, const AutoplayState& state,
                                           const Vec3& her_position) {
  if (state.goal) {
    if (const auto* board = std::get_if<goal::Board>(&*state.goal)) {
      if (vehicle_takeable(game, state, her_position, board->vehicle, 150.0f)) return board->vehicle;
    }
  }
  const auto& vs = game.scene.vehicles;
  // Runs from the end of the list, so of several that qualify the one with the highest index wins,
  // not the nearest. The decrement sits in the test because the index is unsigned.
  for (std::size_t i = vs.size(); i-- > 0;) {
    if (vs[i].guid && vs[i].crew.empty() && !listed(state.vehicles_used, i) &&
        vehicle_takeable(game, state, her_position, i, 150.0f)) {
      return i;
    }
  }
  if (state.last_vehicle && vehicle_takeable(game, state, her_position, *state.last_vehicle, 40.0f)) {
    return state.last_vehicle;
  }
  for (std::size_t i = 0; i < vs.size(); ++i) {
    if (vs[i].guid && vehicle_takeable(game, state, her_position, i, 40.0f)) return i;
  }
  return std::nullopt;
}

void board_vehicle(player::HeroControls& controls, AutoplayState& state, game::Game& game, std::size_t vehicle,
                   float step) {
  controls = player::HeroControls{};
  const player::HeroCharacter* hero = her(game);
  if (!hero) return;
  if (const auto seated = seated_vehicle(game)) {
    stop_and_get_out(controls, state, vehicle_speed_of(game, *seated));
    return;
  }
  if (vehicle >= game.scene.vehicles.size()) return;
  const traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  // Choosing another vehicle restarts the 90 s and lets its own line be logged; the same one keeps
  // its old start.
  if (!state.boarding || state.boarding->first != vehicle) {
    state.boarding = std::pair{vehicle, state.clock};
    state.boarding_left_logged = false;
  }
  if (state.clock - state.boarding->second > 90.0f) {
    // Listing it makes vehicle_takeable refuse it from now on, but this tick still goes on toward
    // the door.
    if (!listed(state.vehicles_given_up, vehicle)) state.vehicles_given_up.push_back(vehicle);
    // Said once: the goal choice may choose the vehicle again on the ticks that follow.
    if (!state.boarding_left_logged) {
      state.boarding_left_logged = true;
      log_line(kq::format("autoplay {:.1} s: the {} not reached in {} s: left", state.clock, v.name, 90));
    }
  }
  const auto m = vehicle_pose(game, vehicle);
  if (!m) return;
  Vec3 door;
  if (v.seat_point) {
    door = Vec3(*m * glm::vec4(*v.seat_point, 1.0f));
  } else {
    const auto& b = v.model_box;
    door = Vec3(*m * glm::vec4(b.max[0] + 0.8f, 0, (b.min[2] + b.max[2]) * 0.5f, 1.0f));
  }
  const Vec3 p = hero->body.position;
  const float across = flat_distance(p, door);
  // Within 2.5 m she stops walking and presses use, at least 1.5 s apart; up is held on the ticks
  // between as well.
  if (across < 2.5f) {
    controls.up = true;
    if (state.use_wait > 1.5f) {
      controls.use = true;
      state.use_wait = 0;
    }
    return;
  }
  const bool hijackable = v.rig && game.hijack_game.hijackable_models.contains(v.rig->model_key);
  // The people seated in it are its crew list, which its loaders fill and a hijack empties.
  if (hijackable && !v.crew.empty() && across < 5.0f) {
    stop_and_get_out(controls, state, 0);
    return;
  }
  walk_to(state, controls, 1.0f, step, game, door);
}

bool drive_to(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::size_t vehicle,
              const Vec3& target, float radius, float step) {
  controls = player::HeroControls{};
  const auto m = vehicle_pose(game, vehicle);
  if (!m) return false;
  const float v = vehicle_speed_of(game, vehicle);
  // Once set, the flag overrides steering on each later tick; it isn't cleared here.
  if (state.leaving_vehicle) {
    stop_and_get_out(controls, state, v);
    return false;
  }
  const Vec3 at((*m)[3]);
  const float b = flat_distance(at, target);
  const Vec3 s = plan_way(state, game, v, true, vehicle, at, target);
  // Headway is judged by what is left along the planned way, since a detour round water can lead
  // away from the target while still making progress. Hence plan_way has to run first.
  const float left = state.way ? traffic::route_distance_left(state.way->route, at) : b;
  if (note_headway(state, game, left, target)) {
    controls = player::HeroControls{};
    return false;
  }
  // Radii under 6 m are raised to 6. Arrival goes by the straight distance across the ground, not
  // by the way.
  if (b < std::max(radius, 6.0f)) {
    note_arrival(state);
    controls.up = std::fabs(v) > 0.3f;
    return false;
  }
  const float angle = steering_angle(game, vehicle, *m, s);
  // Full lock comes at half a radian: an angle of 0.25 steers 0.5, and 0.6 is held to 1.
  const float steer = std::clamp(2.0f * angle, -1.0f, 1.0f);
  // Eases off only above a speed of 7, near the target or in a sharp turn. At 10 with 25 m left
  // the throttle is 0.2; at 5 in the same place it stays 1, so she can't crawl to a halt short of
  // the goal.
  const float throttle = v > 7.0f && (b < 30.0f || std::fabs(angle) > 0.8f) ? 0.2f : 1.0f;
  // Counts only unbroken time at full throttle and almost no speed; one tick of real movement
  // starts it again.
  if (!state.reversing && throttle > 0.5f && std::fabs(v) < 1.0f) {
    state.stall_time += step;
  } else {
    state.stall_time = 0;
  }
  if (state.stall_time > 2.5f) {
    state.stall_time = 0;
    const traffic::VehicleInPlay& car = game.scene.vehicles[vehicle];
    log_line(kq::format("autoplay {:.1} s: stalled driving the {} at {:.1}: {}", state.clock, car.name, xyz(at),
                        drive_status(game, vehicle, state.reversing)));
    // Tested before reversing, so that a boat on the shore within 120 m of the target is left
    // there instead of being backed off into the water.
    if (b <= 120.0f && boat_at_shore(game, vehicle)) {
      log_line(kq::format("autoplay {:.1} s: the {} is aground {} m off: getting out", state.clock, car.name, b));
      state.leaving_vehicle = true;
      stop_and_get_out(controls, state, v);
      return false;
    }
    state.reversing = true;
    state.reverse_time_left = 1.5f;
    // Opposite lock to the wanted turn, fixed for the whole reverse, so that backing up swings the
    // nose toward the target.
    state.reverse_steer = angle < 0.0f ? 1.0f : -1.0f;
  }
  if (state.reversing) {
    state.reverse_time_left -= step;
    // The tick that runs the time out still reverses: with steps of 0.5 s, 1.5 s gives three ticks
    // backward, and forward driving resumes on the fourth.
    if (state.reverse_time_left <= 0.0f) state.reversing = false;
    controls.move_x = state.reverse_steer;
    controls.move_y = -1;
    return true;
  }
  controls.move_x = steer;
  controls.move_y = throttle;
  return false;
}

}  // namespace kq::alpha::autoplay
