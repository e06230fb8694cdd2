/*
 * Fills the HUD frame from the game state: status, vehicle, crosshair person, prompts, weapons,
 * ammunition and health. offer_interaction_prompts drives the rest and reads the game without
 * changing it. Order matters for the prompt, because later sources overwrite earlier ones: a
 * pickup or emplaced gun comes first, then the offered context, and last the designator may clear
 * it. The helpers return none or null when the hero, her seat or the streamed world is absent, and
 * the matching fields are then left empty or unwritten.
 */
#include "kq-alpha/game/interaction_prompts_hud.hpp"

#include <algorithm>
#include <variant>

#include "kq-alpha/game/emplaced_guns.hpp"
#include "kq-alpha/player/designator.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

namespace {

// Stands in for a vehicle's health when it has none recorded: 125 damage against 500 shows as 75
// percent.
constexpr float kDamageWithoutTemplate = 500.0f;

// Limits only the ray from an armed vehicle; the test on foot is not given it.
constexpr float kCrosshairReach = 500.0f;

namespace dz = player::designator;

// The designator's map, wheel and its confirmation hide the person under the crosshair; while
// it designates, only the laser's aim shows him.
bool crosshair_shown(const player::DesignatorState& state) {
  if (std::holds_alternative<dz::Viewing>(state) || std::holds_alternative<dz::Timing>(state) ||
      std::holds_alternative<dz::Confirmed>(state))
    return false;
  if (const auto* d = std::get_if<dz::Designating>(&state)) return d->aim == player::DesignatorKind::Laser;
  // The remaining states, Idle among them, leave the person shown.
  return true;
}

// Uses one of two tests. In a vehicle it casts her aim ray, provided the vehicle is armed, has a
// body and is not wrecked; on foot it takes the fight target, provided she is grounded and the
// camera follows her. Nobody is reported while she waits to respawn.
std::optional<combat::PersonHit> person_in_sight(const Game& game, const traffic::VehicleInPlay* vehicle) {
  const scene::SceneState& scene = game.scene;
  if (!scene.stream_world || !scene.hero || scene.combat.respawn_left > 0) return std::nullopt;
  const engine::PhysicsWorld& physics = scene.stream_world->physics;
  combat::PersonHit hit;
  if (vehicle) {
    const bool armed = vehicle->own_gun || !vehicle->mounts.empty();
    if (vehicle->wrecked || !armed || !vehicle->body) return std::nullopt;
    const combat::AimRay ray = combat::hero_aim_ray(*scene.hero);
    hit = combat::shot_hits_person(physics, scene.people.people, ray.origin, ray.direction, kCrosshairReach,
                                   std::nullopt, *vehicle->body);
  } else if (game.camera_follows_hero && scene.hero->body.grounded) {
    hit = combat::fight_target_under_crosshair(physics, scene.people.people, *scene.hero);
  } else {
    return std::nullopt;
  }
  if (hit.kind != combat::HitKind::Person || !crosshair_shown(game.designator.state)) return std::nullopt;
  return hit;
}

// The prompt of the pickup in reach; none when it offers none.
std::optional<std::string> pickup_prompt(const Game& game, ScriptStrings strings, const PickupRules* rules) {
  // Reads the hero and the streamed world without testing them, so the caller must have checked
  // both.
  const scene::SceneState& scene = game.scene;
  const engine::Vec3 her = scene.hero->body.position;
  const auto& pickups = scene.flights.pickups;
  const auto found = nearest_pickup_in_reach(pickups, her, her.y, std::nullopt);
  if (!found || !rules || !rules->classify) return std::nullopt;
  const traffic::LoosePickup& p = *found->pickup;
  switch (rules->classify(p)) {
    case PickupMode::Walk:
      return std::nullopt;
    case PickupMode::TakeAmmo: {
      const Refill plan = rules->ammo_plan ? rules->ammo_plan(p) : Refill{};
      // Ammunition is offered only when she can take something from the refill or the pickup's
      // health; without a plan callback the refill tested is a default one.
      if (!combat::hero_can_take(scene.combat, plan, p.leaves.health)) return std::nullopt;
      return localized_prompt(strings, kTakeAmmoText, "Take Ammo");
    }
    case PickupMode::Equip: {
      const engine::WorldTables& tables = scene.stream_world->world->tables;
      return fill_prompt_template(localized_prompt(strings, kEquipText, "Equip %s"),
                                  object_display_name(tables, strings, p.leaves.template_key, p.leaves.gun));
    }
  }
  return std::nullopt;
}

std::string explosive_name_of(const combat::HeroCombat& c) {
  // The size test keeps the index below within the table, as c.slot may hold a larger value, which
  // the count shown on the HUD treats as mines.
  if (c.slot == 0 || c.slot >= c.explosives.size()) return "";
  const auto& slot = c.explosives[c.slot];
  return slot ? slot->name : "Grenade";
}

}  // namespace

// Null when there is no hero, she has no seat, or the seat's index is past the vehicle list. The
// pointer looks into that list, so it must not be kept once vehicles are added or removed.
const traffic::VehicleInPlay* seated_vehicle(const Game& game) {
  const auto& hero = game.scene.hero;
  if (!hero || !hero->seat || hero->seat->vehicle >= game.scene.vehicles.size()) return nullptr;
  return &game.scene.vehicles[hero->seat->vehicle];
}

float hud_health_percent(const Game& game) {
  const combat::HeroCombat& c = game.scene.combat;
  if (const traffic::VehicleInPlay* vehicle = seated_vehicle(game)) {
    // Vehicle damage counts up from 0, so health 200 with damage 50 shows 75 percent. The floor of
    // 1 avoids dividing by zero, as it does for her own health below.
    const float most = vehicle->health ? std::max(*vehicle->health, 1.0f) : kDamageWithoutTemplate;
    return vehicle->wrecked ? 0.0f : std::clamp((1.0f - vehicle->damage / most) * 100.0f, 0.0f, 100.0f);
  }
  return c.health * 100.0f / std::max(c.health_max, 1.0f);
}

// The first condition that holds wins: far tiles, then island loads, then arrival. Without a
// streamed world only the arrival is tested.
std::optional<std::string> status_text(const Game& game) {
  const scene::SceneState& scene = game.scene;
  if (scene.stream_world && scene.stream_world->world) {
    const engine::StreamWorld& stream = *scene.stream_world;
    // The far tiles are what the island needs before it counts as loaded; a failed one is done.
    std::size_t finished = 0;
    // Counts each tile that is no longer pending. With 9 far terrain objects and 7 finished tiles,
    // the island still shows as loading.
    for (const auto& [key, entry] : stream.tiles) finished += engine::is_pending(entry) ? 0 : 1;
    if (finished < stream.world->low_res_terrain_objects.size()) return std::string(kLoadingIsland);
    if (scene.island_loads) return std::string(kFindingVehicles);
  }
  if (game.arrival_clock) return std::string(kArriving);
  return std::nullopt;
}

// Fields such as the vehicle name, prompt and ammo are written only when their conditions hold, so
// a frame passed in with old values would keep them.
void offer_interaction_prompts(HudFrame& out, const Game& game, ScriptStrings strings, const PickupRules* rules) {
  const scene::SceneState& scene = game.scene;
  const combat::HeroCombat& c = scene.combat;
  const bool placed = hero_mode(game) != kNoHeroPlaced;
  const traffic::VehicleInPlay* vehicle = seated_vehicle(game);
  const auto& stream = scene.stream_world;

  out.status_text = status_text(game);
  if (vehicle) {
    // A seated vehicle implies that the hero and her seat exist, so both are read here untested. A
    // vehicle without a known driver seat never gets the gunner suffix.
    const bool gunner = vehicle->driver_seat && scene.hero->seat->seat != *vehicle->driver_seat;
    out.vehicle_name = gunner ? vehicle->name + " (gunner)" : vehicle->name;
    // The speed stays 0 unless the vehicle has a body with a matrix to read it from.
    out.vehicle_speed = 0;
    if (stream && placed && vehicle->body && engine::vehicle_matrix(stream->physics, *vehicle->body)) {
      out.vehicle_speed = engine::vehicle_speed(stream->physics, *vehicle->body);
    }
    out.vehicle_wrecked = vehicle->wrecked;
  }

  out.crosshair_person = person_in_sight(game, vehicle);

  const bool grounded = placed && scene.hero->body.grounded;
  if (stream && stream->world && placed && !scene.hero->seat && grounded) {
    // The lists are turned into sets because the search looks up each vehicle in them.
    const std::unordered_set<std::uint32_t> hidden(game.hidden_model_keys.begin(), game.hidden_model_keys.end());
    const std::unordered_set<std::uint32_t> blocked(game.blocked_vehicle_guids.begin(),
                                                    game.blocked_vehicle_guids.end());
    if (const auto i = nearest_vehicle_with_driver_seat(scene.vehicles, hidden, blocked, stream->physics,
                                                        scene.hero->body.position, kGetInReach)) {
      out.get_in_name = vehicle_display_name(stream->world->tables, strings, scene.vehicles[*i]);
    }
  }
  // Unlike the get-in offer above, these prompts also need the camera to follow her.
  if (stream && stream->world && placed && !scene.hero->seat && grounded && game.camera_follows_hero) {
    const engine::Vec3 her = scene.hero->body.position;
    // A pickup in reach shuts out the emplaced gun even when pickup_prompt returns none, as it
    // does for a Walk pickup.
    if (nearest_pickup_in_reach(scene.flights.pickups, her, her.y, std::nullopt)) {
      out.prompt = pickup_prompt(game, strings, rules);
    } else if (!c.manned) {
      const engine::WorldTables& tables = stream->world->tables;
      if (const auto gun = emplaced_gun_in_reach(game.placed, scene.props, tables, her))
        out.prompt = use_prompt_text(*gun, tables, strings);
    }
  }
  // Replaces any prompt set above, and applies even when she is seated or off the ground.
  if (game.offered_context && game.camera_follows_hero && !game.scripts_hold_controls) {
    out.prompt = game.offered_context->text;
  }
  const bool at_rest = std::holds_alternative<player::designator::Idle>(game.designator.state);
  // Must come after all prompt sources, or one of them could put a prompt back while the
  // designator or its PDA is in use.
  if (!at_rest || game.designator.pda_open) {
    out.prompt.reset();
    out.get_in_name.reset();
  }

  out.rifle_name = c.held.name;
  out.launcher_name = c.second.name;
  out.launcher_kind = c.second_slot;
  out.explosive_name = explosive_name_of(c);
  out.explosive_count = c.slot == 0 ? c.grenades : c.slot == 1 ? c.c4 : c.mines;
  // A manned gun takes precedence over whatever she carries and shows no spare rounds. If no
  // branch applies, such as a second weapon without launcher rounds, ammo is not written.
  if (c.manned) {
    out.ammo = std::pair{c.manned->gun_ammo, 0u};
  } else if (c.weapon == 0) {
    out.ammo = std::pair{c.rifle_rounds.clip, c.rifle_rounds.stored};
  } else if (c.second_slot != combat::kNoSecond && c.launcher_rounds) {
    out.ammo = std::pair{c.launcher_rounds->clip, c.launcher_rounds->stored};
  }

  out.health_percent = hud_health_percent(game);
  out.designator = player::designator_view(game.designator);
  out.down = c.respawn_left > 0;
  out.camera_follows_hero = game.camera_follows_hero;
  out.active_slot = c.weapon;
  out.hero = scene.hero_choice;
}

}  // namespace kq::alpha::game
