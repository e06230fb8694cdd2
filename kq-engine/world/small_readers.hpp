#pragma once
// Small readers of the world code: classes turned into maps by entity id, the atmosphere,
// music and ambience regions with the look-up of the region holding a point, a weighted
// choice, and the helpers of the developer switches and the sound code's gain.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

class AssetStore;

struct WeightedEntry {
  std::uint32_t id = 0;
  float weight = 0.0f;
  friend bool operator==(const WeightedEntry&, const WeightedEntry&) = default;
};

// One "PopulationSimpleSpawner" row.
struct SpawnerRow {
  std::optional<float> value;  // the field 0xd192b18a, when listed, within the row and finite
  std::uint32_t list_key = 0;  // the row's word at byte 44
  float seconds_per_cycle = 0.0f;
  float active_radius = 0.0f;
  std::uint32_t spawner_type = 0;
  friend bool operator==(const SpawnerRow&, const SpawnerRow&) = default;
};

struct MusicSource {
  std::uint32_t playlist = 0;
  float range = 0.0f;
  friend bool operator==(const MusicSource&, const MusicSource&) = default;
};

using OutlinePoint = std::array<float, 2>;  // x, z

// The rows of one region object's "AtmosphereBase" class, handed over as they are.
using AtmosphereRows = std::vector<Row>;

struct AtmosphereRegionRecord {
  std::string name;
  std::vector<OutlinePoint> outline;  // world space
  AtmosphereRows rows;
  std::uint32_t entity = 0;
  float area = 0.0f;
  friend bool operator==(const AtmosphereRegionRecord& a, const AtmosphereRegionRecord& b) {
    return a.name == b.name && a.outline == b.outline && a.entity == b.entity && a.area == b.area &&
           a.rows.size() == b.rows.size();
  }
};

struct MusicRegionRecord {
  std::optional<std::uint32_t> music;     // "faction" of its "MusicRegion" row, when non-zero
  std::optional<std::uint32_t> ambience;  // field 0xdc0a5e16 of its "SoundAmbience" row, when non-zero
  std::string name;
  std::vector<OutlinePoint> outline;
  std::uint32_t entity = 0;
  float area = 0.0f;
  friend bool operator==(const MusicRegionRecord&, const MusicRegionRecord&) = default;
};

struct RegionPose {
  std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // quaternion x, y, z, w
  std::array<float, 3> position{};
};

// What the region readers read an object through; built by the layer's region readers.
struct RegionReaderContext {
  const EntityMap<RegionPose>& transforms;
  AssetStore& store;
  const EntityMap<std::uint32_t>& outline_keys;  // the first u32 of the "LineRegion" row
  const EntityMap<std::string>& names;
  std::span<const EntityWord> music_rows = {};     // (entity, value) of "MusicRegion"
  std::span<const EntityWord> ambience_rows = {};  // (entity, value) of "SoundAmbience"
};

inline constexpr std::uint32_t kLineRegionType = 0x6310807f;

std::optional<std::uint32_t> pick_weighted(std::span<const WeightedEntry> entries, float r);
// The byte offset of the class's field of that name.
std::optional<std::uint32_t> schema_field_by_name(const ClassView& view, std::string_view name);
// (entity, raw word) of every row of the class within which the field lies, in stored order.
std::vector<EntityWord> class_field_lookup(const assets::ComponentDb& db, std::string_view class_name,
                                           std::uint32_t field);
// Entity to its (A, B) pairs, from the rows whose B is not 0.
EntityMap<std::vector<std::pair<std::uint32_t, std::uint32_t>>> read_population_rows(const ClassView& view);
EntityMap<SpawnerRow> read_spawner_rows(const ClassView& view);
EntityMap<MusicSource> read_music_sources(const assets::ComponentDb& db);

std::optional<AtmosphereRegionRecord> read_atmosphere_region(const RegionReaderContext& ctx,
                                                             std::uint32_t entity, AtmosphereRows rows);
std::optional<MusicRegionRecord> read_music_region(const RegionReaderContext& ctx, std::uint32_t entity);

// The outline moved into world space: each (x, z) as (x, 0, z), rotated by the normalised
// quaternion and moved by the position.
std::vector<OutlinePoint> world_outline(std::span<const OutlinePoint> local, const RegionPose& pose);
// The area of the closed outline.
float outline_area(std::span<const OutlinePoint> outline);
// The even-odd test of the point against the closed outline.
bool outline_contains(std::span<const OutlinePoint> outline, float x, float z);

// The smallest region holding the point among those with an ambience (music); the earlier on
// equal area.
const MusicRegionRecord* ambience_region_at(std::span<const MusicRegionRecord> regions, float x, float z);
const MusicRegionRecord* music_region_at(std::span<const MusicRegionRecord> regions, float x, float z);

// The environment variable is set, valid text and equal to `word` byte for byte.
bool env_flag(std::string_view name, std::string_view word);
// The f32 values of the comma-separated items that parse; never fails.
std::vector<float> parse_number_list(std::string_view text);
float clamped_inverse_scale(float a, float x);

}  // namespace kq::engine
