/*
 * Checks the model reader from whole files down to single records. A small valid fixture is built,
 * one record or section is altered, and the result is parsed, so that a failure can be traced to
 * that alteration. Errors are compared as values and, where a text is given, as displayed
 * messages. Other cases cover adding geometry to an already parsed model, the id list, and the
 * test of whether a level of detail has all its geometry. Buffers are kept in named variables
 * because a parsed model holds views into them.
 */
#include "kq-assets/model/model.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"

namespace kq::assets {
namespace {

using namespace testing;
using E = ModelError;

// The parameter type admits only literals of four characters plus the terminator, so a tag of the
// wrong length does not compile.
constexpr std::uint32_t tag(const char (&s)[5]) { return make_tag(s); }

// Returns the first match as a pointer into `level`, so tests can patch its payload in place. The
// pointer is null when the tag is absent, and callers use the result unchecked, so ask only for
// sections the fixture writes.
UcfxNode* find(std::vector<UcfxNode>& level, std::string_view t) {
  for (auto& n : level) {
    if (n.tag == tag_of(t)) return &n;
  }
  return nullptr;
}

// A model with one mesh slot holding one group over a 4-vertex strip.
ModelFixture one_mesh() {
  // Node 1 is a child of node 0 and carries the only segment, which uses slot 0 in level 0. Many
  // expected errors quote these counts: 2 nodes, 1 segment, 1 slot.
  ModelFixture m;
  m.nodes = {fixture_node(0x100, std::nullopt, {1, 2, 3}), fixture_node(0x200, 0, {0, 1, 0})};
  m.segments = {{1, 0, 0x01}};
  m.geometries = {{0, GeometryKind::Mesh,
                   {GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                                 {0, 1, 2, 3})}}};
  return m;
}

std::expected<Model, ModelError> read(const std::vector<UcfxNode>& top,
                                      std::vector<std::uint8_t>& keep) {
  // The caller supplies the buffer so that it outlives the returned model; reusing it for another
  // read ends the life of the earlier model's views.
  keep = build_ucfx(top);
  return read_model(keep);
}

TEST(ReadModel, ReadsTheWholeModel) {
  ModelFixture f = one_mesh();
  f.blend_keys = {0xB1, 0xB2};
  f.flags = 0x800;
  // The payload ends in half a word, so the count of 5 cannot be met and the id list stops after
  // the single id, 7.
  f.tiny = ByteWriter().u32(5).u32(7).u16(1).take();  // count 5, one whole id
  f.materials = {fixture_material({0xAA, 0xBB})};
  const auto file = f.build();
  auto m = read_model(file);
  ASSERT_TRUE(m.has_value()) << kq::display(m.error());
  EXPECT_EQ(m->nodes, f.nodes);
  EXPECT_EQ(m->materials, f.materials);
  EXPECT_EQ(m->segments, f.segments);
  EXPECT_EQ(m->blend_keys, (std::vector<std::uint32_t>{0xB1, 0xB2}));
  EXPECT_EQ(m->info.flags, 0x800u);
  EXPECT_EQ(m->info.box_max, (Vec3{1, 2, 3}));
  EXPECT_EQ(m->info.header64[7], 0xAF);
  EXPECT_EQ(model_id_list(*m), (std::vector<std::uint32_t>{7}));
  ASSERT_EQ(m->slots.size(), 1u);
  ASSERT_TRUE(m->slots[0].has_value());
  const auto& g = m->slots[0]->groups.at(0);
  EXPECT_EQ(g.vertex_count, 4u);
  EXPECT_EQ(g.indices, (std::vector<std::uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(g.triple48, (std::array<std::uint32_t, 3>{7, 8, 9}));
  EXPECT_EQ(g.value32, 0.5f);
  // A strip of four indices gives two triangles. The second is {2, 1, 3}, not {1, 2, 3}, so that
  // both keep the same winding.
  EXPECT_EQ(primitive_indices(g, g.ranges[0]), (std::vector<Triangle16>{{0, 1, 2}, {2, 1, 3}}));
  // Views into the file's bytes, not copies.
  EXPECT_GE(g.vertex_data.data(), file.data());
  EXPECT_LT(g.vertex_data.data(), file.data() + file.size());
  EXPECT_FALSE(m->switches.has_value());
  EXPECT_FALSE(m->mixer.has_value());
}

TEST(ReadModel, TopLevelErrors) {
  // A case can change the fixture before it is serialised (`records`), the finished sections
  // (`sections`), or neither. An empty `error` means the model must be read, and a null `text`
  // leaves the message unchecked.
  struct Case {
    const char* name;
    std::function<void(ModelFixture&)> records;
    std::function<void(std::vector<UcfxNode>&)> sections;
    std::optional<E> error;
    const char* text;
  };
  const auto info_at = [](std::vector<UcfxNode>& t, std::size_t at, std::uint32_t v) {
    // The byte offsets used below are 0 for the version, 32 for the node count, 44 for the slot
    // count and 48 for the BSHP count.
    patch_u32(find(t, "INFO")->payload, at, v);
  };
  // Sizes follow from the header counts: a node record is 176 bytes, so 2 nodes make 352 and a
  // count of 3 expects 528. A BSHP count of 2 expects 16 bytes, and one segment takes 4. The
  // overflow case needs a 64-bit product, since 0x80000000 x 176 wraps to 0 in 32 bits and the
  // error would lose the real size. A single stray byte after the materials is already reported as
  // a second record.
  const Case cases[] = {
      {"only INFO", nullptr, [](std::vector<UcfxNode>& t) { t.resize(1); },
       E::MissingSection{tag("HIER")}, "model has no HIER section"},
      {"no sections", nullptr, [](std::vector<UcfxNode>& t) { t.clear(); },
       E::MissingSection{tag("INFO")}, nullptr},
      {"short INFO", nullptr, [](std::vector<UcfxNode>& t) { find(t, "INFO")->payload.pop_back(); },
       E::SectionLength{tag("INFO"), 71, 72}, "INFO section is 71 bytes, expected 72"},
      {"version", nullptr, [&](std::vector<UcfxNode>& t) { info_at(t, 0, 58); },
       E::Version{58}, "unsupported model version 58"},
      {"257 slots", nullptr, [&](std::vector<UcfxNode>& t) { info_at(t, 44, 257); },
       E::SlotCount{257}, "257 geometry slots, but segments can only name 256"},
      {"HIER length", nullptr, [&](std::vector<UcfxNode>& t) { info_at(t, 32, 3); },
       E::SectionLength{tag("HIER"), 352, 528}, "HIER section is 352 bytes, expected 528"},
      {"HIER product overflows", nullptr, [&](std::vector<UcfxNode>& t) { info_at(t, 32, 0x80000000u); },
       E::SectionLength{tag("HIER"), 352, 0x80000000ull * 176}, nullptr},
      {"parent 0x8000", [](ModelFixture& f) { f.nodes[1].parent = 0x8000; }, nullptr,
       E::NodeLink{1, 0x8000, 2}, "node 1 links to node 32768, outside the 2 nodes"},
      {"second link past the count", [](ModelFixture& f) { f.nodes[0].second_link = 2; }, nullptr,
       E::NodeLink{0, 2, 2}, nullptr},
      {"two-node cycle", [](ModelFixture& f) { f.nodes[0].parent = 1; }, nullptr,
       E::NodeCycle{0}, "node 0 is its own ancestor"},
      {"own parent", [](ModelFixture& f) { f.nodes[1].parent = 1; }, nullptr,
       E::NodeCycle{1}, nullptr},
      {"no MTRL", nullptr, [](std::vector<UcfxNode>& t) { std::erase_if(t, [](auto& n) { return n.tag == tag_of("MTRL"); }); },
       E::MissingSection{tag("MTRL")}, nullptr},
      {"material cut short", nullptr, [](std::vector<UcfxNode>& t) { find(t, "MTRL")->payload.pop_back(); },
       E::MaterialCount{0, 1}, "MTRL holds 0 records, header says 1"},
      {"bytes after the materials", nullptr, [](std::vector<UcfxNode>& t) { find(t, "MTRL")->payload.push_back(0); },
       E::MaterialCount{2, 1}, "MTRL holds 2 records, header says 1"},
      {"SEGM length", nullptr, [](std::vector<UcfxNode>& t) { find(t, "SEGM")->payload.push_back(0); },
       E::SectionLength{tag("SEGM"), 5, 4}, nullptr},
      {"segment node", [](ModelFixture& f) { f.segments[0].node = 2; }, nullptr,
       E::SegmentNode{0, 2, 2}, "segment 0 uses node 2 of 2"},
      {"segment slot", [](ModelFixture& f) { f.segments[0].slot = 1; }, nullptr,
       E::SegmentSlot{0, 1, 1}, "segment 0 uses geometry slot 1 of 1"},
      {"BSHP absent", nullptr, [&](std::vector<UcfxNode>& t) { info_at(t, 48, 2); },
       E::SectionLength{tag("BSHP"), 0, 16}, "BSHP section is 0 bytes, expected 16"},
      {"unknown section", nullptr, [](std::vector<UcfxNode>& t) { t.push_back(ucfx_leaf("XXXX", {1})); },
       E::UnexpectedSection{tag("UCFX"), tag("XXXX")}, "unexpected XXXX section in UCFX"},
      {"INFO container", nullptr, [](std::vector<UcfxNode>& t) { t.push_back(ucfx_node("INFO", {ucfx_leaf("x", {})})); },
       E::UnexpectedSection{tag("UCFX"), tag("INFO")}, nullptr},
      {"GEOM leaf", nullptr, [](std::vector<UcfxNode>& t) { t.push_back(ucfx_leaf("GEOM", {1})); },
       E::UnexpectedSection{tag("UCFX"), tag("GEOM")}, nullptr},
      {"no GEOM", nullptr, [](std::vector<UcfxNode>& t) { std::erase_if(t, [](auto& n) { return n.tag == tag_of("GEOM"); }); },
       E::MissingSection{tag("GEOM")}, "model has no GEOM section"},
      {"PHY2, STAM and MIXR leaves are ignored", nullptr, [](std::vector<UcfxNode>& t) {
         // These tags may hold data in a form the reader does not use. A STAM or MIXR leaf in
         // place of a container, or any form of PHY2, must not make the model fail.
         t.push_back(ucfx_leaf("PHY2", {1}));
         t.push_back(ucfx_node("PHY2", {ucfx_leaf("abcd", {2})}));
         t.push_back(ucfx_leaf("STAM", {1}));
         t.push_back(ucfx_leaf("MIXR", {1}));
       }, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    // Each case starts from a new fixture, so alterations do not add up.
    ModelFixture f = one_mesh();
    if (c.records) c.records(f);
    // Serialising comes between the two hooks: a record changed after this call would not reach
    // the bytes, and the sections do not exist before it.
    auto top = f.top_level();
    if (c.sections) c.sections(top);
    std::vector<std::uint8_t> keep;
    auto m = read(top, keep);
    if (!c.error) {
      EXPECT_TRUE(m.has_value()) << c.name << ": " << kq::display(m.error());
      continue;
    }
    // An assertion, not an expectation, because `error()` may only be read when there is no value.
    ASSERT_FALSE(m.has_value()) << c.name;
    EXPECT_EQ(m.error(), *c.error) << c.name << ": " << kq::debug(m.error());
    if (c.text) {
      EXPECT_EQ(kq::display(m.error()), c.text) << c.name;
    }
  }
}

TEST(ReadModel, ContainerErrorsAreWrapped) {
  // Three bytes are one short of the four-byte read at offset 0, so the container parser fails
  // before any model section is looked at.
  const std::vector<std::uint8_t> cut = {'U', 'C', 'F'};
  auto m = read_model(cut);
  ASSERT_FALSE(m.has_value());
  ASSERT_NE(m.error().as<UcfxError>(), nullptr) << kq::debug(m.error());
  EXPECT_EQ(kq::display(m.error()), "container: container truncated: needed 4 bytes at offset 0x0");
  // The plain message already includes the cause. The `#` form appends the chain of causes as
  // well, which is why the same text appears twice.
  EXPECT_EQ(kq::format("{:#}", m.error()),
            "container: container truncated: needed 4 bytes at offset 0x0: container truncated: "
            "needed 4 bytes at offset 0x0");

  // Kept in a variable, as the base model has to stay usable while the second file is read into
  // it.
  auto base_file = one_mesh().build();
  auto base = read_model(base_file);
  ASSERT_TRUE(base.has_value()) << kq::display(base.error());
  // Adding geometry goes through the same container parser and wraps its error in the same way.
  auto info = read_model_info(*base, cut);
  ASSERT_FALSE(info.has_value());
  EXPECT_NE(info.error().as<UcfxError>(), nullptr) << kq::debug(info.error());
}

// Links at 0x8000 and above are refused even when the model has more nodes than that.
TEST(ReadModel, LinkOf0x8000WithMoreNodes) {
  ModelFixture f = one_mesh();
  auto top = f.top_level();
  // With 0x8001 nodes the index 0x8000 is below the count, so a plain range check would accept it
  // and only the separate limit refuses it.
  const std::uint32_t n = 0x8001;
  patch_u32(find(top, "INFO")->payload, 32, n);
  auto& hier = find(top, "HIER")->payload;
  hier.assign(static_cast<std::size_t>(n) * 176, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The three 16-bit links of a record sit at offsets 6, 8 and 10, and 0xFFFF means no link. The
    // zero fill alone would make every node link to node 0, node 0 included.
    for (std::size_t at : {6u, 8u, 10u}) patch_u16(hier, i * 176 + at, 0xFFFF);
  }
  patch_u16(hier, 5 * 176 + 8, 0x7FFF);  // below 0x8000 and below the count: a parent
  std::vector<std::uint8_t> keep;
  ASSERT_TRUE(read(top, keep).has_value());
  // `hier` still refers to the payload inside `top`, so the patch is picked up when the next call
  // serialises again. It hits the link at offset 10, which shows that the limit is not just for
  // parents.
  patch_u16(hier, 7 * 176 + 10, 0x8000);
  auto m = read(top, keep);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error(), (E{E::NodeLink{7, 0x8000, n}}));
}

TEST(ReadModel, SwitchAndMixerContainers) {
  ModelFixture f = one_mesh();
  f.extra = {
      ucfx_node("STAM", {ucfx_leaf("SWIT", ByteWriter().u32(0x200).take()),
                         ucfx_leaf("NODE", ByteWriter().u32(0x100).take())}),
      ucfx_node("MIXR", {ucfx_leaf("INFO", ByteWriter().u16(0).u16(1).u16(0).take()),
                         ucfx_leaf("NAME", ByteWriter().u32(0x200).take()), ucfx_leaf("EXMX", {1}),
                         ucfx_leaf("PROF", {})}),
  };
  const auto file = f.build();
  auto m = read_model(file);
  ASSERT_TRUE(m.has_value()) << kq::display(m.error());
  ASSERT_TRUE(m->switches.has_value());
  // The hash 0x200 belongs to node 1 and 0x100 to node 0, so the reader has turned names into node
  // indices here and in the mixer bone below.
  EXPECT_EQ(m->switches->switchable, (std::vector<std::uint16_t>{1}));
  ASSERT_EQ(m->switches->groups.size(), 1u);
  EXPECT_EQ(m->switches->groups[0].node, 0);
  ASSERT_TRUE(m->mixer.has_value());
  EXPECT_EQ(m->mixer->bones, (std::vector<MixerBone>{{true, 1, 0x200}}));
}

TEST(ReadModel, LastOccurrenceOfATagIsUsed) {
  ModelFixture f = one_mesh();
  auto top = f.top_level();
  // Three bytes would fail the length check, as one segment needs four. The read succeeds only
  // because the fixture's own SEGM comes later.
  top.insert(top.begin(), ucfx_leaf("SEGM", {9, 9, 9}));
  std::vector<std::uint8_t> keep;
  auto m = read(top, keep);
  ASSERT_TRUE(m.has_value()) << kq::display(m.error());
}

TEST(ReadModel, SlotCountLimitsAndAMaterialCountOfZero) {
  ModelFixture f = one_mesh();
  // A segment stores its slot in one byte, so 256 slots (0 to 255) is the largest count that is
  // accepted; 257 is refused in the table above.
  f.slot_count = 256;
  f.materials.clear();
  f.geometries[0].groups[0].ranges.clear();
  auto file = f.build();
  auto m = read_model(file);
  ASSERT_TRUE(m.has_value()) << kq::display(m.error());
  // Only slot 0 has geometry. The others are still present as empty entries, so slot numbers
  // remain valid indices.
  EXPECT_EQ(m->slots.size(), 256u);
  EXPECT_TRUE(m->materials.empty());
}

TEST(ReadMaterialRecord, TruncatedAtTheReadThatDidNotFit) {
  auto bytes = material_bytes(fixture_material({1, 2, 3}));
  // Texture hashes start at byte 108 and take four bytes each, so the second covers 112 to 115,
  // and only byte 112 is left of it.
  bytes.resize(108 + 5);  // two bytes into the second texture hash
  ByteCursor c(bytes);
  // The error gives the offset where the failed read began and the size it wanted, not the end of
  // the data.
  EXPECT_EQ(read_material_record(c).error(), (Truncated{112, 4}));
}

TEST(ModelIdList, CountAndWholeWords) {
  Model m;
  // After the count only two bytes remain, which is no whole word, so the list is empty despite a
  // count of 5.
  const auto six = ByteWriter().u32(5).u16(7).take();
  m.tiny = six;
  EXPECT_TRUE(model_id_list(m).empty());
  const auto two = ByteWriter().u32(1).u32(8).u32(9).take();
  m.tiny = two;
  // Here the count is the limit: two whole words follow, but only the first is taken.
  EXPECT_EQ(model_id_list(m), (std::vector<std::uint32_t>{8}));
  m.tiny = {};
  EXPECT_TRUE(model_id_list(m).empty());
}

TEST(ReadModelInfo, FillsOnlyEmptySlots) {
  ModelFixture f = one_mesh();
  // The fixture fills slot 0 only, which leaves slots 1 and 2 free for geometry from a second
  // file.
  f.slot_count = 3;
  const auto file = f.build();
  auto m = read_model(file);
  ASSERT_TRUE(m.has_value()) << kq::display(m.error());

  auto group = GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  const auto extra = build_ucfx({geom_node({{2, GeometryKind::Skin, {group}}})});
  // Each palette entry is a run, given as first value and length: {3, 2} stands for 3, 4 and {10,
  // 1} for 10.
  group.palette = {{3, 2}, {10, 1}};
  const auto skin = build_ucfx({geom_node({{2, GeometryKind::Skin, {group}}})});
  ASSERT_TRUE(read_model_info(*m, skin).has_value());
  ASSERT_TRUE(m->slots[2].has_value());
  EXPECT_EQ(m->slots[2]->kind, GeometryKind::Skin);
  // Indices 0, 1, 2 are looked up in the expanded palette 3, 4, 10. The mesh in slot 0 has no
  // palette and yields nothing.
  EXPECT_EQ(mesh_shape_triangles(m->slots[2]->groups[0]), (std::vector<std::uint16_t>{3, 4, 10}));
  EXPECT_TRUE(mesh_shape_triangles(m->slots[0]->groups[0]).empty());

  // Slot 2 is taken now; slot 1 is still free but the whole part is refused.
  const auto again = build_ucfx({geom_node({{1, GeometryKind::Mesh, {group}}, {2, GeometryKind::Mesh, {group}}})});
  EXPECT_EQ(read_model_info(*m, again).error(), E{E::DuplicateSlot{2}});
  // Slot 1 comes first in the part and was free, so its staying empty shows that nothing is stored
  // unless every slot can be filled.
  EXPECT_FALSE(m->slots[1].has_value());

  EXPECT_EQ(read_model_info(*m, build_ucfx({})).error(), E{E::MissingSection{tag("GEOM")}});
  // A part may hold nothing beside its GEOM container: a known section such as INFO is refused
  // after it, and TINY before it.
  const auto trailing = build_ucfx({geom_node({}), ucfx_leaf("INFO", {})});
  EXPECT_EQ(read_model_info(*m, trailing).error(), (E{E::UnexpectedSection{tag("UCFX"), tag("INFO")}}));
  const auto first = build_ucfx({ucfx_leaf("TINY", {}), geom_node({})});
  EXPECT_EQ(read_model_info(*m, first).error(), (E{E::UnexpectedSection{tag("UCFX"), tag("TINY")}}));
  (void)extra;
}

TEST(LodComplete, SegmentsAndLevels) {
  Model m;
  // With no segments there is nothing to miss, so the level counts as complete.
  EXPECT_TRUE(lod_complete(m, 0));
  m.slots.resize(2);
  m.slots[0] = GeometrySlot{};
  // Segment 0 puts the filled slot 0 in level 0, and segment 1 puts the empty slot 1 in level 1.
  m.segments = {{0, 0, 0x01}, {0, 1, 0x02}};
  EXPECT_TRUE(lod_complete(m, 0));
  EXPECT_FALSE(lod_complete(m, 1));
  // No segment belongs to level 2, so it is complete although slot 1 is empty. Level 8 lies beyond
  // the eight mask bits and gives the same answer.
  EXPECT_TRUE(lod_complete(m, 2));
  EXPECT_TRUE(lod_complete(m, 8));
}

}  // namespace
}  // namespace kq::assets
