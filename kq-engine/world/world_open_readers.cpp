/*
 * Turns one layer's component rows into atmosphere and music region records. Both readers first
 * gather the entities that have rows of their classes, then build the layer's transform, outline
 * key and name maps, and hand both to the row functions, which make the records.
 */
#include "kq-engine/world/world_open_readers.hpp"

#include <algorithm>
#include <map>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-engine/world/atmosphere_row_steps.hpp"

namespace kq::engine {

namespace {

struct LayerRegionMaps {
  EntityMap<RegionPose> transforms;
  EntityMap<std::uint32_t> outline_keys;
  EntityMap<std::string> names;
};

LayerRegionMaps region_maps(const assets::ComponentDb& db) {
  LayerRegionMaps m;
  for (const auto& [id, t] : assets::read_transform_component(db)) m.transforms.emplace(id, RegionPose{t.rotation, t.position});
  for (const auto& [id, key] : assets::read_component_map(db, "LineRegion")) m.outline_keys.emplace(id, key);
  for (auto& [id, name] : assets::read_name_component(db)) m.names.emplace(id, std::move(name));
  return m;
}

}  // namespace

// A layer without the component, or whose entries cannot be read, gives an empty list, and the
// lookup maps are not built for it.
std::vector<AtmosphereRegionRecord> read_layer_atmosphere_records(const assets::ComponentDb& db, AssetStore& store) {
  std::vector<AtmosphereRegionRecord> out;
  const assets::Component* c = assets::find_component(db, "AtmosphereBase");
  if (!c) return out;
  auto entries = assets::read_component_entries(*c);
  if (!entries) return out;
  // The ordered map hands the entities over by ascending id while each keeps its rows in entry
  // order: entries for 7, 3, 7 become 3 with one row and 7 with two.
  std::map<std::uint32_t, AtmosphereRows> rows;
  for (const auto& e : *entries) rows[e.entity].push_back(e.data);
  const auto maps = region_maps(db);
  const RegionReaderContext ctx{maps.transforms, store, maps.outline_keys, maps.names};
  return atmosphere_region_rows(std::move(rows), ctx);
}

std::vector<MusicRegionRecord> read_layer_music_records(const assets::ComponentDb& db, AssetStore& store) {
  const auto music = class_field_lookup(db, "MusicRegion", assets::hash_name("faction"));
  const auto ambience = class_field_lookup(db, "SoundAmbience", 0xdc0a5e16u);
  std::vector<std::uint32_t> ids;
  for (const auto& w : music) ids.push_back(w.entity);
  for (const auto& w : ambience) ids.push_back(w.entity);
  // An entity can have rows in both classes, and unique only drops equal neighbours, hence the
  // sort: 5, 2 and 5 become 2, 5.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const auto maps = region_maps(db);
  const RegionReaderContext ctx{maps.transforms, store, maps.outline_keys, maps.names, music, ambience};
  return music_region_rows(std::move(ids), ctx);
}

}  // namespace kq::engine
