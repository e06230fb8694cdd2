#pragma once
// The hero's combat record at world spawn and after a change of hero: her health and damage
// scales from the island's data, the rifle her island object carries, her weapon table and
// the explosives the objects named after her carry. Also giving her a weapon by its name.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::game {

// An item an object carries: the item template's name and how many.
using LoadoutItem = std::pair<std::string, std::uint32_t>;

// The three explosive counts from the start values (9 grenades, no C4, no mines), then each
// pair in order by its lower-cased name; a later pair overrides an earlier one.
void set_carried_explosives(combat::HeroCombat& combat, std::vector<LoadoutItem> items);

// The items linked to each id, in id order then link order. An item counts as many as its
// thrown template keeps in reserve (1 for other items); links without a recorded name are
// passed over.
std::vector<LoadoutItem> hero_loadout_items(const engine::WorldTables& tables, std::span<const std::uint32_t> ids);

// Builds the scene's combat record for its chosen hero from the start values and the streamed
// world, and logs what she carries. The rest of the game state starts around it.
void set_up_hero_combat_record(scene::SceneState& scene);

// The census of the life around her from `KQ_LIFE_CENSUS`: on with that many seconds between
// reports when it reads as a number.
std::optional<Census> census_from(const std::optional<std::string>& text);

// The game around the scene: her combat record (as above), the free camera where the view
// starts and every other field at its start value.
Game set_up_hero_combat(scene::SceneState scene, const FreeCamera& camera_start);

// After the player picks another hero: her people templates, health, the rifle of her object
// (while she still carries it) and, unless the scripts set her loadout, her explosives.
void apply_hero_choice(scene::SceneState& scene, scene::IslandServices& templates, Hero hero, bool loadout_set);

// Gives her the weapon or explosive of that name (ASCII case ignored); false when there is
// none, or no streamed world.
bool equip_weapon_by_name(scene::SceneState& scene, std::string_view name);

}  // namespace kq::alpha::game
