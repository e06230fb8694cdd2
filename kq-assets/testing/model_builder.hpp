#pragma once
// Builds model files for tests from in-memory records: INFO, HIER, MTRL, SEGM, BSHP, TINY and
// a GEOM tree of primitive groups. A test takes the top-level sections, changes what it
// wants to break, and builds the file with build_ucfx.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

// A declaration's records followed by the end record.
std::vector<std::uint8_t> decl_bytes(const std::vector<VertexElement>& elements);

// One primitive group; vertices are `stride` bytes each.
struct GroupFixture {
  std::vector<VertexElement> declaration = {{0, 0, 0, DeclType::Float3, DeclUsage::Position}};
  std::uint32_t stride = 12;
  std::vector<std::uint8_t> vertex_data;  // stride x vertex count bytes
  std::vector<std::uint16_t> indices;
  std::vector<PrimitiveRange> ranges;         // first list
  std::vector<PrimitiveRange> second_ranges;  // second list
  std::vector<BonePaletteRange> palette;      // SKIN groups
  std::uint32_t morphs = 0;                   // well-formed morph targets to add

  std::uint32_t vertex_count() const { return stride ? vertex_data.size() / stride : 0; }
  // Vertices given by their positions (the default declaration).
  static GroupFixture triangle_strip(const std::vector<Vec3>& positions,
                                     std::vector<std::uint16_t> indices);
};
UcfxNode prmg_node(const GroupFixture& g, GeometryKind kind);

struct GeometryFixture {
  std::uint16_t slot = 0;
  GeometryKind kind = GeometryKind::Mesh;
  std::vector<GroupFixture> groups;
};
UcfxNode geom_node(const std::vector<GeometryFixture>& geometries);

// A node with a translation and a parent.
ModelNode fixture_node(std::uint32_t name_hash, std::optional<std::uint16_t> parent,
                       Vec3 translation = {0, 0, 0});
// A material with the given textures.
MaterialRecord fixture_material(std::vector<std::uint32_t> textures = {});
std::vector<std::uint8_t> material_bytes(const MaterialRecord& m);

struct ModelFixture {
  std::vector<ModelNode> nodes = {fixture_node(0x1111, std::nullopt)};
  std::vector<MaterialRecord> materials = {fixture_material()};
  std::vector<ModelSegment> segments;
  std::uint32_t slot_count = 1;
  std::uint32_t lod_count = 1;
  std::uint32_t flags = 0;
  std::vector<std::uint32_t> blend_keys;
  std::optional<std::vector<std::uint8_t>> tiny;
  std::vector<GeometryFixture> geometries;
  std::vector<UcfxNode> extra;  // more top-level sections, after GEOM

  std::vector<std::uint8_t> info_bytes() const;
  std::vector<UcfxNode> top_level() const;
  std::vector<std::uint8_t> build() const { return build_ucfx(top_level()); }
};

// A vehicle-like model with every optional part: a mesh and a skin slot (with a palette, a
// second range list and a morph target), blend keys, an id list, switch groups and mixer data.
ModelFixture full_model_fixture();

}  // namespace kq::assets::testing
