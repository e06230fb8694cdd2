#pragma once
// A class view decodes one class (component) of a layer's component database into fields by
// name hash and rows by entity id; every read of the game's class data goes through it.
// Reads never fail: a missing class, field or short row makes the value absent.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

using Row = std::span<const std::uint8_t>;

// The place of one field in every row of its class.
struct FieldSlot {
  std::uint32_t offset = 0;  // byte offset of the field's little-endian word within the row
  std::uint8_t shift = 0;
  std::uint8_t width = 0;  // 1 to 31 selects that many bits from the shift; else the whole word
  friend bool operator==(const FieldSlot&, const FieldSlot&) = default;
};

using FieldMap = std::unordered_map<std::uint32_t, FieldSlot>;

// Borrows the database's bytes: it must not outlive the `ComponentDb` it was built from.
struct ClassView {
  FieldMap fields;
  EntityMap<std::vector<Row>> rows;  // each entity's rows in entry order
};

ClassView class_view(const assets::Component& component);
// The view of the first class named exactly `name`; an empty view when there is none.
ClassView class_view_by_name(const assets::ComponentDb& db, std::string_view name);

// The entity's rows in entry order; empty when it has none.
std::span<const Row> view_rows(const ClassView& view, std::uint32_t entity);
// The entity ids of the view in ascending order, so that a walk over them repeats.
std::vector<std::uint32_t> view_entities(const ClassView& view);

std::optional<std::uint32_t> view_read_u32(const FieldMap& fields, Row row, std::uint32_t field);
inline std::optional<std::uint32_t> view_read_u32(const ClassView& view, Row row,
                                                  std::uint32_t field) {
  return view_read_u32(view.fields, row, field);
}
// The row's field as an f32, present only when finite.
std::optional<float> view_read_row_f32(const FieldMap& fields, Row row, std::uint32_t field);
inline std::optional<float> view_read_row_f32(const ClassView& view, Row row,
                                              std::uint32_t field) {
  return view_read_row_f32(view.fields, row, field);
}

std::optional<float> view_read_f32(const ClassView& view, std::uint32_t entity,
                                   std::string_view field);
// A field the game stores as a float or as an integer, present only in [0, 1e7).
std::optional<float> view_read_number(const ClassView& view, std::uint32_t entity,
                                      std::uint32_t field);
std::optional<std::uint32_t> view_first_u32(const ClassView& view, std::uint32_t entity,
                                            std::uint32_t field);
std::optional<float> view_first_f32(const ClassView& view, std::uint32_t entity,
                                    std::uint32_t field);
// The entity's first row whose "Name" field equals the name's hash.
std::optional<Row> component_named(const ClassView& view, std::uint32_t entity,
                                   std::string_view name);
// Entity id to the field of its first row; absent and 0 values give no entry.
EntityMap<std::uint32_t> collect_field_u32(const ClassView& view, std::uint32_t field);

struct EntityWord {
  std::uint32_t entity = 0;
  std::uint32_t value = 0;
  friend bool operator==(const EntityWord&, const EntityWord&) = default;
};
// The raw word at `offset` of every entry that holds it, in entry order (no shift or width).
std::vector<EntityWord> collect_class_field_values(std::span<const assets::ComponentRow> entries,
                                                   std::uint32_t offset);

// The field's value read from a row the way the door readers do, straight from the schema's
// records (the first record with the hash, in schema order) with the bit-field rule.
std::optional<std::uint32_t> schema_read_u32(const assets::Component& component, Row row,
                                             std::uint32_t field);

// The little-endian word at the offset, when there is an offset and the row holds all four bytes.
std::optional<std::uint32_t> row_word(Row row, std::optional<std::uint32_t> offset);

// The offset of the schema's first field record with the hash, in schema order.
std::optional<std::uint32_t> schema_field_offset(const assets::Component& component, std::uint32_t field);

// Bits to f32, present only when finite.
std::optional<float> finite_f32(std::optional<std::uint32_t> bits);

// A read word, absent when it is 0 (the data's "none").
inline std::optional<std::uint32_t> nonzero_u32(std::optional<std::uint32_t> v) {
  if (v && *v != 0) return v;
  return std::nullopt;
}

}  // namespace kq::engine
