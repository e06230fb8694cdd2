#pragma once
// Inner steps of the atmosphere readers: the "AtmosphereBase" rows of a named region, groups
// of parameter fields of one row read by name with their defaults, and the raw lines of the
// atmosphere dump. Fields are found by scanning the class schema from its start.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::engine {

struct AtmosphereRowEntry {
  std::uint32_t entity = 0;
  std::span<const std::uint8_t> row;
};

// The entries whose "Name" field holds NameHash(name), in order; a schema without "Name"
// gives none and a row too short for it is skipped.
std::vector<const AtmosphereRowEntry*> atmosphere_row_by_name(std::span<const AtmosphereRowEntry> rows,
                                                              std::span<const assets::FieldRecord> schema,
                                                              std::string_view name);
// Each field's word as an f32, 1.0 when the schema lacks it or the row is too short.
std::array<float, 3> atmosphere_color_field(const std::array<std::string_view, 3>& names,
                                            std::span<const assets::FieldRecord> schema,
                                            std::span<const std::uint8_t> row);
// Each field's word as stored, 0 when the schema lacks it or the row is too short.
std::array<std::uint32_t, 4> atmosphere_vector_field(const std::array<std::string_view, 4>& names,
                                                     std::span<const assets::FieldRecord> schema,
                                                     std::span<const std::uint8_t> row);
// "{:08x}:{:08x}" of each field's name hash and raw word, in schema order, for the fields
// that lie within the row.
std::vector<std::string> atmosphere_field_rows(std::span<const assets::FieldRecord> schema,
                                               std::span<const std::uint8_t> row);

// The region of each entity of the map, in ascending entity id; an entity the reader gives no
// region for is left out. The map's rows move into the records.
std::vector<AtmosphereRegionRecord> atmosphere_region_rows(std::map<std::uint32_t, AtmosphereRows> rows,
                                                           const RegionReaderContext& ctx);
// The music region of each entity in the given order, those the reader gives none for left out.
std::vector<MusicRegionRecord> music_region_rows(std::vector<std::uint32_t> entities,
                                                 const RegionReaderContext& ctx);

}  // namespace kq::engine
