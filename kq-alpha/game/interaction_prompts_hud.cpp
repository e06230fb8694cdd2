#include "kq-alpha/game/interaction_prompts_hud.hpp"

#include <algorithm>
#include <variant>

#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kDamageWithoutTemplate = 500.0f;

const traffic::VehicleInPlay* seated_vehicle(const Game& game) {
  const auto& hero = game.scene.hero;
  if (!hero || !hero->seat || hero->seat->vehicle >= game.scene.vehicles.size()) return nullptr;
  return &game.scene.vehicles[hero->seat->vehicle];
}

std::string explosive_name_of(const combat::HeroCombat& c) {
  if (c.slot == 0 || c.slot >= c.explosives.size()) return "";
  const auto& slot = c.explosives[c.slot];
  return slot ? slot->name : "Grenade";
}

}  // namespace

void offer_interaction_prompts(HudFrame& out, const Game& game, ScriptStrings strings) {
  const scene::SceneState& scene = game.scene;
  const combat::HeroCombat& c = scene.combat;
  const bool placed = hero_mode(game) != kNoHeroPlaced;
  const traffic::VehicleInPlay* vehicle = seated_vehicle(game);
  const auto& stream = scene.stream_world;

  if (vehicle) {
    out.vehicle_name = vehicle->name;
    out.vehicle_speed = 0;
    if (stream && placed && vehicle->body && engine::vehicle_matrix(stream->physics, *vehicle->body)) {
      out.vehicle_speed = engine::vehicle_speed(stream->physics, *vehicle->body);
    }
    out.vehicle_wrecked = vehicle->wrecked;
  }

  const bool grounded = placed && scene.hero->body.grounded;
  if (stream && stream->world && placed && !scene.hero->seat && grounded) {
    const std::unordered_set<std::uint32_t> hidden(game.hidden_model_keys.begin(), game.hidden_model_keys.end());
    const std::unordered_set<std::uint32_t> blocked(game.blocked_vehicle_guids.begin(),
                                                    game.blocked_vehicle_guids.end());
    if (const auto i = nearest_vehicle_with_driver_seat(scene.vehicles, hidden, blocked, stream->physics,
                                                        scene.hero->body.position, kGetInReach)) {
      out.get_in_name = vehicle_display_name(stream->world->tables, strings, scene.vehicles[*i]);
    }
  }
  if (game.offered_context && game.camera_follows_hero && !game.scripts_hold_controls) {
    out.prompt = game.offered_context->text;
  }
  const bool at_rest = std::holds_alternative<player::designator::Idle>(game.designator.state);
  if (!at_rest || game.designator.pda_open) {
    out.prompt.reset();
    out.get_in_name.reset();
  }

  out.rifle_name = c.held.name;
  out.launcher_name = c.second.name;
  out.launcher_kind = c.second_slot;
  out.explosive_name = explosive_name_of(c);
  out.explosive_count = c.slot == 0 ? c.grenades : c.slot == 1 ? c.c4 : c.mines;
  if (c.manned) {
    out.ammo = std::pair{c.manned->gun_ammo, 0u};
  } else if (c.weapon == 0) {
    out.ammo = std::pair{c.rifle_rounds.clip, c.rifle_rounds.stored};
  } else if (c.second_slot != combat::kNoSecond && c.launcher_rounds) {
    out.ammo = std::pair{c.launcher_rounds->clip, c.launcher_rounds->stored};
  }

  if (vehicle) {
    const float most = vehicle->health ? std::max(*vehicle->health, 1.0f) : kDamageWithoutTemplate;
    out.health_percent = vehicle->wrecked ? 0.0f : std::clamp((1.0f - vehicle->damage / most) * 100.0f, 0.0f, 100.0f);
  } else {
    out.health_percent = c.health * 100.0f / std::max(c.health_max, 1.0f);
  }
  out.down = c.respawn_left > 0;
  out.camera_follows_hero = game.camera_follows_hero;
  out.active_slot = c.weapon;
  out.hero = scene.hero_choice;
}

}  // namespace kq::alpha::game
