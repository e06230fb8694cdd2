#pragma once
// Builds component databases for tests: the CHDR, enum, flgt, flgs and UNIQ sections and one
// COMP section (info, schm, data) per component, with rows in the plain or shared layout.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

struct FieldSpec {
  std::uint32_t kind = 0;
  NameHash name = 0;
  std::uint32_t kept = 0;
  std::uint16_t offset = 0;
  std::uint8_t shift = 0;
  std::uint8_t width = 0;
};

// A field of a component's rows: its name hash at a byte offset of the row.
inline FieldSpec field_at(NameHash name, std::uint16_t offset) {
  FieldSpec f;
  f.name = name;
  f.offset = offset;
  return f;
}

struct ComponentSpec {
  std::string name;
  std::vector<FieldSpec> fields;
  std::uint32_t shared_record_size = 0;
  std::array<std::uint32_t, 4> info{};  // info[2] is replaced by the record count
  std::optional<std::uint32_t> record_count;  // stated instead of the rows added
  std::vector<std::uint8_t> data;
  std::uint32_t records = 0;

  // Plain layout: the entity id, then its data bytes.
  ComponentSpec& row(std::uint32_t entity, const std::vector<std::uint8_t>& bytes);
  // Plain layout: the entity id and one u32 of data.
  ComponentSpec& row_u32(std::uint32_t entity, std::uint32_t value);
  // Shared layout: the id count, the ids, then the shared record's bytes.
  ComponentSpec& shared_row(const std::vector<std::uint32_t>& entities,
                            const std::vector<std::uint8_t>& bytes);
  // A "Name" record: (in the shared layout a u32 1,) the id, the name, a 0 byte, one more byte.
  ComponentSpec& name_row(std::uint32_t entity, std::string_view name, bool shared = false);
  // A 42-byte "Transform" record.
  ComponentSpec& transform_row(std::uint32_t entity, std::array<float, 3> position,
                               std::array<float, 4> rotation, std::uint32_t value36 = 0,
                               std::uint16_t value40 = 0);
};

// A component by its class name, with its fields and no rows yet.
inline ComponentSpec component_of(std::string name, std::vector<FieldSpec> fields = {}) {
  ComponentSpec c;
  c.name = std::move(name);
  c.fields = std::move(fields);
  return c;
}

struct ComponentDbSpec {
  std::array<std::uint32_t, 2> header{};
  std::vector<std::uint8_t> enum_bytes;
  std::optional<std::uint32_t> flgt;
  std::optional<std::vector<std::uint8_t>> flgs;
  std::optional<std::vector<std::uint8_t>> uniq;  // non-empty selects the shared layout
  std::vector<ComponentSpec> components;
};

// The COMP node of one component (for trees a test assembles itself).
UcfxNode component_node(const ComponentSpec& c);
// The top-level nodes of a database, in the order CHDR, enum, flgt, flgs, UNIQ, COMP...
std::vector<UcfxNode> component_db_nodes(const ComponentDbSpec& spec);
std::vector<std::uint8_t> build_component_db(const ComponentDbSpec& spec);

// A dictionary file: INFO with the count, DICT with 20-byte records.
std::vector<std::uint8_t> build_dict(const std::vector<std::pair<std::uint32_t, std::array<std::uint32_t, 4>>>& records);

}  // namespace kq::assets::testing
