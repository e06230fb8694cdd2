/*
 * Brings pickup templates and loose pickups into one record, DroppedWeapon, and answers from it
 * what a pickup offers the hero. dropped_weapon_record builds the record from the tables and
 * leaves_of turns it into what a loose pickup carries, while dropped_record_of rebuilds a smaller
 * record from a pickup already lying. The classifier, the round counts and the log text read that
 * record. weapon_slot_matches is the shared rule for which ammunition fits which weapon. No state
 * is kept here; it all comes in with the tables and her combat state.
 */
#include "kq-alpha/game/weapon_pickups.hpp"

#include <algorithm>

#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::mission {
namespace {

// Pickup kinds that hand out cash (5) and fuel (6) rather than anything to carry.
constexpr std::uint32_t kCashPickup = 5, kFuelPickup = 6;

const engine::PickupTemplate* pickup_template(const engine::WorldTables& t, std::uint32_t id) {
  auto it = t.pickup_tables.pickups.find(id);
  return it == t.pickup_tables.pickups.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_of(
    const std::vector<engine::AmmoGrant>& list) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const engine::AmmoGrant& g : list) out.emplace_back(g.guid, g.value);
  return out;
}

// The first class id an entity's labels give it.
std::optional<std::uint32_t> first_class_id(const engine::WorldTables& t, std::uint32_t id) {
  auto it = t.pickup_tables.labels.find(id);
  if (it == t.pickup_tables.labels.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

bool slot_holds(const std::optional<std::uint32_t>& slot, const DroppedWeapon& r) {
  if (!slot) return false;
  // An alternate replaces the entity in the comparison: a dropped ak47 whose alternate is the m4
  // counts as held when the m4 is in the slot, not when the ak47 is.
  if (r.alternate) return *slot == *r.alternate;
  return *slot == r.entity;
}

// The weapon kind byte of a weapon by its fire mode: rounds, rockets, grenades, homing rockets.
std::uint8_t kind_of_mode(std::uint8_t mode) {
  // Only modes 0 and 2 keep their own kind; homing rockets and unknown modes share kind 1 with
  // plain rockets.
  switch (mode) {
    case 0:
      return 0;
    case 2:
      return 2;
    default:
      return 1;
  }
}

std::uint32_t times_clip(std::uint32_t count, std::uint32_t clip) {
  // The product is made in 64 bits and capped at the 32-bit maximum instead of wrapping. A clip
  // size of 0 counts as 1, so 3 weapons give 90 rounds at a clip of 30 and 3 at a clip of 0.
  const std::uint64_t n = std::uint64_t{count} * std::max<std::uint32_t>(clip, 1);
  return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n);
}

const engine::WeaponTemplate* weapon_named(const engine::WorldTables& t, std::string_view name) {
  // Sorted ids make the lowest one win when two templates share a name, whatever order the map
  // stores them in.
  for (const std::uint32_t id : engine::sorted_keys(t.weapon_templates)) {
    const engine::WeaponTemplate& w = t.weapon_templates.at(id);
    if (assets::hash_name(w.name) == assets::hash_name(name)) return &w;
  }
  // A template's own name may differ from the name the world gives its entity, so that one is
  // tried second.
  if (auto id = engine::entity_id_by_name(t, name)) {
    if (auto it = t.weapon_templates.find(*id); it != t.weapon_templates.end()) return &it->second;
  }
  return nullptr;
}

}  // namespace

HeroSlots hero_slots(const combat::HeroCombat& c) {
  HeroSlots s;
  s.primary = c.held.template_id;
  // With the second slot empty its template is not read, so s.second stays unset and matches no
  // pickup.
  if (c.second_slot != combat::kNoSecond) s.second = c.second.template_id;
  return s;
}

std::uint8_t classify_weapon_pickup(const HeroSlots& slots, const DroppedWeapon& r,
                                    const engine::WorldTables& tables) {
  // Cash or fuel settles the answer before the weapon tests, whatever else the record holds.
  if (r.block_a != 0 || r.block_b != 0) return kOffersNothing;
  if (r.weapon_kind != kNotHerWeapon) {
    if (slot_holds(slots.primary, r) || slot_holds(slots.second, r)) return kTakeAmmo;
    return kEquip;
  }
  // A value of 25 gives kOffersNothing, while a record with value 0 and a template ammo_value of 0
  // gives kTakeAmmo. Without a template the value decides alone.
  if (const engine::PickupTemplate* t = pickup_template(tables, r.entity))
    return t->ammo_value != 0 || r.value > 0 ? kOffersNothing : kTakeAmmo;
  return r.value > 0 ? kOffersNothing : kTakeAmmo;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> pickup_pairs(const engine::WorldTables& tables,
                                                                  const DroppedWeapon& r) {
  const engine::PickupTemplate* t = pickup_template(tables, r.entity);
  if (!t) return {};
  // The template keeps two grant lists: a weapon reads ammo_of_kind_1, anything else reads ammo.
  return pairs_of(r.weapon_kind == kNotHerWeapon ? t->ammo : t->ammo_of_kind_1);
}

combat::PickupRounds ammo_pickup_plan(const combat::HeroCombat& combat,
                                      const engine::WorldTables& tables, const DroppedWeapon& r) {
  return combat::count_pickup_rounds(combat, pickup_pairs(tables, r), slot_matches(tables));
}

std::string weapon_pickup_plan(const engine::WorldTables& tables, const combat::HeroCombat& combat,
                               const DroppedWeapon& r) {
  // The whole name table is copied on each call, so keep this off paths that run every tick; the
  // walk over pickups asks for it only when it writes a new line.
  const std::map<std::uint32_t, std::string> names(tables.name_by_id.begin(),
                                                   tables.name_by_id.end());
  return combat::describe_pickups_in_reach(combat, pickup_pairs(tables, r), r.value, names,
                                           slot_matches(tables));
}

bool is_same_or_attached(const engine::WorldTables&, std::uint32_t a, std::uint32_t b) {
  return a == b;
}

// Tells whether `candidate` fits the weapon `first`, whose ammunition id is `second`. The direct
// tests come first: the ammunition id, the weapon itself, then the grants of the weapon's own
// pickup template. Only when those fail does it search through weapons of the same class. The
// ammunition id can answer even when no weapon is given.
bool weapon_slot_matches(const engine::WorldTables& tables, std::optional<std::uint32_t> first,
                         std::optional<std::uint32_t> second, std::uint32_t candidate) {
  if (second && is_same_or_attached(tables, candidate, *second)) return true;
  if (!first) return false;
  if (is_same_or_attached(tables, candidate, *first)) return true;
  if (const engine::PickupTemplate* t = pickup_template(tables, *first)) {
    for (const engine::AmmoGrant& g : t->ammo)
      if (is_same_or_attached(tables, candidate, g.guid)) return true;
  }
  // The class search needs a weapon that the tables can name and that has a class label; otherwise
  // the answer is no.
  if (!engine::name_and_entry_by_id(tables, *first)) return false;
  const auto klass = first_class_id(tables, *first);
  if (!klass) return false;
  // Another weapon of the same class whose ammunition the candidate is.
  for (const std::uint32_t key : engine::sorted_keys(tables.pickup_tables.weapon_ammo)) {
    // If weapons 10 and 20 share a class and weapon_ammo maps 20 to 55, then candidate 55 also
    // fits weapon 10.
    if (!is_same_or_attached(tables, candidate, tables.pickup_tables.weapon_ammo.at(key))) continue;
    if (!engine::name_and_entry_by_id(tables, key)) continue;
    // `klass` is known to be set here, so a weapon without a class compares unequal and cannot
    // match.
    if (first_class_id(tables, key) == klass) return true;
  }
  return false;
}

std::optional<DroppedWeapon> dropped_weapon_record(const engine::WorldTables& tables,
                                                   std::uint32_t entity) {
  const engine::PickupTemplate* t = pickup_template(tables, entity);
  if (!t) return std::nullopt;
  DroppedWeapon r;
  r.entity = entity;
  r.entry = engine::name_and_entry_by_id(tables, entity);
  // For money the template's ammo_value is the amount: a cash pickup with 500 puts 500 in block_a,
  // a fuel pickup puts it in block_b. No weapon fields are filled.
  if (t->kind == kCashPickup || t->kind == kFuelPickup) {
    (t->kind == kCashPickup ? r.block_a : r.block_b) = t->ammo_value;
    return r;
  }
  // A weapon template of the entity's own takes precedence over the three fixed names below.
  if (auto w = tables.weapon_templates.find(entity); w != tables.weapon_templates.end()) {
    combat::HeroWeapon weapon = combat::make_hero_weapon(w->second);
    r.weapon_kind = kind_of_mode(static_cast<std::uint8_t>(weapon.fire_kind));
    r.count = t->kind_0_total;
    if (r.count == 0) {
      // With no total in the template, the count is the sum of the grants that fit this weapon:
      // fitting grants of 2 and 3 make 5, or 150 rounds at a clip of 30. If none fits, it still
      // counts as one.
      for (const engine::AmmoGrant& g : t->ammo_of_kind_1)
        if (weapon_slot_matches(tables, w->second.entity, w->second.pickup_ammo, g.guid))
          r.count += g.value;
      if (r.count == 0) r.count = 1;
    }
    // The clip size is read before the weapon is moved into the record on the next line.
    r.rounds = times_clip(r.count, weapon.clip_size);
    r.weapon = std::move(weapon);
    return r;
  }
  // Without a template of its own, the three weapons the fallen carry by name.
  const std::uint32_t count = std::max<std::uint32_t>(t->kind_0_total, 1);
  const std::uint32_t name = r.entry ? assets::hash_name(r.entry->name) : 0;
  if (name == assets::hash_name("global_weapon_ak47")) {
    r.weapon_kind = 0;
    // The ak47 hands her the m4: the record keeps the ak47 as its entity, but the alternate makes
    // slot checks and the gun left behind use the m4. If the tables lack an m4, the kind and
    // rounds are still set.
    if (const engine::WeaponTemplate* m4 = weapon_named(tables, "global_weapon_m4")) {
      r.alternate = m4->entity;
      r.weapon = combat::make_hero_weapon(*m4);
    }
    r.count = count;
    // The name fixes the clip here, as there is no template to read it from: a count of 2 gives 60
    // rounds, against 2 for the rpg and 12 for the mgl.
    r.rounds = times_clip(count, 30);
  } else if (name == assets::hash_name("global_weapon_rpg")) {
    r.weapon_kind = 1;
    r.count = count;
    r.rounds = count;
  } else if (name == assets::hash_name("global_weapon_mgl")) {
    r.weapon_kind = 2;
    r.count = count;
    r.rounds = times_clip(count, 6);
  }
  // An entity with none of these names still returns a record, holding just its entity and entry;
  // only a missing pickup template gives none.
  return r;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> pickups_of_named_entity(
    const engine::WorldTables& tables, std::string_view name) {
  auto id = engine::entity_id_by_name(tables, name);
  // An unknown name and a named entity without a pickup template both give an empty list.
  if (!id) return {};
  const engine::PickupTemplate* t = pickup_template(tables, *id);
  return t ? pairs_of(t->ammo) : std::vector<std::pair<std::uint32_t, std::uint32_t>>{};
}

bool any_named_entity_marked(const engine::WorldTables& tables,
                             const std::unordered_set<std::uint32_t>& marked,
                             std::string_view name) {
  // Several entities can share a name, so each is tested and one marked id is enough.
  for (const std::uint32_t id : engine::entity_ids_by_name(tables, name))
    if (marked.contains(id)) return true;
  return false;
}

std::string pickup_display_name(const engine::WorldTables& tables, std::uint32_t entity) {
  std::vector<std::string> items;
  if (const engine::PickupTemplate* t = pickup_template(tables, entity)) {
    for (const engine::AmmoGrant& g : t->ammo) {
      auto name = tables.name_by_id.find(g.guid);
      // Grants come out as name and value, with the id in hex where no name is known, as in
      // "[rounds 30, 0x1f 2]". Without a template or grants the result is "[]".
      items.push_back(name != tables.name_by_id.end() ? kq::format("{} {}", name->second, g.value)
                                                      : kq::format("{:#x} {}", g.guid, g.value));
    }
  }
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? ", " : "") + items[i];
  return "[" + joined + "]";
}

combat::SlotMatches slot_matches(const engine::WorldTables& tables) {
  // The matcher holds the tables by reference, so it must not outlive them. It also reorders the
  // arguments: the candidate comes first here and last in weapon_slot_matches.
  return
      [&tables](std::uint32_t candidate, std::uint32_t weapon, std::optional<std::uint32_t> ammo) {
        return weapon_slot_matches(tables, weapon, ammo, candidate);
      };
}

DroppedWeapon dropped_record_of(const traffic::LoosePickup& p) {
  // Undoes the field pairing of leaves_of: health is the value, cash is block_a and fuel is
  // block_b. Count, rounds and the built weapon are not restored, so read those from the pickup.
  DroppedWeapon r;
  r.entity = p.leaves.template_key;
  r.value = p.leaves.health;
  r.block_a = p.leaves.cash;
  r.block_b = p.leaves.fuel;
  if (p.leaves.weapon) {
    r.weapon_kind = static_cast<std::uint8_t>(*p.leaves.weapon);
    // The alternate is set only when the gun differs from the pickup's template: gun 41 on
    // template 40 sets it, while gun 40 leaves it empty and slot checks use the entity.
    if (p.leaves.gun && *p.leaves.gun != p.leaves.template_key) r.alternate = p.leaves.gun;
  }
  return r;
}

alpha::game::PickupMode classify_loose_pickup(const engine::WorldTables& tables,
                                              const combat::HeroCombat& combat,
                                              const traffic::LoosePickup& pickup) {
  // The cast relies on PickupMode having the same numbers as the classifier's byte constants, so
  // change both together.
  return static_cast<alpha::game::PickupMode>(
      classify_weapon_pickup(hero_slots(combat), dropped_record_of(pickup), tables));
}

std::optional<combat::Leaves> leaves_of(const engine::WorldTables& tables, const DroppedWeapon& r) {
  const engine::PickupTemplate* t = pickup_template(tables, r.entity);
  if (!t) return std::nullopt;
  combat::Leaves l;
  l.template_key = r.entity;
  // The model stays unset unless the entry says that one is present.
  if (r.entry && r.entry->entry.model_present) l.model = r.entry->entry.model_key;
  l.reach = t->radius;
  l.health = r.value;
  l.cash = r.block_a;
  l.fuel = r.block_b;
  if (r.weapon_kind != kNotHerWeapon) {
    const auto slot = static_cast<combat::WeaponSlot>(r.weapon_kind);
    l.weapon = slot;
    // The alternate wins over the template the weapon was built from. With neither, as for an rpg
    // known only by name, the gun stays empty though its slot and rounds are given.
    l.gun = r.alternate ? r.alternate : (r.weapon ? r.weapon->template_id : std::nullopt);
    l.gives = combat::SlotRounds{slot, r.rounds};
  }
  return l;
}

destruct::WeaponPickupFor weapon_pickup_for() {
  // The function captures nothing and gets the tables at each call, so it can be kept across a
  // change of world. An entity without a pickup template leaves nothing.
  return
      [](const engine::WorldTables& tables, std::uint32_t entity) -> std::optional<combat::Leaves> {
        auto record = dropped_weapon_record(tables, entity);
        if (!record) return std::nullopt;
        return leaves_of(tables, *record);
      };
}

}  // namespace kq::alpha::mission
