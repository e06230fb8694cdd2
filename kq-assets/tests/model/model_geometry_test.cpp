/*
 * Checks how read_model reads the geometry of a model, mostly by breaking a small valid one in a
 * single place and comparing the exact error. A case can change the fixture before its sections
 * are built, or the section tree afterwards; read_changed then builds the bytes and reads them.
 * The tables cover the primitive groups and the tree of geometries around them. The remaining
 * tests read a group that uses the optional lists and ask for index ranges at and past the end.
 */
#include "kq-assets/model/model_geometry.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kq-assets/model/model.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"

namespace kq::assets {
namespace {

using namespace testing;
using E = ModelError;

// The parameter takes only literals of four characters and their terminator, so a tag of another
// length does not compile.
constexpr std::uint32_t tag(const char (&s)[5]) { return make_tag(s); }

// Finds the first direct child with the tag, or null. The cases below dereference the result at
// once, so the section must be in the fixture they start from. The pointer holds until the list of
// children changes.
UcfxNode* child(UcfxNode& n, std::string_view t) {
  for (auto& c : n.children) {
    if (c.tag == tag_of(t)) return &c;
  }
  return nullptr;
}

// One model slot with one geometry of one group: four vertices and the strip 0, 1, 2, 3. The
// numbers in the expected errors come from here: 4 vertices of 12 bytes are 48 bytes of vertex
// data, and 4 indices of 2 bytes are 8.
ModelFixture fixture(GeometryKind kind = GeometryKind::Mesh) {
  ModelFixture m;
  auto g = GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 3});
  m.geometries = {{0, kind, {g}}};
  return m;
}

// References into one tree, each inside the one before. An edit that inserts or erases in an outer
// list can leave the inner references stale, so a case must not use them after it.
struct Parts {
  UcfxNode& geom;
  UcfxNode& geometry;
  UcfxNode& prmg;
};

std::expected<Model, ModelError> read_changed(ModelFixture f, const std::function<void(Parts)>& change,
                                              std::vector<std::uint8_t>& keep) {
  auto top = f.top_level();
  // The positions are those top_level gives: GEOM is the fifth section, its children are INFO,
  // INDX and the geometry, and the geometry holds its own INFO before the first PRMG. A fixture
  // that orders its sections otherwise would break each case here.
  UcfxNode& geom = top[4];
  change(Parts{geom, geom.children[2], geom.children[2].children[1]});
  // The buffer belongs to the caller, so the bytes that were read stay alive as long as the
  // returned model or error is looked at.
  keep = build_ucfx(top);
  return read_model(keep);
}

TEST(ReadPrimitiveGroup, ChecksInOrder) {
  // A case uses two hooks. The first changes the fixture's records, and the sections are then
  // built to match, so a bad range is the only fault. The second edits finished sections, which
  // makes lengths and counts disagree. A null text leaves the message unchecked.
  struct Case {
    const char* name;
    GeometryKind kind;
    std::function<void(ModelFixture&)> records;
    std::function<void(Parts)> sections;
    E error;
    const char* text;
  };
  const auto none = [](ModelFixture&) {};
  const auto same = [](Parts) {};
  // Each case breaks one rule so that the error shows which check answered. The INFO of a skin is
  // 56 bytes and that of a mesh 60, so the first two cases give each the length of the other. A
  // PRMT range takes 16 bytes, so 32 bytes hold two where INFO says 1. Patching byte 4 of the IBUF
  // data changes index 2, as indices are two bytes, and the value 4 is the first past the four
  // vertices.
  const Case cases[] = {
      {"skin INFO of 60", GeometryKind::Skin, none,
       [](Parts p) { child(p.prmg, "INFO")->payload.resize(60); },
       E::SectionLength{tag("INFO"), 60, 56}, "INFO section is 60 bytes, expected 56"},
      {"mesh INFO of 56", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "INFO")->payload.resize(56); }, E::SectionLength{tag("INFO"), 56, 60}, nullptr},
      {"nine palette ranges", GeometryKind::Skin, none,
       [](Parts p) { patch_u32(child(p.prmg, "INFO")->payload, 20, 9); }, E::PaletteCount{0, 9},
       "group 0: 9 bone palette ranges, at most 8"},
      {"unknown child", GeometryKind::Mesh, none,
       [](Parts p) { p.prmg.children.push_back(ucfx_leaf("ABCD", {})); },
       E::UnexpectedSection{tag("PRMG"), tag("ABCD")}, "unexpected ABCD section in PRMG"},
      {"PRMT as a container", GeometryKind::Mesh, none,
       [](Parts p) { p.prmg.children.push_back(ucfx_node("PRMT", {ucfx_leaf("x", {})})); },
       E::UnexpectedSection{tag("PRMG"), tag("PRMT")}, nullptr},
      {"no STRM", GeometryKind::Mesh, none,
       [](Parts p) { std::erase_if(p.prmg.children, [](auto& c) { return c.tag == tag_of("STRM"); }); },
       E::MissingSection{tag("STRM")}, nullptr},
      {"STRM out of order", GeometryKind::Mesh, none,
       [](Parts p) { std::swap(child(p.prmg, "STRM")->children[1], child(p.prmg, "STRM")->children[2]); },
       E::UnexpectedSection{tag("STRM"), tag("data")}, "unexpected data section in STRM"},
      {"STRM without data", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "STRM")->children.pop_back(); }, E::MissingSection{tag("data")},
       "model has no data section"},
      {"STRM info length", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "STRM")->children[0].payload.push_back(0); },
       E::SectionLength{tag("STRM"), 13, 12}, nullptr},
      {"declaration record count", GeometryKind::Mesh, none,
       [](Parts p) { patch_u32(child(p.prmg, "STRM")->children[0].payload, 0, 3); }, E::DeclCount{0, 3, 16},
       "group 0: STRM says 3 declaration records, decl holds 16 bytes"},
      {"vertex data length", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "STRM")->children[2].payload.pop_back(); },
       E::Vertex{0, VertexDeclError::StreamLength{4, 12, 48, 47}},
       "group 0: 4 vertices of 12 bytes need 0x30 bytes, got 0x2f"},
      {"bad declaration", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "STRM")->children[1].payload[4] = 18; },
       E::Vertex{0, VertexDeclError::UnknownType{0, 18}}, "group 0: element 0 has unknown type 18"},
      {"no IBUF", GeometryKind::Mesh, none,
       [](Parts p) { std::erase_if(p.prmg.children, [](auto& c) { return c.tag == tag_of("IBUF"); }); },
       E::MissingSection{tag("IBUF")}, nullptr},
      {"short IBUF info", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "IBUF")->children[0].payload.resize(3); }, UcfxError{Truncated{0, 4}}, nullptr},
      {"long IBUF info", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "IBUF")->children[0].payload.resize(5); },
       E::SectionLength{tag("IBUF"), 5, 4}, nullptr},
      {"IBUF data length", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "IBUF")->children[1].payload.resize(6); },
       E::SectionLength{tag("IBUF"), 6, 8}, nullptr},
      {"index past the vertices", GeometryKind::Mesh, none,
       [](Parts p) { patch_u16(child(p.prmg, "IBUF")->children[1].payload, 4, 4); },
       E::IndexOutOfRange{0, 2, 4, 4}, "group 0: index 4 at 2 is past the 4 vertices"},
      {"AREA data length", GeometryKind::Mesh, none,
       [](Parts p) {
         p.prmg.children.push_back(ucfx_node("AREA", {ucfx_leaf("info", ByteWriter().u32(2).take()),
                                                      ucfx_leaf("data", {1, 2})}));
       },
       E::SectionLength{tag("AREA"), 2, 4}, nullptr},
      {"no PRMT", GeometryKind::Mesh, none,
       [](Parts p) { std::erase_if(p.prmg.children, [](auto& c) { return c.tag == tag_of("PRMT"); }); },
       E::MissingSection{tag("PRMT")}, nullptr},
      {"range count", GeometryKind::Mesh, none,
       [](Parts p) { child(p.prmg, "PRMT")->payload.resize(32); }, E::RangeCount{0, 1, 2},
       "group 0: PRMT holds 2 ranges, INFO says 1"},
      {"range material", GeometryKind::Mesh,
       [](ModelFixture& f) { f.geometries[0].groups[0].ranges[0].material = 1; }, same,
       E::RangeMaterial{0, 0, 1, 1}, "group 0: range 0 uses material 1 of 1"},
      {"range past the indices", GeometryKind::Mesh,
       [](ModelFixture& f) { f.geometries[0].groups[0].ranges[0].first_index = 3; }, same,
       E::RangeIndices{0, 0, 4}, "group 0: range 0 reads past the 4 indices"},
      {"range vertices", GeometryKind::Mesh,
       [](ModelFixture& f) { f.geometries[0].groups[0].ranges[0].highest_vertex = 4; }, same,
       E::RangeVertices{0, 0, 0, 4, 4}, "group 0: range 0 has vertices 0..=4 of 4"},
      {"highest below lowest", GeometryKind::Mesh,
       [](ModelFixture& f) { f.geometries[0].groups[0].ranges[0].lowest_vertex = 2; f.geometries[0].groups[0].ranges[0].highest_vertex = 1; },
       same, E::RangeVertices{0, 0, 2, 1, 4}, nullptr},
      {"morph count", GeometryKind::Mesh, [](ModelFixture& f) { f.geometries[0].groups[0].morphs = 2; },
       [](Parts p) { patch_u32(child(p.prmg, "INFO")->payload, 8, 1); }, E::MorphCount{0, 1, 2},
       "group 0: 2 morph targets, INFO says 1"},
      {"morph info short", GeometryKind::Mesh, [](ModelFixture& f) { f.geometries[0].groups[0].morphs = 1; },
       [](Parts p) { child(p.prmg, "BSHP")->children[0].payload.resize(6); }, UcfxError{Truncated{4, 4}}, nullptr},
      {"morph with an element", GeometryKind::Mesh, [](ModelFixture& f) { f.geometries[0].groups[0].morphs = 1; },
       [](Parts p) { child(p.prmg, "BSHP")->children[1].payload = decl_bytes({{0, 0, 0, DeclType::Float2, DeclUsage::Position}}); },
       E::BadMorph{0, 0}, "group 0: morph target 0 is malformed"},
      {"morph data", GeometryKind::Mesh, [](ModelFixture& f) { f.geometries[0].groups[0].morphs = 1; },
       [](Parts p) { child(p.prmg, "BSHP")->children[2].payload.pop_back(); }, E::BadMorph{0, 0}, nullptr},
  };
  for (const auto& c : cases) {
    ModelFixture f = fixture(c.kind);
    // Must run before read_changed, which builds the sections from the fixture as it is then.
    c.records(f);
    std::vector<std::uint8_t> keep;
    auto m = read_changed(f, c.sections, keep);
    // Stops the test when a broken file is accepted, because error() may not be asked of a result
    // that holds a model.
    ASSERT_FALSE(m.has_value()) << c.name;
    EXPECT_EQ(m.error(), c.error) << c.name << ": " << kq::debug(m.error());
    if (c.text) {
      EXPECT_EQ(kq::display(m.error()), c.text) << c.name;
    }
  }
  // The vertex error is the cause of `Vertex`.
  EXPECT_EQ(kq::error_messages(E{E::Vertex{0, VertexDeclError::UnknownType{0, 18}}}),
            (std::vector<std::string>{"group 0: element 0 has unknown type 18",
                                      "element 0 has unknown type 18"}));
}

TEST(ReadGeometryTree, ChecksInOrder) {
  struct Case {
    const char* name;
    std::function<void(Parts)> change;
    E error;
    const char* text;
  };
  // The cases go from the outside in: the sections of GEOM, then the geometry, then its groups.
  // GEOM's INFO is a 4-byte count and INDX has a 2-byte slot for each geometry, so one extra byte
  // gives lengths 5 and 3. Slot 1 is refused because slots count from 0 and the model has one.
  const Case cases[] = {
      {"no INDX", [](Parts p) { p.geom.children.erase(p.geom.children.begin() + 1); },
       E::MissingSection{tag("INDX")}, nullptr},
      {"INFO length", [](Parts p) { p.geom.children[0].payload.push_back(0); },
       E::SectionLength{tag("INFO"), 5, 4}, nullptr},
      {"geometry count", [](Parts p) { patch_u32(p.geom.children[0].payload, 0, 2); },
       E::GeometryCount{2, 1}, "GEOM says 2 geometries, found 1"},
      {"INDX length", [](Parts p) { p.geom.children[1].payload.push_back(0); },
       E::SectionLength{tag("INDX"), 3, 2}, nullptr},
      {"slot out of range", [](Parts p) { patch_u16(p.geom.children[1].payload, 0, 1); },
       E::SlotOutOfRange{1, 1}, "geometry slot 1 is outside the model's 1 slots"},
      {"geometry tag", [](Parts p) { p.geometry.tag = tag_of("BLOB"); },
       E::UnexpectedSection{tag("GEOM"), tag("BLOB")}, "unexpected BLOB section in GEOM"},
      {"geometry INFO", [](Parts p) { p.geometry.children[0].tag = tag_of("PRMG"); },
       E::MissingSection{tag("INFO")}, nullptr},
      {"not a PRMG", [](Parts p) { p.geometry.children.push_back(ucfx_leaf("PRMX", {})); },
       E::UnexpectedSection{tag("MESH"), tag("PRMX")}, "unexpected PRMX section in MESH"},
      {"group count", [](Parts p) { patch_u32(p.geometry.children[0].payload, 0, 2); },
       E::GroupCount{0, 2, 1}, "geometry 0 says 2 primitive groups, found 1"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> keep;
    // The default fixture is a mesh, which is why the expected parent of the stray PRMX section is
    // MESH.
    auto m = read_changed(fixture(), c.change, keep);
    ASSERT_FALSE(m.has_value()) << c.name;
    EXPECT_EQ(m.error(), c.error) << c.name << ": " << kq::debug(m.error());
    if (c.text) {
      EXPECT_EQ(kq::display(m.error()), c.text) << c.name;
    }
  }
  // The same slot twice fills none.
  ModelFixture twice = fixture();
  // With two slots, the two geometries agree with the slot count and both name a slot in range, so
  // the repeated slot 0 is the only fault left.
  twice.slot_count = 2;
  twice.geometries.push_back(twice.geometries[0]);
  const auto file = twice.build();
  auto m = read_model(file);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error(), E{E::DuplicateSlot{0}});
  EXPECT_EQ(kq::display(m.error()), "geometry slot 0 appears more than once");
}

TEST(ReadPrimitiveGroup, RangeListsPaletteAndMorphs) {
  ModelFixture f = fixture(GeometryKind::Skin);
  // A reference into the fixture, so the change near the end of the test also shows in the second
  // build.
  auto& g = f.geometries[0].groups[0];
  // A range with triangle count 0 needs two indices: first index I - 2 is the last that fits.
  g.second_ranges = {{0, 2, 0, 0, 3, 9}};
  // Eight ranges are the most a skin may have; the table above refuses nine.
  g.palette = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 3}};
  g.morphs = 2;
  const auto file = f.build();
  auto m = read_model(file);
  ASSERT_TRUE(m.has_value()) << kq::display(m.error());
  const auto& group = m->slots[0]->groups[0];
  EXPECT_EQ(group.ranges.size(), 1u);
  EXPECT_EQ(group.second_ranges, (std::vector<PrimitiveRange>{{0, 2, 0, 0, 3, 9}}));
  EXPECT_EQ(group.bone_palette.size(), 8u);
  EXPECT_EQ(mesh_shape_triangles(group).size(), 10u);
  EXPECT_EQ(group.morphs.size(), 2u);
  EXPECT_EQ(group.morphs[1].data.size(), 32u);
  // The shape takes the index list of the group whole, not cut to its ranges.
  EXPECT_EQ(mesh_shape_indices(group), group.indices);
  auto vertices = mesh_shape_vertices(group);
  ASSERT_TRUE(vertices.has_value());
  EXPECT_EQ(vertices->second, 4u);
  // A stride of 12 is a position of three floats, the only element in the fixture's vertices.
  EXPECT_EQ(vertices->first.stride, 12u);

  // An empty range still reads two indices, so starting at 3 it would need 5 of the 4. The error
  // names range 1, because the second list goes on counting after the single range of the first.
  g.second_ranges[0].first_index = 3;
  const auto bad = f.build();
  EXPECT_EQ(read_model(bad).error(), (E{E::RangeIndices{0, 1, 4}}));
}

TEST(IndexRange, OutOfRangeRequestsAreEmpty) {
  const std::vector<std::uint16_t> idx = {0, 1, 2, 3, 4};
  // The last argument counts indices: four from position 1 make a strip of two triangles. The
  // second would be 2, 3, 4, and its first two corners are swapped so that both triangles face the
  // same way.
  EXPECT_EQ(index_range(idx, 1, 4), (std::vector<Triangle16>{{1, 2, 3}, {3, 2, 4}}));
  // 2 + 4 is 6, past the five indices. The request is refused whole and not cut to what is there.
  EXPECT_TRUE(index_range(idx, 2, 4).empty());
  // In 32 bits this start plus 2 wraps to 1, which would pass a plain comparison with the size.
  EXPECT_TRUE(index_range(idx, 0xFFFFFFFFu, 2).empty());
  PrimitiveGroup g;
  g.indices = idx;
  // One triangle needs three indices, and from position 4 only one is left. From position 2, as
  // below, the three end exactly at the fifth.
  EXPECT_TRUE(primitive_indices(g, {0, 4, 1, 0, 0, 0}).empty());
  EXPECT_EQ(primitive_indices(g, {0, 2, 1, 0, 0, 0}), (std::vector<Triangle16>{{2, 3, 4}}));
}

}  // namespace
}  // namespace kq::assets
