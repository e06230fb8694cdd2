#pragma once
// The small queries on dropped weapons and weapon pickups that the world step, the combat code
// and self-play share: what a dropped weapon offers her (nothing, ammunition, or a weapon to
// equip), what taking it would give, which template a pickup's item counts as, the record an
// entity leaves when it falls, and a few name lookups. They read the world's tables and her
// weapon slots and change nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/combat/pickups.hpp"
#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::mission {

inline constexpr std::uint8_t kNotHerWeapon = 255;  // an ammunition or other pickup

// What a dropped weapon or pickup offers her.
inline constexpr std::uint8_t kOffersNothing = 0, kTakeAmmo = 1, kEquip = 2;

// Her primary and second weapon slots, each its weapon's template when present.
struct HeroSlots {
  std::optional<std::uint32_t> primary;
  std::optional<std::uint32_t> second;
  friend bool operator==(const HeroSlots&, const HeroSlots&) = default;
};
HeroSlots hero_slots(const combat::HeroCombat& combat);

// The record a dropped weapon or pickup keeps: its kind's entity (the pickup templates' key),
// the health it gives (above 0: an ammunition pickup is not on offer), its cash and fuel (either
// one set: nothing else is on offer), and which of her weapon kinds it is.
struct DroppedWeapon {
  std::optional<std::uint32_t> alternate;  // the template it counts as, when not its own
  std::uint32_t entity = 0;
  float value = 0;
  std::uint32_t block_a = 0;
  std::uint32_t block_b = 0;
  std::uint8_t weapon_kind = kNotHerWeapon;
  std::optional<engine::NamedEntry> entry;
  std::optional<combat::HeroWeapon> weapon;  // what she would carry
  std::uint32_t count = 0;
  std::uint32_t rounds = 0;
  friend bool operator==(const DroppedWeapon&, const DroppedWeapon&) = default;
};

std::uint8_t classify_weapon_pickup(const HeroSlots& slots, const DroppedWeapon& record,
                                    const engine::WorldTables& tables);

// The record's (template, count) pairs: the pickup template's first list for a pickup that is
// none of her weapons, the second otherwise; empty for an unknown kind.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pickup_pairs(const engine::WorldTables& tables,
                                                                  const DroppedWeapon& record);
combat::PickupRounds ammo_pickup_plan(const combat::HeroCombat& combat,
                                      const engine::WorldTables& tables,
                                      const DroppedWeapon& record);
std::string weapon_pickup_plan(const engine::WorldTables& tables, const combat::HeroCombat& combat,
                               const DroppedWeapon& record);

// The two objects are the same or one hangs under the other. The world keeps no attachments
// between templates, so only the same id counts.
bool is_same_or_attached(const engine::WorldTables& tables, std::uint32_t a, std::uint32_t b);

bool weapon_slot_matches(const engine::WorldTables& tables, std::optional<std::uint32_t> first,
                         std::optional<std::uint32_t> second, std::uint32_t candidate);

std::optional<DroppedWeapon> dropped_weapon_record(const engine::WorldTables& tables,
                                                   std::uint32_t entity);

std::vector<std::pair<std::uint32_t, std::uint32_t>> pickups_of_named_entity(
    const engine::WorldTables& tables, std::string_view name);
bool any_named_entity_marked(const engine::WorldTables& tables,
                             const std::unordered_set<std::uint32_t>& marked,
                             std::string_view name);
std::string pickup_display_name(const engine::WorldTables& tables, std::uint32_t entity);

// The game's forms of these rules: the slot match its pickup counting asks, the class of a
// loose pickup, and the pickup an entity leaves (for crates, placed pickups and the fallen).
combat::SlotMatches slot_matches(const engine::WorldTables& tables);
DroppedWeapon dropped_record_of(const traffic::LoosePickup& pickup);
alpha::game::PickupMode classify_loose_pickup(const engine::WorldTables& tables,
                                              const combat::HeroCombat& combat,
                                              const traffic::LoosePickup& pickup);
std::optional<combat::Leaves> leaves_of(const engine::WorldTables& tables,
                                        const DroppedWeapon& record);
destruct::WeaponPickupFor weapon_pickup_for();

}  // namespace kq::alpha::mission
