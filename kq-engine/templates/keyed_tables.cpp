/*
 * Turns small component classes into maps keyed by entity. A reader fetches the class view by
 * name, hashes the field name where it needs one, and folds the rows of an entity into a key, a
 * value or a list. The functions share no state, so they can be called in any order, but they
 * differ in whether an entity with nothing to report still gets an entry.
 */
#include "kq-engine/templates/keyed_tables.hpp"

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/row_steps.hpp"

namespace kq::engine {

namespace {

// The class and its one field share a name, so the same string selects the view and is hashed as
// the field.
EntityMap<std::uint32_t> single_key_table(const assets::ComponentDb& db, std::string_view cls) {
  return collect_field_u32(class_view_by_name(db, cls), assets::hash_name(cls));
}

}  // namespace

EntityMap<std::uint32_t> read_sound_key_table(const assets::ComponentDb& db) {
  return single_key_table(db, "SoundKey");
}

EntityMap<std::uint32_t> read_damage_key_table(const assets::ComponentDb& db) {
  return single_key_table(db, "DamageKey");
}

EntityMap<std::uint32_t> read_modifier_keys(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "ModifierKey");
  const std::uint32_t field = assets::hash_name("ModifierKey");
  EntityMap<std::uint32_t> out;
  for (const auto& [id, rows] : view.rows) {
    // An entity without a readable value gets no entry, so a 0 in the result was really stored.
    if (auto v = view_first_u32(view, id, field)) out.emplace(id, *v);
  }
  return out;
}

EntityMap<std::vector<CrashableProperty>> read_crashable_table(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "PhysicsPropertyCrashable");
  const std::uint32_t name = assets::hash_name("Name");
  EntityMap<std::vector<CrashableProperty>> out;
  for (const auto& [id, rows] : view.rows) {
    auto list = crashable_rows_fold(view, rows, name);
    // An empty list is dropped, so an entity found in this map has at least one property.
    if (!list.empty()) out.emplace(id, std::move(list));
  }
  return out;
}

EntityMap<CrashableValue> read_crashable_set(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "PhysicsPropertyCrashable");
  EntityMap<CrashableValue> out;
  for (const auto& [id, rows] : view.rows) {
    // The first row alone decides; with three rows the other two are ignored. The emptiness test
    // must come first, because front() on an empty list is undefined.
    if (!rows.empty()) out.emplace(id, crashable_value(view, rows.front()));
  }
  return out;
}

EntityMap<std::vector<std::uint32_t>> read_equipment_links(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "EquipmentLink");
  EntityMap<std::vector<std::uint32_t>> out;
  out.reserve(view.rows.size());
  // Unlike the crash and effect lists, an empty result is kept here, so a lookup can succeed and
  // still yield no links.
  for (const auto& [id, rows] : view.rows) out.emplace(id, equipment_link_rows(view, rows));
  return out;
}

EntityMap<std::vector<std::uint32_t>> read_red_effect_components(const assets::ComponentDb& db) {
  const ClassView view = class_view_by_name(db, "RedEffectComponent");
  const std::uint32_t name = assets::hash_name("Name");
  EntityMap<std::vector<std::uint32_t>> out;
  for (const auto& [id, rows] : view.rows) {
    auto list = effect_component_rows(view, rows, name);
    if (!list.empty()) out.emplace(id, std::move(list));
  }
  return out;
}

}  // namespace kq::engine
