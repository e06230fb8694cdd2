/*
 * Loads a save record into the running game and builds one from it. Loading makes its checks
 * before it changes anything, then removes the vehicles' bodies, puts the hero down to land and
 * rebuilds her combat state before storing it whole. Saved vehicles become spots in
 * game.saved_spots, not bodies, and the next save writes the remaining spots out beside the
 * vehicles in play. Saving mirrors the same fields, so names and array orders must agree in both
 * directions.
 */
#include "kq-alpha/game/apply_save.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/game/crossing_clamp.hpp"
#include "kq-alpha/npc/people_table.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

namespace {

constexpr std::uint32_t kMostGrenades = 9;

// TOML can spell nan and inf, so a file that reads well may still hold numbers no position or
// angle can use.
bool finite_save(const PlayerSave& p) {
  const auto ok = [](float v) { return std::isfinite(v); };
  return std::all_of(p.position.begin(), p.position.end(), ok) && ok(p.facing) && ok(p.yaw) && ok(p.pitch) &&
         ok(p.hp);
}

// The pair is clip first, then stored rounds; saved_rounds must keep the same order.
std::optional<combat::Rounds> rounds_of(const std::optional<std::array<std::uint32_t, 2>>& r) {
  if (!r) return std::nullopt;
  return combat::Rounds{(*r)[0], (*r)[1]};
}

std::optional<std::array<std::uint32_t, 2>> saved_rounds(const std::optional<combat::Rounds>& r) {
  if (!r) return std::nullopt;
  return std::array<std::uint32_t, 2>{r->clip, r->stored};
}

// The template of that name (ASCII case ignored); an empty name finds nothing.
const engine::WeaponTemplate* named_weapon(const engine::WorldTables& tables, std::string_view name) {
  if (name.empty()) return nullptr;
  const engine::WeaponTemplate* best = nullptr;
  for (const auto& [id, t] : tables.weapon_templates) {
    // Several templates may share a name; the lowest entity wins, so the answer does not depend on
    // the table's order.
    if (ascii_iequals(t.name, name) && (best == nullptr || t.entity < best->entity)) best = &t;
  }
  return best;
}

bool is_launcher(const combat::HeroWeapon& w) { return combat::slot_of(w.fire_kind) != 0; }

// Her record from the start values, keeping what she was given: her maximum health, the rifle
// in her rifle slot, her weapons and explosive templates by kind, her damage scales and the
// rifle-from-her-object and loadout-set flags. The launcher slot holds her RPG.
combat::HeroCombat rebuilt_combat(const combat::HeroCombat& had) {
  // Begins with a new state, so whatever is not copied below returns to its start value.
  combat::HeroCombat c = combat::new_combat_state();
  c.health_max = had.health_max;
  c.held = had.held;
  c.carried = had.carried;
  c.explosives = had.explosives;
  c.modifiers = had.modifiers;
  c.damage_scales = had.damage_scales;
  c.own_rifle = had.own_rifle;
  c.loadout_set = had.loadout_set;
  c.second = had.carried[1];
  c.second_slot = 1;
  return c;
}

void restore_weapons(combat::HeroCombat& c, const engine::WorldTables& tables, const PlayerSave& p) {
  const auto* rifle_t = named_weapon(tables, p.guns[0]);
  const auto* launcher_t = named_weapon(tables, p.guns[1]);
  std::optional<combat::HeroWeapon> launcher;
  if (launcher_t) launcher = combat::carried_weapon_or_new(c, *launcher_t);
  // A named launcher comes first, then the kind in `second`. For "rpg" nothing is equipped, as
  // rebuilt_combat has already put it in place. Rounds are set after equipping, so the saved
  // counts stand. With no match the loadout is reset.
  if (launcher && is_launcher(*launcher)) {
    combat::equip_hero_weapon(c, std::move(*launcher), 0);
    if (p.launcher) c.launcher_rounds = rounds_of(p.launcher);
  } else if (p.second == "rpg") {
    if (p.launcher) c.launcher_rounds = rounds_of(p.launcher);
  } else if (p.second == "grenade launcher" && p.launcher) {
    combat::equip_hero_weapon(c, c.carried[2], 0);
    c.launcher_rounds = rounds_of(p.launcher);
  } else {
    combat::reset_loadout(c);
  }
  // Comes after the launcher choice, so a rifle found by name has the last word even over a reset
  // loadout. A launcher named in the rifle's place is ignored.
  if (rifle_t) {
    combat::HeroWeapon rifle = combat::carried_weapon_or_new(c, *rifle_t);
    if (!is_launcher(rifle)) combat::equip_hero_weapon(c, std::move(rifle), 0);
  }
}

}  // namespace

// Must be a text that restore_weapons tests for; with this one the RPG set by rebuilt_combat
// stays.
std::string default_save_launcher() { return "rpg"; }

bool apply_save(Game& game, SaveRecord save) {
  scene::SceneState& scene = game.scene;
  if (!scene.stream_world || !scene.stream_world->world || hero_mode(game) == kNoHeroPlaced) return false;
  const PlayerSave& p = save.player;
  if (!finite_save(p)) return false;

  engine::PhysicsWorld& physics = scene.stream_world->physics;
  for (traffic::VehicleInPlay& v : scene.vehicles) {
    // The body leaves the physics world before the reset, which drops the only handle used here to
    // remove it.
    if (v.body) engine::remove_vehicle_body(physics, *v.body);
    v.body.reset();
    v.damage = 0;
    v.wrecked = false;
  }

  player::HeroCharacter& hero = *scene.hero;
  const engine::Vec3 at(p.position[0], p.position[1], p.position[2]);
  put_down_to_land(hero, at);
  hero.seat.reset();
  hero.seat_camera.reset();
  game.vehicle_camera_target.reset();
  hero.aiming = false;
  hero.facing = p.facing;
  hero.yaw = p.yaw;
  hero.pitch = p.pitch;

  combat::HeroCombat c = rebuilt_combat(scene.combat);
  // Health of 0 or less loads as 1, and health above her maximum is cut to it.
  c.health = clamp_lower_wins(p.hp, 1.0f, c.health_max);
  restore_weapons(c, scene.stream_world->world->tables, p);
  c.grenades = std::min(p.grenades, kMostGrenades);
  // The three saved numbers are the chosen slot, the C4 and the mines; the slot is held to 0..2.
  c.slot = std::min<std::uint32_t>(p.explosives[0], 2);
  c.c4 = p.explosives[1];
  c.mines = p.explosives[2];
  if (p.rifle) {
    // Needs the restored rifle in c.held, so it follows restore_weapons. Saved rounds can fall
    // below that rifle's clip size and stored count but not exceed them.
    c.rifle_rounds = {std::min((*p.rifle)[0], c.held.clip_size), std::min((*p.rifle)[1], c.held.stored)};
  }
  const bool launcher_in_hands = p.weapon == "grenade launcher" || p.weapon == "rpg";
  // Either launcher name puts whichever launcher she now carries in her hands; any other name, or
  // no launcher, gives the rifle.
  c.weapon = launcher_in_hands && c.second_slot != combat::kNoSecond ? c.second_slot : 0;
  scene.combat = std::move(c);

  // Only the killed list is moved out; save.vehicles is still read below.
  restore_people(scene.people, std::move(save.killed));
  game.saved_spots.clear();
  for (const VehicleSave& v : save.vehicles) {
    game.saved_spots.push_back({v.model, v.position[0], v.position[1], v.position[2], v.yaw, v.wrecked});
  }
  game.vehicles_parked_near = 0;
  game.camera_follows_hero = true;
  return true;
}

std::optional<SaveRecord> save_player_weapons(const Game& game) {
  const scene::SceneState& scene = game.scene;
  if (!scene.stream_world || hero_mode(game) == kNoHeroPlaced) return std::nullopt;
  const player::HeroCharacter& hero = *scene.hero;
  const combat::HeroCombat& c = scene.combat;
  const engine::PhysicsWorld& physics = scene.stream_world->physics;
  SaveRecord out;
  PlayerSave& p = out.player;

  engine::Vec3 at = hero.body.position;
  // In a seat, the saved point lies one unit outside the low x side of the vehicle's box, so a
  // load puts her down beside it and not inside. Without a body or matrix her own position is
  // kept.
  if (hero.seat && hero.seat->vehicle < scene.vehicles.size()) {
    const traffic::VehicleInPlay& v = scene.vehicles[hero.seat->vehicle];
    if (const auto m = v.body ? engine::vehicle_matrix(physics, *v.body) : std::nullopt) {
      at = engine::Vec3(*m * glm::vec4(v.model_box.min[0] - 1.0f, 0.0f, 0.0f, 1.0f));
    }
  }
  p.position = {at.x, at.y, at.z};
  p.facing = hero.facing;
  p.yaw = hero.yaw;
  p.pitch = hero.pitch;
  p.hp = c.health;
  // These launcher names are the ones apply_save compares with, so the two must change together.
  p.weapon = c.weapon == 0 ? "rifle" : c.weapon == 1 ? "rpg" : "grenade launcher";
  p.second = c.second_slot == combat::kNoSecond ? "" : c.second_slot == 2 ? "grenade launcher" : "rpg";
  p.launcher = c.second_slot != combat::kNoSecond ? saved_rounds(c.launcher_rounds) : std::nullopt;
  p.rifle = saved_rounds(c.rifle_rounds);
  p.guns = {c.held.name, c.second.name};
  p.grenades = c.grenades;
  p.explosives = {c.slot, c.c4, c.mines};
  out.killed = npc::list_people_ids(scene.people);
  out.vehicles = collect_vehicle_saves(scene.vehicles, game.saved_spots, physics);
  return out;
}

std::vector<VehicleSave> collect_vehicle_saves(std::span<const traffic::VehicleInPlay> vehicles,
                                                         std::span<const SavedSpot> saved,
                                                         const engine::PhysicsWorld& physics) {
  std::vector<VehicleSave> out;
  for (const traffic::VehicleInPlay& v : vehicles) {
    if (!v.body || !v.rig) continue;  // a vehicle waiting for its model or its body
    const auto m = engine::vehicle_matrix(physics, *v.body);
    if (!m) continue;
    // Column 2 is the vehicle's z axis in the world. The yaw is 0 when it points along +z and
    // about 1.57 when it points along +x; column 3 holds the position.
    const glm::vec4 forward = (*m)[2];
    out.push_back({v.rig->model_key, {(*m)[3].x, (*m)[3].y, (*m)[3].z}, std::atan2(forward.x, forward.z), v.wrecked});
  }
  // Spots still held from an earlier load are written too, or their vehicles would drop out of the
  // next save.
  for (const SavedSpot& s : saved) out.push_back({s.model_key, {s.x, s.y, s.z}, s.yaw, s.wrecked});
  return out;
}

// Empties both lists of people and replaces the killed ids, with nothing merged from before. The
// set drops repeats: 7, 8, 7 becomes 7, 8.
void restore_people(npc::PeopleState& people, std::vector<std::uint32_t> killed) {
  people.people.clear();
  people.in_play.clear();
  people.killed = std::set<std::uint32_t>(killed.begin(), killed.end());
}

}  // namespace kq::alpha::game
