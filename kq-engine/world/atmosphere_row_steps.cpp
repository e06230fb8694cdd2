/*
 * Reads single 32-bit words out of raw component rows by looking up a field's name hash in the
 * schema, and gathers region records entity by entity. The by-name readers hash the name, find the
 * field with first_field and fetch its word with word_of, which does the bounds check for them
 * all. What a missing word means is decided by each caller: a skipped row, 1.0, 0 or no dump line.
 */
#include "kq-engine/world/atmosphere_row_steps.hpp"

#include <bit>
#include <optional>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/text.hpp"

namespace kq::engine {

namespace {

// When a schema holds the same hash twice, the earlier field wins. The result points into the
// caller's schema.
const assets::FieldRecord* first_field(std::span<const assets::FieldRecord> schema, std::uint32_t hash) {
  for (const auto& f : schema) {
    if (f.name == hash) return &f;
  }
  return nullptr;
}

std::optional<std::uint32_t> word_of(const assets::FieldRecord* f, std::span<const std::uint8_t> row) {
  // All four bytes must fit: in a 16-byte row offset 12 passes and 13 does not. A null field takes
  // the same exit, so callers can pass a failed lookup straight in.
  if (!f || std::size_t{f->offset} + 4 > row.size()) return std::nullopt;
  return assets::u32_at(row, f->offset);
}

}  // namespace

std::vector<const AtmosphereRowEntry*> atmosphere_row_by_name(std::span<const AtmosphereRowEntry> rows,
                                                              std::span<const assets::FieldRecord> schema,
                                                              std::string_view name) {
  std::vector<const AtmosphereRowEntry*> out;
  const std::uint32_t wanted = assets::hash_name(name);
  const auto* field = first_field(schema, assets::hash_name("Name"));
  if (!field) return out;
  for (const auto& r : rows) {
    // An empty optional equals no value, so a row too short for the field is skipped even if the
    // wanted hash were 0. The pointers refer to the caller's entries and last only as long as
    // those do.
    if (word_of(field, r.row) == wanted) out.push_back(&r);
  }
  return out;
}

std::array<float, 3> atmosphere_color_field(const std::array<std::string_view, 3>& names,
                                            std::span<const assets::FieldRecord> schema,
                                            std::span<const std::uint8_t> row) {
  std::array<float, 3> out{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto w = word_of(first_field(schema, assets::hash_name(names[i])), row);
    // The bits are reinterpreted, not converted: the word 0x3F800000 reads as 1.0.
    out[i] = w ? std::bit_cast<float>(*w) : 1.0f;
  }
  return out;
}

std::array<std::uint32_t, 4> atmosphere_vector_field(const std::array<std::string_view, 4>& names,
                                                     std::span<const assets::FieldRecord> schema,
                                                     std::span<const std::uint8_t> row) {
  std::array<std::uint32_t, 4> out{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    out[i] = word_of(first_field(schema, assets::hash_name(names[i])), row).value_or(0);
  }
  return out;
}

std::vector<std::string> atmosphere_field_rows(std::span<const assets::FieldRecord> schema,
                                               std::span<const std::uint8_t> row) {
  std::vector<std::string> out;
  for (const auto& f : schema) {
    // Walks the schema itself instead of looking names up, so fields that share a hash each get
    // their own line.
    if (const auto w = word_of(&f, row)) out.push_back(kq::format("{:08x}:{:08x}", f.name, *w));
  }
  return out;
}

std::vector<AtmosphereRegionRecord> atmosphere_region_rows(std::map<std::uint32_t, AtmosphereRows> rows,
                                                           const RegionReaderContext& ctx) {
  std::vector<AtmosphereRegionRecord> out;
  for (auto& [id, entity_rows] : rows) {
    // The map is taken by value so that each entity's rows can be moved into the reader; its key
    // order gives the output order.
    if (auto r = read_atmosphere_region(ctx, id, std::move(entity_rows))) out.push_back(std::move(*r));
  }
  return out;
}

std::vector<MusicRegionRecord> music_region_rows(std::vector<std::uint32_t> entities,
                                                 const RegionReaderContext& ctx) {
  std::vector<MusicRegionRecord> out;
  for (std::uint32_t id : entities) {
    if (auto r = read_music_region(ctx, id)) out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace kq::engine
