/*
 * Works out one tick of controls for three errands: calling a satellite bomb on a point, striking
 * a supply crate open and taking a loose pickup. Each call starts from neutral controls, so
 * whatever a branch leaves unset stays released. The state carries what outlasts a tick: when the
 * crate or pickup in hand was begun, the wait between use presses, and the toggle that splits fire
 * into single presses. The bomb follows the designator's own state from tick to tick, after she
 * has been brought into range. A crate or pickup that takes too long goes on a list in the state
 * and is logged once.
 */
#include "kq-alpha/autoplay/autoplay_support.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/autoplay/autoplay_moves.hpp"
#include "kq-alpha/autoplay/step_autoplay.hpp"
#include "kq-alpha/combat/selfplay_steering.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/player/designator.hpp"
#include "kq-alpha/player/support_menu.hpp"
#include "kq-alpha/traffic/crates.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::autoplay {

namespace {


// The move axes that push a view or a designator spot toward the target across the ground.
void push_toward(player::HeroControls& controls, const player::GroundPoint& from, const Vec3& target) {
  // The x axis is negated against the world's: a target 3 m along +x and 4 m along +z gives a push
  // of (-0.6, 0.8).
  float x = -(target.x - from.x), z = target.z - from.z;
  const float length = std::hypot(x, z);
  // Offsets under 1 m keep their length, so the push weakens as the spot closes in, and a zero
  // offset is never divided by.
  if (length > 1.0f) x /= length, z /= length;
  controls.move_x = x;
  controls.move_y = z;
}

// Flips on each call, so fire is down on one call and up on the next; held down, it would make no
// second press. The designator's view, timing and spot steps share the one toggle.
void press_on_toggle(AutoplayState& state, player::HeroControls& controls) {
  state.toggle = !state.toggle;
  controls.fire = state.toggle;
}

// Turns her toward the point at no more than 5 radians a second (0.1 in a tick of 0.02 s) while
// the pitch eases to a fixed -0.2. The blow waits until the heading at the start of the tick is
// within 0.2 of the point, so she doesn't strike past it.
void face(player::HeroControls& controls, const player::HeroCharacter& hero, const Vec3& point, float step) {
  const float turn = 5.0f * step;
  const Vec3 at = hero.body.position;
  const float diff = wrap_angle(std::atan2(point.x - at.x, point.z - at.z) - hero.yaw);
  controls.look_yaw = clamp_to(diff, -turn, turn);
  controls.look_pitch = clamp_to(-0.2f - hero.pitch, -turn, turn);
  controls.aim = true;
  controls.melee = std::fabs(diff) < 0.2f;
}

}  // namespace

void call_satellite_bomb(AutoplayState& state, player::HeroControls& controls, game::Game& game, const Vec3& target,
                         float step) {
  controls = player::HeroControls{};
  const player::HeroCharacter* hero = her(game);
  if (!hero) return;
  if (const auto seated = seated_vehicle(game)) {
    const auto at = vehicle_position(game, *seated);
    // The drive's own radius of 75 lies inside this 90, so she is told to stop and get out before
    // drive_to would count an arrival.
    if (at && glm::length(target - *at) > 90.0f) {
      drive_to(state, controls, game, *seated, target, 75.0f, step);
    } else {
      stop_and_get_out(controls, state, vehicle_speed_of(game, *seated));
    }
    return;
  }
  const player::Designator& d = game.designator;
  const Vec3 at = hero->body.position;
  const float r = flat_distance(at, target);
  const std::string_view name = support_state_name(game);
  std::optional<float> soonest;
  for (const player::TimedStrike& s : d.inflight) {
    if (!soonest || s.seconds < *soonest) soonest = s.seconds;
  }
  // Logged only when the state's name changes, not on every tick.
  if (name != state.last_support_state) {
    log_line(kq::format("autoplay {:.1} s: support: {}, {} m from the target{}", state.clock, name, r,
                        soonest ? kq::format(", a bomb lands in {:.1} s", *soonest) : std::string()));
    state.last_support_state = std::string(name);
  }
  // The retreat point lies 10 m beyond the 58 m limit, so a walk that ends 2 m short of it still
  // leaves her outside.
  const Vec3 safe = point_off(target, at, 68.0f);
  const auto keep_away = [&] {
    if (r < 58.0f) {
      walk_to(state, controls, 2.0f, step, game, safe);
    } else {
      const combat::AimStep aim = combat::autoplay_aim_at(*hero, step, target);
      controls.look_yaw = aim.yaw_change;
      controls.look_pitch = aim.pitch_change;
    }
  };
  if (std::holds_alternative<player::designator::Idle>(d.state)) {
    // No new strike is asked for while one is in flight or the menu has no rows; until then she
    // keeps her distance and watches the target.
    if (soonest || player::menu_rows(d).empty()) {
      keep_away();
    } else if (r < 58.0f) {
      walk_to(state, controls, 2.0f, step, game, safe);
    } else if (r > 90.0f) {
      // The support key is pressed only from 58 to 90 m. From 100 m she walks in with 75 as the
      // radius, well inside that band, and the walk stops once she is within 90.
      walk_to(state, controls, 75.0f, step, game, target);
    } else {
      controls.support = true;
    }
  } else if (std::holds_alternative<player::designator::Menu>(d.state)) {
    controls.use = true;
  } else if (const auto* view = std::get_if<player::designator::Viewing>(&d.state)) {
    // The view must be within half a metre of the target across the ground before fire is pressed;
    // height is not compared.
    if (std::hypot(view->at.x - target.x, view->at.z - target.z) <= 0.5f) {
      press_on_toggle(state, controls);
    } else {
      push_toward(controls, view->at, target);
    }
  } else if (const auto* wheel = std::get_if<player::designator::Timing>(&d.state)) {
    // The needle follows the minigame's own sweep; a press is made only inside a wedge not hit.
    if (const auto sweep = player::sweep_position(wheel->turned)) {
      const auto wedge = player::centre_hit_sector(sweep->angle);
      // Wedges already hit are passed over, so a press isn't spent on one twice.
      if (wedge && !wheel->hit[static_cast<std::size_t>(*wedge)]) press_on_toggle(state, controls);
    }
  } else if (const auto* aiming = std::get_if<player::designator::Designating>(&d.state)) {
    // The laser is aimed by turning her, with fire held throughout; the other kinds move a spot
    // over the ground and press once it is there.
    if (aiming->aim == player::DesignatorKind::Laser) {
      const combat::AimStep aim = combat::autoplay_aim_at(*hero, step, target);
      controls.look_yaw = aim.yaw_change;
      controls.look_pitch = aim.pitch_change;
      controls.fire = true;
    } else if (std::hypot(aiming->at.x - target.x, aiming->at.z - target.z) <= 0.5f) {
      press_on_toggle(state, controls);
    } else {
      push_toward(controls, aiming->at, target);
    }
  }
}

void open_crate(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::uint32_t crate,
                float step) {
  controls = player::HeroControls{};
  // The clock restarts only when the crate changes, so the 45 s below cover the whole attempt, the
  // walk included.
  if (!state.crate_in_hand || state.crate_in_hand->first != crate) state.crate_in_hand = std::pair{crate, state.clock};
  const player::HeroCharacter* hero = her(game);
  const auto bounds = traffic::landed_crate_bounds(game.scene.flights, crate);
  if (!bounds || !hero) return;
  if (state.clock - state.crate_in_hand->second > 45.0f) {
    auto& shut = state.crates_left_shut;
    // The crate may be handed in again after it was given up; the search keeps the log line and
    // the list entry single.
    if (std::find(shut.begin(), shut.end(), crate) == shut.end()) {
      log_line(kq::format("autoplay {:.1} s: the supply crate {:#x} at {:.1} would not open: left shut", state.clock,
                          crate, xyz(bounds->centre)));
      shut.push_back(crate);
    }
    return;
  }
  // Measured from the crate's centre: a radius of 1.1 lets her strike from 2 m.
  const float reach = bounds->radius + 0.9f;
  if (flat_distance(hero->body.position, bounds->centre) > reach) {
    walk_to(state, controls, reach, step, game, bounds->centre);
    return;
  }
  face(controls, *hero, bounds->centre, step);
}

void take_pickup(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::uint32_t crate,
                 std::uint32_t key, const AutoplayWorld& world, float step) {
  controls = player::HeroControls{};
  // Crate and key together name a pickup, since one crate can leave several; a change in either
  // restarts the clock.
  if (!state.pickup_in_hand || state.pickup_in_hand->crate != crate || state.pickup_in_hand->key != key) {
    state.pickup_in_hand = AutoplayState::PickupInHand{crate, key, state.clock};
  }
  const player::HeroCharacter* hero = her(game);
  const auto& pickups = game.scene.flights.pickups;
  const auto found = std::find_if(pickups.begin(), pickups.end(), [&](const traffic::LoosePickup& p) {
    return !p.taken && p.source == crate && p.leaves.template_key == key;
  });
  if (found == pickups.end() || !hero) return;
  const traffic::LoosePickup& pickup = *found;
  // Gives the pickup up, logging and listing it the first time only.
  const auto leave = [&](std::string line) {
    const std::pair entry{crate, key};
    if (std::find(state.pickups_left.begin(), state.pickups_left.end(), entry) != state.pickups_left.end()) return;
    log_line(line);
    state.pickups_left.push_back(entry);
  };
  const float since = state.clock - state.pickup_in_hand->since;
  if (since > 45.0f) {
    leave(kq::format("autoplay {:.1} s: the {:#x} the supply crate {:#x} left at {:.1} was not taken: left lying",
                     state.clock, key, crate, xyz(pickup.position)));
    return;
  }
  const Vec3 at = hero->body.position;
  const float o = flat_distance(at, pickup.position);
  const float u = pickup.leaves.reach;
  if (since > 10.0f && o <= u) {
    leave(kq::format("autoplay {:.1} s: the {:#x} at {:.1} doesn't come with the key: left lying", state.clock, key,
                     xyz(pickup.position)));
    return;
  }
  // She walks from beyond 0.8 of the reach and aims for 0.5 of it: with a reach of 2 m, from
  // beyond 1.6 m toward 1 m. That puts her well inside the reach, not on its edge.
  if (o > 0.8f * u) {
    walk_to(state, controls, 0.5f * u, step, game, pickup.position);
    return;
  }
  // A rifle not hers would be taken up in place of hers by the use key.
  const bool physics = physics_of(game) != nullptr;
  // Without a physics world the rifle isn't classified, and any rifle counts as one that would
  // replace hers.
  const auto swaps_her_gun = [&](const traffic::LoosePickup& p) {
    return p.slot() == combat::WeaponSlot::Rifle && (!physics || world.classify_weapon_pickup(p) == 2);
  };
  // No use press and no list entry here; if she stays within reach, the 10 s test above gives it
  // up.
  if (swaps_her_gun(pickup)) return;
  // Each other pickup is tested against its own reach, because the use key could take that one
  // instead.
  const bool beside_a_gun = std::any_of(pickups.begin(), pickups.end(), [&](const traffic::LoosePickup& p) {
    return !p.taken && (p.source != crate || p.leaves.template_key != key) &&
           flat_distance(at, p.position) <= p.leaves.reach && swaps_her_gun(p);
  });
  if (beside_a_gun) {
    leave(kq::format("autoplay {:.1} s: the {:#x} at {:.1} lies by a gun the key would take up in place of hers: left "
                     "lying",
                     state.clock, key, xyz(pickup.position)));
    return;
  }
  // The wait is shared with board_vehicle and spaces the presses at least 1.5 s apart.
  if (state.use_wait > 1.5f) {
    state.use_wait = 0;
    controls.use = true;
  }
}

}  // namespace kq::alpha::autoplay
