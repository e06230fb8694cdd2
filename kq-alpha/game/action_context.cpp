#include "kq-alpha/game/action_context.hpp"

#include <algorithm>

#include "kq-alpha/game/crossing_clamp.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

namespace {

constexpr std::int32_t kLowestLevel = 1, kHighestLevel = 7, kRaisedLevel = 2;

}  // namespace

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
  hero.zoom += std::min(8.0f * dt, 1.0f) * (target - hero.zoom);
  if (scaled && d.aim) {
    controls.look_yaw *= d.aim->crouch_yaw_speed;
    controls.look_pitch *= d.aim->crouch_pitch_speed;
  }
}

std::uint8_t binocular_level_after(std::uint8_t level, bool just_up, std::int32_t zoom_delta, bool switch_pressed) {
  const std::int32_t from = (just_up ? kRaisedLevel : static_cast<std::int32_t>(level)) + zoom_delta;
  std::int32_t out = std::clamp(from, kLowestLevel, kHighestLevel);
  if (switch_pressed && zoom_delta == 0) out = from >= kHighestLevel ? kLowestLevel : from + 1;
  return static_cast<std::uint8_t>(out);
}

}  // namespace kq::alpha::game
