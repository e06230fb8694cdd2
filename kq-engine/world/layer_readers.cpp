/*
 * Turns a layer block's components into walkers, spawners and lookup tables. Block rows are joined
 * to transforms by entity id, and a transform's `value36` then leads to the global template
 * tables, so those must be filled before read_world_classes or read_spawners runs.
 * read_population_classes builds a PopulationTables value of the kind these passes look up.
 * Walkers and spawners are appended to the world, while poses, paths and patrol targets go into
 * cross-block maps where a later block replaces an entry with the same id.
 */
#include "kq-engine/world/layer_readers.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/world/equipment_lookups.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::engine {

namespace {

constexpr std::uint32_t kTopBit = 0x80000000u;
constexpr std::uint32_t kSoundEffectField = 0x14a67fa6u;
constexpr float kDeepest = -1000.0f;

// A missing component and one whose rows do not parse both give an empty list, so callers can loop
// without an error path but cannot tell the two apart.
std::vector<assets::ComponentRow> rows_of(const assets::ComponentDb& db, std::string_view name) {
  const assets::Component* c = assets::find_component(db, name);
  if (!c) return {};
  auto rows = assets::read_component_entries(*c);
  return rows ? std::move(*rows) : std::vector<assets::ComponentRow>{};
}

// The 64-bit offset keeps the addition from wrapping: 0xFFFFFFFE plus 4 stays large and fails the
// test, where 32-bit arithmetic would give 2.
bool holds(assets::Bytes data, std::uint64_t offset) { return offset + 4 <= data.size(); }

EntityMap<SpawnerRow> block_spawner_rows(const assets::ComponentDb& db) {
  if (!assets::find_component(db, "PopulationSimpleSpawner")) return {};
  return read_spawner_rows(class_view_by_name(db, "PopulationSimpleSpawner"));
}

// The list under the key, else under the key with its top bit set.
const std::vector<PopulationListEntry>* population_list(const WorldTables& t, std::uint32_t key) {
  const auto& lists = t.population_tables.population_lists;
  auto it = lists.find(key);
  if (it == lists.end()) it = lists.find(key | kTopBit);
  return it == lists.end() ? nullptr : &it->second;
}

// An id without a recorded name is asked again with its top bit set.
std::optional<NamedEntry> member_entry(const WorldTables& t, std::uint32_t id) {
  auto e = name_and_entry_by_id(t, id);
  if (!e) e = name_and_entry_by_id(t, id | kTopBit);
  return e;
}

// The two tables use different keys: the block's own rows go by entity id and win, the global rows
// go by template id. The pointer refers into one of those maps and lasts as long as its entry.
const SpawnerRow* applying_spawner_row(const EntityMap<SpawnerRow>& own, const WorldTables& t, std::uint32_t entity,
                                       std::uint32_t template_id) {
  if (auto it = own.find(entity); it != own.end()) return &it->second;
  const auto& global = t.population_tables.spawner_rows;
  if (auto it = global.find(template_id); it != global.end()) return &it->second;
  return nullptr;
}

// Reads the second word as a float if it is a normal positive one, else as an unsigned integer.
// 0x3F800000 gives 1.0, while 5 has a zero exponent and gives 5.0. A negative float falls through
// to the integer reading as well.
float population_weight(assets::Bytes data) {
  const std::uint32_t bits = assets::u32_at(data, 4);
  const std::uint32_t exponent = (bits >> 23) & 0xFF;
  const float f = std::bit_cast<float>(bits);
  if (exponent != 0 && exponent != 0xFF && f > 0.0f) return f;
  return static_cast<float>(bits);
}

bool name_counts_as_road(std::string_view name) {
  return ascii_icontains(name, "road");
}

// A name made only of underscores gives an empty view. The result points into the caller's string,
// which must outlive it.
std::string_view without_leading_underscores(std::string_view name) {
  const auto first = name.find_first_not_of('_');
  return first == std::string_view::npos ? std::string_view() : name.substr(first);
}

}  // namespace

Walker build_walker(const WalkerContext& ctx, std::uint32_t entity, const assets::TransformRecord& transform) {
  const WorldTables& t = ctx.tables;
  const std::uint32_t template_id = transform.value36;
  Walker w;
  if (auto e = name_and_entry_by_id(t, template_id)) {
    // The flag needs both values, so a human entry without a model leaves it clear.
    w.model_flag = e->entry.model_present & e->entry.is_human;
    w.model_key = e->entry.model_key;
    w.template_name = e->name;
  }
  if (auto ai = t.ai_templates.find(template_id); ai != t.ai_templates.end()) {
    w.ai = ai->second;
    if (ctx.ai_behavior) {
      auto rows = view_rows(*ctx.ai_behavior, entity);
      // The block's first behaviour row for this entity replaces the template's flags. It has an
      // effect only when the template has an AI record to hold it.
      if (!rows.empty()) w.ai->behavior = read_ai_behavior_flags(ctx.ai_behavior->fields, rows.front());
    }
  }
  if (auto name = ctx.names.find(entity); name != ctx.names.end()) w.name = name->second;
  w.position = transform.position;
  w.rotation = stored_rotation(transform.rotation);
  const SpawnerRow* row = applying_spawner_row(ctx.spawner_rows, t, entity, template_id);
  if (row) w.seconds_per_cycle = row->seconds_per_cycle;
  if (row && !t.population_tables.population_lists.empty()) {
    if (const auto* list = population_list(t, row->list_key)) {
      for (const auto& m : *list) {
        auto e = member_entry(t, m.entity);
        // Walkers keep just the human members that have a model; read_spawners filters the same
        // kind of list by vehicle kind instead.
        if (!e || e->entry.model_present != 1 || (e->entry.is_human & 1) == 0) continue;
        w.population.push_back({e->name, e->entry.model_key, m.weight});
      }
    }
  }
  // Weapons are looked up by template id, since the links belong to the template and not to the
  // placed entity.
  w.weapon_record = weapon_record_by_id(t, template_id);
  w.weapon_template = carried_weapon_template_of(t, template_id);
  w.layer_key = ctx.layer_key;
  w.entity = entity;
  w.is_static = ctx.is_static;
  return w;
}

// Walkers come from three passes that share `seen`: entities with one of three components, then
// objects whose template has a global spawner row, then remaining characters. An entity taken by
// an earlier pass is skipped later, so it gives one walker per block.
void read_world_classes(World& world, const assets::ComponentDb& block, std::uint32_t layer_key,
                        CrossBlockMaps& maps, bool is_static, const WorldTables& tables) {
  const auto transforms = assets::read_transform_component(block);
  for (const auto& [id, tr] : transforms) {
    maps.transforms.insert_or_assign(id, WorldPose{tr.position, stored_rotation(tr.rotation)});
  }
  for (const auto& [id, path] : assets::read_component_map(block, "Path")) maps.paths.insert_or_assign(id, path);
  for (const auto& row : rows_of(block, "AiPatrol")) {
    // The target is the four bytes at offset 8, hence the minimum of 12. A zero target means no
    // link.
    if (row.data.size() < 12) continue;
    const std::uint32_t target = assets::u32_at(row.data, 8);
    if (target != 0) maps.patrol.insert_or_assign(row.entity, target);
  }

  const auto names = assets::read_name_component(block);
  const auto spawner_rows = block_spawner_rows(block);
  std::optional<ClassView> behavior;
  if (assets::find_component(block, "AiBehavior")) behavior = class_view_by_name(block, "AiBehavior");
  const WalkerContext ctx{tables, behavior ? &*behavior : nullptr, names, layer_key, is_static, spawner_rows};
  std::unordered_set<std::uint32_t> seen;

  // An entity carrying several of these components is added at the first one, so this order also
  // shapes the order of the walkers.
  for (const char* cls : {"PopulationSimpleSpawner", "Ai", "AiPatrol"}) {
    for (const auto& row : rows_of(block, cls)) {
      auto tr = transforms.find(row.entity);
      if (tr == transforms.end()) continue;
      if (!seen.insert(row.entity).second) continue;
      world.walkers.push_back(build_walker(ctx, row.entity, tr->second));
    }
  }

  // Sorted ids make the walker order independent of the map's iteration order.
  const auto ids = sorted_keys(transforms);
  const auto& global_rows = tables.population_tables.spawner_rows;
  for (std::uint32_t id : ids) {
    const auto& tr = transforms.at(id);
    if (seen.contains(id) || !global_rows.contains(tr.value36)) continue;
    Walker w = build_walker(ctx, id, tr);
    // An object with no usable member is not marked as seen, so the last pass may still take it as
    // a character.
    if (w.population.empty()) continue;
    seen.insert(id);
    world.walkers.push_back(std::move(w));
  }

  // Static layers give no walkers by template character alone.
  if (is_static) return;
  for (std::uint32_t id : ids) {
    const auto& tr = transforms.at(id);
    // Leaves out objects at height -1000 or lower, and the negated test also rejects NaN.
    if (seen.contains(id) || !(tr.position[1] > kDeepest)) continue;
    auto e = name_and_entry_by_id(tables, tr.value36);
    if (!e || e->entry.is_character == 0) continue;
    world.walkers.push_back(build_walker(ctx, id, tr));
  }
}

EntityMap<std::uint32_t> read_sound_effects(const assets::ComponentDb& db) {
  EntityMap<std::uint32_t> out;
  const assets::Component* c = assets::find_component(db, "SoundEffect");
  if (!c) return out;
  auto offset = schema_field_offset(*c, kSoundEffectField);
  // There is no fallback offset here: without the field in the schema, no effects are read.
  if (!offset) return out;
  auto rows = assets::read_component_entries(*c);
  if (!rows) return out;
  for (const auto& row : *rows) {
    if (!holds(row.data, *offset)) continue;
    const std::uint32_t v = assets::u32_at(row.data, *offset);
    if (v != 0) out.insert_or_assign(row.entity, v);
  }
  return out;
}

EntityMap<std::uint32_t> read_localized_names(const assets::ComponentDb& db) {
  EntityMap<std::uint32_t> out;
  const ClassView view = class_view_by_name(db, "LocalizedName");
  const std::uint32_t key = assets::hash_name("kEy");
  for (const auto& [id, rows] : view.rows) {
    // Just the first row of an entity is used.
    if (rows.empty()) continue;
    if (auto v = view_read_u32(view, rows.front(), key)) out.emplace(id, *v);
  }
  return out;
}

std::unordered_set<std::uint32_t> read_zero_health_ids(const assets::ComponentDb& db) {
  std::unordered_set<std::uint32_t> out;
  for (const auto& row : rows_of(db, "Health")) {
    // Compares the raw bits, so a stored negative zero would not count as zero.
    if (row.data.size() >= 4 && assets::u32_at(row.data, 0) == 0) out.insert(row.entity);
  }
  return out;
}

EntityMap<float> read_patrol_haste(const assets::Component& ai_patrol) {
  EntityMap<float> out;
  // Without a schema entry the value is taken from offset 12, directly after the patrol target
  // that read_world_classes reads at 8.
  const std::uint32_t offset = schema_field_offset(ai_patrol, assets::hash_name("Haste")).value_or(12);
  auto rows = assets::read_component_entries(ai_patrol);
  if (!rows) return out;
  for (const auto& row : *rows) {
    if (!holds(row.data, offset)) continue;
    const float v = assets::f32_at(row.data, offset);
    // A value that is not finite is left out, so read_spawners can fall back to the template's
    // global haste.
    if (std::isfinite(v)) out.insert_or_assign(row.entity, v);
  }
  return out;
}

// Joins lane data and directions by entity id, then re-keys the result by the hash of the road's
// name without its leading underscores. "_RoadA" and "RoadA" therefore compete for one slot, and
// the rules at the end of the loop pick the winner.
std::unordered_map<std::uint32_t, RoadLane> read_road_lanes(const assets::ComponentDb& db) {
  EntityMap<std::uint32_t> directions;
  if (const assets::Component* c = assets::find_component(db, "LaneZeroDirection")) {
    const std::uint32_t offset = schema_field_offset(*c, assets::hash_name("LaneDirection")).value_or(0);
    if (auto rows = assets::read_component_entries(*c)) {
      for (const auto& row : *rows) {
        if (holds(row.data, offset)) directions.insert_or_assign(row.entity, assets::u32_at(row.data, offset));
      }
    }
  }
  EntityMap<LaneRecord> lanes;
  for (const auto& row : rows_of(db, "LaneData")) {
    const auto& d = row.data;
    // Pairs sit 16 bytes apart, with an id at 0 and a share at 8. The fourth share fills bytes 56
    // to 59, so 60 bytes are enough.
    if (d.size() < 60) continue;
    bool finite = true;
    LaneRecord lane;
    for (std::size_t i = 0; i < 4; ++i) {
      const float share = assets::f32_at(d, 16 * i + 8);
      finite = finite && std::isfinite(share);
      lane.pairs[i] = {assets::u32_at(d, 16 * i), share};
    }
    // One bad share discards the whole lane row, not just its pair.
    if (!finite) continue;
    if (auto dir = directions.find(row.entity); dir != directions.end()) lane.direction = dir->second;
    lanes.insert_or_assign(row.entity, lane);
  }

  std::unordered_map<std::uint32_t, RoadLane> out;
  const auto names = assets::read_name_component(db);
  // Ascending ids decide ties: with equal claims the smallest id was stored first and stays.
  for (std::uint32_t id : sorted_keys(names)) {
    const std::string& name = names.at(id);
    RoadLane entry;
    if (auto lane = lanes.find(id); lane != lanes.end()) entry.lane = lane->second;
    // A name without lane data is kept only if it contains "road" in any letter case.
    if (!entry.lane && !name_counts_as_road(name)) continue;
    entry.name = name;
    const std::uint32_t key = assets::hash_name(without_leading_underscores(name));
    // The entry is copied in, so it is still intact for the comparison below.
    auto [it, inserted] = out.try_emplace(key, entry);
    if (inserted) continue;
    RoadLane& stored = it->second;
    // Lane data beats none, whatever the names look like. When both or neither have it, a name
    // with a leading underscore replaces one without.
    if (stored.lane.has_value() != entry.lane.has_value()) {
      if (entry.lane) stored = std::move(entry);
    } else if (!stored.name.starts_with('_') && entry.name.starts_with('_')) {
      stored = std::move(entry);
    }
  }
  return out;
}

PopulationTables read_population_classes(const assets::ComponentDb& db) {
  PopulationTables t;
  for (const auto& row : rows_of(db, "PopulationList")) {
    if (row.data.size() < 8) continue;
    // Each row is one member, so rows with the same entity build up one list in row order.
    t.population_lists[row.entity].push_back({assets::u32_at(row.data, 0), population_weight(row.data)});
  }
  t.spawner_rows = block_spawner_rows(db);
  if (const assets::Component* patrol = assets::find_component(db, "AiPatrol")) t.patrol_hastes = read_patrol_haste(*patrol);
  if (assets::find_component(db, "Rider")) t.rider_rows = read_population_rows(class_view_by_name(db, "Rider"));
  t.road_lanes = read_road_lanes(db);
  return t;
}

// Adds a spawner for each placed object that has a spawner row, its own or its template's, and at
// least one usable member. It does not consult the walkers, so one entity can give both a walker
// and a spawner.
void read_spawners(World& world, const assets::ComponentDb& block, std::uint32_t layer_key, bool is_static,
                   const WorldTables& tables) {
  const auto own_rows = block_spawner_rows(block);
  EntityMap<float> hastes;
  if (const assets::Component* patrol = assets::find_component(block, "AiPatrol")) hastes = read_patrol_haste(*patrol);
  const auto names = assets::read_name_component(block);
  const auto transforms = assets::read_transform_component(block);
  for (std::uint32_t id : sorted_keys(transforms)) {
    const auto& tr = transforms.at(id);
    const SpawnerRow* row = applying_spawner_row(own_rows, tables, id, tr.value36);
    if (!row) continue;
    std::vector<SpawnerMember> population;
    if (const auto* list = population_list(tables, row->list_key)) {
      for (const auto& m : *list) {
        auto e = member_entry(tables, m.entity);
        // Members stay when their vehicle kind is 0 or 1; other kinds and unnamed ids are dropped.
        if (!e || (e->entry.vehicle_kind != 0 && e->entry.vehicle_kind != 1)) continue;
        population.push_back({e->name, m.weight});
      }
    }
    if (population.empty()) continue;
    Spawner s;
    s.layer_key = layer_key;
    s.value = row->value;
    s.list_key = row->list_key;
    s.seconds_per_cycle = row->seconds_per_cycle;
    s.active_radius = row->active_radius;
    s.spawner_type = row->spawner_type;
    // The haste in this block goes by entity id and wins over the global one, which goes by
    // template id. With neither, the spawner keeps its default.
    if (auto h = hastes.find(id); h != hastes.end()) {
      s.haste = h->second;
    } else if (auto g = tables.population_tables.patrol_hastes.find(tr.value36);
               g != tables.population_tables.patrol_hastes.end()) {
      s.haste = g->second;
    }
    if (auto name = names.find(id); name != names.end()) s.name = std::string(object_base_name(name->second));
    s.population = std::move(population);
    s.entity = id;
    s.position = tr.position;
    s.rotation = stored_rotation(tr.rotation);
    s.is_static = is_static;
    world.spawners.push_back(std::move(s));
  }
}

}  // namespace kq::engine
