/*
 * Builds the per-entity entries of a world's name index and answers lookups in its modifier table.
 * fold_template_links makes one entry per classified entity, and build_name_index then files those
 * entries under id and lower-case name, so the fold has to run first.
 */
#include "kq-engine/world/world_tables.hpp"

#include <algorithm>

#include "kq-core/ascii.hpp"
#include "kq-engine/world/model_alias.hpp"

namespace kq::engine {

void debug_fmt(DebugFormatter& f, const NameEntry& e) {
  f.record("NameEntry")
      .field("model_present", e.model_present)
      .field("model_key", e.model_key)
      .field("has_sound_effect", e.has_sound_effect)
      .field("sound_effect", e.sound_effect)
      .field("is_character", e.is_character)
      .field("is_human", e.is_human)
      .field("vehicle_kind", e.vehicle_kind)
      .finish();
}

namespace {

// At least one digit must follow "0x": "0x1F" and "12" are suffixes, while "0x" alone and an empty
// string are not.
bool is_instance_suffix(std::string_view s) {
  if (s.empty()) return false;
  if (all_ascii_digits(s)) return true;
  return s.size() > 2 && s.starts_with("0x") && std::all_of(s.begin() + 2, s.end(), ascii_is_hex_digit);
}

}  // namespace

// Only one suffix is cut, so "__Car 12 0x1F" gives "Car 12", and "Car red" stays whole. A name of
// nothing but underscores gives an empty view at its end.
std::string_view object_base_name(std::string_view name) {
  const auto first = name.find_first_not_of('_');
  if (first == std::string_view::npos) return name.substr(name.size());
  std::string_view rest = name.substr(first);
  const auto blank = rest.rfind(' ');
  if (blank != std::string_view::npos && is_instance_suffix(rest.substr(blank + 1))) return rest.substr(0, blank);
  return rest;
}

EntityMap<NameEntry> fold_template_links(const TemplateLinkInputs& in) {
  const auto kinds = build_object_kinds(ObjectKindInputs{in.names, in.vehicle_kinds, in.model_names,
                                                          in.known_models, in.sound_effects, in.human_physics,
                                                          in.ai});
  EntityMap<NameEntry> out;
  out.reserve(kinds.size());
  for (const auto& [id, kind] : kinds) {
    NameEntry e;
    // An entity without a model name keeps a zero flag and key. With one, the key is stored even
    // when the alias is not present, so readers must test the flag first.
    if (auto m = in.model_names.find(id); m != in.model_names.end()) {
      const ModelAlias alias = model_alias_key(m->second, in.known_models);
      e.model_present = alias.present ? 1 : 0;
      e.model_key = alias.key;
    }
    if (kind.sound_effect) {
      e.has_sound_effect = 1;
      e.sound_effect = *kind.sound_effect;
    }
    e.is_character = kind.character;
    e.is_human = kind.human;
    e.vehicle_kind = kind.vehicle_kind;
    out.emplace(id, e);
  }
  return out;
}

void build_name_index(WorldTables& tables, const EntityMap<std::string>& names,
                      const EntityMap<NameEntry>& entries, const EntityMap<std::uint32_t>& mixer_profiles) {
  std::vector<std::uint32_t> ids;
  ids.reserve(names.size());
  for (const auto& [id, name] : names) {
    ids.push_back(id);
    // Ids are unique, so this map can be filled in any order; only the maps keyed by name depend
    // on the sorted pass below.
    if (auto e = entries.find(id); e != entries.end()) tables.entry_by_id.insert_or_assign(id, e->second);
  }
  // Largest id first, so that the smallest id is written last and wins a shared name.
  std::sort(ids.begin(), ids.end(), std::greater<>());
  // With ids 9 "Car" and 4 "car", 9 is written first and 4 then replaces it under "car", while
  // name_by_id keeps both spellings.
  for (std::uint32_t id : ids) {
    const std::string& name = names.at(id);
    const std::string lower = ascii_lower(name);
    // Entries are built from the same named entities, so each name has one.
    if (auto e = entries.find(id); e != entries.end()) tables.entry_by_name.insert_or_assign(lower, e->second);
    tables.name_by_id.insert_or_assign(id, name);
    // A zero profile is skipped instead of written, so it cannot erase one set by a larger id: if
    // 9 has profile 5 and 4 has 0, "car" keeps 5 although its entry comes from 4.
    if (auto m = mixer_profiles.find(id); m != mixer_profiles.end() && m->second != 0)
      tables.mixer_profile_by_name.insert_or_assign(lower, m->second);
  }
}

std::optional<float> modifier_lookup(const WorldTables& tables, std::uint32_t row, std::uint32_t column) {
  if (!tables.modifiers) return std::nullopt;
  return modifier_value(*tables.modifiers, row, column);
}

}  // namespace kq::engine
