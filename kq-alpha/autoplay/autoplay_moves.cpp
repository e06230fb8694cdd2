/*
 * Turns a target point into one tick of walking or driving, and gets her moving again when that
 * fails. Each tick plan_way picks a point a little ahead on a planned route and note_headway
 * checks that the distance left keeps shrinking. A stall first brings sidestep jumps, then getting
 * out of the vehicle or hop_ahead, which sets her or her vehicle down nearer the target. All of it
 * shares the headway record, the route and the clock in AutoplayState, and restart_headway clears
 * that record after each such break.
 */
#include "kq-alpha/autoplay/autoplay_moves.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/combat/drive_state.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/combat/selfplay_choices.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/game/vehicle_placing.hpp"
#include "kq-alpha/scene/vehicle_settle.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::autoplay {

// A hero who is not placed yet counts as absent, so callers need just the one null test.
const player::HeroCharacter* her(const game::Game& game) {
  return game.scene.hero && game.scene.hero->placed ? &*game.scene.hero : nullptr;
}
player::HeroCharacter* her(game::Game& game) {
  return game.scene.hero && game.scene.hero->placed ? &*game.scene.hero : nullptr;
}
engine::PhysicsWorld* physics_of(game::Game& game) {
  return game.scene.stream_world ? &game.scene.stream_world->physics : nullptr;
}
const engine::PhysicsWorld* physics_of(const game::Game& game) {
  return game.scene.stream_world ? &game.scene.stream_world->physics : nullptr;
}

// The seat holds an index into the vehicle list, so it is checked against the list's present size
// before anyone uses it.
std::optional<std::size_t> seated_vehicle(const game::Game& game) {
  if (!game.scene.hero || !game.scene.hero->seat) return std::nullopt;
  const std::size_t i = game.scene.hero->seat->vehicle;
  if (i >= game.scene.vehicles.size()) return std::nullopt;
  return i;
}

// Empty when there is no physics world, the index is out of range or the vehicle has no body, as
// after a failed replace_vehicle.
std::optional<engine::Mat4> vehicle_pose(const game::Game& game, std::size_t vehicle) {
  const engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || vehicle >= game.scene.vehicles.size() || !game.scene.vehicles[vehicle].body) return std::nullopt;
  return engine::vehicle_matrix(*physics, *game.scene.vehicles[vehicle].body);
}

std::optional<Vec3> vehicle_position(const game::Game& game, std::size_t vehicle) {
  const auto m = vehicle_pose(game, vehicle);
  if (!m) return std::nullopt;
  return Vec3((*m)[3]);
}

// A vehicle without a body reads as standing still, so stop_and_get_out does not wait for it to
// slow down.
float vehicle_speed_of(const game::Game& game, std::size_t vehicle) {
  const engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || vehicle >= game.scene.vehicles.size() || !game.scene.vehicles[vehicle].body) return 0;
  return engine::vehicle_speed(*physics, *game.scene.vehicles[vehicle].body);
}

bool is_following(const npc::PersonState& person) {
  return person.alive && std::holds_alternative<npc::activity::Follow>(person.activity);
}

// Keeps the time of the first arrival until `arrived` is cleared; walk_to measures her stay from
// it.
void note_arrival(AutoplayState& state) {
  if (state.arrived) return;
  state.arrived = true;
  state.arrived_at = state.clock;
}

void restart_headway(AutoplayState& state) {
  // With infinity as the best distance, the next one measured counts as headway and starts a new
  // record.
  state.closest = kInfinity;
  state.closest_at = state.clock;
  state.progress.reset();
  state.way.reset();
}

namespace {

// Seated, her place is her vehicle's.
Vec3 her_position(const game::Game& game) {
  if (const auto v = seated_vehicle(game)) {
    if (const auto p = vehicle_position(game, *v)) return *p;
  }
  // Reads the hero without a test, so a hero must exist before this is called.
  return game.scene.hero->body.position;
}

float flat_length(const std::vector<Vec3>& points) {
  float sum = 0;
  for (std::size_t i = 1; i < points.size(); ++i) sum += flat_distance(points[i - 1], points[i]);
  return sum;
}

// Takes the vehicle's body out of the world and sets it down anew at the point.
bool replace_vehicle(game::Game& game, std::size_t vehicle, const Vec3& at, float yaw) {
  engine::PhysicsWorld* physics = physics_of(game);
  traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  if (!physics || !v.rig) return false;
  // The old body goes first. If the new placing fails, the vehicle is left without a body and the
  // function returns false.
  if (v.body) engine::remove_vehicle_body(*physics, *v.body);
  const auto wheels = scene::settle_wheels(v);
  const auto& b = v.model_box;
  const game::PlacingVehicle placing{v.kind, 0.0f, wheels,
                                     {Vec3(b.min[0], b.min[1], b.min[2]), Vec3(b.max[0], b.max[1], b.max[2])}};
  v.body = game::place_vehicle(*physics, engine::vehicle_rig_view(*v.rig), placing, at, yaw);
  return v.body.has_value();
}

engine::RigBox rig_box(const traffic::VehicleInPlay& v) {
  const auto& b = v.model_box;
  return {Vec3(b.min[0], b.min[1], b.min[2]), Vec3(b.max[0], b.max[1], b.max[2])};
}


// A boat stuck on the shore is put on the deepest water found along the line toward the point.
std::optional<Vec3> deep_water_for(const game::Game& game, std::size_t vehicle, const Vec3& from, const Vec3& to) {
  const engine::PhysicsWorld& physics = *physics_of(game);
  const traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  // Physics, sea level and body are all used untested; hop_vehicle checks them before calling.
  const float sea = *physics.sea_level;
  const float hull_offset = 0.0f;  // the vehicles in play float at the rig's own line
  combat::FootprintProbe probe;
  const auto& b = v.model_box;
  const float cx = (b.min[0] + b.max[0]) * 0.5f, cz = (b.min[2] + b.max[2]) * 0.5f;
  // Samples the four corners of the hull's box and the middle of its max z edge, which the
  // rotation below turns toward the target.
  probe.points = {Vec3(b.min[0], 0, b.min[2]), Vec3(b.max[0], 0, b.min[2]), Vec3(b.min[0], 0, b.max[2]),
                  Vec3(b.max[0], 0, b.max[2]), Vec3(cx, 0, cz)};
  const float yaw = std::atan2(to.x - from.x, to.z - from.z);
  probe.rotation = glm::angleAxis(yaw, Vec3(0, 1, 0));
  probe.water = sea;
  // Asks for 0.35 + 0.6 = 0.95 m of water, the same clearance planner_limits gives the route
  // planner for boats.
  probe.floor = sea - (0.35f - hull_offset) - 0.6f;
  probe.physics = &physics;
  probe.vehicle = *v.body;
  const float length = flat_distance(from, to);
  combat::WaterLine line;
  line.start = from;
  line.length = length;
  // Takes about one sample per 5 m and at least one: 12 m gives ceil(2.4) = 3.
  line.samples = std::max<std::uint32_t>(1, sat_cast<std::uint32_t>(std::ceil(length / 5.0f)));
  if (length > 0.0f) line.direction = Vec3(to.x - from.x, 0, to.z - from.z) / length;
  line.side = Vec3(line.direction.z, 0, -line.direction.x);
  // Counts down from the highest index to 0, so 3 samples try 3, 2, 1, 0, and the first spot
  // accepted is returned.
  for (std::uint32_t i = line.samples + 1; i-- > 0;) {
    combat::DeepWaterProbe record;
    if (const auto spot = combat::probe_deep_water(line, probe, i, record)) return spot;
  }
  return std::nullopt;
}

// Sets the stuck vehicle down at `q`. For a boat `q` is moved to the water found, because
// hop_ahead goes on to use it for her followers, the log and the record of hops. The caller must
// have checked that physics exists.
void hop_vehicle(AutoplayState& state, game::Game& game, std::size_t vehicle, Vec3& q, float yaw) {
  traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  const engine::PhysicsWorld* physics = physics_of(game);
  if (v.kind == "boat" && v.body && physics->sea_level) {
    log_line(kq::format("autoplay {:.1} s: stuck driving the {}: {}", state.clock, v.name,
                        drive_status(game, vehicle, state.reversing)));
    if (const auto spot = deep_water_for(game, vehicle, her_position(game), q)) {
      if (!replace_vehicle(game, vehicle, *spot, yaw)) {
        log_line(kq::format("autoplay: no water to put the {} on at {:.1}", v.name, xyz(*spot)));
      }
      q = *spot;
      return;
    }
    log_line(kq::format("autoplay: no water deep enough for the {} near {:.1}: out of it", v.name, xyz(q)));
    // With no deep water on the line the boat stays where it is and she is put out beside it, with
    // the throttle released.
    game.vehicle_throttle = 0;
    game::step_out_beside_vehicle(*physics, v.body, rig_box(v), v.seat_point, *game.scene.hero);
    return;
  }
  if (v.body) {
    log_line(kq::format("autoplay {:.1} s: stuck driving the {}: {}", state.clock, v.name,
                        drive_status(game, vehicle, state.reversing)));
  }
  if (!replace_vehicle(game, vehicle, q, yaw)) {
    log_line(kq::format("autoplay: no ground to put the {} on at {:.1}", v.name, xyz(q)));
  }
}

}  // namespace

void stop_and_get_out(player::HeroControls& controls, AutoplayState& state, float speed) {
  controls = player::HeroControls{};
  controls.up = true;
  if (std::fabs(speed) > 1.0f) return;
  // Presses use at most once per 1.5 s of `use_wait`, which is counted outside this function, so
  // one press has time to work before the next.
  if (state.use_wait > 1.5f) {
    controls.use = true;
    state.use_wait = 0;
  }
}

void go_to(AutoplayState& state, player::HeroControls& controls, game::Game& game, const Vec3& target, float step) {
  if (const auto v = seated_vehicle(game)) {
    drive_to(state, controls, game, *v, target, 2.5f, step);
  } else {
    walk_to(state, controls, 2.5f, step, game, target);
  }
}

// Walks one tick toward the target, stopping within `radius`. The way is planned before headway is
// noted, because the distance left is measured along it; blank controls stand whenever the
// function returns early.
void walk_to(AutoplayState& state, player::HeroControls& controls, float radius, float step, game::Game& game,
             const Vec3& target) {
  controls = player::HeroControls{};
  const player::HeroCharacter* hero = her(game);
  if (!hero) return;
  const Vec3 p = hero->body.position;
  const float d = flat_distance(p, target);
  Vec3 s = plan_way(state, game, 6.0f, false, std::nullopt, p, target);
  // Measured along the route when there is one, so a detour that leads away from the target for a
  // while still counts as headway.
  const float left = state.way ? traffic::route_distance_left(state.way->route, p) : d;
  // True means she has just been hopped, so `p` and the planned point are out of date and this
  // tick gives no input.
  if (note_headway(state, game, left, target)) return;
  if (d < radius) {
    note_arrival(state);
    const float there = state.clock - state.arrived_at;
    // Near on the map but over 4 m below the target for more than 6 s: walking will not get her up
    // there, so she is hopped.
    if (target.y - p.y > 4.0f && there > 6.0f) {
      state.arrived = false;
      hop_ahead(state, game, there, target);
      return;
    }
    // Stands still for the first 4 s after arriving, then circles the target at 6 m, its angle
    // growing by 0.6 rad a second.
    if (there < 4.0f) return;
    const float a = 0.6f * there;
    s = target + Vec3(6.0f * std::sin(a), 0, 6.0f * std::cos(a));
  }
  // Limits turning to 5 rad a second, about 0.083 rad in a tick of 1/60 s.
  const float turn = 5.0f * step;
  const float wanted = std::atan2(s.x - p.x, s.z - p.z);
  controls.look_yaw = clamp_to(wrap_angle(wanted - hero->yaw), -turn, turn);
  controls.look_pitch = clamp_to(-0.2f - hero->pitch, -turn, turn);
  if (state.jumping) {
    // Scales the sidestep to unit length: a side of 1 with 0.5 forward becomes about 0.89 and
    // 0.45.
    const float len = std::hypot(state.jump_side, 0.5f);
    controls.move_x = state.jump_side / len;
    controls.move_y = 0.5f / len;
    // The exact comparison holds because note_headway sets this same 1.2f and it is first reduced
    // below, so jump is pressed on the first tick alone.
    if (state.jump_time_left == 1.2f) controls.jump = controls.up = true;
    state.jump_time_left -= step;
    if (state.jump_time_left <= 0.0f) state.jumping = false;
  } else {
    controls.move_y = 1;
  }
  controls.sprint = d > 12.0f;
  controls.walk = d < 3.0f;
}

// Compares the distance left with the best so far and returns true only when it has hopped her, in
// which case the caller must drop its plan for the tick.
bool note_headway(AutoplayState& state, game::Game& game, float r, const Vec3& target) {
  const Vec3 p = her_position(game);
  if (r < state.closest - 1.0f) {
    state.closest = r;
    state.closest_at = state.clock;
    // Getting nearer does not restart the stall clock by itself: she must also be over 4 m from
    // the last progress mark, or small shuffles would hide that she is stuck.
    if (state.progress && glm::length(p - state.progress->position) <= 4.0f) return false;
    state.progress = Progress{p, state.clock};
    return false;
  }
  if (state.arrived) return false;
  const float t = state.clock - (state.progress ? state.progress->time : state.closest_at);
  if (t > 25.0f) {
    const auto seated = seated_vehicle(game);
    const engine::PhysicsWorld* physics = physics_of(game);
    // Within 120 m of the target she goes on by foot instead of being hopped, provided there is
    // ground to step out on.
    if (seated && flat_distance(p, target) <= 120.0f &&
        (!physics || ground_beside_boat_door(*physics, game.scene.vehicles[*seated]))) {
      log_line(kq::format("autoplay {:.1} s: no headway driving for {} s, {} m off: getting out", state.clock, t, r));
      state.leaving_vehicle = true;
      restart_headway(state);
      return false;
    }
    Vec3 hop_target = target;
    if (state.way) {
      // Hops along the planned route rather than straight at the target; a point less than 8 m
      // ahead would gain too little, so the target is used then.
      const Vec3 ahead = traffic::route_lookahead_point(state.way->route, p, 25.0f).first;
      if (flat_distance(ahead, p) >= 8.0f) hop_target = ahead;
    }
    hop_ahead(state, game, t, hop_target);
    return true;
  }
  const float since = state.clock - state.closest_at;
  // Starts a sidestep jump shortly after each further 3 s without a gain, at about 3, 6 and 9 s.
  // The sides alternate, so an obstacle is tried from both.
  if (since > 3.0f && !state.jumping && std::fmod(since, 3.0f) < 0.05f) {
    const float side = state.jump_side_last > 0.0f ? -1.0f : 1.0f;
    state.jumping = true;
    state.jump_side = side;
    state.jump_side_last = side;
    state.jump_time_left = 1.2f;
  }
  return false;
}

// Sets her, or the vehicle she sits in, down as much as 25 m nearer the target, brings her
// followers along and starts the headway record afresh.
void hop_ahead(AutoplayState& state, game::Game& game, float seconds, const Vec3& target) {
  player::HeroCharacter* hero = her(game);
  engine::PhysicsWorld* physics = physics_of(game);
  if (!hero || !physics) return;
  const Vec3 p = her_position(game);
  const float across = flat_distance(p, target);
  Vec3 u(0);
  if (across > 0.0f) u = Vec3(target.x - p.x, 0, target.z - p.z) / across;
  const bool destroy = state.goal && std::holds_alternative<goal::Destroy>(*state.goal);
  // For a Destroy goal it stops 20 m short of the target: 30 m away gives a hop of 10 m, 100 m
  // away the full 25 m.
  const float length = clamp_to(across - (destroy ? 20.0f : 0.0f), 0.0f, 25.0f);
  Vec3 q = p + u * length;
  q.y = p.y;
  // Looks for ground from 3 m above the target's height to 10 m below it first, which finds the
  // target's own floor rather than a roof overhead. The fallback starts 80 m above the higher of
  // the two; if that misses too, her own height is kept.
  const Vec3 near_start{q.x, target.y + 3.0f, q.z};
  if (const auto hit = engine::ray_cast(*physics, near_start, {0, -1, 0}, 13.0f)) {
    q.y = near_start.y - hit->distance;
  } else {
    const Vec3 high{q.x, std::max(p.y, target.y) + 80.0f, q.z};
    if (const auto far = engine::ray_cast(*physics, high, {0, -1, 0}, 400.0f)) q.y = high.y - far->distance;
  }
  const float yaw = std::atan2(u.x, u.z);
  if (const auto seated = seated_vehicle(game)) {
    hop_vehicle(state, game, *seated, q, yaw);
  } else {
    game::put_down_to_land(*hero, q + Vec3(0, 0.1f, 0));
  }
  log_line(kq::format("autoplay {:.1} s: no headway for {} s at {:.1} ({}): hopped to {:.1}", state.clock, seconds,
                      xyz(p), state.goal_label, xyz(q)));
  std::uint32_t k = 0;
  for (npc::PersonState& person : game.scene.people.people) {
    if (!is_following(person)) continue;
    // Spreads the followers on a ring of 1.5 m around her, 1.3 rad apart, so they do not land
    // inside one another.
    const float a = 1.3f * static_cast<float>(k) + 1.0f;
    person.position = q + Vec3(1.5f * std::sin(a), 0.3f, 1.5f * std::cos(a));
    person.velocity = Vec3(0);
    ++k;
  }
  if (k > 0) log_line(kq::format("autoplay {:.1} s: {} following her hopped with her", state.clock, k));
  state.hops.emplace_back(p, q);
  if (state.goal) {
    if (const auto* board = std::get_if<goal::Board>(&*state.goal)) {
      // Having needed a hop on the way to board a vehicle, she gives that vehicle up; it is listed
      // once however many hops there are.
      auto& up = state.vehicles_given_up;
      if (std::find(up.begin(), up.end(), board->vehicle) == up.end()) up.push_back(board->vehicle);
    }
  }
  // The old route began at the old place, and without a new record the 25 s already run up would
  // cause another hop at once.
  restart_headway(state);
  state.jumping = false;
  state.reversing = false;
}

traffic::RouteParams planner_limits(const game::Game& game, bool driving, std::optional<std::size_t> vehicle) {
  traffic::RouteParams params;
  // Driving without a valid vehicle falls back on the limits for walking.
  if (!driving || !vehicle || *vehicle >= game.scene.vehicles.size()) {
    params.min_cell = 2.0f;
    // Slopes are in radians: 40 degrees on foot, and below 27 for tracked vehicles and 22 for
    // others.
    params.max_slope = 0.6981317f;
    params.on_foot = true;
    return params;
  }
  const traffic::VehicleInPlay& v = game.scene.vehicles[*vehicle];
  const float hull_offset = 0.0f;
  params.vehicle = v.body;
  params.boat = v.kind == "boat";
  params.boat_clearance = params.boat ? 0.35f - hull_offset + 0.6f : 0.0f;
  params.min_cell = 4.0f;
  // Tracked vehicles climb the steeper ground.
  params.max_slope = v.rig && v.rig->tracked ? 0.4712389f : 0.3839724f;
  params.on_foot = false;
  return params;
}

float planner_sea_level(const game::Game& game) {
  const engine::PhysicsWorld* physics = physics_of(game);
  const float sea = physics && physics->sea_level ? *physics->sea_level : -36.0f;
  // Never below -36, which also stands in when no sea level is known.
  return std::max(sea, -36.0f);
}

std::optional<std::string> way_verdict(const traffic::Route& route, const Vec3& start, float straight) {
  const float length = flat_length(route.points);
  if (route.found) {
    // A found route is worth a line only when over 15 % longer than the straight distance: for 100
    // m, 120 m is told and 110 m is not.
    if (route.points.size() >= 2 && length > 1.15f * straight) {
      return kq::format("goes round: {} m, not {} m straight", length, straight);
    }
    return std::nullopt;
  }
  const Vec3 last = route.points.empty() ? start : route.points.back();
  const float short_by = flat_distance(last, route.goal);
  if (short_by < 0.5f) return std::string("is not found: no step brings her nearer, so straight at it");
  return kq::format("is not found: {} m of way ends {} m short", length, short_by);
}

// Returns the point to steer for now, not the goal itself, and keeps the route in `state.way` so
// that it is not searched for on each tick.
Vec3 plan_way(AutoplayState& state, game::Game& game, float speed, bool driving, std::optional<std::size_t> vehicle,
              const Vec3& start, const Vec3& goal) {
  const float d = flat_distance(start, goal);
  if (d < 25.0f) {
    state.way.reset();
    return goal;
  }
  // A route is reused while the way of travel is the same, the goal has moved no more than 5 m and
  // the plan is at most 20 s old.
  const bool keep = state.way && state.way->driving == driving && glm::length(state.way->goal - goal) <= 5.0f &&
                    state.clock - state.way->planned_at <= 20.0f;
  if (!keep) {
    const engine::PhysicsWorld* physics = physics_of(game);
    if (!physics) return goal;
    traffic::Route route =
        traffic::find_route(*physics, planner_limits(game, driving, vehicle), start, goal, planner_sea_level(game));
    const std::optional<std::string> verdict = way_verdict(route, start, d);
    // The first way is always told; after it, at most one a 30 s.
    if (verdict && (state.last_way_log == 0.0f || state.clock - state.last_way_log >= 30.0f)) {
      state.last_way_log = state.clock;
      log_line(kq::format("autoplay {:.1} s: the way to {} from {} {}, by {} points", state.clock, state.goal_label,
                          xyz(start), *verdict, route.points.size()));
    }
    state.way = PlannedWay{std::move(route), goal, state.clock, driving};
    const float left = traffic::route_distance_left(state.way->route, start);
    // A new route can be longer than the best distance on record. With 80 m on record and a new
    // way of 120 m, walking it would look like no headway for 40 m, so the record is raised to
    // 120.
    if (left > state.closest + 1.0f) state.closest = left;
  }
  // Looks further ahead at speed, from 5 m up to 20 m: the walking speed of 6 gives 8.6 m, and 30
  // would give 23 and is capped.
  const float lookahead = std::min(std::fabs(speed) * 0.6f + 5.0f, 20.0f);
  const auto [point, off] = traffic::route_lookahead_point(state.way->route, start, lookahead);
  // More than 15 m off the route, this tick still steers by its point, but the next call plans
  // anew from where she is.
  if (off > 15.0f) state.way.reset();
  return point;
}

std::string drive_status(const game::Game& game, std::size_t vehicle, bool reversing) {
  const traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  if (!game.scene.stream_world || !v.body) return {};
  const engine::StreamWorld& world = *game.scene.stream_world;
  // Holds the world by reference, which is enough because the description is finished before this
  // function returns.
  const combat::DescribeOwner describe = [&world](const engine::ColliderOwner& owner) {
    return describe_hit_target(combat::hit_target_of(owner), world);
  };
  return combat::describe_drive_state(world.physics, *v.body, v.model_box, reversing, describe);
}

// Her place, or the point `distance` from the target on her side (along +x when she stands on it).
Vec3 point_off(const Vec3& target, const Vec3& her_at, float distance) {
  const float across = flat_distance(target, her_at);
  // Written so that a NaN distance also takes this branch instead of the division. Otherwise the
  // target's height is kept: target at 0, 0 and her at 3, 4 on the ground give 6, 8 for a distance
  // of 10.
  if (!(across > 0.0f)) return target + Vec3(distance, 0, 0);
  return target + Vec3(her_at.x - target.x, 0, her_at.z - target.z) * (distance / across);
}

}  // namespace kq::alpha::autoplay
