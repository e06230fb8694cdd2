// The fighting goals: shooting a person on foot or from a vehicle, and blowing a target up with
// the launcher or with C4, looking for a better spot when the shots are blocked.
#include "kq-alpha/autoplay/autoplay_combat.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "kq-alpha/autoplay/autoplay_moves.hpp"
#include "kq-alpha/combat/selfplay_choices.hpp"
#include "kq-alpha/combat/selfplay_steering.hpp"
#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"

namespace kq::alpha::autoplay {

namespace {


// Rounds that were never set count as empty, the same as none in the clip and none stored.
bool launcher_empty(const combat::HeroCombat& c) {
  return !c.launcher_rounds || (c.launcher_rounds->clip == 0 && c.launcher_rounds->stored == 0);
}

std::string spot_text(const std::optional<Vec3>& spot) {
  return spot ? kq::format("going to {:.1}", xyz(*spot)) : std::string("nowhere better to see it from");
}

// The gun of a vehicle in its own frame, with its pitch and limits.
struct VehicleGun {
  combat::GunState state;
  combat::GunMount mount;
};

// Gives nothing without a rig or a turret matrix; fight_from_vehicle then treats the aim as
// settled and keeps its longer patience.
std::optional<VehicleGun> vehicle_gun(const traffic::VehicleInPlay& v) {
  if (!v.rig) return std::nullopt;
  const auto muzzle = engine::turret_gun_matrix(*v.rig, v.turret_yaw, v.turret_pitch);
  if (!muzzle) return std::nullopt;
  return VehicleGun{{v.turret_pitch, v.min_pitch, v.max_pitch}, {muzzle->first, muzzle->second}};
}

void look(player::HeroControls& controls, const combat::AimStep& aim) {
  controls.look_yaw = aim.yaw_change;
  controls.look_pitch = aim.pitch_change;
}

}  // namespace

// Decides one tick of the fight and starts from blank controls, so an early return means no input.
// On foot she closes in, aims, and tests what her present aim would hit; the timers in `state`
// carry over between ticks and decide when to fire and when to look for another spot.
void shoot_person(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::size_t person,
                  float step) {
  controls = player::HeroControls{};
  const player::HeroCharacter* hero = her(game);
  const auto& people = game.scene.people.people;
  if (!hero || person >= people.size()) return;
  const Vec3 aim_point = people[person].position + Vec3(0, 1.3f, 0);
  const Vec3 at = hero->body.position;
  if (const auto seated = seated_vehicle(game)) {
    const traffic::VehicleInPlay& v = game.scene.vehicles[*seated];
    // A vehicle without a pose falls back on her own position.
    const Vec3 from = vehicle_position(game, *seated).value_or(at);
    // A story person is fought on foot once within 70 m. The flag stays set, so the following
    // ticks go on braking and getting out even if the distance grows again.
    if (people[person].story && !state.leaving_vehicle && glm::length(people[person].position - from) <= 70.0f) {
      const engine::PhysicsWorld* physics = physics_of(game);
      // A boat is left only where there is ground beside its door; without physics that cannot be
      // checked and she stays aboard.
      if (v.kind != "boat" || (physics && ground_beside_boat_door(*physics, v))) {
        log_line(kq::format("autoplay {:.1} s: {} near: getting out to go on foot", state.clock, state.goal_label));
        state.leaving_vehicle = true;
      }
    }
    if (state.leaving_vehicle) {
      stop_and_get_out(controls, state, vehicle_speed_of(game, *seated));
    } else {
      fight_from_vehicle(state, controls, game, *seated, aim_point, step);
    }
    return;
  }
  // Walking aims for 30 m but is asked for only beyond 35 m, which leaves a margin against
  // switching between walking and aiming.
  if (glm::length(aim_point - at) > 35.0f) {
    walk_to(state, controls, 30.0f, step, game, aim_point);
    return;
  }
  const combat::AimStep aim = combat::autoplay_aim_at(*hero, step, aim_point);
  const engine::PhysicsWorld* physics = physics_of(game);
  bool clear = false;
  if (physics) {
    // The ray follows her aim as it stands now, before this tick's look change is applied.
    const combat::AimRay ray = combat::hero_aim_ray(*hero);
    const combat::PersonHit hit =
        combat::shot_hits_person(*physics, people, ray.origin, ray.direction, 400.0f, std::nullopt, std::nullopt);
    // Someone else standing in the line does not count as clear: the hit must be this very person.
    clear = hit.kind == combat::HitKind::Person && hit.index == person;
  }
  // `aimed` counts unbroken time on target and drops to 0 as soon as the aim strays.
  // `no_clear_shot` grows only while on target and blocked, and a brief stray leaves it as it is,
  // so a wobbling aim does not restart the 4 s wait.
  const bool on_target = aim.error < 0.03f;
  if (clear) {
    state.aimed = on_target ? state.aimed + step : 0.0f;
    state.no_clear_shot = 0;
    state.shooting_spot.reset();
    state.spots_tried.clear();
  } else if (on_target) {
    state.aimed += step;
    state.no_clear_shot += step;
  } else {
    state.aimed = 0;
  }
  if (state.no_clear_shot > 4.0f) {
    // The old spot is ruled out if she reached it and still had no shot, or if it was meant for
    // another person. One she has not reached yet may be offered again.
    if (state.shooting_spot &&
        (state.shooting_spot->first != person || flat_distance(state.shooting_spot->second, at) < 2.5f)) {
      state.spots_tried.push_back(state.shooting_spot->second);
    }
    state.no_clear_shot = 0;
    // Clears the headway record, since the walk to the new spot may lead away from the person.
    state.closest = kInfinity;
    state.closest_at = state.clock;
    state.progress.reset();
    std::optional<Vec3> spot;
    if (physics) spot = combat::find_view_spot_near(*physics, aim_point, at, state.spots_tried);
    state.shooting_spot.reset();
    if (spot) state.shooting_spot = std::pair{person, *spot};
    log_line(kq::format("autoplay {:.1} s: no clear shot at {} from {:.1}: {}", state.clock, state.goal_label, xyz(at),
                        spot_text(spot)));
  }
  if (state.shooting_spot && state.shooting_spot->first == person &&
      flat_distance(state.shooting_spot->second, at) >= 2.5f) {
    // note_headway counts no stall while `arrived` is set, so it is cleared for this new walk.
    state.arrived = false;
    walk_to(state, controls, 1.0f, step, game, state.shooting_spot->second);
    return;
  }
  controls.aim = true;
  controls.walk = true;
  look(controls, aim);
  // Fires after more than 0.35 s of steady aim; with ticks of 0.1 s that is the fourth in a row.
  controls.fire = clear && state.aimed > 0.35f;
  // Blocked for over a second with no spot to go to, she edges forward while still aiming.
  controls.move_y = !clear && state.aimed > 1.0f && !state.shooting_spot ? 1.0f : 0.0f;
  controls.weapon_slot = game.scene.combat.weapon != 0 ? 0 : player::kNoSlot;
}

// Decides one tick against the target `guid`. A vehicle takes over the whole fight; on foot C4
// comes before the launcher or grenades, and those need a distance inside a band, a clear line and
// a steady aim, in that order.
void blow_up(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::uint32_t guid,
             const Vec3& target, float step) {
  controls = player::HeroControls{};
  const player::HeroCharacter* hero = her(game);
  if (!hero) return;
  if (const auto seated = seated_vehicle(game)) {
    fight_from_vehicle(state, controls, game, *seated, target, step);
    return;
  }
  // A spot found for another target is useless here, and so are the spots ruled out on its
  // account.
  if (state.throwing_spot && state.throwing_spot->first != guid) {
    state.throwing_spot.reset();
    state.spots_tried.clear();
    state.no_clear_shot = 0;
  }
  const combat::HeroCombat& c = game.scene.combat;
  const std::uint8_t w = c.second_slot;
  const Vec3 at = hero->body.position;
  // `c4_placed` keeps this branch going after the last charge is thrown, when the stock is 0 but
  // the charge still has to be set off.
  const bool c4 = w != 2 && launcher_empty(c) && (state.c4_placed || c.c4 > 0);
  if (c4) {
    const float r = flat_distance(at, target);
    if (state.c4_placed) {
      // Set off once she is 18 m away, or after 12 s if she cannot get that far. The walk below
      // heads for 22 m, so the 18 m are passed before it ends.
      if (r >= 18.0f || state.clock - *state.c4_placed > 12.0f) {
        log_line(kq::format("autoplay {:.1} s: setting off the C4 on {} from {} m", state.clock, state.goal_label, r));
        state.c4_placed.reset();
        controls.detonate = true;
      } else {
        state.arrived = false;
        walk_to(state, controls, 1.0f, step, game, point_off(target, at, 22.0f));
      }
      return;
    }
    if (r > 4.0f) {
      walk_to(state, controls, 3.0f, step, game, target);
      return;
    }
    // The explosives are in the order grenades, C4, mines.
    if (c.slot != 1) {
      // Flipping the flag presses the control on alternate ticks, so it is released between
      // presses until slot 1 comes up.
      state.toggle = !state.toggle;
      controls.explosive = state.toggle;
      return;
    }
    const combat::AimStep aim = combat::autoplay_aim_at(*hero, step, target);
    look(controls, aim);
    if (aim.error < 0.12f) {
      state.toggle = !state.toggle;
      if (state.toggle) {
        controls.throw_ = true;
        // The throw is only asked for here and the stock has not gone down yet, hence the count
        // less one.
        log_line(kq::format("autoplay {:.1} s: C4 thrown at {} from {:.1} m ({} left)", state.clock, state.goal_label, r,
                            c.c4 > 0 ? c.c4 - 1 : 0));
        // From the next tick this sends her down the retreat and detonate branch above.
        state.c4_placed = state.clock;
      }
    }
    return;
  }
  const float near = w == 2 ? 12.0f : 15.0f, far = w == 2 ? 32.0f : 45.0f;
  if (state.throwing_spot) {
    const Vec3 spot = state.throwing_spot->second;
    if (flat_distance(spot, at) >= 2.5f) {
      state.arrived = false;
      walk_to(state, controls, 1.0f, step, game, spot);
      return;
    }
    // The distance to the spot is measured flat, so she can stand under or over it. More than 2.5
    // m of height means it was not really reached, and it is ruled out.
    const float rise = std::fabs(spot.y - at.y);
    if (rise > 2.5f) {
      log_line(kq::format("autoplay {:.1} s: the spot {:.1} is {} m from her height: another", state.clock, xyz(spot),
                          rise));
      state.spots_tried.push_back(spot);
      state.throwing_spot.reset();
      // Puts the timer at its limit, so the next tick step without a clear, steady aim searches
      // for another spot at once.
      state.no_clear_shot = 8.0f;
    }
  }
  const float d = glm::length(target - at);
  // Walks to 5 m inside the far limit, so she does not stop right on the edge of the band.
  if (d > far) {
    walk_to(state, controls, far - 5.0f, step, game, target);
    return;
  }
  if (d < near) {
    walk_to(state, controls, 1.0f, step, game, point_off(target, at, 10.0f));
    return;
  }
  const combat::AimStep aim = combat::autoplay_aim_at(*hero, step, target);
  const engine::PhysicsWorld* physics = physics_of(game);
  bool clear = false;
  if (physics) {
    const Vec3 eye = at + Vec3(0, 1.6f, 0);
    const Vec3 direction = combat::hero_aim_ray(*hero).direction;
    const combat::PersonHit hit = combat::shot_hits_person(*physics, game.scene.people.people, eye, direction, 400.0f,
                                                           std::nullopt, std::nullopt);
    // The line is clear if nothing is hit, if the hit lies at most 4 m short of the target's
    // distance, or if it lands within 6 m of the target. At 20 m a hit 17 m out passes, as it is
    // likely the target itself.
    clear = hit.kind == combat::HitKind::Nothing || hit.distance > d - 4.0f ||
            glm::length(eye + direction * hit.distance - target) < 6.0f;
  }
  const bool on_target = aim.error < 0.03f;
  state.aimed = on_target ? state.aimed + step : 0.0f;
  if (on_target && clear) {
    state.no_clear_shot = 0;
  } else {
    // Unlike in shoot_person, time spent off target counts too, so an aim that cannot settle also
    // leads to a new spot after 8 s.
    state.no_clear_shot += step;
    if (state.no_clear_shot > 8.0f) {
      if (state.throwing_spot) state.spots_tried.push_back(state.throwing_spot->second);
      state.no_clear_shot = 0;
      state.closest = kInfinity;
      state.closest_at = state.clock;
      state.progress.reset();
      // The values lie inside the distance bands above, 16 to 28 within 12 to 32 and 20 to 38
      // within 15 to 45.
      static constexpr std::array<float, 3> kGrenadeRings{16, 22, 28};
      static constexpr std::array<float, 4> kRocketRings{20, 26, 32, 38};
      std::optional<Vec3> spot;
      if (physics) {
        spot = w == 2 ? combat::find_view_spot_at(*physics, target, at, kGrenadeRings, state.spots_tried)
                      : combat::find_view_spot_at(*physics, target, at, kRocketRings, state.spots_tried);
      }
      state.throwing_spot.reset();
      if (spot) state.throwing_spot = std::pair{guid, *spot};
      log_line(kq::format("autoplay {:.1} s: no shot at {} from {:.1} ({}, aim off {:.3}): {}", state.clock,
                          state.goal_label, xyz(at), clear ? "clear" : "something in the way", aim.error,
                          spot_text(spot)));
    }
  }
  const bool in_hands = c.weapon != 0 && w != combat::kNoSecond;
  controls.aim = true;
  controls.walk = true;
  look(controls, aim);
  // Asks for slot 1 until the second weapon is in her hands; firing waits for that too.
  controls.weapon_slot = in_hands ? player::kNoSlot : 1;
  if (clear && state.aimed > 0.35f && in_hands) {
    // Fires on alternate ticks, so the trigger is released between shots.
    state.toggle = !state.toggle;
    controls.fire = state.toggle;
  }
  controls.move_y = !clear && state.aimed > 1.0f && !state.throwing_spot ? 1.0f : 0.0f;
}

// Decides one tick from the seat. A decision to leave comes before all else; an unarmed vehicle
// only brings her close enough to get out, and an armed one drives into range, stops and fires
// once view and gun have settled.
void fight_from_vehicle(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::size_t vehicle,
                        const Vec3& target, float step) {
  controls = player::HeroControls{};
  const auto m = vehicle_pose(game, vehicle);
  if (!m) return;
  const float speed = vehicle_speed_of(game, vehicle);
  if (state.leaving_vehicle) {
    stop_and_get_out(controls, state, speed);
    return;
  }
  const traffic::VehicleInPlay& v = game.scene.vehicles[vehicle];
  // A vehicle's own gun is spent after 120 rounds.
  const bool armed = v.kind == "tank" || (v.own_gun && v.rounds_fired < 120);
  const float d = glm::length(target - Vec3((*m)[3]));
  if (!armed) {
    // The drive aims for 35 m and she gets out from 40 m, so the changeover comes before the drive
    // is finished.
    if (d <= 40.0f) {
      stop_and_get_out(controls, state, speed);
    } else {
      drive_to(state, controls, game, vehicle, target, 35.0f, step);
    }
    return;
  }
  // Beyond 90 m she drives in toward 80 m; between the two the vehicle stays put, which avoids
  // driving off again at each small move of the target.
  if (d > 90.0f) {
    drive_to(state, controls, game, vehicle, target, 80.0f, step);
    return;
  }
  const player::HeroCharacter* hero = her(game);
  if (!hero) return;
  const combat::AimStep aim = combat::autoplay_aim_at(*hero, step, target);
  const Vec3 local(glm::inverse(*m) * glm::vec4(target, 1.0f));
  const float yaw_error =
      std::fabs(wrap_angle(hero->yaw + aim.yaw_change - (std::atan2(local.x, local.z) + v.turret_yaw)));
  state.in_range += step;
  const auto gun = vehicle_gun(v);
  // Waits just 4 s when the gun cannot be raised or lowered far enough to bear on the target, and
  // 30 s in other cases, including a vehicle without a gun matrix.
  const float patience = gun && combat::target_beyond_pitch_limit(*m, gun->state, target, gun->mount) ? 4.0f : 30.0f;
  // Where the vehicle cannot be left, she goes on trying from the seat however long it takes.
  if (state.in_range > patience && vehicle_can_leave(game, vehicle)) {
    log_line(kq::format("autoplay {:.1} s: the {} has had {} in range {} s: getting out", state.clock, v.name,
                        state.goal_label, state.in_range));
    state.leaving_vehicle = true;
    stop_and_get_out(controls, state, speed);
    return;
  }
  const bool settled = !gun || combat::gun_aim_settled(*m, gun->state, target, gun->mount);
  state.aimed = yaw_error < 0.05f && aim.error < 0.03f && settled ? state.aimed + step : 0.0f;
  controls.fire = state.aimed > 0.35f;
  // Holds the control that stop_and_get_out also uses for stopping, until the vehicle is almost
  // still.
  controls.up = std::fabs(speed) > 0.3f;
  look(controls, aim);
}

}  // namespace kq::alpha::autoplay
