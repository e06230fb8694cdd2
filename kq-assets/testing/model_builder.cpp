/*
 * Turns fixture structs into the UCFX nodes of a model, from the inside out: prmg_node writes one
 * group, geom_node collects groups under their geometries, and ModelFixture::top_level puts the
 * result beside the model's own tables. Most counts in the headers are taken from the lists they
 * describe, so a fixture can grow without them going stale. Nodes, materials and slots refer to
 * each other by number, and the fixture has to keep those references right. full_model_fixture
 * fills in a model that uses the optional parts.
 */
#include "kq-assets/testing/model_builder.hpp"

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/byte_writer.hpp"

namespace kq::assets::testing {

// Eight bytes per element, closed by Direct3D 9's end marker (stream 0xFF, type 17). The marker is
// written even for an empty list, so two elements give 24 bytes and none gives 8.
std::vector<std::uint8_t> decl_bytes(const std::vector<VertexElement>& elements) {
  ByteWriter w;
  for (const auto& e : elements) {
    w.u16(e.stream).u16(e.offset).u8(static_cast<std::uint8_t>(e.type)).u8(0);
    w.u8(static_cast<std::uint8_t>(e.usage)).u8(e.usage_index);
  }
  w.u16(0xFF).u16(0).u8(17).u8(0).u8(0).u8(0);
  return w.take();
}

// Stores bare positions, 12 bytes each, and leaves the declaration and stride as the fixture has
// them; those must describe that form.
GroupFixture GroupFixture::triangle_strip(const std::vector<Vec3>& positions,
                                          std::vector<std::uint16_t> indices) {
  GroupFixture g;
  ByteWriter w;
  for (const auto& p : positions) w.f32(p[0]).f32(p[1]).f32(p[2]);
  g.vertex_data = w.take();
  // A strip of n indices makes n - 2 triangles, degenerate ones included: 6 indices count as 4.
  // The test keeps the unsigned subtraction from wrapping when there are fewer than 2.
  const auto count = static_cast<std::uint16_t>(indices.size() >= 2 ? indices.size() - 2 : 0);
  g.ranges = {PrimitiveRange{0, 0, count, 0,
                             static_cast<std::uint16_t>(positions.empty() ? 0 : positions.size() - 1),
                             0}};
  // Moved last, since the count above still needs the indices.
  g.indices = std::move(indices);
  return g;
}

UcfxNode prmg_node(const GroupFixture& g, GeometryKind kind) {
  ByteWriter info;
  // The two range lists are counted separately because PRMT stores them back to back, and only
  // these counts tell where the second begins.
  info.u32(static_cast<std::uint32_t>(g.ranges.size()))
      .u32(static_cast<std::uint32_t>(g.second_ranges.size()))
      .u32(g.morphs)
      .u32(0x12)
      .u32(0x16);
  // A skin's INFO goes on with the palette's length and eight fixed slots. A palette of two fills
  // two slots and leaves six zero, so the leaf is 56 bytes long for any palette.
  if (kind == GeometryKind::Skin) {
    info.u32(static_cast<std::uint32_t>(g.palette.size()));
    for (std::size_t k = 0; k < 8; ++k) {
      if (k < g.palette.size()) {
        info.u16(g.palette[k].first_bone).u16(g.palette[k].bone_count);
      } else {
        info.u16(0).u16(0);
      }
    }
  } else {
    // The other kinds, TINY included, have ten words here instead of a palette. All ten differ, so
    // a field read from the wrong place shows up as a wrong value.
    info.u32(1).u32(2).u32(3).f32(0.5f).u32(4).u32(5).u32(6).u32(7).u32(8).u32(9);
  }
  const auto decl = decl_bytes(g.declaration);
  ByteWriter sinfo;
  // The element count includes the end marker: a declaration of one element is 16 bytes and counts
  // as 2.
  sinfo.u32(static_cast<std::uint32_t>(decl.size() / 8)).u32(g.stride).u32(g.vertex_count());
  ByteWriter iinfo, idata;
  iinfo.u32(static_cast<std::uint32_t>(g.indices.size()));
  for (auto i : g.indices) idata.u16(i);
  ByteWriter prmt;
  // The main ranges come first, then the second list, in records of 16 bytes.
  for (const auto* list : {&g.ranges, &g.second_ranges}) {
    for (const auto& r : *list) {
      prmt.u32(r.material).u32(r.first_index).u16(r.triangle_count).u16(r.lowest_vertex);
      prmt.u16(r.highest_vertex).u16(r.value);
    }
  }
  std::vector<UcfxNode> children = {
      ucfx_leaf("INFO", info.take()),
      ucfx_node("STRM", {ucfx_leaf("info", sinfo.take()), ucfx_leaf("decl", decl),
                         ucfx_leaf("data", g.vertex_data)}),
      ucfx_node("IBUF", {ucfx_leaf("info", iinfo.take()), ucfx_leaf("data", idata.take())}),
      ucfx_leaf("PRMT", prmt.take()),
  };
  // One BSHP node per morph target. Its declaration is the end marker alone, which is why the
  // element count is 1, and its data is 8 bytes for each vertex of the group, matching the stride
  // of 8.
  for (std::uint32_t m = 0; m < g.morphs; ++m) {
    ByteWriter minfo;
    minfo.u32(1).u32(8).u32(g.vertex_count());
    children.push_back(ucfx_node(
        "BSHP", {ucfx_leaf("info", minfo.take()), ucfx_leaf("decl", decl_bytes({})),
                 ucfx_leaf("data", std::vector<std::uint8_t>(8 * g.vertex_count(), 0x33))}));
  }
  return ucfx_node("PRMG", std::move(children));
}

// INDX lists the slots in the order of the geometry nodes that follow, and that order is what ties
// a node to its slot. The nodes do not hold their slot themselves.
UcfxNode geom_node(const std::vector<GeometryFixture>& geometries) {
  ByteWriter info, indx;
  info.u32(static_cast<std::uint32_t>(geometries.size()));
  for (const auto& g : geometries) indx.u16(g.slot);
  std::vector<UcfxNode> children = {ucfx_leaf("INFO", info.take()), ucfx_leaf("INDX", indx.take())};
  for (const auto& g : geometries) {
    ByteWriter ginfo;
    ginfo.u32(static_cast<std::uint32_t>(g.groups.size()));
    std::vector<UcfxNode> parts = {ucfx_leaf("INFO", ginfo.take())};
    for (const auto& group : g.groups) parts.push_back(prmg_node(group, g.kind));
    // The tag and the form of each group's INFO both come from the geometry's kind, so all groups
    // of a geometry share one kind.
    const char* tag = g.kind == GeometryKind::Mesh ? "MESH" : g.kind == GeometryKind::Skin ? "SKIN" : "TINY";
    children.push_back(ucfx_node(tag, std::move(parts)));
  }
  return ucfx_node("GEOM", std::move(children));
}

ModelNode fixture_node(std::uint32_t name_hash, std::optional<std::uint16_t> parent,
                       Vec3 translation) {
  ModelNode n;
  n.name_hash = name_hash;
  n.parent = parent;
  // Matrices are stored by rows with the translation in the fourth, whose last value is 1. The
  // rest of the matrix stays as ModelNode sets it up.
  n.local[3] = {translation[0], translation[1], translation[2], 1};
  return n;
}

// Fills the fields with values that can be told apart, such as constant k holding k, so a test can
// see which field was read.
MaterialRecord fixture_material(std::vector<std::uint32_t> textures) {
  MaterialRecord m;
  m.textures = std::move(textures);
  m.first_value = 0xF1;
  for (std::size_t k = 0; k < m.constants.size(); ++k) m.constants[k] = static_cast<float>(k);
  m.technique = 0x7EC4;
  m.last_value = 0x1A57;
  m.flags = 0x0F0F;
  return m;
}

// The record's length depends on its textures, and MTRL packs records without offsets. The texture
// count ahead of the ids is what lets a reader find the next record.
std::vector<std::uint8_t> material_bytes(const MaterialRecord& m) {
  ByteWriter w;
  w.u32(m.first_value);
  for (float c : m.constants) w.f32(c);
  w.u16(m.flags).u16(static_cast<std::uint16_t>(m.textures.size()));
  for (auto t : m.textures) w.u32(t);
  w.u32(m.technique).u32(m.last_value);
  return w.take();
}

std::vector<std::uint8_t> ModelFixture::info_bytes() const {
  ByteWriter w;
  w.u32(kModelVersion);
  for (float v : {-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 3.0f}) w.f32(v);
  // The slot and level counts are the only two set by hand. They have to cover the slots and
  // levels that the segments use.
  w.u32(flags)
      .u32(static_cast<std::uint32_t>(nodes.size()))
      .u32(static_cast<std::uint32_t>(materials.size()))
      .u32(static_cast<std::uint32_t>(segments.size()))
      .u32(slot_count)
      .u32(static_cast<std::uint32_t>(blend_keys.size()))
      .u32(lod_count);
  // Sixteen bytes from 0xA0 to 0xAF close the block, making it 72 bytes.
  for (int i = 0; i < 16; ++i) w.u8(static_cast<std::uint8_t>(0xA0 + i));
  return w.take();
}

std::vector<UcfxNode> ModelFixture::top_level() const {
  ByteWriter hier;
  for (const auto& n : nodes) {
    // A link or parent that is absent is stored as 0xFFFF, so no node may have that index. A
    // node's index is its place in this list, and parents and segments refer to it, so inserting a
    // node shifts the later ones.
    hier.u32(n.name_hash).u16(n.value4).u16(n.first_link.value_or(0xFFFF));
    hier.u16(n.parent.value_or(0xFFFF)).u16(n.second_link.value_or(0xFFFF)).u32(n.value12);
    for (const auto* m : {&n.local, &n.second}) {
      for (const auto& row : *m) {
        for (float v : row) hier.f32(v);
      }
    }
    hier.f32(n.box_min[0]).f32(n.box_min[1]).f32(n.box_min[2]).u32(n.box_min_w);
    hier.f32(n.box_max[0]).f32(n.box_max[1]).f32(n.box_max[2]).u32(n.box_max_w);
  }
  ByteWriter mtrl, segm, bshp;
  for (const auto& m : materials) mtrl.raw(material_bytes(m));
  for (const auto& s : segments) segm.u16(s.node).u8(s.slot).u8(s.lod_mask);
  // Each key takes 8 bytes, the key and a filler word, while INFO counts keys and not words.
  for (auto k : blend_keys) bshp.u32(k).u32(0xDEAD);
  std::vector<UcfxNode> top = {ucfx_leaf("INFO", info_bytes()), ucfx_leaf("HIER", hier.take()),
                               ucfx_leaf("MTRL", mtrl.take()), ucfx_leaf("SEGM", segm.take())};
  // The optional leaves are left out altogether when unused. This TINY is the id list at the top
  // level, not the geometry node with the same tag inside GEOM.
  if (!blend_keys.empty()) top.push_back(ucfx_leaf("BSHP", bshp.take()));
  if (tiny) top.push_back(ucfx_leaf("TINY", *tiny));
  top.push_back(geom_node(geometries));
  top.insert(top.end(), extra.begin(), extra.end());
  return top;
}

// A vehicle-like model with every optional part: a mesh and a skin slot (with a palette, a
// second range list and a morph target), blend keys, an id list, switch groups and mixer data.
ModelFixture full_model_fixture() {
  ModelFixture f;
  // The body is node 0 and the root; door (1) and wheel (2) name it as their parent.
  f.nodes = {fixture_node(hash_name("body"), std::nullopt), fixture_node(hash_name("door"), 0, {1, 0, 0}),
             fixture_node(hash_name("wheel"), 0, {0.8f, 0.4f, 1.5f})};
  f.materials = {fixture_material({0xAA}), fixture_material()};
  f.slot_count = 3;
  f.lod_count = 2;
  // Node, slot and level mask: the wheel is slot 0 in both levels (0x03), the door slot 1 in the
  // first only, the body slot 2 in the second only. Slot 2 has no geometry below, so the model
  // also covers a slot without one.
  f.segments = {{2, 0, 0x03}, {1, 1, 0x01}, {0, 2, 0x02}};
  f.blend_keys = {0xB1};
  // The list's length, 2, followed by the ids 7 and 8.
  f.tiny = u32_words({2, 7, 8});
  // The six indices make four triangles: (0,1,2), (1,2,3), and two that repeat vertex 3 and have
  // no area.
  auto wheel = GroupFixture::triangle_strip(
      {{-0.1f, -0.4f, -0.4f}, {0.1f, 0.4f, 0.4f}, {0.1f, -0.4f, 0.4f}, {-0.1f, 0.4f, -0.4f}},
      {0, 1, 2, 3, 3, 0});
  // Material 1, one triangle from index 2 on, vertices 0 to 3, value 5. It refers to the second of
  // the two materials above.
  wheel.second_ranges = {{1, 2, 1, 0, 3, 5}};
  auto skin = GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  // Runs of bones as first and count: bones 0 and 1, then bone 2, three in all like the nodes.
  skin.palette = {{0, 2}, {2, 1}};
  skin.morphs = 1;
  f.geometries = {{0, GeometryKind::Mesh, {wheel}}, {1, GeometryKind::Skin, {skin}}};
  // STAT and CEXE occur twice in STAM, so only their order shows which CEXE goes with which state;
  // keep each after its STAT.
  f.extra = {
      ucfx_node("STAM",
                {ucfx_leaf("SWIT", u32_words({hash_name("door")})),
                 ucfx_leaf("NODE", u32_words({hash_name("door")})),
                 ucfx_leaf("STAT", u32_words({kDefaultStateHash})),
                 ucfx_leaf("CHDR", u32_words({0x9DA97065})),
                 ucfx_leaf("CEXE", u32_words({1, hash_name("door"), 2, 0x9228E8A2, 1, 0x55, 1,
                                          hash_name("body"), 2, 0x9B31491A, 1, 0x036C9FB7, 1,
                                          hash_name("door"), 2, 0xCFF8BCA4})),
                 ucfx_leaf("STAT", u32_words({kStateOneFallbackHash})),
                 ucfx_leaf("CEXE", u32_words({1, hash_name("door"), 2, 0x07EAD185}))}),
      ucfx_node("MIXR", {ucfx_leaf("INFO", ByteWriter().u16(0).u16(2).u16(1).take()),
                         ucfx_leaf("NAME", u32_words({hash_name("body"), hash_name("door")})),
                         ucfx_leaf("EXMX", {0, 1, 1, 0}),
                         ucfx_leaf("PROF", ByteWriter().u32(0x77).u8(1).u8(0).take())}),
  };
  return f;
}

}  // namespace kq::assets::testing
