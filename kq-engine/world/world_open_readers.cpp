#include "kq-engine/world/world_open_readers.hpp"

#include <algorithm>
#include <map>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-engine/world/atmosphere_row_steps.hpp"

namespace kq::engine {

namespace {

constexpr std::uint32_t kPreferredAtmosphereEntity = 0x900000cfu;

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

std::optional<AtmosphereParameters> read_default_atmosphere_row(const assets::ComponentDb& db, std::string_view name) {
  const assets::Component* c = assets::find_component(db, "AtmosphereBase");
  if (!c) return std::nullopt;
  auto entries = assets::read_component_entries(*c);
  if (!entries) return std::nullopt;
  const FieldMap fields = class_view(*c).fields;
  const std::uint32_t wanted = assets::hash_name(name);
  const std::uint32_t name_field = assets::hash_name("Name");
  std::optional<Row> first;
  for (const auto& e : *entries) {
    if (view_read_u32(fields, e.data, name_field) != wanted) continue;
    if (e.entity == kPreferredAtmosphereEntity) return AtmosphereParameters{{e.data}};
    if (!first) first = e.data;
  }
  if (!first) return std::nullopt;
  return AtmosphereParameters{{*first}};
}

std::vector<AtmosphereRegionRecord> read_layer_atmosphere_records(const assets::ComponentDb& db, AssetStore& store) {
  std::vector<AtmosphereRegionRecord> out;
  const assets::Component* c = assets::find_component(db, "AtmosphereBase");
  if (!c) return out;
  auto entries = assets::read_component_entries(*c);
  if (!entries) return out;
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
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  const auto maps = region_maps(db);
  const RegionReaderContext ctx{maps.transforms, store, maps.outline_keys, maps.names, music, ambience};
  return music_region_rows(std::move(ids), ctx);
}

}  // namespace kq::engine
