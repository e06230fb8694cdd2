/*
 * Tests the readers that turn UCFX container bytes into terrain: a single group, a file of patches
 * with materials, and a file holding one group. A fixture group is turned into section nodes,
 * build_ucfx packs them, and the reader under test parses the bytes again. Faults can therefore be
 * planted in the fixture's records, where the lengths still agree, or later in the sections, where
 * they need not. The error tables start from a valid fixture, break it in one place and compare
 * the error value and, for some rows, its text.
 */
#include "kq-assets/model/terrain.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/terrain_builder.hpp"

namespace kq::assets {
namespace {

using namespace testing;
using E = TerrainError;

// Five vertices, eight indices, and ranges over the first three.
TerrainGroupFixture small_group(std::size_t ranges = 1) {
  TerrainGroupFixture g;
  // A position takes 12 bytes, so the vertex stream is 5 * 12 = 60 bytes and the highest valid
  // index is 4.
  g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
  // Eight 16-bit indices fill 16 bytes of IBUF/data. The repeated 4s are there to make degenerate
  // triangles when the list is read as a strip.
  g.indices = {0, 1, 2, 3, 4, 4, 4, 3};
  // A range draws one triangle from index 0 and names vertices 0 to 3, well inside the group, so a
  // test can push a single field out of bounds. It takes 20 bytes in PRMT.
  for (std::size_t k = 0; k < ranges; ++k) g.ranges.push_back({7, 0, 0, 1, 0, 3, 9});
  return g;
}

// Wraps the sections in one GRUP node and reads them back as group number 3, the number the
// expected errors carry. INFO is passed beside the tree because the group reader takes it as a
// separate argument.
std::expected<TerrainGroup, TerrainError> read_group(const std::vector<UcfxNode>& sections,
                                                     std::optional<std::vector<std::uint8_t>> info,
                                                     std::vector<std::uint8_t>& keep) {
  // The container bytes go into the caller's vector, so they outlive this call along with the
  // returned group. Passing the same vector again replaces them.
  keep = build_ucfx({ucfx_node("GRUP", sections)});
  auto tree = parse_ucfx(keep);
  EXPECT_TRUE(tree.has_value());
  // Static for the same reason: the INFO bytes must still exist after the return. The next call
  // with INFO overwrites them.
  static std::vector<std::uint8_t> info_keep;
  std::optional<Bytes> info_bytes;
  if (info) {
    info_keep = *info;
    info_bytes = Bytes(info_keep);
  }
  return read_terrain_group(*tree, 0, info_bytes, 3);
}

// Looks at one level only, not at children, and returns the first match or null. The pointer goes
// stale once nodes are added to or erased from that vector.
UcfxNode* find(std::vector<UcfxNode>& level, std::string_view t) {
  for (auto& n : level) {
    if (n.tag == tag_of(t)) return &n;
  }
  return nullptr;
}

// Checks how a run table cuts the range list into runs, then how strip indices become triangles.
TEST(ReadTerrainGroup, ReadsRangesPositionsAndStrips) {
  auto g = small_group(6);
  // The table is read as pairs of count and start: 2 from 0, 3 from 2, 1 from 5. The counts add to
  // 6, the number of ranges, which is what makes the split valid.
  g.run_table = std::array<std::uint32_t, 9>{2, 0, 3, 2, 1, 5, 0, 0, 0};
  g.first_count = 6;
  std::vector<std::uint8_t> keep;
  auto sections = g.sections();
  // With a run table set, the fixture puts INFO first. It is copied out before the erase, since
  // read_group wants it apart from the GRUP sections.
  const auto info = sections[0].payload;
  sections.erase(sections.begin());
  auto r = read_group(sections, info, keep);
  ASSERT_TRUE(r.has_value()) << kq::display(r.error());
  EXPECT_EQ(r->ranges.size(), 6u);
  EXPECT_EQ(terrain_range_run(*r, 0).size(), 2u);
  // Comparing addresses shows that a run is a view into ranges and not a copy.
  EXPECT_EQ(terrain_range_run(*r, 1).data(), r->ranges.data() + 2);
  EXPECT_EQ(terrain_range_run(*r, 1).size(), 3u);
  EXPECT_EQ(terrain_range_run(*r, 2).data(), r->ranges.data() + 5);
  EXPECT_TRUE(terrain_range_run(*r, 3).empty());
  EXPECT_EQ(terrain_positions(*r)[4], (Vec3{2, 0, 1}));

  // Counts adding to 5 over 6 ranges: run 0 is all of them, runs 1 and 2 empty.
  r->run_table = {2, 0, 2, 2, 1, 5, 0, 0, 0};
  EXPECT_EQ(terrain_range_run(*r, 0).size(), 6u);
  EXPECT_TRUE(terrain_range_run(*r, 1).empty());
  // A run past the list falls back to the default.
  r->run_table = {2, 0, 3, 2, 1, 6, 0, 0, 0};
  EXPECT_TRUE(terrain_range_run(*r, 2).empty());
  EXPECT_EQ(terrain_range_run(*r, 0).size(), 2u);

  // The strip (2, 3, 4, 4, 4) gives (2, 3, 4) only: its other windows are degenerate. A
  // range past the indices gives nothing.
  EXPECT_EQ(terrain_group_indices(*r, {0, 0, 2, 3, 0, 4, 0}), (std::vector<Triangle16>{{2, 3, 4}}));
  EXPECT_TRUE(terrain_group_indices(*r, {0, 0, 7, 1, 0, 4, 0}).empty());
}

// INFO's first count decides where the range list is cut: of 5 ranges, 3 go to ranges and the
// other 2 to further_ranges.
TEST(ReadTerrainGroup, SplitsByTheInfoCounts) {
  auto g = small_group(5);
  g.run_table = std::array<std::uint32_t, 9>{};
  g.first_count = 3;
  auto sections = g.sections();
  const auto info = sections[0].payload;
  sections.erase(sections.begin());
  std::vector<std::uint8_t> keep;
  auto r = read_group(sections, info, keep);
  ASSERT_TRUE(r.has_value()) << kq::display(r.error());
  EXPECT_EQ(r->ranges.size(), 3u);
  EXPECT_EQ(r->further_ranges.size(), 2u);
  // Without INFO, every range is in the first list.
  auto plain = read_group(sections, std::nullopt, keep);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->ranges.size(), 5u);
  EXPECT_TRUE(plain->run_table.empty());
}

// Breaks a valid group in one place per row, going from PRMT through STRM and IBUF to the ranges
// themselves.
TEST(ReadTerrainGroup, ChecksInOrder) {
  struct Case {
    const char* name;
    // Edits the fixture before it becomes sections, so section lengths stay consistent and only
    // the values are wrong.
    std::function<void(TerrainGroupFixture&)> records;
    // Edits the finished sections, which is how lengths get out of step and sections go missing.
    std::function<void(std::vector<UcfxNode>&)> sections;
    E error;
    // Null where the wording is not checked; the error value is compared for every row.
    const char* text;
  };
  const auto none = [](TerrainGroupFixture&) {};
  const auto same = [](std::vector<UcfxNode>&) {};
  // Without INFO the PRMT length is judged by whole 20-byte records: 45 bytes hold two, so 40 is
  // expected. The index count 0xFFFFFFFE doubled does not fit in 32 bits, and the expected length
  // is reported as 0xFFFFFFFF instead of a wrapped small number. A range of one triangle from
  // index 6 needs indices 6, 7 and 8, one more than the eight present.
  const Case cases[] = {
      {"no PRMT", none, [](auto& s) { s.erase(s.begin()); }, E::MissingSection{"PRMT"}, "missing PRMT section"},
      {"PRMT of 45 bytes", none, [](auto& s) { find(s, "PRMT")->payload.resize(45); },
       E::SectionLength{"PRMT", 45, 40}, "PRMT is 0x2d bytes, expected 0x28"},
      {"no STRM", none, [](auto& s) { s.erase(s.begin() + 1); }, E::MissingSection{"STRM"}, nullptr},
      {"no STRM/decl", none, [](auto& s) { auto& c = find(s, "STRM")->children; c.erase(c.begin() + 1); },
       E::MissingSection{"STRM/decl"}, nullptr},
      {"short STRM/info", none, [](auto& s) { find(s, "STRM")->children[0].payload.resize(9); },
       E::Truncated{8, 4}, "truncated: needed 4 bytes at 0x8"},
      {"bad declaration", none, [](auto& s) { find(s, "STRM")->children[1].payload.resize(12); },
       E::Vertex{3, VertexDeclError::DeclLength{12}},
       "group 3: declaration is 0xc bytes, not a whole number of records"},
      {"vertex data", none, [](auto& s) { find(s, "STRM")->children[2].payload.pop_back(); },
       E::Vertex{3, VertexDeclError::StreamLength{5, 12, 60, 59}}, nullptr},
      {"position of index 1", [](auto& g) { g.declaration[0].usage_index = 1; }, same, E::NoPosition{3},
       "group 3 has no position element"},
      {"no IBUF", none, [](auto& s) { s.pop_back(); }, E::MissingSection{"IBUF"}, nullptr},
      {"short IBUF/info", none, [](auto& s) { find(s, "IBUF")->children[0].payload.resize(2); },
       E::Truncated{0, 4}, nullptr},
      {"IBUF/data length", none, [](auto& s) { find(s, "IBUF")->children[1].payload.push_back(0); },
       E::SectionLength{"IBUF/data", 17, 16}, "IBUF/data is 0x11 bytes, expected 0x10"},
      {"negative index count", none, [](auto& s) { patch_u32(find(s, "IBUF")->children[0].payload, 0, 0xFFFFFFFE); },
       E::SectionLength{"IBUF/data", 16, 0xFFFFFFFF}, nullptr},
      {"index past the vertices", [](auto& g) { g.indices[6] = 5; }, same, E::IndexPastEnd{3, 5, 5},
       "group 3: index 5 is past the 5 vertices"},
      {"range past the indices", [](auto& g) { g.ranges[0].first_index = 6; g.ranges[0].triangle_count = 1; },
       same, E::RangeOutside{3, 0}, "group 3: range 0 is outside the group's indices or vertices"},
      {"range vertices", [](auto& g) { g.ranges[0].highest_vertex = 5; }, same, E::RangeOutside{3, 0}, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh group for each row keeps one row's damage out of the next.
    auto g = small_group();
    c.records(g);
    auto sections = g.sections();
    c.sections(sections);
    std::vector<std::uint8_t> keep;
    auto r = read_group(sections, std::nullopt, keep);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name << ": " << kq::debug(r.error());
    if (c.text) {
      EXPECT_EQ(kq::display(r.error()), c.text) << c.name;
    }
  }
  // With INFO: its own length, then the PRMT length it implies.
  auto g = small_group();
  std::vector<std::uint8_t> keep;
  // INFO is two counts and nine run table words, 11 * 4 = 44 bytes, so 40 is refused.
  auto bad_info = read_group(g.sections(), std::vector<std::uint8_t>(40), keep);
  EXPECT_EQ(bad_info.error(), (E{E::SectionLength{"group INFO", 40, 44}}));
  // Counts of 3 and 2 call for 5 * 20 = 100 bytes of PRMT, but the fixture's single range supplies
  // 20.
  auto counts = ByteWriter().u32(3).u32(2).zeros(36).take();
  auto bad_prmt = read_group(g.sections(), counts, keep);
  EXPECT_EQ(bad_prmt.error(), (E{E::SectionLength{"PRMT", 20, 100}}));
}

// Reads a valid file of two patches with one and two groups, and checks that values land in the
// right patch and material.
TEST(ReadTerrain, PatchesAndMaterials) {
  auto second = small_group();
  // The highest material index that two materials allow.
  second.ranges[0].material = 1;
  const auto file = build_ucfx(terrain_patch_file({fixture_material({0xABC}), fixture_material()},
                                                  {{small_group()}, {small_group(), second}}));
  auto t = read_terrain(file);
  ASSERT_TRUE(t.has_value()) << kq::display(t.error());
  ASSERT_EQ(t->patches.size(), 2u);
  EXPECT_EQ(t->patches[1].groups.size(), 2u);
  EXPECT_EQ(t->patches[0].bounds[9], 109u);
  // The offset is kept as raw 32-bit words, so the float is compared by its bits.
  EXPECT_EQ(t->patches[0].offset[2], std::bit_cast<std::uint32_t>(3.0f));
  EXPECT_EQ(t->info, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(t->materials.size(), 2u);
  // A material has 4 * 4 * 4 = 64 transform floats and the fixture numbers them through the file,
  // so the last one of material 1 is 64 + 63 = 127.
  EXPECT_EQ(t->materials[1].uv_transforms[3][3][3], 127.0f);
  EXPECT_EQ(first_nested_item(t->materials), 0xABCu);
  EXPECT_EQ(first_nested_item(std::vector<TerrainMaterial>{}), std::nullopt);
  // An item of 0 counts as no item, just like an empty material list.
  std::vector<TerrainMaterial> zero = {{fixture_material({0}), {}}};
  EXPECT_EQ(first_nested_item(zero), std::nullopt);
}

// Faults in a whole file: counts that disagree with the sections found, wrong lengths, missing
// sections and a material index out of range.
TEST(ReadTerrain, Errors) {
  struct Case {
    const char* name;
    std::function<void(std::vector<UcfxNode>&)> change;
    E error;
    const char* text;
  };
  auto second = small_group();
  second.ranges[0].material = 2;
  // The top level is INFO, MTRL, then one node per patch from t[2] on, whose children are INFO,
  // POFF and PRMG. The patch count is the last word of the 32-byte INFO, at offset 28. The
  // transforms end MTRL at 256 bytes per material, so cutting 12 bytes leaves 500 of 512.
  const Case cases[] = {
      {"patch count", [](auto& t) { patch_u32(t[0].payload, 28, 3); }, E::PatchCount{3, 2},
       "INFO says 3 patches, found 2"},
      {"group count", [](auto& t) { patch_u32(t[3].children[0].payload, 0, 4); }, E::GroupCount{1, 4, 2},
       "patch 1 says 4 groups, found 2"},
      {"UV transforms", [](auto& t) { t[1].payload.resize(t[1].payload.size() - 12); },
       E::SectionLength{"MTRL UV transforms", 500, 512},
       "MTRL UV transforms is 0x1f4 bytes, expected 0x200"},
      {"material record", [](auto& t) { t[1].payload.resize(100); }, E::Truncated{100, 4}, nullptr},
      {"INFO length", [](auto& t) { t[0].payload.push_back(0); }, E::SectionLength{"INFO", 33, 32}, nullptr},
      {"no MTRL", [](auto& t) { t.erase(t.begin() + 1); }, E::MissingSection{"MTRL"}, nullptr},
      {"POFF of 16", [](auto& t) { t[2].children[1].payload.resize(16); }, E::SectionLength{"POFF", 16, 12},
       "POFF is 0x10 bytes, expected 0xc"},
      {"no GEOM/INFO", [](auto& t) { t[2].children.erase(t[2].children.begin()); },
       E::MissingSection{"GEOM/INFO"}, nullptr},
      {"no PRMG/INFO", [](auto& t) { auto& c = t[2].children[2].children; c.erase(c.begin()); },
       E::MissingSection{"PRMG/INFO"}, nullptr},
  };
  const std::vector<MaterialRecord> materials = {fixture_material(), fixture_material()};
  for (const auto& c : cases) {
    auto top = terrain_patch_file(materials, {{small_group()}, {small_group(), small_group()}});
    c.change(top);
    const auto file = build_ucfx(top);
    auto t = read_terrain(file);
    ASSERT_FALSE(t.has_value()) << c.name;
    EXPECT_EQ(t.error(), c.error) << c.name << ": " << kq::debug(t.error());
    if (c.text) {
      EXPECT_EQ(kq::display(t.error()), c.text) << c.name;
    }
  }
  // Material 2 of 2 in the file's third group (the first group of patch 2) fails; the same
  // range in the further list passes.
  auto bad = build_ucfx(terrain_patch_file(materials, {{small_group()}, {small_group()}, {second}}));
  auto t = read_terrain(bad);
  ASSERT_FALSE(t.has_value());
  // Groups are numbered from 0 across the whole file and not within a patch, hence group 2 here.
  // With two materials only 0 and 1 are valid.
  EXPECT_EQ(t.error(), (E{E::RangeMaterial{2, 2, 2}}));
  EXPECT_EQ(kq::display(t.error()), "group 2: a range uses material 2 of 2");
  auto further = second;
  // Setting a run table makes the fixture write INFO, and a first count of 0 then moves its only
  // range to the further list.
  further.run_table = std::array<std::uint32_t, 9>{};
  further.first_count = 0;
  auto ok = build_ucfx(terrain_patch_file(materials, {{further}}));
  EXPECT_TRUE(read_terrain(ok).has_value());
}

// Covers the file form with a single group, where the material list may be empty.
TEST(ReadTerrainGeometry, OneGroup) {
  const auto file = build_ucfx(terrain_geometry_file({}, small_group()));
  auto g = read_terrain_geometry(file);
  ASSERT_TRUE(g.has_value()) << kq::display(g.error());
  EXPECT_TRUE(g->materials.empty());
  EXPECT_EQ(g->info, 0x1F0u);
  EXPECT_EQ(g->bounds[0], 200u);
  EXPECT_EQ(g->group.ranges.size(), 1u);

  const auto two = build_ucfx(terrain_geometry_file({fixture_material(), fixture_material({5})}, small_group()));
  EXPECT_EQ(read_terrain_geometry(two)->materials.size(), 2u);

  auto top = terrain_geometry_file({}, small_group());
  // BNDS is the first child of the geometry node.
  top[2].children.erase(top[2].children.begin());
  const auto no_bnds = build_ucfx(top);
  EXPECT_EQ(read_terrain_geometry(no_bnds).error(), E{E::MissingSection{"BNDS"}});
  top = terrain_geometry_file({fixture_material()}, small_group());
  // The material's last word starts at 112, so losing one byte makes that 4-byte read fail.
  top[1].payload.pop_back();
  const auto cut = build_ucfx(top);
  EXPECT_EQ(read_terrain_geometry(cut).error(), (E{E::Truncated{112, 4}}));
  top = terrain_geometry_file({}, small_group());
  top[0].payload.resize(3);
  const auto short_info = build_ucfx(top);
  EXPECT_EQ(read_terrain_geometry(short_info).error(), (E{E::Truncated{0, 4}}));
  auto broken = read_terrain_geometry(std::vector<std::uint8_t>{'U', 'C', 'F', 'X'});
  ASSERT_NE(broken.error().as<UcfxError>(), nullptr);
  // The inner text is taken from the error itself, so this test does not depend on the container
  // reader's wording.
  const auto ucfx_text = kq::display(*broken.error().as<UcfxError>());
  EXPECT_EQ(kq::display(broken.error()), "container: " + ucfx_text);
  // The list holds the outer message first and then its cause.
  EXPECT_EQ(kq::error_messages(broken.error()),
            (std::vector<std::string>{"container: " + ucfx_text, ucfx_text}));
  EXPECT_NE(read_terrain(std::vector<std::uint8_t>{'U'}).error().as<UcfxError>(), nullptr);
}

}  // namespace
}  // namespace kq::assets
