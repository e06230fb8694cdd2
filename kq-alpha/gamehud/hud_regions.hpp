#pragma once
// The HUD's own reading of a layer's regions: the outlines of `LineRegion` objects built from
// their shape assets, the regions that carry an atmosphere or music and ambience, and the
// small tables the layer reader builds from names, lists and components.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/hud_assets.hpp"
#include "kq-alpha/gamehud/radar_pass.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::gamehud {

// What every region record carries.
struct RegionShape {
  std::uint32_t entity = 0;
  std::string name;
  std::vector<WorldXZ> outline;  // world space
  float area = 0;
  friend bool operator==(const RegionShape&, const RegionShape&) = default;
};

// The region's atmosphere settings by name hash. The settings hold views of the layer's rows,
// so the records must not outlive its component database.
struct HudAtmosphereRegion {
  RegionShape shape;
  std::vector<std::pair<std::uint32_t, engine::AtmosphereParameters>> atmosphere;
};

struct SoundRegion {
  RegionShape shape;
  std::optional<std::uint32_t> music;     // the `MusicRegion` row's `faction`
  std::optional<std::uint32_t> ambience;  // the `SoundAmbience` row's field 0xdc0a5e16
  std::size_t point_count = 0;
  friend bool operator==(const SoundRegion&, const SoundRegion&) = default;
};

// The maps a layer's regions are read through.
struct RegionShapeMaps {
  const std::unordered_map<std::uint32_t, assets::TransformRecord>& transforms;
  const std::unordered_map<std::uint32_t, std::uint32_t>& shape_names;  // `LineRegion`: the shape's hash
  const std::unordered_map<std::uint32_t, std::string>& names;
  HudAssetSource& source;
};

// None without a transform or a shape hash, or when the shape cannot be read.
std::optional<RegionShape> build_region_shape(std::uint32_t entity, const RegionShapeMaps& maps);

// One `AtmosphereBase` row's parameter set (the atmosphere code reads the row itself).
engine::AtmosphereParameters read_atmosphere_params(engine::Row row);

// Sorted by entity id.
std::vector<HudAtmosphereRegion> read_hud_atmosphere_regions(const assets::ComponentDb& db, HudAssetSource& source);
// By ascending entity id.
std::vector<SoundRegion> read_sound_regions(const assets::ComponentDb& db, HudAssetSource& source);

// Text (ASCII lower-cased) to the value of its entity; a later text wins.
template <class V>
std::map<std::string, V> names_to_values(std::span<const std::pair<std::uint32_t, std::string>> items,
                                         const std::unordered_map<std::uint32_t, V>& values) {
  std::map<std::string, V> out;
  for (const auto& [entity, text] : items) {
    auto it = values.find(entity);
    if (it != values.end()) out.insert_or_assign(kq::ascii_lower(text), it->second);
  }
  return out;
}

// The same over records; an item whose entity has no record is passed over.
template <class R>
std::map<std::string, R> names_to_records(std::span<const std::pair<std::uint32_t, std::string>> items,
                                          const std::unordered_map<std::uint32_t, R>& records) {
  return names_to_values(items, records);
}

// The upper median of each non-empty list.
template <class K>
std::map<K, std::uint32_t> median_per_key(const std::map<K, std::vector<std::uint32_t>>& lists) {
  std::map<K, std::uint32_t> out;
  for (const auto& [key, list] : lists) {
    if (list.empty()) continue;
    std::vector<std::uint32_t> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    out.emplace(key, sorted[sorted.size() / 2]);
  }
  return out;
}

// Key to the table's entry at the item's index (an index past the table is passed over).
template <class K, class T>
std::map<K, T> values_by_index(std::span<const std::pair<K, std::size_t>> items, std::span<const T> table) {
  std::map<K, T> out;
  for (const auto& [key, index] : items) {
    if (index < table.size()) out.insert_or_assign(key, table[index]);
  }
  return out;
}

// The starting set with the entity of every row of each named component the database has.
std::set<std::uint32_t> entities_with_components(std::optional<std::set<std::uint32_t>> start,
                                                 std::span<const std::string> components,
                                                 const assets::ComponentDb& db);

using Point3 = std::array<float, 3>;
// Each point turned by the unit quaternion (x, y, z, w) and moved by `t`, appended to `out`;
// four points at a time where the list allows, with the same result as one at a time.
void rotate_translate_points(std::span<const Point3> points, const std::array<float, 4>& q, const Point3& t,
                             std::vector<Point3>& out);
void rotate_translate_points_pose(std::span<const Point3> points, const assets::TransformRecord& pose,
                                  std::vector<Point3>& out);

}  // namespace kq::alpha::gamehud
