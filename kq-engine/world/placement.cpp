/*
 * Sorts the objects of a layer block into the world's lists and maps. place_layer_object reads the
 * block's transforms and names once and passes them to the steps for doors, links, terrain and
 * music, then to place_static or place_other, which decide between a model placement and a named
 * one. Except for destruction links, an object without a transform yields nothing. The base name,
 * the model key and the template id in value36 are the keys by which the shared tables are
 * consulted, so those tables must hold their data first.
 */
#include "kq-engine/world/placement.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "kq-core/ascii.hpp"
#include "kq-engine/world/component_ids.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::engine {

namespace {

constexpr std::uint32_t kLinkField = 0x54704554u;
// Objects whose height is below this are left out of placed_by_id.
constexpr float kDeepest = -1000.0f;

// The world classes, then the actor classes, in the order their ids are gathered.
constexpr std::array<std::string_view, 21> kClassNames = {
    "Road",         "RoadIntersection",    "Path",          "LineRegion",
    "PointLocation", "LightObject",        "ScrubObject",   "TerrainObject",
    "LowResTerrainObject", "PopulationDensity", "PopulationSimpleSpawner", "MusicRegion",
    "MusicSource",  "SoundAmbience",       "AtmosphereBase", "LandingZone",
    "Ai",           "AiPatrol",            "Rider",         "_TankPhysics",
    "PopulationFlow"};
// Marks the end of the world classes, at "LandingZone". place_static excludes just this prefix
// while place_other excludes the whole array, so a world class added to the array must raise this
// count too.
constexpr std::size_t kWorldClassCount = 16;

using Transforms = std::unordered_map<std::uint32_t, assets::TransformRecord>;
using Names = std::unordered_map<std::uint32_t, std::string>;

// A block without the component, or with rows that cannot be read, gives an empty set.
std::unordered_set<std::uint32_t> destruction_link_ids(const assets::ComponentDb& db) {
  std::unordered_set<std::uint32_t> ids;
  if (const assets::Component* c = assets::find_component(db, "DestructionLink")) {
    if (auto rows = assets::read_component_entries(*c)) {
      for (const auto& r : *rows) ids.insert(r.entity);
    }
  }
  return ids;
}

bool schema_lists(const assets::Component& c, std::uint32_t field) {
  return std::any_of(c.fields.begin(), c.fields.end(), [&](const auto& f) { return f.name == field; });
}

// Lower-case recorded name to the smallest id among the door responses' objects.
std::unordered_map<std::string, std::uint32_t> door_names(const WorldTables& t) {
  std::unordered_map<std::string, std::uint32_t> out;
  // try_emplace keeps the first insertion, so walking the ids upwards gives a shared name to the
  // smallest id.
  for (std::uint32_t id : sorted_keys(t.door_responses)) {
    if (auto name = t.name_by_id.find(id); name != t.name_by_id.end()) out.try_emplace(ascii_lower(name->second), id);
  }
  return out;
}

// Tries the name first and the template id second. `index` must come from door_names on the same
// tables, because at() throws for an id that has no door response.
std::optional<DoorResponse> door_response_in(const WorldTables& t, const std::unordered_map<std::string, std::uint32_t>& index,
                                             std::string_view name, std::uint32_t template_id) {
  if (auto it = index.find(ascii_lower(object_base_name(name))); it != index.end()) return t.door_responses.at(it->second);
  if (auto it = t.door_responses.find(template_id); it != t.door_responses.end()) return it->second;
  return std::nullopt;
}

// The view points into `names`, which must outlive it and stay unchanged. An id without a name
// gives an empty view, which callers treat as unnamed.
std::string_view name_of(const Names& names, std::uint32_t id) {
  auto it = names.find(id);
  return it == names.end() ? std::string_view() : std::string_view(it->second);
}

// Starts from the shared response found by name or template and lets the block's own door override
// it. The own door replaces those with the same bone name and goes to the end of the list; doors
// on other bones stay. An own door on an object with no shared response is not recorded. The name
// index is built once per block rather than once per object.
void place_doors(World& world, const assets::ComponentDb& block, const Transforms& transforms, const Names& names,
                 const WorldTables& t) {
  if (t.door_responses.empty()) return;
  const auto index = door_names(t);
  const auto own_doors = read_door(block);
  for (std::uint32_t id : sorted_keys(transforms)) {
    auto record = door_response_in(t, index, name_of(names, id), transforms.at(id).value36);
    if (!record) continue;
    if (auto own = own_doors.find(id); own != own_doors.end()) {
      std::erase_if(record->doors, [&](const DoorTemplate& d) { return d.door_bone_name == own->second.door_bone_name; });
      record->doors.push_back(own->second);
    }
    world.doors.insert_or_assign(id, std::move(*record));
  }
}

// Keeps a list free of duplicates, so a link stated from both ends, or repeated in a later block,
// is stored once.
void add_link(World& world, std::uint32_t from, std::uint32_t to) {
  auto& list = world.destruction_links[from];
  if (std::find(list.begin(), list.end(), to) == list.end()) list.push_back(to);
}

// Direction 1 links the object to its target, 2 the target to the object, and 3 both ways; other
// values add nothing. If object 10 names target 20 with direction 3, then 20 enters the list of 10
// and 10 enters the list of 20. The schema must list both fields before their offsets are
// dereferenced.
void place_destruction_links(World& world, const assets::ComponentDb& block) {
  const assets::Component* c = assets::find_component(block, "DestructionLink");
  const std::uint32_t direction_field = assets::hash_name("direction");
  if (!c || !schema_lists(*c, kLinkField) || !schema_lists(*c, direction_field)) return;
  const std::uint64_t link_at = *schema_field_offset(*c, kLinkField);
  const std::uint64_t direction_at = *schema_field_offset(*c, direction_field);
  auto rows = assets::read_component_entries(*c);
  if (!rows) return;
  for (const auto& row : *rows) {
    // A row too short for either 4-byte field is passed over, since the reads below are
    // dereferenced without a check.
    if (link_at + 4 > row.data.size() || direction_at + 4 > row.data.size()) continue;
    const std::uint32_t self = row.entity;
    const std::uint32_t target = *schema_read_u32(*c, row.data, kLinkField);
    const std::uint32_t direction = *schema_read_u32(*c, row.data, direction_field);
    if (target == 0 || target == self) continue;
    if (direction == 1 || direction == 3) add_link(world, self, target);
    if (direction == 2 || direction == 3) add_link(world, target, self);
  }
}

// The output is keyed by the value the component stores, not by the entity id. When two entities
// store the same value, the larger id wins because it is written last, and a later block replaces
// an earlier one.
void place_terrain_objects(std::unordered_map<std::uint32_t, Vec3f>& out, const assets::ComponentDb& block,
                           std::string_view name, const Transforms& transforms) {
  const auto map = assets::read_component_map(block, name);
  for (std::uint32_t id : sorted_keys(map)) {
    if (auto t = transforms.find(id); t != transforms.end()) out.insert_or_assign(map.at(id), t->second.position);
  }
}

// The object's own music source comes before the one of its template id. `source` points into
// `own` or the tables, both of which outlive the loop, and the needed fields are copied out at
// once.
void place_music_sources(World& world, const assets::ComponentDb& block, std::uint32_t layer_key,
                         const Transforms& transforms, const WorldTables& t) {
  const auto own = read_music_sources(block);
  for (std::uint32_t id : sorted_keys(transforms)) {
    const auto& tr = transforms.at(id);
    const MusicSource* source = nullptr;
    if (auto it = own.find(id); it != own.end()) {
      source = &it->second;
    } else if (!t.music_sources.empty()) {
      if (auto g = t.music_sources.find(tr.value36); g != t.music_sources.end()) source = &g->second;
    }
    if (source) world.placed_music_sources.push_back({id, layer_key, tr.position, source->playlist, source->range});
  }
}

PlacedObject placed_object(std::uint32_t id, std::uint32_t model, const assets::TransformRecord& tr, bool from_name) {
  return PlacedObject{std::nullopt, id, model, tr.position, stored_rotation(tr.rotation), tr.value36, from_name};
}

NamedPlacement named_placement(const NameEntry& e, std::string name, std::uint32_t id, const assets::TransformRecord& tr,
                               std::uint32_t layer_key) {
  return NamedPlacement{e.model_present, e.model_key, std::move(name), id, tr.position, stored_rotation(tr.rotation),
                        layer_key, e.vehicle_kind};
}

// "start" in any case and then at least one decimal digit, after the last '_'.
bool is_start_point_name(std::string_view b) {
  const auto cut = b.rfind('_');
  if (cut == std::string_view::npos) return false;
  const std::string_view tail = b.substr(cut + 1);
  // The size test demands something after the five letters, so "race_Start01" is a start point
  // while "race_start" and "start01" are not.
  if (tail.size() <= 5 || !ascii_iequals(tail.substr(0, 5), "start")) return false;
  return all_ascii_digits(tail.substr(5));
}

char entry_letter(const NameEntry& e) {
  if (e.vehicle_kind == 0 || e.vehicle_kind == 1) return 'v';
  return e.model_present != 0 ? 'p' : '-';
}

// Models named by component are placed first, whether or not the object has a name. The second
// loop covers named objects and records start points and entity keys even for those it then leaves
// unplaced. What remains is matched in a fixed order: a model of that name, then a name entry,
// then a bare named placement. The foliage log repeats those decisions as letters and has no
// effect on placement.
void place_static(World& world, const assets::ComponentDb& block, std::uint32_t layer_key, const Transforms& transforms,
                  const Names& names, const PlacementContext& ctx) {
  const auto models = assets::read_component_map(block, "ModelName");
  for (std::uint32_t id : sorted_keys(models)) {
    if (auto tr = transforms.find(id); tr != transforms.end()) {
      world.placed.push_back(placed_object(id, models.at(id), tr->second, false));
    }
  }
  std::unordered_set<std::uint32_t> world_class_ids;
  collect_component_ids(block, std::span(kClassNames).first(kWorldClassCount), {}, world_class_ids);

  for (std::uint32_t id : sorted_keys(names)) {
    auto tr_it = transforms.find(id);
    if (tr_it == transforms.end()) continue;
    const auto& tr = tr_it->second;
    const std::string& full = names.at(id);
    const std::string_view b = object_base_name(full);
    const std::uint32_t b_hash = assets::hash_name(b);
    auto model = models.find(id);
    std::vector<std::uint32_t> keys;
    if (model != models.end()) keys.push_back(model->second);
    if (is_start_point_name(b)) world.starts.push_back({std::string(b), tr.position, stored_rotation(tr.rotation)});
    if (!b.empty()) keys.push_back(b_hash);
    // At most two keys are present, the model key and then the name hash, so removing adjacent
    // repeats is enough. An object whose name hash equals its model key ends up with one key.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    world.entity_keys.insert_or_assign(id, EntityKeys{std::move(keys), tr.position, stored_rotation(tr.rotation)});

    const bool has_model = model != models.end();
    // The first loop has already placed objects with a model, so going on would place them twice.
    // World class objects stop here as well; the log marks them 'c', or 'm' if they have a model.
    if (has_model || world_class_ids.contains(id)) {
      if (ctx.log_foliage) world.foliage_log.insert_or_assign(id, FoliageVerdict{has_model ? std::uint32_t('m') : std::uint32_t('c'), 0, full});
      continue;
    }
    const auto entry = lookup_name_entry(ctx.tables, b);
    const bool is_model_name = !b.empty() && ctx.model_names.contains(b_hash);
    if (is_model_name) {
      world.placed.push_back(placed_object(id, b_hash, tr, true));
    } else if (entry) {
      // A kind below the limit makes a named placement even when the entry has no model. Above it
      // the entry's model is placed, and an entry without one places nothing.
      if (entry->vehicle_kind < kNamedKindNoEntry) {
        world.named.push_back(named_placement(*entry, std::string(b), id, tr, layer_key));
      } else if (entry->model_present != 0) {
        world.placed.push_back(placed_object(id, entry->model_key, tr, true));
      }
    } else if (!b.empty() && !ctx.asset_names.contains(b_hash) && !is_test_object_name(b)) {
      // A name that matches nothing known is still kept, with the model and vehicle fields at
      // their defaults.
      NamedPlacement n;
      n.name = std::string(b);
      n.entity = id;
      n.position = tr.position;
      n.rotation = stored_rotation(tr.rotation);
      n.layer_key = layer_key;
      world.named.push_back(std::move(n));
    }
    if (!ctx.log_foliage) continue;
    char letter = '-';
    if (is_model_name) {
      letter = 'p';
    } else if (entry) {
      letter = entry_letter(*entry);
    } else if (!b.empty()) {
      // Mirrors the conditions of the last placement branch: 'a' and 't' are the names it refused,
      // 'v' those it kept as named placements. Change the two together.
      letter = ctx.asset_names.contains(b_hash) ? 'a' : is_test_object_name(b) ? 't' : 'v';
    }
    std::uint32_t type = 0;
    if (!b.empty()) {
      if (auto it = ctx.entry_types.find(b_hash); it != ctx.entry_types.end()) type = it->second;
    }
    world.foliage_log.insert_or_assign(id, FoliageVerdict{static_cast<std::uint32_t>(letter), type, full});
  }
}

// Runs two independent passes over the same ids. The first fills placed_by_id with objects that
// resolve to a model, the second fills named_by_id with those whose name entry has a vehicle kind.
// An object with its own ModelName and a vehicle entry can therefore be in both maps. As both are
// keyed by id, a later block replaces what an earlier one recorded.
void place_other(World& world, const assets::ComponentDb& block, std::uint32_t layer_key, const Transforms& transforms,
                 const Names& names, const PlacementContext& ctx) {
  const WorldTables& t = ctx.tables;
  const auto models = assets::read_component_map(block, "ModelName");
  // The linked ids are skipped themselves, so the road intersections they exclude stay out too.
  const auto links = destruction_link_ids(block);
  std::unordered_set<std::uint32_t> skip = links;
  collect_component_ids(block, kClassNames, links, skip);
  const auto ids = sorted_keys(transforms);

  for (std::uint32_t id : ids) {
    const auto& tr = transforms.at(id);
    if (skip.contains(id) || tr.position[1] < kDeepest) continue;
    const std::string_view b = object_base_name(name_of(names, id));
    std::uint32_t model_key = 0;
    const auto model = models.find(id);
    if (model != models.end()) {
      model_key = model->second;
    } else if (!b.empty() && ctx.model_names.contains(assets::hash_name(b))) {
      model_key = assets::hash_name(b);
    } else {
      // A vehicle or a person is placed by its name entry, not as a model.
      std::optional<NameEntry> entry = lookup_name_entry(t, b);
      // The template id is consulted just when the object's own name has no entry, so an entry
      // found by name decides even if it then rules the object out.
      if (!entry) {
        if (auto named = name_and_entry_by_id(t, tr.value36)) entry = named->entry;
      }
      if (!entry || entry->model_present == 0 || entry->vehicle_kind != kNoVehicleKind || entry->is_character != 0) {
        continue;
      }
      model_key = entry->model_key;
    }
    if (!t.zero_health_ids.empty()) {
      // An object is marked if its template, or the entity its base name resolves to, is among the
      // zero-health ids. This is reached after a model key was found, so objects skipped above are
      // not marked.
      const auto by_name = entity_id_by_name(t, b);
      if (t.zero_health_ids.contains(tr.value36) || (by_name && t.zero_health_ids.contains(*by_name))) {
        world.marked_ids.insert(id);
      }
    }
    world.placed_by_id.insert_or_assign(id, placed_object(id, model_key, tr, model == models.end()));
  }

  // The class skips and the depth limit of the first pass do not apply here. When the entry comes
  // from the template, the template's name replaces the object's own, so name and entry stay a
  // pair.
  for (std::uint32_t id : ids) {
    const auto& tr = transforms.at(id);
    const std::string_view b = object_base_name(name_of(names, id));
    std::optional<NameEntry> entry = lookup_name_entry(t, b);
    std::string name(b);
    if (!entry) {
      auto named = name_and_entry_by_id(t, tr.value36);
      if (!named) continue;
      entry = named->entry;
      name = named->name;
    }
    if (entry->vehicle_kind == kNoVehicleKind) continue;
    world.named_by_id.insert_or_assign(id, named_placement(*entry, std::move(name), id, tr, layer_key));
  }
}

}  // namespace

// Builds the name index anew on each call, which costs a pass over the door responses. For many
// lookups build it once, as place_doors does.
std::optional<DoorResponse> door_response_for(const WorldTables& tables, std::string_view name,
                                              std::uint32_t template_id) {
  return door_response_in(tables, door_names(tables), name, template_id);
}

// The space is part of the match: "Rock Test" counts, "rocktest" and "test" do not.
bool is_test_object_name(std::string_view name) {
  return name.size() > 4 && ascii_lower(name).ends_with(" test");
}

// The doors to music steps write to other members of the world than the two branches below, and
// none of them reads what another wrote.
void place_layer_object(World& world, const assets::ComponentDb& block, std::uint32_t layer_key, bool is_static,
                        const PlacementContext& ctx) {
  const auto transforms = assets::read_transform_component(block);
  const auto names = assets::read_name_component(block);
  place_doors(world, block, transforms, names, ctx.tables);
  place_destruction_links(world, block);
  place_terrain_objects(world.terrain_objects, block, "TerrainObject", transforms);
  place_terrain_objects(world.low_res_terrain_objects, block, "LowResTerrainObject", transforms);
  place_music_sources(world, block, layer_key, transforms, ctx.tables);
  if (is_static) {
    place_static(world, block, layer_key, transforms, names, ctx);
  } else {
    place_other(world, block, layer_key, transforms, names, ctx);
  }
}

}  // namespace kq::engine
