/*
 * Turns the tick's controls into what she does with the things around her. `run_designator` may
 * replace the controls with neutral ones, so it has to come before whatever should obey that.
 * `use_action` answers one press of use with the first thing that applies, and `step_seat_or_foot`
 * then moves her as a rider or on foot. The two share `hero.seat`: one sets or clears it, the
 * other follows it and clears it when the vehicle can no longer carry her. Each call of
 * `step_seat_or_foot` runs the physics step once, whichever path it takes.
 */
#include "kq-alpha/game/use_action.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <variant>

#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/game/crossing_clamp.hpp"
#include "kq-alpha/game/emplaced_guns.hpp"
#include "kq-alpha/game/interaction_prompts.hpp"
#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/game/vehicle_placing.hpp"
#include "kq-alpha/hijack/hijack_utilities.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/npc/people_orders.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-alpha/player/hero_step.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/drive.hpp"
#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/stream/hit_target.hpp"

namespace kq::alpha::game {

namespace {

namespace dz = player::designator;

constexpr float kAimReach = 500.0f;
// How far behind the gun's mount she stands while she mans it.
constexpr float kBehindGun = 0.8f;
// Rigs with tracks turn their turret and lift their gun at these fixed rates (rad/s).
constexpr float kTrackedTurretRate = 1.2f, kTrackedPitchRate = 0.6f;
constexpr std::uint8_t kNoHelicopter = 2;

bool laser_aiming(const player::DesignatorState& state) {
  const auto* d = std::get_if<dz::Designating>(&state);
  return d && d->aim == player::DesignatorKind::Laser;
}

bool at_rest(const player::DesignatorState& state) {
  return std::holds_alternative<dz::Idle>(state);
}

// Where her aim ray first meets a person, else its end 500 m out.
engine::Vec3 aim_point(const Game& g) {
  const auto& world = *g.scene.stream_world;
  const combat::AimRay ray = combat::hero_aim_ray(*g.scene.hero);
  const combat::PersonHit hit =
      combat::shot_hits_person(world.physics, g.scene.people.people, ray.origin, ray.direction,
                               kAimReach, std::nullopt, std::nullopt);
  const float distance = hit.kind == combat::HitKind::Person ? hit.distance : kAimReach;
  return ray.origin + ray.direction * distance;
}

engine::RigBox vehicle_box(const traffic::VehicleInPlay& v) {
  return {engine::Vec3(v.model_box.min[0], v.model_box.min[1], v.model_box.min[2]),
          engine::Vec3(v.model_box.max[0], v.model_box.max[1], v.model_box.max[2])};
}

// Turns the turret towards where she looks and lifts the gun towards what is under her crosshair,
// both at limited rates. A wreck, or a vehicle without a body or rig, keeps its last angles.
void turn_turret(Game& g, traffic::VehicleInPlay& v, float dt) {
  if (v.wrecked || !v.body || !v.rig) return;
  auto& world = g.scene.stream_world->physics;
  const auto m = engine::vehicle_matrix(world, *v.body);
  if (!m) return;
  const engine::DrivableRig& rig = *v.rig;
  const std::optional<engine::TurretTemplate> turret =
      rig.template_block ? rig.template_block->turret : std::nullopt;
  // The matrix's third column is the hull's forward axis: (0, 1) in x and z gives heading 0, (1,
  // 0) gives a quarter turn.
  const float heading = std::atan2((*m)[2].x, (*m)[2].z);
  // `turret_yaw` is relative to the hull, so the heading is taken off first. Wrapping picks the
  // shorter way round: a look yaw of 3.0 over a heading of -3.0 gives 6.0, which becomes about
  // -0.28.
  const float wanted = wrap_angle(g.scene.hero->yaw - heading - v.turret_yaw);
  // A rig with neither tracks nor a turret template gets rate 0, so its turret stays where it is.
  // A tracked one turns at most 1.2 * 0.05 = 0.06 rad in a step of 0.05 s.
  const float turn_rate = rig.tracked ? kTrackedTurretRate : (turret ? turret->yaw_speed : 0.0f);
  v.turret_yaw += clamp_to(wanted, -turn_rate * dt, turn_rate * dt);
  if (!rig.gun_pivot) return;
  const engine::Vec3 target =
      combat::person_under_crosshair(world, g.scene.people.people, *g.scene.hero);
  // Built from the yaw just changed, so the pitch below is worked out for the turret's new
  // direction.
  const engine::Mat4 turret_frame = *m * engine::turret_yaw_matrix(rig, v.turret_yaw);
  // In the turret's own space the pitch can be measured from the pivot whatever the hull's tilt. A
  // target 3 above the pivot and 10 away along the flat gives atan2(3, 10), about 0.29 rad, before
  // the limits apply.
  const engine::Vec3 t = engine::Vec3(glm::inverse(turret_frame) * glm::vec4(target, 1.0f));
  const engine::Vec3 p = *rig.gun_pivot;
  const float pitch = clamp_lower_wins(std::atan2(t.y - p.y, std::hypot(t.x - p.x, t.z - p.z)),
                                       v.min_pitch, v.max_pitch);
  const float pitch_rate = rig.tracked ? kTrackedPitchRate : (turret ? turret->pitch_speed : 0.0f);
  v.gun_pitch += clamp_to(pitch - v.gun_pitch, -pitch_rate * dt, pitch_rate * dt);
}

}  // namespace

// Gives one heading line followed by a line for each placed model near her. It only reads the
// game, so it can be called at any point where a hero and a stream world exist.
std::vector<std::string> landing_report(const Game& g) {
  constexpr float kReach = 40.0f;
  const engine::Vec3 her = g.scene.hero->body.position;
  const engine::StreamWorld& stream = *g.scene.stream_world;
  std::vector<std::string> models;
  for (const auto& [id, placed] : g.scene.props.placed) {
    const engine::Vec3 at(placed.position[0], placed.position[1], placed.position[2]);
    // Written as a negated test so that a distance that is not a number is skipped as well.
    if (!(std::hypot(at.x - her.x, at.z - her.z) <= kReach)) continue;
    const auto name = g.scene.props.names.find(id);
    const bool loaded = engine::find_object_body(stream.physics, props::prop_owner(id)).has_value();
    // `loaded` asks for the body the props own, `collision` for the body of the world's placed
    // object with the same entity. The two are found under different owners and can differ.
    bool collision = false;
    if (stream.world) {
      const auto& objects = stream.world->placed;
      for (std::uint32_t i = 0; i < objects.size(); ++i) {
        if (objects[i].entity != id) continue;
        collision = engine::find_object_body(stream.physics,
                                             engine::collider_owner_of(engine::HitTarget{engine::HitTarget::Object{i}}))
                        .has_value();
        break;
      }
    }
    models.push_back(kq::format("  {:#x} model {:08x} at y {:.1} layer {} loaded {} collision {}{}", id,
                                placed.model_key, at.y,
                                name != g.scene.props.names.end() && name->second ? *name->second : std::string("-"),
                                loaded, collision, placed.wrecked ? " wrecked" : ""));
  }
  // Sorted as text, so the order does not depend on how the props are stored.
  std::stable_sort(models.begin(), models.end());
  std::vector<std::string> lines{kq::format("player: landed at {:.1} after her floor went; {} layer models within 40 m:",
                                            std::array{her.x, her.y, her.z}, models.size())};
  lines.insert(lines.end(), models.begin(), models.end());
  return lines;
}

namespace {

// `physics_ran` tells that the caller has already stepped the physics this tick; stepping again
// would advance the world by twice `dt`.
void step_on_foot(Game& g, const player::HeroControls& controls, float dt, bool physics_ran) {
  auto& world = g.scene.stream_world->physics;
  player::HeroCharacter& hero = *g.scene.hero;
  g.vehicle_throttle = 0;
  if (!physics_ran) engine::physics_step(world, dt);
  // Also drops a seat whose vehicle index is no longer inside the list, which is one way to get
  // here.
  hero.seat.reset();
  hero.seat_camera.reset();
  player::HeroControls input = controls;
  if (g.scene.combat.manned) {
    // At an emplaced gun she is still stepped, so look and aim work as usual; only walking,
    // sprinting and jumping are taken out of the copy.
    input.move_x = input.move_y = 0;
    input.sprint = false;
    input.jump = false;
  }
  // Read before `step_hero`, which may change it; the landing is the change from false to true.
  const bool was_grounded = hero.body.grounded;
  player::step_hero(hero, world, input, dt);
  // She is down again after her floor went: what stands around her tells why it went.
  if (!was_grounded && hero.body.grounded) {
    if (hero.floor_gone_logged) {
      for (const std::string& line : landing_report(g)) log_line(line);
    }
    // Cleared on every landing, so a report belongs to one fall and an ordinary jump afterwards
    // gives none.
    hero.floor_gone_logged = false;
  }
}

// The camera she has in the vehicle: its chase camera over the cameras its template gives (a
// helicopter's distance and pitch, a tank's own camera).
player::SeatCameraSettings seat_camera_settings(const traffic::VehicleInPlay& v) {
  hijack::VehicleCameraData data;
  if (v.rig && v.rig->template_block) {
    const engine::VehiclePhysicsTemplate& t = *v.rig->template_block;
    if (t.heli_camera) data.helicopter = std::pair{t.heli_camera->distance, t.heli_camera->pitch};
    if (t.tank_camera) {
      const engine::TankCamera& c = *t.tank_camera;
      data.own =
          hijack::OwnCamera{c.distance, c.height, c.pitch, {c.pitch_range.min, c.pitch_range.max}};
    }
  }
  const hijack::ChaseCamera chase = hijack::vehicle_chase_camera(v, data);
  player::SeatCameraSettings s;
  s.initial_pitch = chase.fixed;
  s.pivot = engine::Vec3(chase.offset[0], chase.offset[1], chase.offset[2]);
  s.distance = chase.distance;
  s.pitch_min = chase.pitch_range[0];
  s.pitch_max = chase.pitch_range[1];
  s.follow_heading = chase.follow;
  return s;
}

// The model the world's name table gives a rider's kind; none for a kind it does not know.
std::optional<std::uint32_t> rider_model(const Game& g, std::string_view kind) {
  const auto& world = g.scene.stream_world->world;
  if (!world) return std::nullopt;
  // The name is looked up in lower case, so the rider kind's own spelling does not matter.
  const auto entry = world->tables.entry_by_name.find(kq::ascii_lower(kind));
  if (entry == world->tables.entry_by_name.end() || !entry->second.model_present)
    return std::nullopt;
  return entry->second.model_key;
}

}  // namespace

// Laser aiming does not count as showing; it is also the state in which `run_designator` leaves
// her look and aim controls alone.
bool designator_showing(const player::DesignatorState& state) {
  return std::holds_alternative<dz::Holding>(state) || std::holds_alternative<dz::Viewing>(state) ||
         std::holds_alternative<dz::Timing>(state) ||
         std::holds_alternative<dz::Confirmed>(state) ||
         (std::holds_alternative<dz::Designating>(state) && !laser_aiming(state));
}

// Steps the designator from her controls, then takes those controls away while it or the PDA is in
// use, so that one press does not act twice.
void run_designator(Game& g, player::HeroControls& controls, float dt) {
  player::Designator& d = g.designator;
  const float health = g.scene.combat.health;
  // She must stand on the ground, outside any vehicle and not in a hijack. Otherwise the input
  // stays empty, and a designator or PDA still in use is put away.
  const bool in_control = hero_mode(g) != kNoHeroPlaced && g.camera_follows_hero && g.scene.hero &&
                          g.scene.hero->body.grounded && !g.scene.hero->seat && !hijacking(g);
  player::DesignatorInput input;
  bool busy = false;
  bool close_pda = false;
  if (in_control) {
    if (g.scene.stream_world && laser_aiming(d.state)) input.laser_point = aim_point(g);
    // Use (or jump while the designator is up) takes the menu's row; a weapon choice backs out.
    input.confirm = controls.use || (controls.jump && (!at_rest(d.state) || d.pda_open));
    input.up_pressed = controls.support;
    input.down_pressed = controls.support_down;
    input.fire = controls.fire;
    input.cancel = controls.weapon_slot != player::kNoSlot;
    // Hurt means less health than at the last call, such as 75 after 80. The old value is updated
    // even when she is not in control, so earlier damage does not count once she is back.
    input.hurt = health < g.previous_health;
    input.pda = controls.pda;
    input.move = {controls.move_x, controls.move_y};
    // Noted before the step, because the step may end the designator. The press that ended it must
    // still be withheld, or a jump that confirms a row would also make her jump.
    busy = !at_rest(d.state) || d.pda_open;
  } else if (!at_rest(d.state) || d.pda_open) {
    d.state = dz::Idle{};
    busy = true;
    close_pda = d.pda_open;
    d.pda_open = false;
  }
  g.previous_health = health;
  const engine::Vec3 at = in_control ? g.scene.hero->body.position : g.free_camera.position;
  player::step_designator(d, input, at, dt);
  // After the step, which empties the cues at its start, so the mission session sees it.
  if (close_pda) d.events.push_back("PDA Close");
  g.designator_up = designator_showing(d.state);

  // Covers a designator that was in use before the step, one just opened by it, and one put away
  // above.
  if (busy || !at_rest(d.state) || d.pda_open) {
    // The laser is pointed by her own aim, so look and aim are given back from this copy while
    // everything else stays neutral.
    const player::HeroControls held = controls;
    controls = neutral_controls();
    if (laser_aiming(d.state)) {
      controls.look_yaw = held.look_yaw;
      controls.look_pitch = held.look_pitch;
      controls.aim = held.aim;
    }
  }
}

std::optional<std::size_t> vehicle_she_drives(const Game& game) {
  const std::optional<std::size_t> index = her_vehicle(game);
  // A vehicle with no driver seat has an empty optional here, which differs from any seat, so she
  // does not count as driving it. `her_vehicle` has already made sure of the hero and her seat.
  if (!index || game.scene.vehicles[*index].driver_seat != game.scene.hero->seat->seat)
    return std::nullopt;
  return index;
}

// The order decides what a press does: leave the vehicle, leave the gun, give way to a pickup, man
// a gun, enter a vehicle. Each of the first four returns at once, so one press cannot both leave
// something and enter the next.
UseOutcome use_action(Game& g, const player::HeroControls& controls) {
  UseOutcome out;
  if (!controls.use || !hero_controlled(g)) return out;
  player::HeroCharacter& hero = *g.scene.hero;
  auto& combat = g.scene.combat;
  if (const auto seated = her_vehicle(g)) {
    const traffic::VehicleInPlay& v = g.scene.vehicles[*seated];
    step_out_beside_vehicle(g.scene.stream_world->physics, v.body, vehicle_box(v), v.seat_point,
                            hero);
    hero.seat.reset();
    return out;
  }
  if (combat.manned) {
    // Logged before the reset, which discards the gun's rounds.
    log_line(kq::format("placed: she leaves the emplaced gun {:#x} with {} rounds",
                        g.manned_gun_prop.value_or(0), combat.manned->gun_ammo));
    combat.manned.reset();
    g.manned_gun_prop.reset();
    return out;
  }
  const auto& pickups = g.scene.flights.pickups;
  const engine::Vec3 her = hero.body.position;
  for (std::size_t i = 0; i < pickups.size(); ++i) {
    const auto& p = pickups[i];
    // Reach is measured along the flat and height on its own. With a reach of 1.5, a pickup 1 away
    // and 1 above her counts, while one 3 above does not.
    if (flat_distance(p.position, her) <= p.leaves.reach && std::abs(p.position.y - her.y) < 2.0f) {
      PickupChoice start{&p, 0, flat_distance(p.position, her)};
      // Pickups before `i` were out of reach, so the search starts from this one and looks only at
      // those after it. The press ends here even when nothing is chosen, so a gun or vehicle
      // nearby is not used by mistake.
      if (nearest_pickup_in_reach(std::span(pickups).subspan(i + 1), her, her.y, start))
        out.left_to_pickups = true;
      return out;
    }
  }
  // Onto an emplaced gun within reach: she stands behind it, facing its way.
  if (const auto& world = g.scene.stream_world->world) {
    if (const auto gun = emplaced_gun_in_reach(g.placed, g.scene.props, world->tables, her)) {
      log_line(mans_gun_line(*gun, world->tables));
      const float yaw = gun->heading;
      hero.facing = yaw;
      // Her back is to (-sin, -cos) of the yaw: a gun at yaw 0 puts her 0.8 lower in z at the same
      // x. Her own height is kept, not the mount's.
      hero.body.position = engine::Vec3(gun->mount.x - kBehindGun * std::sin(yaw), her.y,
                                        gun->mount.z - kBehindGun * std::cos(yaw));
      combat.manned = manned_gun_of(*gun);
      g.manned_gun_prop = gun->prop;
      return out;
    }
  }
  // Into the nearest vehicle she can drive; its drivers are set down beside it.
  const std::unordered_set<std::uint32_t> hidden(g.hidden_model_keys.begin(),
                                                 g.hidden_model_keys.end());
  const std::unordered_set<std::uint32_t> blocked(g.blocked_vehicle_guids.begin(),
                                                  g.blocked_vehicle_guids.end());
  if (const auto i = nearest_vehicle_with_driver_seat(
          g.scene.vehicles, hidden, blocked, g.scene.stream_world->physics, her, kGetInReach)) {
    traffic::VehicleInPlay& v = g.scene.vehicles[*i];
    hero.seat = player::SeatRef{*i, v.driver_seat.value_or(0)};
    // `step_hero` does not run while she rides, so a false left here could later read as a landing
    // in `step_on_foot`.
    hero.body.grounded = true;
    const auto& world = *g.scene.stream_world;
    const std::string shown =
        world.world ? vehicle_display_name(world.world->tables, nullptr, v) : v.name;
    // The drivers are taken out of the crew first and then put into the world as people, so that
    // none is in both.
    const std::vector<std::string> drivers = take_drivers(v.crew, shown);
    put_out_riders(world.physics, v.body, vehicle_box(v), v.seat_point, drivers,
                   [&](std::string_view kind, const engine::Vec3& spot) {
                     return npc::put_out_rider(g.scene.people, kind, rider_model(g, kind),
                                               std::nullopt, spot, her);
                   });
  }
  return out;
}

void step_seat_or_foot(Game& g, const player::HeroControls& controls, float dt) {
  auto& world = g.scene.stream_world->physics;
  player::HeroCharacter& hero = *g.scene.hero;
  const auto seated = hero.seat && hero.seat->vehicle < g.scene.vehicles.size()
                          ? std::optional<std::size_t>(hero.seat->vehicle)
                          : std::nullopt;
  if (!seated) {
    step_on_foot(g, controls, dt, false);
    return;
  }
  traffic::VehicleInPlay& v = g.scene.vehicles[*seated];
  g.vehicle_throttle = 0;
  // With no body there is nothing to drive, but the world must still advance. The physics runs
  // here and she goes on foot in the same tick, told not to run it again.
  if (!v.body) {
    engine::physics_step(world, dt);
    hero.seat.reset();
    step_on_foot(g, controls, dt, true);
    return;
  }
  // In any seat but the driver's she does not steer; the vehicle gets an idle input below, so
  // nothing from an earlier tick keeps it moving.
  const bool gunner = v.driver_seat && hero.seat->seat != *v.driver_seat;
  // A helicopter's climb is its vertical control; other vehicles have none.
  const auto set_climb = [&](float climb) {
    engine::VehicleBody* body = engine::find_vehicle(world, *v.body);
    if (body && body->heli_state != kNoHelicopter) body->heli_input.climb = climb;
  };
  if (!v.wrecked && gunner) {
    engine::DriveInput idle;
    // A ground vehicle is held by its brake while she mans its gun; a helicopter gets none.
    idle.brake = v.kind == "helicopter" ? 0 : 1;
    engine::drive_vehicle(world, *v.body, idle);
    set_climb(0);
  } else if (!v.wrecked) {
    engine::DriveInput drive;
    drive.throttle = controls.move_y;
    drive.steering = -controls.move_x;
    // `up` serves twice: as the brake in the drive input and, for a helicopter, as the climb set
    // below.
    drive.brake = controls.up ? 1 : 0;
    engine::drive_vehicle(world, *v.body, drive);
    // Set only while she drives. It was zeroed above, so a gunner or a wreck leaves it at 0.
    g.vehicle_throttle = controls.move_y;
    // Up alone gives 1, down alone -1, and both together cancel to 0.
    set_climb(static_cast<float>(controls.up) - static_cast<float>(controls.down));
    if (controls.reset) engine::right_vehicle(world, *v.body);
  }
  // Inputs go in before this and the matrix is read after it, so camera and turret follow where
  // the vehicle is now and not where it was a tick ago.
  engine::physics_step(world, dt);
  const auto m = engine::vehicle_matrix(world, *v.body);
  // The body has no matrix after the step, so she leaves the seat and finishes the tick on foot
  // without a second physics step.
  if (!m) {
    hero.seat.reset();
    step_on_foot(g, controls, dt, true);
    return;
  }
  const float speed = engine::vehicle_speed(world, *v.body);
  // The camera is placed from the new matrix first and its boom fitted afterwards, since the
  // fitting works on the camera just placed.
  player::update_seat_camera(hero, *m, seat_camera_settings(v), controls.look_yaw,
                             controls.look_pitch, speed, dt);
  player::fit_seat_camera_boom(hero, world, v.body);
  turn_turret(g, v, dt);
}

}  // namespace kq::alpha::game
