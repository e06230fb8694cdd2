/*
 * Answers questions about named objects by joining the world tables on entity id. A name is first
 * turned into its ids in ascending order, and the table lookups then take the first id that has a
 * row. Some of them fall back to the objects that share a model, ordered by lower-case name and
 * then id. Lookups that start from a stored id retry with its top bit changed when the id as given
 * finds nothing. Sorting before a choice keeps the answers independent of map order, and returned
 * pointers refer to rows the tables still own.
 */
#include "kq-engine/world/name_queries.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/world/builtin_templates.hpp"
#include "kq-engine/world/stream_steps.hpp"

namespace kq::engine {
namespace {

// Setting it turns 0x00000012 into 0x80000012; clearing it goes back. Both forms are tried as the
// same object.
constexpr std::uint32_t kTopBit = 0x80000000u;

// The objects whose entry names the model: (lower-case name, id), by name then id.
std::vector<std::pair<std::string, std::uint32_t>> objects_with_model(const WorldTables& t, std::uint32_t model) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const auto& [id, name] : t.name_by_id) {
    // The entry is found through the name, not the id, so objects sharing a base name also share
    // the model tested here.
    auto e = lookup_name_entry(t, name);
    if (e && e->model_present == 1 && e->model_key == model) out.emplace_back(ascii_lower(name), id);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Ids without a row are passed over, so the result belongs to the lowest id that has one, which
// need not be the lowest id with the name. The pointer leads into the map and lasts only as long
// as that row.
template <class Map>
const typename Map::mapped_type* first_with(const WorldTables& t, std::string_view name, const Map& map) {
  for (std::uint32_t id : ids_with_name(t, name)) {
    if (auto it = map.find(id); it != map.end()) return &it->second;
  }
  return nullptr;
}

template <class T>
std::optional<T> copy_of(const T* p) {
  return p ? std::optional<T>(*p) : std::nullopt;
}

}  // namespace

std::vector<std::uint32_t> ids_with_name(const WorldTables& t, std::string_view name) {
  const std::string_view base = object_base_name(name);
  std::vector<std::uint32_t> out;
  for (const auto& [id, recorded] : t.name_by_id) {
    if (ascii_iequals(recorded, base)) out.push_back(id);
  }
  // Callers take the front or the first match as their answer, so ascending order is what makes
  // the smallest id win.
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::uint32_t> entity_id_by_name(const WorldTables& t, std::string_view name) {
  auto ids = ids_with_name(t, name);
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

std::vector<std::uint32_t> entity_ids_by_name(const WorldTables& t, std::string_view name) {
  return ids_with_name(t, name);
}

std::optional<NameEntry> lookup_name_entry(const WorldTables& t, std::string_view name) {
  // The keys of this map have to be lower case for the search to succeed.
  auto it = t.entry_by_name.find(ascii_lower(object_base_name(name)));
  if (it == t.entry_by_name.end()) return std::nullopt;
  return it->second;
}

std::optional<NamedEntry> name_and_entry_by_id(const WorldTables& t, std::uint32_t id) {
  auto name = t.name_by_id.find(id);
  if (name == t.name_by_id.end()) return std::nullopt;
  // The entry stored for the id itself goes before the one shared by name. The fallback uses the
  // recorded name whole, without cutting it to its base name as lookup_name_entry does.
  if (auto e = t.entry_by_id.find(id); e != t.entry_by_id.end()) return NamedEntry{name->second, e->second};
  if (auto e = t.entry_by_name.find(ascii_lower(name->second)); e != t.entry_by_name.end())
    return NamedEntry{name->second, e->second};
  return std::nullopt;
}

std::optional<float> named_object_u32(const WorldTables& t, std::string_view name) {
  return copy_of(first_with(t, name, t.health_values));
}

std::optional<HumanPhysicsTemplate> named_object_point(const WorldTables& t, std::string_view name) {
  return copy_of(first_with(t, name, t.human_physics));
}

std::optional<HumanAnimationRecord> named_object_pair(const WorldTables& t, std::string_view name) {
  return copy_of(first_with(t, name, t.human_animation_sets));
}

const VehiclePhysicsTemplate* named_object_record(const WorldTables& t, std::string_view name,
                                                  std::uint32_t model_key) {
  // The model matters only when no object with the name has a template of its own.
  if (auto v = first_with(t, name, t.vehicle_templates)) return v;
  const VehiclePhysicsTemplate* first = nullptr;
  const VehiclePhysicsTemplate* turret = nullptr;
  for (const auto& [lower, id] : objects_with_model(t, model_key)) {
    auto it = t.vehicle_templates.find(id);
    if (it == t.vehicle_templates.end()) continue;
    const auto& v = it->second;
    // A main turret ends the search at once; otherwise the first template with some turret beats
    // the first without. With a (no turret), b (other turret) and c (main turret) the result is c;
    // without c it is b.
    if (v.turret && v.turret->main) return &v;
    if (!first) first = &v;
    if (!turret && v.turret) turret = &v;
  }
  return turret ? turret : first;
}

const WeaponCouplingSet* weapon_couplings_by_name(const WorldTables& t, std::string_view name,
                                                  std::uint32_t model_key) {
  if (auto w = first_with(t, name, t.weapon_couplings)) return w;
  static const std::uint32_t kDriverSeat = assets::hash_name("seat_driver");
  std::vector<const WeaponCouplingSet*> sets;
  for (const auto& [lower, id] : objects_with_model(t, model_key)) {
    if (auto it = t.weapon_couplings.find(id); it != t.weapon_couplings.end()) sets.push_back(&it->second);
  }
  // Two full passes rank the sets: a filled driver seat group in a later set still beats part
  // links in an earlier one. Without either the result is null, even when sets were found.
  for (const auto* set : sets) {
    auto row = std::find_if(set->groups.begin(), set->groups.end(),
                            [&](const auto& g) { return g.group == kDriverSeat; });
    if (row != set->groups.end() && !row->parts.empty()) return set;
  }
  for (const auto* set : sets) {
    if (!set->part_links.empty()) return set;
  }
  return nullptr;
}

const DebrisTemplate* debris_template_by_name(const WorldTables& t, std::string_view name,
                                              std::uint32_t model_key) {
  if (auto d = first_with(t, name, t.debris_templates)) return d;
  // There is no ranking here: the first object in name and id order that has debris wins.
  for (const auto& [lower, id] : objects_with_model(t, model_key)) {
    if (auto it = t.debris_templates.find(id); it != t.debris_templates.end()) return &it->second;
  }
  return nullptr;
}

std::vector<SeatLink> seat_links_by_name(const WorldTables& t, std::string_view name) {
  const RiderRows* rows = nullptr;
  for (std::uint32_t id : ids_with_name(t, name)) {
    const auto& riders = t.population_tables.rider_rows;
    if (auto it = riders.find(id); it != riders.end()) {
      rows = &it->second;
    } else if (auto cleared = riders.find(id & ~kTopBit); cleared != riders.end()) {
      rows = &cleared->second;
    }
    // The first id with a row settles the search, even when that row lists no seats.
    if (rows) break;
  }
  std::vector<SeatLink> out;
  if (!rows) return out;
  for (const auto& [seat, linked] : *rows) {
    auto named = name_and_entry_by_id(t, linked);
    // The rows were found by clearing the top bit, but a linked id is retried with the bit set. A
    // link is dropped when neither form has both a recorded name and an entry.
    if (!named) named = name_and_entry_by_id(t, linked | kTopBit);
    if (named) out.push_back({seat_name_of_hash(seat), std::move(named->name)});
  }
  return out;
}

std::vector<SpawnerMember> path_by_id(const WorldTables& t, std::uint32_t id) {
  const auto& lists = t.population_tables.population_lists;
  auto it = lists.find(id);
  if (it == lists.end()) it = lists.find(id & ~kTopBit);
  if (it == lists.end()) it = lists.find(id | kTopBit);
  std::vector<SpawnerMember> out;
  if (it == lists.end()) return out;
  for (const auto& member : it->second) {
    auto named = name_and_entry_by_id(t, member.entity);
    // A member needs an entry as well as a name to be kept, and its weight is passed on unchanged.
    // Dropped members therefore lower the sum of the weights.
    if (!named) named = name_and_entry_by_id(t, member.entity | kTopBit);
    if (named) out.push_back({std::move(named->name), member.weight});
  }
  return out;
}

std::vector<std::string> names_for_model_or_name(const WorldTables& t, std::string_view name,
                                                 std::uint32_t model_key) {
  std::vector<std::string> out;
  for (const auto& [lower, e] : t.entry_by_name) {
    if (e.model_present == 1 && e.model_key == model_key) out.push_back(lower);
  }
  std::sort(out.begin(), out.end());
  // These names keep their recorded spelling and follow the sorted lower-case ones, so one object
  // can appear twice. The at() cannot fail, because the ids come from the same map.
  for (std::uint32_t id : ids_with_name(t, name)) out.push_back(t.name_by_id.at(id));
  return out;
}

std::vector<std::uint32_t> localized_name_keys_for(const WorldTables& t, std::string_view name,
                                                   std::uint32_t model_key) {
  std::vector<std::uint32_t> out;
  for (const auto& n : names_for_model_or_name(t, name, model_key)) {
    for (std::uint32_t id : ids_with_name(t, n)) {
      auto it = t.localized_name_keys.find(id);
      // Keeping only the first occurrence of a key preserves the order of the names and absorbs
      // names listed twice.
      if (it != t.localized_name_keys.end() && std::find(out.begin(), out.end(), it->second) == out.end())
        out.push_back(it->second);
    }
  }
  return out;
}

std::optional<std::uint32_t> most_common_sound_effect_for_model(const WorldTables& t, std::uint32_t model_key) {
  std::map<std::uint32_t, std::uint32_t> counts;  // ascending: the smaller value wins a tie
  // Each distinct name counts once, however many objects carry it.
  for (const auto& [lower, e] : t.entry_by_name) {
    if (e.model_present == 1 && e.model_key == model_key && e.has_sound_effect == 1) ++counts[e.sound_effect];
  }
  std::optional<std::uint32_t> best;
  std::uint32_t best_count = 0;
  for (const auto& [value, count] : counts) {
    // The comparison must stay strict for the tie rule: with counts 5:1, 7:3 and 9:3, value 7
    // takes the lead and 9 does not displace it.
    if (count > best_count) best = value, best_count = count;
  }
  return best;
}

std::optional<float> modifier_by_names(const WorldTables& t, std::string_view row, std::string_view column) {
  return modifier_lookup(t, assets::hash_name(row), assets::hash_name(column));
}

const StartPoint* find_named_record(std::span<const StartPoint> starts, std::string_view name) {
  for (const auto& s : starts) {
    if (ascii_iequals(s.name, name)) return &s;
  }
  return nullptr;
}

namespace {

std::optional<NamedEntry> entry_or_top_bit(const WorldTables& t, std::uint32_t id) {
  // The id as given wins when both forms are recorded.
  if (auto e = name_and_entry_by_id(t, id)) return e;
  return name_and_entry_by_id(t, id | kTopBit);
}

}  // namespace

std::optional<HumanModel> human_model_of_id(const WorldTables& t, std::uint32_t id, std::uint32_t tag) {
  auto e = entry_or_top_bit(t, id);
  // The flags must equal exactly 1; any other value counts as no. The tag is handed through from
  // the caller untouched.
  if (!e || e->entry.model_present != 1 || e->entry.is_human != 1) return std::nullopt;
  return HumanModel{std::move(e->name), e->entry.model_key, tag};
}

std::optional<VehicleName> ground_vehicle_name_of_id(const WorldTables& t, std::uint32_t id, std::uint32_t tag) {
  auto e = entry_or_top_bit(t, id);
  if (!e || (e->entry.vehicle_kind != kVehicleKindCar && e->entry.vehicle_kind != kVehicleKindTank))
    return std::nullopt;
  return VehicleName{std::move(e->name), tag};
}

float nearest_square_value(const std::unordered_map<std::uint32_t, Vec3f>& terrain_objects, float x, float z) {
  std::optional<std::uint32_t> best_key;
  float best_distance = 0.0f, best_y = 0.0f;
  for (const auto& [key, p] : terrain_objects) {
    const float d = cell_box_distance(p, x, z);
    // A fixed tie-break (the smaller key) keeps a point on a shared edge at one height.
    const bool nearer = !std::isnan(d) && (std::isnan(best_distance) || d < best_distance);
    // The first object is taken whatever its distance, so a NaN can become the best; the test
    // above then lets any real distance replace it. A later NaN never displaces a number, since
    // both comparisons fail.
    if (!best_key || nearer || (d == best_distance && key < *best_key)) {
      best_key = key, best_distance = d, best_y = p[1];
    }
  }
  return best_y;
}

}  // namespace kq::engine
