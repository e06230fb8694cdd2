/*
 * Turns rows and field lists given by a test into the sections of a component database, and
 * key/value lists into a dictionary file. Each row method encodes one record, appends it to the
 * component's data and raises the record count by one, so bytes and count stay in step as long as
 * rows go through these methods. The node functions then read the finished spec without changing
 * it, so all rows must be added before they run.
 */
#include "kq-assets/testing/component_db_builder.hpp"

namespace kq::assets::testing {

ComponentSpec& ComponentSpec::row(std::uint32_t entity, const std::vector<std::uint8_t>& bytes) {
  ByteWriter w;
  w.u32(entity).raw(bytes);
  data.insert(data.end(), w.bytes().begin(), w.bytes().end());
  ++records;
  return *this;
}

ComponentSpec& ComponentSpec::row_u32(std::uint32_t entity, std::uint32_t value) {
  ByteWriter w;
  w.u32(value);
  return row(entity, w.bytes());
}

// However many entities share the record, it counts once: three ids with 8 bytes of data append 4
// + 12 + 8 = 24 bytes and raise `records` by 1.
ComponentSpec& ComponentSpec::shared_row(const std::vector<std::uint32_t>& entities,
                                         const std::vector<std::uint8_t>& bytes) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(entities.size()));
  for (auto e : entities) w.u32(e);
  w.raw(bytes);
  data.insert(data.end(), w.bytes().begin(), w.bytes().end());
  ++records;
  return *this;
}

ComponentSpec& ComponentSpec::name_row(std::uint32_t entity, std::string_view name, bool shared) {
  ByteWriter w;
  if (shared) w.u32(1);
  w.u32(entity).cstr(name).u8(0);
  data.insert(data.end(), w.bytes().begin(), w.bytes().end());
  ++records;
  return *this;
}

// The offsets add up as id 4, position 12, a zero word 4 and rotation 16, which puts `value36` at
// byte 36 and `value40` at byte 40, for 42 bytes in all.
ComponentSpec& ComponentSpec::transform_row(std::uint32_t entity, std::array<float, 3> position,
                                            std::array<float, 4> rotation, std::uint32_t value36,
                                            std::uint16_t value40) {
  ByteWriter w;
  w.u32(entity);
  for (float v : position) w.f32(v);
  w.u32(0);
  for (float v : rotation) w.f32(v);
  w.u32(value36).u16(value40);
  data.insert(data.end(), w.bytes().begin(), w.bytes().end());
  ++records;
  return *this;
}

UcfxNode component_node(const ComponentSpec& c) {
  ByteWriter info;
  // Works on a copy because the spec is const; slot 2 takes the stated count if there is one,
  // which may differ from the rows present.
  auto values = c.info;
  values[2] = c.record_count ? *c.record_count : c.records;
  info.cstr(c.name);
  for (auto v : values) info.u32(v);
  ByteWriter schm;
  schm.u32(static_cast<std::uint32_t>(c.fields.size())).u32(c.shared_record_size);
  // Each field takes 16 bytes after the 8-byte head, so two fields give a 40-byte section.
  for (const auto& f : c.fields) {
    schm.u32(f.kind).u32(f.name).u32(f.kept).u16(f.offset).u8(f.shift).u8(f.width);
  }
  return ucfx_node("COMP", {ucfx_leaf("info", info.take()), ucfx_leaf("schm", schm.take()),
                            ucfx_leaf("data", c.data)});
}

std::vector<UcfxNode> component_db_nodes(const ComponentDbSpec& spec) {
  std::vector<UcfxNode> nodes;
  ByteWriter chdr;
  chdr.u32(spec.header[0]).u32(spec.header[1]);
  nodes.push_back(ucfx_leaf("CHDR", chdr.take()));
  nodes.push_back(ucfx_leaf("enum", spec.enum_bytes));
  // An unset optional leaves its section out entirely, while a set but empty list still produces a
  // section.
  if (spec.flgt) {
    ByteWriter w;
    w.u32(*spec.flgt);
    nodes.push_back(ucfx_leaf("flgt", w.take()));
  }
  if (spec.flgs) nodes.push_back(ucfx_leaf("flgs", *spec.flgs));
  if (spec.uniq) nodes.push_back(ucfx_leaf("UNIQ", *spec.uniq));
  for (const auto& c : spec.components) nodes.push_back(component_node(c));
  return nodes;
}

std::vector<std::uint8_t> build_component_db(const ComponentDbSpec& spec) {
  return build_ucfx(component_db_nodes(spec));
}

std::vector<std::uint8_t> build_dict(
    const std::vector<std::pair<std::uint32_t, std::array<std::uint32_t, 4>>>& records) {
  ByteWriter info;
  info.u32(static_cast<std::uint32_t>(records.size()));
  ByteWriter dict;
  for (const auto& [key, values] : records) {
    dict.u32(key);
    for (auto v : values) dict.u32(v);
  }
  return build_ucfx({ucfx_leaf("INFO", info.take()), ucfx_leaf("DICT", dict.take())});
}

}  // namespace kq::assets::testing
