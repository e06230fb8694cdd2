#pragma once
// The emplaced guns of the island she can man: the nearest one within 2 m, its weapon from the
// prop template's weapon list, its mount point and heading, and how far it turns and tilts (its
// template's turret row, or the default ranges); the prompt that offers it and the manned-gun
// record that the combat step fires.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/interaction_prompts.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::game {

// A gun she could man.
struct EmplacedOffer {
  engine::WeaponTemplate weapon;
  std::uint32_t rounds = 0;
  std::uint32_t prop = 0;  // its key in the props state, the placed object's entity id
  std::uint32_t template_key = 0;
  engine::Vec3 mount{0, 0, 0};            // the prop's position raised 1.1 m
  float heading = 0;                      // radians, of the prop's forward axis
  std::pair<float, float> turning{0, 0};  // radians, about the heading
  std::pair<float, float> tilting{0, 0};  // radians
};

// The turning and tilting ranges of a gun template: its turret row's, the turning range only
// when the row gives one; without a row the defaults.
std::pair<std::pair<float, float>, std::pair<float, float>> emplaced_gun_ranges(
    const engine::WorldTables& tables, std::uint32_t template_key);

// The nearest registered emplaced gun whose placed prop lies at most 2 m from the position on
// the ground plane, with the first weapon of its template's list that has a weapon template.
std::optional<EmplacedOffer> emplaced_gun_in_reach(const destruct::PlacedCrates& placed,
                                                   const props::PropsState& props,
                                                   const engine::WorldTables& tables,
                                                   const engine::Vec3& position);

// "Use %s" (or the scripts' text) with the gun's display name.
std::string use_prompt_text(const EmplacedOffer& gun, const engine::WorldTables& tables,
                            ScriptStrings strings);

// The record the combat step fires while she mans the gun.
combat::MannedGun manned_gun_of(const EmplacedOffer& gun);

// The log line of her taking the gun, its name from the world's names ("?" without one).
std::string mans_gun_line(const EmplacedOffer& gun, const engine::WorldTables& tables);

}  // namespace kq::alpha::game
