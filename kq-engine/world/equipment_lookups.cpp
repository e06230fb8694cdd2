/*
 * Resolves ids through the world tables into named population members and linked weapons. The
 * weapon queries start from the entity's equipment_links row and take the first link, in stored
 * order, that passes their test. A weapon record comes from the projectile stats or, failing that,
 * from a weapon template, and it also needs a recorded name for its damage key. A missing row on
 * the way gives an empty result.
 */
#include "kq-engine/world/equipment_lookups.hpp"

#include <algorithm>

#include "kq-engine/world/name_queries.hpp"

namespace kq::engine {

namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;

// The equipment tests read a weapon template by these members: the selection flag is
// `automatic`, the first value `rate_of_fire`, the two optional parts `equipment_class` and
// `homing`, the second value `spread`. The template has no link words and no carry flag, so
// the links count as 0 and the carry-flag conditions fall away.
bool passes_weapon_record_test(const WeaponTemplate& w) {
  return w.automatic && w.rate_of_fire > 0.0f && !w.equipment_class && !w.homing;
}

bool passes_weapon_template_test(const WeaponTemplate& w) {
  // At least one optional part must be present here, while the record test wants both absent, so
  // no template passes both tests.
  const bool both_absent = !w.equipment_class && !w.homing;
  return !both_absent && !(w.spread > 0.0f);
}

// Brings a template into the shape the projectile table already stores, so both sources give one
// result type. The damage and its key come from the nested projectile.
WeaponStats stats_of(const WeaponTemplate& w) {
  WeaponStats s;
  s.entity = w.entity;
  s.model = w.model;
  s.damage_key = w.projectile.damage_key;
  s.ai_use = w.ai_use;
  s.rate_of_fire = w.rate_of_fire;
  s.clip_size = w.clip_size;
  s.max_ammo_reserve = w.max_ammo_reserve;
  s.damage = w.projectile.damage;
  s.bullets_per_shot = w.bullets_per_shot;
  return s;
}

std::optional<WeaponStats> linked_weapon_stats(const WorldTables& t, const std::vector<std::uint32_t>& links) {
  for (std::uint32_t id : links) {
    auto it = t.weapon_projectile_templates.find(id);
    if (it != t.weapon_projectile_templates.end() && it->second.model) return it->second;
  }
  if (t.weapon_templates.empty()) return std::nullopt;
  // This second pass starts after every link has missed in the first table, so a late link with
  // projectile stats beats an earlier automatic template.
  for (std::uint32_t id : links) {
    auto it = t.weapon_templates.find(id);
    if (it != t.weapon_templates.end() && passes_weapon_record_test(it->second)) return stats_of(it->second);
  }
  return std::nullopt;
}

}  // namespace

std::vector<SpawnerMember> population_members_by_key(const WorldTables& tables, std::uint32_t key) {
  const auto& lists = tables.population_tables.population_lists;
  auto it = lists.find(key);
  // For key 0x80000012 the second try is 0x00000012. For key 0x12 the second try repeats it and
  // the third is 0x80000012.
  if (it == lists.end()) it = lists.find(key & ~kTopBit);
  if (it == lists.end()) it = lists.find(key | kTopBit);
  std::vector<SpawnerMember> out;
  if (it == lists.end()) return out;
  for (const auto& member : it->second) {
    auto named = name_and_entry_by_id(tables, member.entity);
    if (!named) named = name_and_entry_by_id(tables, member.entity | kTopBit);
    // Members without a name drop out, and the remaining weights are not rescaled.
    if (!named) continue;
    out.push_back({named->name, member.weight});
  }
  return out;
}

std::optional<WeaponRecord> weapon_record_by_id(const WorldTables& tables, std::uint32_t entity) {
  auto links = tables.equipment_links.find(entity);
  if (links == tables.equipment_links.end()) return std::nullopt;
  auto stats = linked_weapon_stats(tables, links->second);
  // The choice of link is final: if its damage key is absent or unnamed, later links are not
  // tried.
  if (!stats || !stats->damage_key) return std::nullopt;
  auto name = tables.name_by_id.find(*stats->damage_key);
  if (name == tables.name_by_id.end()) return std::nullopt;
  return WeaponRecord{*stats, name->second};
}

std::optional<WeaponRecord> weapon_record_by_name(const WorldTables& tables, std::string_view name) {
  // By base name, in ascending id order.
  for (std::uint32_t id : ids_with_name(tables, name)) {
    if (auto record = weapon_record_by_id(tables, id)) return record;
  }
  return std::nullopt;
}

std::optional<WeaponTemplate> carried_weapon_template_of(const WorldTables& tables, std::uint32_t entity) {
  auto links = tables.equipment_links.find(entity);
  if (links == tables.equipment_links.end()) return std::nullopt;
  for (std::uint32_t id : links->second) {
    auto it = tables.weapon_templates.find(id);
    if (it != tables.weapon_templates.end() && passes_weapon_template_test(it->second)) return it->second;
  }
  return std::nullopt;
}

}  // namespace kq::engine
