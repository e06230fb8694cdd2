/*
 * Runs one interactive tick: it takes the player's presses, makes controls of them and hands those
 * to the world step once, whichever path the tick follows. The free camera switch comes first, and
 * while that camera flies the world gets neutral controls. Otherwise an action offered by the
 * scripts may take the Use press, the controls are read, and either the binoculars or the weapon's
 * aim zoom shapes the look. Taking a press uses it up, so the order of the reads decides who gets
 * it.
 */
#include "kq-alpha/game/action_context.hpp"

#include <algorithm>
#include <variant>

#include "kq-alpha/game/crossing_clamp.hpp"
#include "kq-alpha/game/free_camera.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

namespace {

constexpr std::int32_t kLowestLevel = 1, kHighestLevel = 7, kRaisedLevel = 2;
constexpr float kViewRise = 1.6f;

using input::Action;

// Starts the free camera where the current view is: behind the vehicle camera's target, else
// behind her view point, at her view's angles.
void start_free_camera(Game& g) {
  const player::HeroCharacter& hero = *g.scene.hero;
  engine::Vec3 target = hero.body.position + engine::Vec3(0, kViewRise, 0);
  float distance = hero.camera_distance;
  if (hero.seat_camera) {
    target = hero.seat_camera->pivot;
    distance = hero.seat_camera->distance;
  }
  g.free_camera.position = target - distance * player::look_direction(hero.yaw, hero.pitch);
  g.free_camera.yaw = hero.yaw;
  g.free_camera.pitch = hero.pitch;
  g.camera_follows_hero = false;
}

void switch_free_camera(Game& g, input::InputState& input) {
  // The press is taken before the hero is checked, so it is used up even when there is none. That
  // check also guards the uses of g.scene.hero below.
  if (!input::take_pressed(input, Action::ToggleFly) || hero_mode(g) == kNoHeroPlaced) return;
  if (g.camera_follows_hero) {
    // The scripts' hold stops her from leaving the follow view, not from coming back to it.
    if (g.scripts_hold_controls) {
      log_line("free camera: not while the scripts have her controls off");
      return;
    }
    start_free_camera(g);
    return;
  }
  player::HeroCharacter& hero = *g.scene.hero;
  // Someone standing on foot is put down to land again where she is; in a seat or in the air she
  // keeps her state.
  if (!hero.seat && hero.body.grounded) put_down_to_land(hero, hero.body.position);
  g.camera_follows_hero = true;
}

// Call this only with a hero placed, since it reads her without a check.
bool binoculars_allowed(const Game& g) {
  const player::HeroCharacter& hero = *g.scene.hero;
  return std::holds_alternative<player::designator::Idle>(g.designator.state) && hero.body.grounded &&
         !g.designator.pda_open && !hijacking(g) && !hero.seat;
}

// Raises, keeps or lowers the binoculars; answers whether they are up after the tick's presses.
bool step_binoculars(Game& g, const player::HeroControls& controls, bool pressed, std::int32_t zoom_delta,
                     bool switch_pressed) {
  player::HeroCharacter& hero = *g.scene.hero;
  const bool allowed = binoculars_allowed(g);
  bool up = hero.binoculars;
  bool just_up = false;
  if (controls.support) {
    // With the support control on, binoculars that are up come down this tick, and a press raises
    // them only from down.
    just_up = !up && pressed && allowed;
    up = just_up;
  } else if (up) {
    // A second press, the PDA control or the loss of any allowed condition lowers them.
    up = !(pressed || !allowed || controls.pda);
  } else {
    just_up = pressed && allowed;
    up = just_up;
  }
  hero.binoculars = up;
  if (up) hero.binocular_level = binocular_level_after(hero.binocular_level, just_up, zoom_delta, switch_pressed);
  return up;
}

void switch_weapon_or_gun(Game& g, player::HeroControls& controls) {
  combat::HeroCombat& c = g.scene.combat;
  if (hero_mode(g) != kNoHeroPlaced && g.scene.hero->seat) {
    // Flips between gun 0 and gun 1. The return leaves the weapon slot in the controls untouched
    // while she is seated.
    c.vehicle_gun ^= 1u;
    log_line(kq::format("vehicle: {} chosen", c.vehicle_gun == 1 ? "machine gun" : "main gun"));
    return;
  }
  // A rifle or launcher press this tick stands.
  if (controls.weapon_slot == player::kNoSlot)
    controls.weapon_slot = c.weapon == 0 ? player::kSlotLauncher : player::kSlotRifle;
}

}  // namespace

void put_down_to_land(player::HeroCharacter& hero, const engine::Vec3& at) {
  hero.body.position = at;
  hero.spawn = at;
  hero.body.velocity_x = hero.body.vertical_velocity = hero.body.velocity_z = 0;
  hero.body.grounded = false;
  hero.placed = false;
  hero.wait_ticks = 0;
  hero.ready_ticks = 0;
  hero.floor_gone = false;
  hero.floor_gone_logged = false;
}

void update_action_context(Game& game, input::InputState& input, const CameraConfig& camera, bool mouse_look,
                           float dt) {
  // Static, so the function object is built once and not on every tick.
  static const WorldStepper world_step = [](Game& g, player::HeroControls& c, float t) { step_world(g, c, t); };
  update_action_context(game, input, camera, mouse_look, dt, world_step);
}

void update_action_context(Game& game, input::InputState& input, const CameraConfig& camera, bool mouse_look,
                           float dt, const WorldStepper& step_world) {
  switch_free_camera(game, input);
  if (!game.camera_follows_hero) {
    if (hero_mode(game) != kNoHeroPlaced) game.scene.hero->binoculars = false;
    hijack::apply_mouse_look(game.free_camera, input, camera, mouse_look, dt);
    // The world keeps running under the flying camera; neutral controls keep the player's input
    // from moving her meanwhile.
    player::HeroControls still = neutral_controls();
    step_world(game, still, dt);
    return;
  }

  // The scripts' offered action takes the press before the controls can see it.
  if (game.offered_context && !game.scripts_hold_controls && input::take_pressed(input, Action::Use)) {
    log_line(kq::format("context: she takes the action at {:#x}", game.offered_context->guid));
    game.taken_context = game.offered_context->guid;
  }
  player::HeroControls controls = player::read_frame_controls(input, camera, mouse_look);
  // These four presses are taken on every tick that gets here, used or not, so none is left over
  // to act later. Zooming in and out together cancel to 0.
  const bool binoculars = input::take_pressed(input, Action::Binoculars);
  const bool zoom_in = input::take_pressed(input, Action::ZoomIn);
  const bool zoom_out = input::take_pressed(input, Action::ZoomOut);
  const bool switch_pressed = input::take_pressed(input, Action::SwitchWeapon);
  const std::int32_t zoom_delta = (zoom_in ? 1 : 0) - (zoom_out ? 1 : 0);

  if (hero_mode(game) != kNoHeroPlaced &&
      step_binoculars(game, controls, binoculars, zoom_delta, switch_pressed)) {
    const float level = game.scene.hero->binocular_level;
    // Starts from neutral and copies the look alone, so her other controls do nothing while the
    // binoculars are up. The look is divided by the level: at 4 she turns a quarter as fast. The
    // level is at least 1 here, as binocular_level_after clamps it.
    player::HeroControls look = neutral_controls();
    look.look_yaw = controls.look_yaw * (1.0f / level);
    look.look_pitch = controls.look_pitch * (1.0f / level);
    step_world(game, look, dt);
    return;
  }
  // Must run before the world step, because it scales the look in these same controls.
  blend_aim_zoom(game, controls, zoom_delta, dt);
  if (switch_pressed) switch_weapon_or_gun(game, controls);
  step_world(game, controls, dt);
}

// Any missing link (no template id, no loaded world, no such template) gives empty data, which
// blend_aim_zoom treats as a target zoom of 1.
AimData aim_data_in_hand(const Game& game) {
  const combat::HeroCombat& c = game.scene.combat;
  const combat::HeroWeapon& w = c.weapon == 0 ? c.held : c.second;
  const auto& stream = game.scene.stream_world;
  if (!w.template_id || !stream || !stream->world) return {};
  const auto& templates = stream->world->tables.weapon_templates;
  const auto t = templates.find(*w.template_id);
  if (t == templates.end()) return {};
  return {t->second.camera, t->second.scope};
}

void blend_aim_zoom(Game& game, player::HeroControls& controls, std::int32_t zoom_delta, float dt) {
  if (hero_mode(game) == kNoHeroPlaced) return;
  player::HeroCharacter& hero = *game.scene.hero;
  const AimData d = aim_data_in_hand(game);
  const bool seated = hero.seat.has_value();
  float target = 1.0f;
  bool scaled = false;
  if (!hero.aiming) {
    hero.aim_zoom.reset();
    if (d.aim) target = d.aim->fov;
  } else if (d.zoom && !seated) {
    // The first tick of aiming has no stored level and starts from the scope's lowest; later ticks
    // go on from the stored one. The other branches reset it, so lowering the weapon forgets the
    // level.
    const float level = hero.aim_zoom.value_or(d.zoom->min_zoom) + static_cast<float>(zoom_delta);
    hero.aim_zoom = clamp_lower_wins(level, d.zoom->min_zoom, d.zoom->max_zoom);
    if (d.aim) target = d.aim->crouch_fov;
    scaled = true;
  } else {
    hero.aim_zoom.reset();
    if (seated) {
      if (d.aim) target = d.aim->fov;
    } else {
      if (d.aim) target = d.aim->crouch_fov;
      scaled = true;
    }
  }
  // At 1/60 s a tick covers 8/60, about 0.13, of the remaining gap. The cap at 1 keeps a tick
  // longer than 0.125 s from overshooting the target.
  hero.zoom += std::min(8.0f * dt, 1.0f) * (target - hero.zoom);
  // Only aiming on foot slows the look; in a seat `scaled` stays false.
  if (scaled && d.aim) {
    controls.look_yaw *= d.aim->crouch_yaw_speed;
    controls.look_pitch *= d.aim->crouch_pitch_speed;
  }
}

std::uint8_t binocular_level_after(std::uint8_t level, bool just_up, std::int32_t zoom_delta, bool switch_pressed) {
  const std::int32_t from = (just_up ? kRaisedLevel : static_cast<std::int32_t>(level)) + zoom_delta;
  std::int32_t out = std::clamp(from, kLowestLevel, kHighestLevel);
  // The step starts from the unzoomed level: 3 goes to 4 and 7 to 1. A switch on the tick they
  // come up gives 3, from the raised level 2.
  if (switch_pressed && zoom_delta == 0) out = from >= kHighestLevel ? kLowestLevel : from + 1;
  return static_cast<std::uint8_t>(out);
}

}  // namespace kq::alpha::game
