// Scatter entries into instanced batches: placement, degenerate instances, the removal of
// empty batches by swapping, and the vertex defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-assets/testing/scatter_builder.hpp"
#include "kq-engine/stream/scatter_cell.hpp"

namespace kq::engine {
namespace {

namespace kt = kq::assets::testing;

// The tests describe a scatter entry as a ScatterSpec, build it to bytes, parse those with
// read_scatter and let scatter_cell_instances append the resulting batches to a vector. Each mesh
// carries a tag in its geometry, so a batch can be recognised after it has moved. The last test
// hands raw bytes to build_cell_scatter_from instead, to cover an entry that does not parse.
// Instance numbers are half floats: 0x3C00 is 1.0 and 0x4000 is 2.0.
constexpr std::uint16_t kOne = 0x3C00, kTwo = 0x4000;

// The tag becomes y of the third vertex, so vertex_float(batch, 2, 1) tells which mesh a batch
// came from.
kt::ScatterMeshSpec mesh(std::uint16_t tag) {
  kt::ScatterMeshSpec m;
  m.decl = kt::position_decl();
  kt::ByteWriter v;
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, static_cast<float>(tag), 0.f}) v.f32(f);
  m.vertices = v.take();
  m.indices = {0, 1, 2};
  return m;
}

// Three rows of four half floats, with the translation last in each row; tx is therefore element
// 3.
std::array<std::uint16_t, 12> unit_at(std::uint16_t tx) { return {kOne, 0, 0, tx, 0, kOne, 0, 0, 0, 0, kOne, 0}; }

// The caller owns the bytes through `keep`, so they outlive the entry. A parse error fails the
// test but still returns an empty entry.
assets::Scatter read(const kt::ScatterSpec& spec, std::vector<std::uint8_t>& keep) {
  keep = spec.build();
  auto s = assets::read_scatter(keep);
  EXPECT_TRUE(s) << kq::display(s.error());
  return s ? *s : assets::Scatter{};
}

// `index` counts floats within one vertex: 1 is position y, 4 is normal y, 6 the first texture
// coordinate.
float vertex_float(const ScatterBatch& b, std::size_t vertex, std::size_t index) {
  float f;
  std::memcpy(&f, b.vertices.data() + vertex * kScatterVertexSize + index * 4, 4);
  return f;
}

TEST(ScatterCellInstances, PlacesInstancesAtPatchAndCellOrigin) {
  kt::ScatterSpec spec;
  spec.meshes = {mesh(1)};
  spec.runs = {{0, 2, 0}};
  spec.patches = {{{10, 0, 0}, 0, 1}};
  spec.instances = {unit_at(0), unit_at(kTwo)};
  std::vector<std::uint8_t> bytes;
  const auto entry = read(spec, bytes);
  std::vector<ScatterBatch> out;
  scatter_cell_instances(out, entry, {100, 5, 200});
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].instances.size(), 2u);
  // Cell 100 + patch 10 + instance 2 = 112; the translation sits in elements 12 to 14.
  EXPECT_EQ(out[0].instances[1][12], 112.0f);
  EXPECT_EQ(out[0].instances[1][13], 5.0f);
  EXPECT_EQ(out[0].instances[1][14], 200.0f);
  EXPECT_EQ(out[0].instances[0][0], 1.0f);
  EXPECT_EQ(out[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  // No normals and no texture coordinates in the stream: up, and (0, 0).
  EXPECT_EQ(vertex_float(out[0], 2, 4), 1.0f);
  EXPECT_EQ(vertex_float(out[0], 2, 6), 0.0f);
}

TEST(ScatterCellInstances, CollapsedFirstColumnIsDroppedOtherColumnsAreNot) {
  kt::ScatterSpec spec;
  spec.meshes = {mesh(1)};
  spec.runs = {{0, 2, 0}};
  spec.patches = {{{0, 0, 0}, 0, 1}};
  // The first instance has zeros in elements 0, 4 and 8 and is dropped; the second keeps a 1 in
  // element 0 and stays.
  spec.instances = {{0, 0, 0, 0, 0, kOne, 0, 0, 0, 0, kOne, 0}, {kOne, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  std::vector<std::uint8_t> bytes;
  const auto entry = read(spec, bytes);
  std::vector<ScatterBatch> out;
  scatter_cell_instances(out, entry, {0, 0, 0});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].instances.size(), 1u);
}

TEST(ScatterCellInstances, EmptyBatchesAreSwappedOutAndLaterEntriesCountFromTheirOwnFirstBatch) {
  // Batches A, B, C; A gets no instance: the result is C, B.
  kt::ScatterSpec first;
  first.meshes = {mesh(1), mesh(2), mesh(3)};
  // A run is first instance, count and batch index; no run names batch 0.
  first.runs = {{0, 1, 1}, {1, 1, 2}};
  first.patches = {{{0, 0, 0}, 0, 2}};
  first.instances = {unit_at(0), unit_at(0)};
  std::vector<std::uint8_t> b1, b2;
  const auto e1 = read(first, b1);
  std::vector<ScatterBatch> out;
  scatter_cell_instances(out, e1, {0, 0, 0});
  ASSERT_EQ(out.size(), 2u);
  // The last batch fills the removed one's slot, so the output order is not the mesh order.
  EXPECT_EQ(vertex_float(out[0], 2, 1), 3.0f);
  EXPECT_EQ(vertex_float(out[1], 2, 1), 2.0f);
  // A second entry's batch index 0 is its own first batch.
  kt::ScatterSpec second;
  second.meshes = {mesh(4)};
  second.runs = {{0, 1, 0}};
  second.patches = {{{0, 0, 0}, 0, 1}};
  second.instances = {unit_at(0)};
  const auto e2 = read(second, b2);
  // `out` already holds two batches. Counted from its start, index 0 would give the instance to
  // batch C.
  scatter_cell_instances(out, e2, {0, 0, 0});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(vertex_float(out[2], 2, 1), 4.0f);
  EXPECT_EQ(out[2].instances.size(), 1u);
}

TEST(BuildCellScatter, UnreadableEntryIsLoggedAndSkipped) {
  kt::ScatterSpec spec;
  spec.meshes = {mesh(1)};
  spec.runs = {{0, 1, 0}};
  spec.patches = {{{0, 0, 0}, 0, 1}};
  spec.instances = {unit_at(0)};
  kq::ScopedLogCapture logs;
  const auto out = build_cell_scatter_from({std::vector<std::uint8_t>{1, 2, 3}, spec.build()}, 0xCE11, {0, 0, 0});
  EXPECT_EQ(out.size(), 1u);
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("scatter in cell 0000ce11: ")) << lines[0];
}

}  // namespace
}  // namespace kq::engine
