/*
 * Fills and updates the combat record held in the scene, taking what it can from the streamed
 * world's tables and keeping start values for the rest. At spawn the record is built apart, in the
 * order health, damage scales, rifle, weapon table and explosives, and then replaces the scene's
 * one whole. A change of hero instead edits the live record in place, so whatever it does not
 * touch survives. Both paths share the same small helpers, and each of those leaves the record
 * alone when its data is absent. Equipping by name also works on the live record and needs the
 * streamed world.
 */
#include "kq-alpha/game/hero_setup.hpp"

#include <optional>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/game/step_records.hpp"
#include "kq-alpha/scene/hero_start.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/env.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::combat {

void debug_fmt(DebugFormatter& f, const HeroDamage& d) {
  f.record("HeroDamage")
      .field("explosion", d.explosion)
      .field("explosion_large", d.explosion_large)
      .field("bullet_large", d.bullet_large)
      .finish();
}

}  // namespace kq::alpha::combat

namespace kq::alpha::game {

namespace {

// Null until a streamed world exists; callers then fall back to start values or give up. The
// pointer looks into the scene's own world, so it must not be kept beyond it.
const engine::WorldTables* world_tables(const scene::SceneState& scene) {
  if (!scene.stream_world || !scene.stream_world->world) return nullptr;
  return &scene.stream_world->world->tables;
}

// Returns a reference so the caller can write the count. Kind 0 is grenades, 1 is C4 and anything
// else is mines, the same numbering as the explosive slot.
std::uint32_t& explosive_count(combat::HeroCombat& c, std::size_t kind) {
  return kind == 0 ? c.grenades : kind == 1 ? c.c4 : c.mines;
}

// A missing or zero value changes nothing. Otherwise current health is set along with the maximum,
// so a change of hero also brings her to full health: with a value of 150 she has 150 of 150,
// whatever she had before.
void take_named_health(combat::HeroCombat& c, const engine::WorldTables& tables, Hero hero) {
  const auto value = engine::named_object_u32(tables, scene::hero_world_name(hero));
  if (value && *value > 0) c.health = c.health_max = *value;
}

void take_start_rifle(combat::HeroCombat& c, const scene::SceneState& scene) {
  auto rifle = scene::hero_start_weapon(scene);
  if (!rifle) return;
  // The rounds are copied out before the rifle is moved into the record on the next line. The clip
  // starts full, at clip_size.
  c.rifle_rounds = {rifle->clip_size, rifle->stored};
  c.held = std::move(*rifle);
  c.own_rifle = true;
}

std::vector<LoadoutItem> items_of_hero(const engine::WorldTables& tables, Hero hero) {
  const auto ids = engine::entity_ids_by_name(tables, scene::hero_world_name(hero));
  return hero_loadout_items(tables, ids);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> shown_rounds(const std::optional<combat::Rounds>& r) {
  if (!r) return std::nullopt;
  return std::pair{r->clip, r->stored};
}

// An interval of 0.1 gives 600 a minute.
float rounds_a_minute(const combat::HeroWeapon& w) { return 60.0f / w.interval; }

}  // namespace

void set_carried_explosives(combat::HeroCombat& combat, std::vector<LoadoutItem> items) {
  // The counts are reset first, so an explosive that the items do not name returns to its start
  // value instead of keeping the previous hero's count. Counts are assigned, not added up: two
  // grenade items of 4 and 6 leave 6.
  const combat::HeroCombat start = combat::new_combat_state();
  combat.grenades = start.grenades;
  combat.c4 = start.c4;
  combat.mines = start.mines;
  for (auto& [name, count] : items) {
    const std::string lower = ascii_lower(name);
    if (lower == "grenade") {
      combat.grenades = count;
    } else if (lower == "c4") {
      combat.c4 = count;
    } else if (lower == "proximity mine") {
      combat.mines = count;
    }
  }
}

std::vector<LoadoutItem> hero_loadout_items(const engine::WorldTables& tables, std::span<const std::uint32_t> ids) {
  std::vector<LoadoutItem> out;
  for (const std::uint32_t id : ids) {
    // An id without equipment links adds nothing, so the result can be empty, which
    // set_carried_explosives reads as start values only.
    const auto links = tables.equipment_links.find(id);
    if (links == tables.equipment_links.end()) continue;
    for (const std::uint32_t item : links->second) {
      const auto name = tables.name_by_id.find(item);
      if (name == tables.name_by_id.end()) continue;
      const auto thrown = tables.thrown_templates.find(item);
      const std::uint32_t count = thrown != tables.thrown_templates.end() ? thrown->second.max_ammo_reserve : 1;
      out.emplace_back(name->second, count);
    }
  }
  return out;
}

void set_up_hero_combat_record(scene::SceneState& scene) {
  combat::HeroCombat c = combat::new_combat_state();
  const engine::WorldTables* tables = world_tables(scene);
  if (tables) {
    take_named_health(c, *tables, scene.hero_choice);
    const combat::HeroDamage start;
    // Each scale falls back on its own, so one missing modifier does not discard the others found
    // in the tables.
    c.damage_scales = {engine::modifier_by_names(*tables, "Hero", "Explosion").value_or(start.explosion),
                       engine::modifier_by_names(*tables, "Hero", "ExplosionLarge").value_or(start.explosion_large),
                       engine::modifier_by_names(*tables, "Hero", "BulletLarge").value_or(start.bullet_large)};
  }
  // The rifle goes in before the weapon table is built, so build_hero_weapons works on a record
  // that already holds it.
  take_start_rifle(c, scene);
  if (tables) {
    const engine::WeaponTemplates templates{tables->weapon_templates, tables->thrown_templates,
                                            tables->weapon_couplings};
    combat::build_hero_weapons(c, templates, tables->modifiers);
  }
  set_carried_explosives(c, tables ? items_of_hero(*tables, scene.hero_choice) : std::vector<LoadoutItem>{});

  log_line(kq::format("hero: carries {} grenades, {} C4, {} mines; launcher {} ({:?})", c.grenades, c.c4,
                      c.mines, c.second.name, shown_rounds(c.launcher_rounds)));
  log_line(kq::format("hero: {} rifle {} ({}), {:.0} a minute, clip {}, spare {}, round {}; blasts on her {:?}",
                      hero_display_name(scene.hero_choice), c.held.name, c.held.kind, rounds_a_minute(c.held),
                      c.held.clip_size, c.held.stored, c.held.damage, c.damage_scales));
  // Moved last, because the log lines above still read the record.
  scene.combat = std::move(c);
}

std::optional<Census> census_from(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto seconds = parse_f32(*text);
  if (!seconds) return std::nullopt;
  return Census{.interval = *seconds};
}

Game set_up_hero_combat(scene::SceneState scene, const FreeCamera& camera_start) {
  // The record must be built before the next line moves the scene into the game.
  set_up_hero_combat_record(scene);
  Game game = game_from_scene(std::move(scene));
  game.free_camera = camera_start;
  game.census = census_from(env_switch("KQ_LIFE_CENSUS"));
  return game;
}

void apply_hero_choice(scene::SceneState& scene, scene::IslandServices& templates, Hero hero, bool loadout_set) {
  scene.hero_choice = hero;
  templates.load_people_templates(scene, hero);
  combat::HeroCombat& c = scene.combat;
  const engine::WorldTables* tables = world_tables(scene);
  if (tables) take_named_health(c, *tables, hero);
  // If the new hero's object carries no rifle, take_start_rifle returns early and she keeps the
  // one she has.
  if (c.own_rifle) take_start_rifle(c, scene);
  // What the scripts set stays, whoever asks for the change.
  if (loadout_set || c.loadout_set) {
    // Health and rifle have already changed by now; this early return holds back only the
    // explosives.
    log_line(kq::format("hero: {} keeps the explosives the scripts set: {} grenades, {} C4, {} mines",
                        hero_display_name(hero), c.grenades, c.c4, c.mines));
    return;
  }
  set_carried_explosives(c, tables ? items_of_hero(*tables, hero) : std::vector<LoadoutItem>{});
  log_line(kq::format("hero: {} carries {} grenades, {} C4, {} mines", hero_display_name(hero), c.grenades, c.c4,
                      c.mines));
}

// Weapon templates are searched before explosives, so a name found in both gives the weapon. With
// no match the record is left as it was.
bool equip_weapon_by_name(scene::SceneState& scene, std::string_view name) {
  const engine::WorldTables* tables = world_tables(scene);
  if (!tables) return false;
  combat::HeroCombat& c = scene.combat;
  // The smallest entity id among templates of that name, as the lookups elsewhere choose.
  for (const std::uint32_t id : engine::sorted_keys(tables->weapon_templates)) {
    const engine::WeaponTemplate& t = tables->weapon_templates.at(id);
    if (!ascii_iequals(t.name, name)) continue;
    combat::HeroWeapon weapon = combat::carried_weapon_or_new(c, t);
    // Logged before the weapon is moved away below.
    log_line(kq::format("gun: {} ({:?}), {:.0} a minute, clip {}, spare {}, {} a shot, round {}", name,
                        static_cast<GunKind>(combat::slot_of(weapon.fire_kind)), rounds_a_minute(weapon),
                        weapon.clip_size, weapon.stored, weapon.bullets, weapon.damage));
    combat::equip_hero_weapon(c, std::move(weapon), 0);
    return true;
  }
  for (std::size_t kind = 0; kind < c.explosives.size(); ++kind) {
    const auto& slot = c.explosives[kind];
    if (!slot || !ascii_iequals(slot->name, name)) continue;
    const auto thrown = tables->thrown_templates.find(slot->template_id);
    // The count is set to the template's reserve, not raised by it: with 2 left and a reserve of 5
    // she has 5. Selecting the slot is part of the same step, so the explosive is also the current
    // one afterwards.
    explosive_count(c, kind) = thrown != tables->thrown_templates.end() ? thrown->second.max_ammo_reserve : 0;
    c.slot = static_cast<std::uint32_t>(kind);
    return true;
  }
  return false;
}

}  // namespace kq::alpha::game
