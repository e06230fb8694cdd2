/*
 * Indexes a component's field records and entries into a view, then answers reads by looking up a
 * field's slot and taking a little-endian word, or some of its bits, out of a row. Reads by field
 * hash end in read_slot_bytes, which holds the bounds check and the bit-field rule, and the float
 * readers add a finiteness test on top. The two readers that take a raw offset check the row's
 * length themselves and apply no bit-field rule.
 */
#include "kq-engine/templates/class_view.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/templates/narrow_field.hpp"

namespace kq::engine {

namespace {

// The word at `offset` with the bit-field rule; absent when the word does not lie wholly
// within the row (an offset near 2^32 must not wrap into it).
std::optional<std::uint32_t> read_slot(Row row, std::uint32_t offset, std::uint8_t shift,
                                       std::uint8_t width) {
  return read_slot_bytes(row, FieldSlot{offset, shift, width}, 4);
}

std::optional<Row> first_row(const ClassView& view, std::uint32_t entity) {
  auto it = view.rows.find(entity);
  if (it == view.rows.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

}  // namespace

// A field hash that occurs twice keeps its last record here, whereas the schema_ readers take the
// first. When the entries can't be read, the view keeps its fields but has no rows, so lookups by
// entity find nothing.
ClassView class_view(const assets::Component& component) {
  ClassView view;
  for (const auto& f : component.fields) {
    view.fields.insert_or_assign(f.name, FieldSlot{f.offset, f.shift, f.width});
  }
  auto entries = assets::read_component_entries(component);
  if (!entries) return view;
  for (const auto& e : *entries) view.rows[e.entity].push_back(e.data);
  return view;
}

ClassView class_view_by_name(const assets::ComponentDb& db, std::string_view name) {
  const assets::Component* c = assets::find_component(db, name);
  if (c == nullptr) return {};
  return class_view(*c);
}

std::span<const Row> view_rows(const ClassView& view, std::uint32_t entity) {
  auto it = view.rows.find(entity);
  if (it == view.rows.end()) return {};
  return it->second;
}

std::vector<std::uint32_t> view_entities(const ClassView& view) {
  std::vector<std::uint32_t> ids;
  ids.reserve(view.rows.size());
  for (const auto& [id, rows] : view.rows) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<std::uint32_t> view_read_u32(const FieldMap& fields, Row row, std::uint32_t field) {
  auto it = fields.find(field);
  if (it == fields.end()) return std::nullopt;
  return read_slot(row, it->second.offset, it->second.shift, it->second.width);
}

// Reinterprets the bits without converting the number: 0x3F800000 gives 1.0, while 0x7F800000 is
// infinity and gives none.
std::optional<float> finite_f32(std::optional<std::uint32_t> bits) {
  if (!bits) return std::nullopt;
  const float f = std::bit_cast<float>(*bits);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

std::optional<float> view_read_row_f32(const FieldMap& fields, Row row, std::uint32_t field) {
  return finite_f32(view_read_u32(fields, row, field));
}

// Consults the first row alone: when that row is too short for the field, the result is absent
// even if a later row holds it.
std::optional<std::uint32_t> view_first_u32(const ClassView& view, std::uint32_t entity,
                                            std::uint32_t field) {
  auto row = first_row(view, entity);
  if (!row) return std::nullopt;
  return view_read_u32(view.fields, *row, field);
}

std::optional<float> view_first_f32(const ClassView& view, std::uint32_t entity,
                                    std::uint32_t field) {
  return finite_f32(view_first_u32(view, entity, field));
}

std::optional<float> view_read_f32(const ClassView& view, std::uint32_t entity,
                                   std::string_view field) {
  return view_first_f32(view, entity, assets::hash_name(field));
}

std::optional<float> view_read_number(const ClassView& view, std::uint32_t entity,
                                      std::uint32_t field) {
  auto word = view_first_u32(view, entity, field);
  if (!word) return std::nullopt;
  // The exponent bits tell the two encodings apart. 0x42C80000 has exponent 0x85 and reads as the
  // float 100.0; the plain integer 100 has exponent 0 and is converted to 100.0. Integers below
  // 8388608 leave the exponent at zero.
  const std::uint32_t exponent = (*word >> 23) & 0xFFu;
  // A word with a usable exponent is a float; a denormal-looking or all-ones word is an
  // integer the game stored in the same field.
  const float v = (exponent != 0 && exponent != 0xFFu) ? std::bit_cast<float>(*word)
                                                       : static_cast<float>(*word);
  // Infinity and NaN patterns were converted as integers of at least 2139095040, so the upper
  // bound refuses them; negative floats fail the lower one.
  if (!(v >= 0.0f && v < 10'000'000.0f)) return std::nullopt;
  return v;
}

std::optional<Row> component_named(const ClassView& view, std::uint32_t entity,
                                   std::string_view name) {
  const std::uint32_t name_field = assets::hash_name("Name");
  const std::uint32_t wanted = assets::hash_name(name);
  // Names are compared by hash, and a row whose "Name" can't be read is passed over.
  for (Row row : view_rows(view, entity)) {
    auto v = view_read_u32(view.fields, row, name_field);
    if (v && *v == wanted) return row;
  }
  return std::nullopt;
}

EntityMap<std::uint32_t> collect_field_u32(const ClassView& view, std::uint32_t field) {
  EntityMap<std::uint32_t> out;
  for (const auto& [id, rows] : view.rows) {
    if (rows.empty()) continue;
    auto v = view_read_u32(view.fields, rows.front(), field);
    if (v && *v != 0) out.emplace(id, *v);
  }
  return out;
}

std::vector<EntityWord> collect_class_field_values(std::span<const assets::ComponentRow> entries,
                                                   std::uint32_t offset) {
  std::vector<EntityWord> out;
  for (const auto& e : entries) {
    // The sum is widened to 64 bits because offset 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits
    // and pass the test. Entries too short for the word are left out, so the result can be shorter
    // than `entries`.
    if (static_cast<std::uint64_t>(offset) + 4 > e.data.size()) continue;
    out.push_back({e.entity, assets::load_le32(e.data.data() + offset)});
  }
  return out;
}

// Builds the word from at most four bytes, lowest first, with the unread high bytes left at zero.
// A smaller count lets a narrow field at the very end of a row be read where four bytes would run
// past it; a count of 0 gives none.
std::optional<std::uint32_t> read_slot_bytes(Row row, const FieldSlot& slot, std::uint32_t bytes) {
  bytes = std::min<std::uint32_t>(bytes, 4);
  if (bytes == 0 || static_cast<std::uint64_t>(slot.offset) + bytes > row.size()) return std::nullopt;
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < bytes; ++i)
    word |= static_cast<std::uint32_t>(row[slot.offset + i]) << (8 * i);
  // With shift 4 and width 3, the word 0xA5 becomes 0xA and then, masked with 7, gives 2. The
  // width test also keeps the mask's own shift below 32, beyond which C++ leaves it undefined.
  if (slot.width >= 1 && slot.width <= 31) return shr32(word, slot.shift) & ((1u << slot.width) - 1u);
  return word;
}

std::optional<std::uint32_t> row_word(Row row, std::optional<std::uint32_t> offset) {
  if (!offset || static_cast<std::uint64_t>(*offset) + 4 > row.size()) return std::nullopt;
  return assets::load_le32(row.data() + *offset);
}

std::optional<std::uint32_t> schema_field_offset(const assets::Component& component, std::uint32_t field) {
  for (const auto& f : component.fields) {
    if (f.name == field) return f.offset;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> schema_read_u32(const assets::Component& component, Row row,
                                             std::uint32_t field) {
  for (const auto& f : component.fields) {
    // Returns at the first matching record even when the row is too short for it; a later
    // duplicate is not tried.
    if (f.name == field) return read_slot(row, f.offset, f.shift, f.width);
  }
  return std::nullopt;
}

}  // namespace kq::engine
