/*
 * Checks the reading of scatter files, which hold meshes, instances, runs that give a stretch of
 * instances to one mesh, and patches that group runs. One valid spec serves as the base: the first
 * test reads it back, and the error cases each change a copy of it and compare the message. Runs
 * must cover the instances, and patches the runs, in order without gaps or overlaps.
 */
#include "kq-assets/table/scatter.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/scatter_builder.hpp"

namespace kq::assets {
namespace {

using testing::ScatterMeshSpec;
using testing::ScatterSpec;

// The smallest useful mesh: three positions of 12 bytes each, 36 in all, and one triangle.
ScatterMeshSpec triangle_mesh() {
  ScatterMeshSpec m;
  m.decl = testing::position_decl();
  testing::ByteWriter v;
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) v.f32(f);
  m.vertices = v.take();
  m.indices = {0, 1, 2};
  return m;
}

// Two meshes, runs (0, 5) and (5, 3) over eight instances, two patches of one run each.
ScatterSpec valid_spec() {
  // Everything here has to stay consistent, since each error case expects its own change to be the
  // first fault the reader meets.
  ScatterSpec s;
  s.meshes = {triangle_mesh(), triangle_mesh()};
  s.runs = {{0, 5, 0}, {5, 3, 1}};
  s.patches = {{{1, 2, 3}, 0, 1}, {{4, 5, 6}, 1, 1}};
  s.instances.assign(8, {});
  // Twelve half floats per instance, 24 bytes. Among them are 1, 2, the smallest subnormal and
  // minus infinity; the NaN goes into the last instance.
  s.instances[0] = {0x3C00, 0, 0, 0x4000, 0, 0x3C00, 0, 0x0001, 0, 0, 0x3C00, 0xFC00};
  s.instances[7][5] = 0x7E00;
  return s;
}

TEST(Scatter, ReadsMeshesPatchesRunsAndInstances) {
  // The bytes need a name that outlives scatter, because the vertices of each mesh point into
  // them.
  const auto bytes = valid_spec().build();
  auto scatter = read_scatter(bytes);
  ASSERT_TRUE(scatter) << kq::display(scatter.error());
  ASSERT_EQ(scatter->meshes.size(), 2u);
  const ScatterMesh& m = scatter->meshes[0];
  EXPECT_EQ(m.stride, 12u);
  EXPECT_EQ(m.vertex_count, 3u);
  EXPECT_EQ(m.info, (std::array<uint32_t, 5>{10, 11, 12, 13, 14}));
  EXPECT_EQ(m.material.textures, (std::vector<uint32_t>{0x5C4B}));
  EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2}));
  ASSERT_EQ(m.declaration.size(), 1u);
  // The vertices are a view into the file's bytes.
  EXPECT_GE(m.vertices.data(), bytes.data());
  EXPECT_LT(m.vertices.data(), bytes.data() + bytes.size());
  EXPECT_EQ(scatter_positions(m.batch()),
            (std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(scatter_indices(m.batch()), (std::vector<std::array<uint16_t, 3>>{{0, 1, 2}}));

  EXPECT_EQ(scatter->runs, (std::vector<ScatterRun>{{0, 5, 0}, {5, 3, 1}}));
  ASSERT_EQ(scatter->patches.size(), 2u);
  EXPECT_EQ(scatter->patches[1].origin, (std::array<float, 3>{4, 5, 6}));
  EXPECT_EQ(scatter->patches[1].first_run, 1);
  EXPECT_EQ(scatter->patches[0].values12, (std::array<uint32_t, 4>{100, 101, 102, 103}));
  EXPECT_EQ(scatter->patches[0].values44, (std::array<uint32_t, 2>{108, 109}));
  ASSERT_EQ(scatter->instances.size(), 8u);
  const auto& t = scatter->instances[0];
  EXPECT_EQ(t[0], 1.0f);
  EXPECT_EQ(t[3], 2.0f);
  EXPECT_EQ(t[7], 0x1p-24f);  // subnormal kept
  EXPECT_EQ(t[11], -INFINITY);
  EXPECT_TRUE(std::isnan(scatter->instances[7][5]));
  // Half 0x7E00 keeps its quiet NaN bits when widened, so the exact pattern is compared; NaN is
  // never equal to itself.
  EXPECT_EQ(std::bit_cast<uint32_t>(scatter->instances[7][5]), 0x7FC00000u);
}

// A container with no sections at all is an empty scatter, whereas one that has sections but no
// INFO is an error.
TEST(Scatter, EmptyFileReadsEmpty) {
  auto empty = read_scatter(testing::build_ucfx({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->meshes.empty());
  EXPECT_TRUE(empty->instances.empty());
}

TEST(Scatter, Errors) {
  struct Case {
    const char* name;
    std::vector<testing::UcfxNode> sections;
    std::string display;
  };
  std::vector<Case> cases;
  // Stores the sections, not the built bytes, so that these cases and those edited by hand go
  // through the same build step in the loop below.
  auto add = [&](const char* name, const ScatterSpec& s, const char* display) {
    cases.push_back({name, s.sections(), display});
  };
  // Removes top-level sections only; the INFO inside each SCRB stays.
  auto without = [](const char* name, std::vector<testing::UcfxNode> sections) {
    std::erase_if(sections, [&](const testing::UcfxNode& n) {
      return n.tag == testing::tag_of(name);
    });
    return sections;
  };
  cases.push_back({"sections but no INFO", without("INFO", valid_spec().sections()),
                   "missing INFO section"});
  {
    auto sections = valid_spec().sections();
    sections[0].payload.resize(7);
    cases.push_back({"INFO of 7 bytes", sections, "truncated: needed 4 bytes at 0x4"});
  }
  {
    ScatterSpec s = valid_spec();
    // The count is set by hand so that INFO keeps saying 2 when a third mesh is added.
    s.mesh_count = 2;
    s.meshes.push_back(triangle_mesh());
    add("M = 2 with three SCRB sections", s, "INFO says 2 meshes, found 3");
  }
  // Each part of a mesh, taken away in turn.
  struct Part {
    const char* path;
    std::vector<size_t> at;  // child positions from the SCRB down
  };
  // Positions follow the order of the children: INFO, MTRL, STRM and IBUF in an SCRB, info, decl
  // and data in a STRM. So {2, 1} means the decl of the STRM.
  for (const Part& p : {Part{"SCRB/INFO", {0}}, Part{"SCRB/MTRL", {1}}, Part{"SCRB/STRM", {2}},
                        Part{"STRM/info", {2, 0}}, Part{"STRM/decl", {2, 1}},
                        Part{"STRM/data", {2, 2}}, Part{"SCRB/IBUF", {3}},
                        Part{"IBUF/info", {3, 0}}, Part{"IBUF/data", {3, 1}}}) {
    auto sections = valid_spec().sections();
    auto* node = &sections[2];  // the second mesh
    // Stops one level early, at the parent of the part; the last position is used on the next
    // line.
    for (size_t k = 0; k + 1 < p.at.size(); ++k) node = &node->children[p.at[k]];
    // The part is renamed rather than erased, so its bytes and the positions of its neighbours
    // stay as they were.
    node->children[p.at.back()].tag = testing::tag_of("XXXX");
    cases.push_back({p.path, sections, std::string("missing ") + p.path + " section"});
  }
  {
    // A leaf without bytes counts as missing: INFO with children.
    auto sections = valid_spec().sections();
    sections[1].children[0] = testing::ucfx_node("INFO", {testing::ucfx_leaf("INFO", {})});
    cases.push_back({"SCRB/INFO with children", sections, "missing SCRB/INFO section"});
    sections = valid_spec().sections();
    // The mesh INFO is five 32-bit values, 20 bytes; with 19, the fifth at 0x10 no longer fits.
    sections[1].children[0].payload.resize(19);
    cases.push_back({"SCRB/INFO of 19 bytes", sections, "truncated: needed 4 bytes at 0x10"});
    sections = valid_spec().sections();
    sections[1].children[2].children[0].payload.resize(9);
    cases.push_back({"STRM/info of 9 bytes", sections, "truncated: needed 4 bytes at 0x8"});
    sections = valid_spec().sections();
    sections[1].children[1].payload.resize(50);
    cases.push_back({"short material", sections, "truncated: needed 4 bytes at 0x30"});
  }
  {
    ScatterSpec s = valid_spec();
    // Keeps just the first 8 bytes of the declaration, so the search for an end record runs out of
    // data.
    s.meshes[1].decl.resize(8);
    s.meshes[1].decl[0] = 0;
    add("declaration without its end", s, "mesh 1: declaration has no end record");
    s = valid_spec();
    // 37 bytes for 3 vertices of 12: the length must be exactly 36, and a spare byte is an error
    // too.
    s.meshes[0].vertices.push_back(0);
    add("vertex bytes one too many", s, "mesh 0: 3 vertices of 12 bytes need 0x24 bytes, got 0x25");
    s = valid_spec();
    s.meshes[0].indices = {0, 1, 3};
    add("index equal to the vertex count", s, "mesh 0: index 3 is past the 3 vertices");
  }
  {
    auto sections = valid_spec().sections();
    // Three 16-bit indices take 6 bytes, and the added one makes 7.
    sections[1].children[3].children[1].payload.push_back(0);
    cases.push_back({"IBUF/data of an odd length", sections,
                     "IBUF/data is 0x7 bytes for 3 records"});
  }
  {
    ScatterSpec s = valid_spec();
    s.instance_count = 9;
    // The instances grow along with the count, so the INST length is right and only the run
    // coverage is wrong. The runs end at 8, and the error names run 2, one past the last.
    s.instances.resize(9);
    add("runs covering 8 of 9 instances", s,
        "run 2 does not continue the instances in order, or names a missing mesh");
    s = valid_spec();
    s.runs[1].mesh = 2;
    add("run naming a missing mesh", s,
        "run 1 does not continue the instances in order, or names a missing mesh");
    s = valid_spec();
    // Run 0 covers instances 0 to 4, so run 1 has to start at 5.
    s.runs[1].first_instance = 4;
    add("runs overlapping", s,
        "run 1 does not continue the instances in order, or names a missing mesh");
    s = valid_spec();
    // The patches now cover run 0 alone. As with the runs, a shortfall at the end is reported one
    // past the last patch.
    s.patches[1].run_count = 0;
    add("patches short of the runs", s, "patch 2 does not continue the runs in order");
    s = valid_spec();
    s.patches[1].first_run = 2;
    add("patch with a gap", s, "patch 1 does not continue the runs in order");
    s = valid_spec();
    // Two records are present, 0x70 bytes, where three are announced.
    s.patch_count = 3;
    add("PTCH short of P records", s, "PTCH is 0x70 bytes for 3 records");
    s = valid_spec();
    s.run_count = 1;
    add("PTMS past Q records", s, "PTMS is 0x10 bytes for 1 records");
  }
  {
    auto sections = valid_spec().sections();
    sections.back().payload.push_back(0);
    cases.push_back({"INST of 24 x K + 1 bytes", sections, "INST is 0xc1 bytes for 8 records"});
    cases.push_back({"no PTMS", without("PTMS", valid_spec().sections()), "missing PTMS section"});
    // With both gone, PTCH is the one reported, so it is looked up before INST.
    cases.push_back({"no INST and no PTCH", without("PTCH", without("INST", valid_spec().sections())),
                     "missing PTCH section"});
  }
  for (const auto& c : cases) {
    // The built bytes last only for this statement, which is enough because just the error is read
    // afterwards.
    auto r = read_scatter(testing::build_ucfx(c.sections));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(kq::display(r.error()), c.display) << c.name;
  }
  // An index one below the vertex count is accepted.
  ScatterSpec ok = valid_spec();
  // Index 2 is the highest that 3 vertices allow. Repeated indices and a count that is not a
  // multiple of three are accepted as well.
  ok.meshes[0].indices = {2, 2, 1, 0};
  const auto bytes = ok.build();
  EXPECT_TRUE(read_scatter(bytes));
  auto bad = read_scatter(std::vector<uint8_t>{1, 2, 3, 4});
  ASSERT_FALSE(bad);
  // A failure of the container itself comes through as a UcfxError inside the scatter error.
  ASSERT_TRUE(bad.error().as<UcfxError>());
}

}  // namespace
}  // namespace kq::assets
