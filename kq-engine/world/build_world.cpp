/*
 * Builds a World from an asset store: the global database is read into lookup tables first, then
 * the layer blocks are walked, and roads, trees, walkers and routes are made from what the walk
 * gathered. Layers add objects, zones and regions to the World directly, while road rows and the
 * cross-block maps collect data that can be used only after the last block. A block that cannot be
 * loaded or whose directory cannot be read ends the build with an error; a single unreadable layer
 * is skipped.
 */
#include "kq-engine/world/build_world.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/atmosphere/atmosphere.hpp"
#include "kq-engine/atmosphere/atmosphere_regions.hpp"
#include "kq-engine/templates/human_template.hpp"
#include "kq-engine/templates/keyed_tables.hpp"
#include "kq-engine/templates/pickup_template.hpp"
#include "kq-engine/templates/projectile_template.hpp"
#include "kq-engine/templates/prop_template.hpp"
#include "kq-engine/templates/vehicle_class_reader.hpp"
#include "kq-engine/templates/vehicle_seat.hpp"
#include "kq-engine/templates/weapon_mount.hpp"
#include "kq-engine/templates/weapon_template.hpp"
#include "kq-engine/world/builtin_templates.hpp"
#include "kq-engine/world/layer_readers.hpp"
#include "kq-engine/world/passers_by.hpp"
#include "kq-engine/world/placement.hpp"
#include "kq-engine/world/road_lanes.hpp"
#include "kq-engine/world/roads_trees.hpp"
#include "kq-engine/world/world_open_readers.hpp"

namespace kq::engine {

namespace {

using Names = std::unordered_set<std::uint32_t>;

// Their order here is the order of the four words in a zone's properties.
constexpr std::array<std::uint32_t, 4> kZoneWordFields = {0x263C1369u, 0xC63C9ABCu, 0x77E838E4u, 0xAFB45FD9u};

std::uint32_t type_of(const assets::WadTables& archive, const assets::WadAsset& a) {
  // A type index outside the type table gives 0 rather than reading past its end.
  return a.type_index < archive.types.size() ? archive.types[a.type_index] : 0;
}

// The ids of the entities that have a row in the named component. A component that is absent or
// unreadable gives an empty set, so callers need no separate check.
std::unordered_set<std::uint32_t> row_ids(const assets::ComponentDb& db, std::string_view name) {
  std::unordered_set<std::uint32_t> ids;
  const assets::Component* c = assets::find_component(db, name);
  if (!c) return ids;
  if (auto rows = assets::read_component_entries(*c)) {
    for (const auto& r : *rows) ids.insert(r.entity);
  }
  return ids;
}

// What one pass over the asset list yields for later steps. The placement context is built from
// the name sets and entry_types, so the scan must outlive the layer walk. entry_types stays empty
// unless foliage logging is on.
struct ArchiveScan {
  std::vector<LayerBlock> layers;
  Names model_names;
  Names all_names;
  std::unordered_map<std::uint32_t, std::uint32_t> entry_types;
};

ArchiveScan scan_archive(const assets::WadTables& archive, bool log_foliage) {
  ArchiveScan s;
  s.layers = layer_blocks(archive);
  for (const auto& a : archive.assets) {
    if (type_of(archive, a) == kModelType) s.model_names.insert(a.name);
  }
  for (const auto& a : archive.assets) s.all_names.insert(a.name);
  if (log_foliage) {
    // When two assets share a name, the later one's type stays.
    for (const auto& a : archive.assets) s.entry_types.insert_or_assign(a.name, type_of(archive, a));
  }
  return s;
}

// The tables from the global database, in the readers' fixed order.
void read_global_tables(WorldTables& t, std::optional<Atmosphere>& default_atmosphere,
                        const assets::ComponentDb& db, AssetStore& store, const Names& model_names) {
  default_atmosphere = read_region_atmosphere(db, "Default");
  if (auto bytes = read_asset_bytes(store, assets::hash_name("ModifierKey"), kModifierTableType)) {
    // Read before the vehicle templates, which are given a pointer to this table.
    t.modifiers = read_modifier_table(*bytes);
  }
  EntityMap<std::uint32_t> model_map;
  for (const auto& [id, key] : assets::read_component_map(db, "ModelName")) model_map.emplace(id, key);
  const auto sound_effects = read_sound_effects(db);
  EntityMap<std::uint8_t> kinds;
  const std::array<std::pair<std::string_view, std::uint8_t>, 4> vehicle_classes = {
      {{"_CarPhysicsV2", 0}, {"_TankPhysics", 1}, {"_BoatPhysics", 2}, {"_HelicopterPhysics", 3}}};
  for (const auto& [cls, kind] : vehicle_classes) {
    // A later class overrides an earlier one: an entity with rows in both _CarPhysicsV2 and
    // _HelicopterPhysics ends up with kind 3.
    for (std::uint32_t id : row_ids(db, cls)) kinds.insert_or_assign(id, kind);
  }
  const auto human = row_ids(db, "_HumanPhysics");
  auto ai = row_ids(db, "AiBehavior");
  // Either component is enough to put an entity in the set; an id found in both is kept once.
  ai.merge(row_ids(db, "Ai"));
  EntityMap<std::string> names;
  for (auto& [id, name] : assets::read_name_component(db)) names.emplace(id, std::move(name));
  const auto entries = fold_template_links({names, kinds, model_map, model_names, sound_effects, human, ai});
  EntityMap<std::uint32_t> mixer;
  for (const auto& [id, v] : assets::read_component_map(db, "ModelMixerProfile")) mixer.emplace(id, v);
  build_name_index(t, names, entries, mixer);
  t.prop_templates = read_prop_templates(db, names);
  // A copy, because names has already served the index and the prop templates as a local map and
  // the World needs its own for later lookups.
  t.name_by_id = names;
  // Gets a null pointer when there is no modifier table.
  t.vehicle_templates = read_vehicle_physics_kinds(db, t.modifiers ? &*t.modifiers : nullptr);
  t.debris_templates = read_debris_templates(db);
  t.pickup_tables = read_pickup_templates(db);
  t.zero_health_ids = read_zero_health_ids(db);
  t.door_responses = read_door_responses(db);
  t.population_tables = read_population_classes(db);
  t.ai_templates = read_ai_templates(db);
  t.health_templates = read_health_templates(db);
  t.explosive_templates = read_explosive_templates(db);
  t.vehicle_entrances = read_vehicle_entrances(db);
  t.music_sources = read_music_sources(db);
  t.grapple_templates = read_grapple_templates(db);
  t.entrance_templates = read_entrance_templates(db);
  auto projectiles = read_projectile_templates(db);
  // One read yields two tables; note that the explosives part is what fills projectile_templates.
  t.projectile_links = std::move(projectiles.projectiles);
  t.projectile_templates = std::move(projectiles.explosives);
  t.red_effect_components = read_red_effect_components(db);
  t.crashable_set = read_crashable_set(db);
  t.crashable_properties = read_crashable_table(db);
  t.sound_keys = read_sound_key_table(db);
  t.prop_physics_templates = read_prop_physics_templates(db);
  t.projectile_physics_templates = read_projectile_physics_templates(db);
  t.modifier_keys = read_modifier_keys(db);
  t.health_values = read_health_rows(db);
  t.human_physics = read_human_physics_templates(db);
  t.human_animation_sets = read_human_animation_sets(db);
  t.weapon_projectile_templates = read_weapon_projectile_templates(db);
  t.equipment_links = read_equipment_links(db);
  auto weapons = read_weapon_templates(db);
  t.weapon_templates = std::move(weapons.weapons);
  t.thrown_templates = std::move(weapons.thrown);
  t.weapon_couplings = std::move(weapons.links);
  t.localized_name_keys = read_localized_names(db);
  // The registrations come last because the readers above assign whole tables: anything registered
  // into one of those earlier would be overwritten.
  register_supply_drops(t);
  register_builtin_templates(t);
}

// Uses the first asset of the global components type. If it is absent or cannot be read, the
// function returns quietly and the tables stay as they were, without the registrations that end
// read_global_tables; the world build still goes on.
void read_global_database(WorldTables& t, std::optional<Atmosphere>& default_atmosphere, AssetStore& store,
                          const Names& model_names) {
  const auto& archive = store.archive;
  auto row = std::find_if(archive.assets.begin(), archive.assets.end(),
                          [&](const auto& a) { return type_of(archive, a) == kGlobalComponentsType; });
  if (row == archive.assets.end()) return;
  auto bytes = read_asset_bytes(store, row->name, kGlobalComponentsType);
  if (!bytes) return;
  auto db = assets::read_schema_records(*bytes);
  if (!db) return;
  read_global_tables(t, default_atmosphere, *db, store, model_names);
}

// The shared state of the walk over all layers, held by reference, so everything it names must
// outlive it. The tables are const here because they have to be complete before the first layer is
// read.
struct LayerWalk {
  World& world;
  AssetStore& store;
  const PlacementContext& placement;
  const WorldTables& tables;
  CrossBlockMaps& maps;
  std::vector<RoadRow>& road_rows;
};

// Runs every reader on one layer's records. Each result is appended to what earlier layers left,
// so the order of layers decides the order of zones and regions in the World. The key is the
// layer's asset name and goes along to the readers that need it.
void read_layer(LayerWalk& w, const assets::ComponentDb& db, std::uint32_t key, bool is_static) {
  place_layer_object(w.world, db, key, is_static, w.placement);
  collect_road_rows(db, key, w.road_rows);
  read_junctions(w.world, db);
  auto zones = read_traffic_zones(db, key, is_static, w.store);
  w.world.traffic_zones.insert(w.world.traffic_zones.end(), std::make_move_iterator(zones.begin()),
                               std::make_move_iterator(zones.end()));
  if (assets::find_component(db, "AtmosphereBase")) {
    auto regions = read_atmosphere_regions(db, w.store);
    w.world.atmosphere_regions.insert(w.world.atmosphere_regions.end(), std::make_move_iterator(regions.begin()),
                                      std::make_move_iterator(regions.end()));
  }
  // Either component alone is reason enough to read the layer's music records.
  if (assets::find_component(db, "MusicRegion") || assets::find_component(db, "SoundAmbience")) {
    auto regions = read_layer_music_records(db, w.store);
    w.world.music_regions.insert(w.world.music_regions.end(), std::make_move_iterator(regions.begin()),
                                 std::make_move_iterator(regions.end()));
  }
  read_world_classes(w.world, db, key, w.maps, is_static, w.tables);
  read_spawners(w.world, db, key, is_static, w.tables);
}

std::expected<void, AssetError> read_layer_block(LayerWalk& w, const LayerBlock& layer) {
  auto bytes = w.store.cache_lookup(layer.block);
  if (!bytes) return std::unexpected(bytes.error());
  // The block's bytes stay alive through this handle while its layers are read, even when
  // the cache evicts the block meanwhile.
  const SharedBlock block = std::move(*bytes);
  auto dir = assets::read_block_directory(*block);
  // A damaged directory is reported as a block error and stops the whole build, unlike a damaged
  // layer below.
  if (!dir) return std::unexpected(AssetError{AssetError::Block{dir.error()}});
  for (const auto& entry : dir->entries) {
    // A block may hold assets of other types, and it may hold several layers; all its layers are
    // read in this one visit.
    if (entry.type != kLayerType) continue;
    auto db = assets::read_schema_records(assets::block_bytes(*dir, entry));
    if (!db) continue;
    read_layer(w, *db, entry.name, layer.is_static);
  }
  return {};
}

// A spawner's or walker's route becomes its patrol path, moved to where the path object stands.
template <class Record>
void replace_route(Record& r, const CrossBlockMaps& maps, PathCache& paths, AssetStore& store) {
  // The path is looked up under the record's own entity unless the patrol map names another: with
  // a patrol entry 7 to 40, entity 7 takes the pose and path of 40.
  std::uint32_t k = r.entity;
  if (auto p = maps.patrol.find(k); p != maps.patrol.end()) k = p->second;
  auto pose = maps.transforms.find(k);
  auto path = maps.paths.find(k);
  // Both the pose and the path are needed; without either, the record keeps the route it already
  // had.
  if (pose == maps.transforms.end() || path == maps.paths.end()) return;
  const auto& points = paths.points(store, path->second);
  r.route.clear();
  r.route.reserve(points.size());
  for (const auto& p : points) {
    // Turn first, then shift, since the points are relative to the path object. With a pose that
    // does not turn and stands at (10, 0, 5), the point (1, 0, 2) becomes (11, 0, 7).
    const Vec3f turned = rotate_point(pose->second.rotation, p);
    r.route.push_back({turned[0] + pose->second.position[0], turned[1] + pose->second.position[1],
                       turned[2] + pose->second.position[2]});
  }
}

}  // namespace

std::vector<LayerBlock> layer_blocks(const assets::WadTables& archive) {
  // A set, so a block with several layers is listed, and therefore read, only once. It also puts
  // blocks in ascending order, which fixes the order in which layers are read.
  std::set<std::uint32_t> blocks;
  for (const auto& a : archive.assets) {
    if (type_of(archive, a) == kLayerType) blocks.insert(a.primary);
  }
  std::vector<LayerBlock> out;
  for (std::uint32_t b : blocks) {
    // A block index outside the block table counts as not static.
    const bool is_static =
        b < archive.blocks.size() && archive.blocks[b].path.find("layers_static") != std::string::npos;
    out.push_back({b, is_static});
  }
  return out;
}

std::vector<TrafficZone> read_traffic_zones(const assets::ComponentDb& layer, std::uint32_t layer_key, bool is_static,
                                            AssetStore& store) {
  std::vector<TrafficZone> zones;
  const assets::Component* density = assets::find_component(layer, "PopulationDensity");
  if (!density) return zones;
  // Offsets are looked up once for the whole component, not per row. The first field with a
  // matching hash wins, and a field the schema lacks leaves its slot empty.
  std::array<std::optional<std::uint32_t>, 6> offsets;
  const std::array<std::uint32_t, 6> fields = {kZoneWordFields[0], kZoneWordFields[1], kZoneWordFields[2],
                                               kZoneWordFields[3], assets::hash_name("Priority"), assets::hash_name("faction")};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    for (const auto& f : density->fields) {
      if (f.name == fields[i]) {
        offsets[i] = f.offset;
        break;
      }
    }
  }
  const auto outlines = assets::read_component_map(layer, "LineRegion");
  const auto transforms = assets::read_transform_component(layer);
  const auto names = assets::read_name_component(layer);
  auto rows = assets::read_component_entries(*density);
  if (!rows) return zones;
  for (const auto& row : *rows) {
    // Slots follow the fields array: 0 to 3 are the property words, 4 the priority, 5 the faction.
    // A slot stays 0 when the field is missing or the row is too short.
    std::array<std::uint32_t, 6> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
      // The 4ull makes the sum 64 bits wide, so a huge offset cannot wrap around and pass. In a
      // 24-byte row, offset 20 is the last that fits.
      if (offsets[i] && *offsets[i] + 4ull <= row.data.size()) words[i] = assets::u32_at(row.data, *offsets[i]);
    }
    auto tr = transforms.find(row.entity);
    auto outline_key = outlines.find(row.entity);
    // A zone needs both a pose and an outline; a row lacking either gives no zone, and the others
    // are still read.
    if (tr == transforms.end() || outline_key == outlines.end()) continue;
    auto bytes = read_asset_bytes(store, outline_key->second, kLineRegionType);
    if (!bytes) continue;
    auto records = assets::read_ucfx_records(*bytes);
    if (!records) continue;
    std::vector<OutlinePoint> local;
    local.reserve(records->points.size());
    // The coordinates are stored as raw words and reinterpreted as floats. They are local to the
    // region until world_outline applies its pose.
    for (const auto& [x, z] : records->points) local.push_back({std::bit_cast<float>(x), std::bit_cast<float>(z)});
    TrafficZone zone;
    if (auto n = names.find(row.entity); n != names.end()) zone.name = n->second;
    zone.polygon = world_outline(local, RegionPose{tr->second.rotation, tr->second.position});
    zone.entity = row.entity;
    zone.layer_key = layer_key;
    zone.properties = {words[0], words[1], words[2], words[3]};
    zone.priority = words[4];
    zone.faction = words[5];
    zone.is_static = is_static;
    zones.push_back(std::move(zone));
  }
  // Orders by entity id, and rows with equal ids keep their order: 9, 4, 9 becomes 4, 9, 9 with
  // the earlier 9 still first.
  std::stable_sort(zones.begin(), zones.end(), [](const auto& a, const auto& b) { return a.entity < b.entity; });
  return zones;
}

std::expected<World, AssetError> build_world(AssetStore& store) {
  const bool log_foliage = env_flag("KQ_LOG_FOLIAGE", "on");
  const ArchiveScan scan = scan_archive(store.archive, log_foliage);

  WorldTables tables;
  World world;
  // Has to run before the walk, because layer readers look things up in these tables.
  read_global_database(tables, world.default_atmosphere, store, scan.model_names);

  const PlacementContext placement{scan.model_names, scan.all_names, scan.entry_types, tables, log_foliage};
  CrossBlockMaps maps;
  std::vector<RoadRow> road_rows;
  LayerWalk walk{world, store, placement, tables, maps, road_rows};
  for (const auto& layer : scan.layers) {
    // The first failing block ends the build, and the partly filled World is dropped.
    if (auto r = read_layer_block(walk, layer); !r) return std::unexpected(r.error());
  }

  PathCache paths;
  // Waits for the last block because road rows are gathered from all layers. The clearance grid is
  // then made from the finished roads, and tree placement takes that grid.
  build_roads(world, road_rows, tables, paths, store);
  const RoadGrid grid = road_clearance_grid(world.roads);
  place_trees(world, store, tables, grid);
  // The placement context and the walk still refer to the local tables, so neither may be used
  // after this move.
  world.tables = std::move(tables);

  // Layers may already have added walkers, so the log line reports only the difference made by
  // build_path_walkers.
  const std::size_t walkers_before = world.walkers.size();
  build_path_walkers(world);
  log_line(kq::format("roads: {} roads, {} junctions, {} traffic zones, {} passers-by placed", world.roads.size(),
                      world.junctions.size(), world.traffic_zones.size(), world.walkers.size() - walkers_before));

  // Done last, since a record and the pose or path it needs can come from different blocks.
  // Running after build_path_walkers also covers the walkers added there.
  for (auto& s : world.spawners) replace_route(s, maps, paths, store);
  for (auto& w : world.walkers) replace_route(w, maps, paths, store);
  return world;
}

}  // namespace kq::engine
