/*
 * Pins the exact text of the paint log's summary and mesh lines, including empty lists and empty
 * meshes.
 */
#include "kq-alpha/overlay/paint_log.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kq::alpha;

TEST(PaintLog, SummaryLine) {
  const uint64_t set[] = {1, 7};
  EXPECT_EQ(paint_summary_line(2, "Bgra8UnormSrgb", 1280, 720, set),
            "paint: 2 primitives to Bgra8UnormSrgb [1280, 720]; textures set [1, 7]");
  EXPECT_EQ(paint_summary_line(0, "Rgba8Unorm", 1, 1, {}),
            "paint: 0 primitives to Rgba8Unorm [1, 1]; textures set []");
}

TEST(PaintLog, MeshLines) {
  // Only the third vertex counts as dark: the first is white, and the second has alpha 64 where 65
  // is enough. The second still widens the bounds and the alpha range.
  const PaintVertex verts[] = {
      {10, 20, {255, 255, 255, 255}},
      {-5, 40.5f, {8, 0, 0, 64}},   // dark red but too transparent to count
      {30, 2, {15, 9, 9, 65}},      // dark
  };
  EXPECT_EQ(paint_mesh_line(3, true, verts, 6, {0, 0, 1280, 720}),
            "paint: 3 3 verts 6 indices, bounds [-5.0, 2.0]..[30.0, 40.5], clip [0.0, 0.0]..[1280.0, "
            "720.0], alpha 64..255, 1 dark");
  // An empty mesh, and one whose texture was never uploaded.
  EXPECT_EQ(paint_mesh_line(9, false, {}, 0, {1, 2, 3, 4}),
            "paint: 9 (NOT UPLOADED) 0 verts 0 indices, bounds [inf, inf]..[-inf, -inf], clip "
            "[1.0, 2.0]..[3.0, 4.0], alpha 255..0, 0 dark");
}

}  // namespace
