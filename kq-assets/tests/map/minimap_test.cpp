#include "kq-assets/map/minimap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace kq::assets {
namespace {

using flash::Point;

bool is_nan_bits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits == 0x7FC00000u;
}

TEST(Minimap, SquareGridStartsEmpty) {
  const SquareGrid g = square_grid(3, 8000);
  ASSERT_EQ(g.cells.size(), 9u);
  for (float c : g.cells) EXPECT_TRUE(is_nan_bits(c));
  EXPECT_EQ(g.size, 3u);
  EXPECT_EQ(g.extent, 8000.0f);
  EXPECT_TRUE(square_grid(0, 8000).cells.empty());
}

// A world point at the centre of map cell (c, r) of an n-cell map over `extent`.
Vec3 at_cell_centre(float c, float r, float h, std::uint32_t n, float extent) {
  const float cell = extent / static_cast<float>(n);
  return {extent / 2 - (c + 0.5f) * cell, h, extent / 2 - (r + 0.5f) * cell};
}

TEST(Minimap, TerrainTrianglesSetTheCellsTheyCover) {
  // A 4 x 4 map of 40 m: cells 10 m wide; world x = +20 is column 0.
  const std::uint32_t n = 4;
  const float e = 40;
  const std::vector<Vec3> pos = {at_cell_centre(0, 0, 1, n, e), at_cell_centre(2, 0, 3, n, e),
                                 at_cell_centre(0, 2, 5, n, e)};
  const std::vector<std::uint16_t> strip = {0, 1, 2};
  const std::vector<TerrainRange> one = {{0, 0, 0, 1, 0, 2, 0}};
  SquareGrid g = square_grid(n, e);
  rasterize_terrain_strips(g, pos, strip, one, {0, 0, 0});
  // Vertices on cell centres set those cells (edges are inside with the tolerance), with the
  // barycentric heights in between; the far half of the square stays empty.
  EXPECT_FLOAT_EQ(g.cells[0], 1);
  EXPECT_FLOAT_EQ(g.cells[2], 3);
  EXPECT_FLOAT_EQ(g.cells[8], 5);
  EXPECT_FLOAT_EQ(g.cells[1], 2);
  EXPECT_FLOAT_EQ(g.cells[4], 3);
  EXPECT_FLOAT_EQ(g.cells[5], 4);
  EXPECT_TRUE(std::isnan(g.cells[6]));
  EXPECT_TRUE(std::isnan(g.cells[3]));
  // The offset moves the mesh and adds to its heights: one column further along -x.
  SquareGrid moved = square_grid(n, e);
  rasterize_terrain_strips(moved, pos, strip, one, {-10, 100, 0});
  EXPECT_TRUE(std::isnan(moved.cells[0]));
  EXPECT_FLOAT_EQ(moved.cells[1], 101);
  EXPECT_FLOAT_EQ(moved.cells[3], 103);
  // A later triangle overwrites.
  rasterize_terrain_strips(g, std::vector<Vec3>{pos[0], pos[1], pos[2]}, strip, one, {0, 10, 0});
  EXPECT_FLOAT_EQ(g.cells[0], 11);
}

TEST(Minimap, TerrainTrianglesThatAreSkipped) {
  const std::uint32_t n = 4;
  const float e = 40;
  const std::vector<Vec3> pos = {at_cell_centre(0, 0, 1, n, e), at_cell_centre(2, 0, 3, n, e),
                                 at_cell_centre(0, 2, 5, n, e), at_cell_centre(1, 0, 0, n, e)};
  struct Case {
    const char* what;
    std::vector<std::uint16_t> indices;
    std::vector<TerrainRange> groups;
  };
  const Case cases[] = {
      {"an index equal to the vertex count", {0, 1, 4}, {{0, 0, 0, 1, 0, 0, 0}}},
      {"no area", {0, 3, 1}, {{0, 0, 0, 1, 0, 0, 0}}},
      {"a strip past the index list", {0, 1, 2}, {{0, 0, 1, 1, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    SquareGrid g = square_grid(n, e);
    rasterize_terrain_strips(g, pos, c.indices, c.groups, {0, 0, 0});
    for (float v : g.cells) EXPECT_TRUE(std::isnan(v)) << c.what;
  }
  // An empty map draws nothing (its cell range is empty, not 0 .. 2^32 - 1).
  SquareGrid none = square_grid(0, e);
  rasterize_terrain_strips(none, pos, std::vector<std::uint16_t>{0, 1, 2}, std::vector<TerrainRange>{{0, 0, 0, 1}}, {0, 0, 0});
  EXPECT_TRUE(none.cells.empty());
}

TEST(Minimap, TerrainMeshDrawsItsSecondGroupListWhenItHasOne) {
  const std::uint32_t n = 4;
  const float e = 40;
  TerrainGroup mesh;
  mesh.declaration = {{0, 0, 0, DeclType::Float3, DeclUsage::Position}};
  const std::vector<Vec3> pos = {at_cell_centre(0, 0, 1, n, e), at_cell_centre(2, 0, 1, n, e),
                                 at_cell_centre(0, 2, 1, n, e), at_cell_centre(3, 3, 7, n, e),
                                 at_cell_centre(3, 1, 7, n, e), at_cell_centre(1, 3, 7, n, e)};
  std::vector<std::uint8_t> bytes(pos.size() * 12);
  std::memcpy(bytes.data(), pos.data(), bytes.size());
  mesh.stream.data = bytes;
  mesh.stream.stride = 12;
  mesh.vertex_count = static_cast<std::uint32_t>(pos.size());
  mesh.indices = {0, 1, 2, 3, 4, 5};
  mesh.ranges = {{0, 0, 0, 1, 0, 0, 0}};
  mesh.further_ranges = {{0, 0, 3, 1, 0, 0, 0}};
  SquareGrid g = square_grid(n, e);
  rasterize_terrain_heights(g, mesh, {0, 0, 0});
  EXPECT_TRUE(std::isnan(g.cells[0]));
  EXPECT_FLOAT_EQ(g.cells[15], 7);
  mesh.further_ranges.clear();
  SquareGrid first = square_grid(n, e);
  rasterize_terrain_heights(first, mesh, {0, 0, 0});
  EXPECT_FLOAT_EQ(first.cells[0], 1);
  EXPECT_TRUE(std::isnan(first.cells[15]));
}

TEST(Minimap, WorldOriginFallsBetweenTheMiddleColumns) {
  // 1024 cells over 8000 m: 7.8125 m each; x = 0 is map x 512, the boundary of columns 511
  // and 512; a sliver just either side of it lands in the one column.
  auto column_of = [](float world_x) {
    SquareGrid g = square_grid(1024, kMinimapExtent);
    const float c = 3.90625f;  // half a cell
    const std::vector<Vec3> pos = {{world_x + 1.0f, 0, 4000 - c - 0.5f}, {world_x - 1.0f, 0, 4000 - c - 0.5f},
                                   {world_x, 0, 4000 - c + 0.5f}};
    rasterize_terrain_strips(g, pos, std::vector<std::uint16_t>{0, 1, 2}, std::vector<TerrainRange>{{0, 0, 0, 1}}, {0, 0, 0});
    std::vector<int> set;
    for (int i = 0; i < 1024; ++i)
      if (!std::isnan(g.cells[static_cast<std::size_t>(i)])) set.push_back(i);
    return set;
  };
  EXPECT_EQ(column_of(3.90625f), std::vector<int>{511});   // the centre of column 511
  EXPECT_EQ(column_of(-3.90625f), std::vector<int>{512});  // the centre of column 512
  EXPECT_EQ(column_of(0), std::vector<int>{});             // between two centres: no cell
}

// A shape with line style 1 of width `w` and the given edges.
flash::ShapeMesh shape_with(std::vector<flash::ShapeEdge> edges, float w = 2.5f) {
  flash::ShapeMesh m;
  m.definition.lines = {flash::LineStyle{}, flash::LineStyle{{1, 1, 1, 1}, w}, flash::LineStyle{{1, 1, 1, 1}, 1}};
  m.definition.fills = {flash::SolidFill{}};
  m.definition.edges = std::move(edges);
  return m;
}
flash::ShapeEdge straight(Point a, Point b, std::uint32_t line = 1) { return {false, {}, a, b, 0, 0, line}; }
flash::ShapeEdge curve(Point a, Point c, Point b, std::uint32_t line = 1) { return {true, c, a, b, 0, 0, line}; }

TEST(Minimap, StraightEdgeGivesAStrokeInWorldMetres) {
  const RoadTrace t = trace_road_polylines(shape_with({straight({0, 0}, {10, 0})}));
  ASSERT_EQ(t.strokes.size(), 1u);
  const RoadStroke& s = t.strokes[0];
  EXPECT_EQ(s.points, (std::vector<WorldPoint>{{-44, -52}, {-84, -52}}));
  EXPECT_EQ(s.min, (WorldPoint{-84, -52}));
  EXPECT_EQ(s.max, (WorldPoint{-44, -52}));
  EXPECT_EQ(s.width, std::optional<float>(10));
  EXPECT_TRUE(s.paved);
  EXPECT_TRUE(t.water.empty());
}

TEST(Minimap, CurveStepsFollowTheControlPolygon) {
  struct Case {
    Point control, end;
    std::size_t points;  // the start, the inner points, the end
  };
  const Case cases[] = {
      {{1.25f, 0}, {2.5f, 0}, 4},   // 2.5 long: 3 steps
      {{0.1f, 0}, {0.2f, 0}, 3},    // 0.2 long: 2 steps
      {{50, 0}, {100, 0}, 33},      // 100 long: 32 steps
  };
  for (const auto& c : cases) {
    const RoadTrace t = trace_road_polylines(shape_with({curve({0, 0}, c.control, c.end)}));
    ASSERT_EQ(t.strokes.size(), 1u);
    EXPECT_EQ(t.strokes[0].points.size(), c.points) << c.end.x;
  }
  // The inner point of a 2-step curve is B(1/2).
  const RoadTrace half = trace_road_polylines(shape_with({curve({0, 0}, {0, 0.2f}, {0.2f, 0.2f})}));
  ASSERT_EQ(half.strokes.at(0).points.size(), 3u);
  const WorldPoint mid = half.strokes[0].points[1];
  EXPECT_FLOAT_EQ(mid[0], 4 * (-11 - 0.05f));
  EXPECT_FLOAT_EQ(mid[1], 4 * (-13 - 0.15f));
}

TEST(Minimap, StrokesBreakWhereEdgesDoNotJoin) {
  // Touching edges of one style join; a gap, a change of style or the no-line style breaks.
  const RoadTrace joined = trace_road_polylines(shape_with({straight({0, 0}, {1, 0}), straight({1, 0}, {2, 0})}));
  ASSERT_EQ(joined.strokes.size(), 1u);
  EXPECT_EQ(joined.strokes[0].points.size(), 3u);
  EXPECT_EQ(trace_road_polylines(shape_with({straight({0, 0}, {1, 0}), straight({1.001f, 0}, {2, 0})})).strokes.size(), 2u);
  EXPECT_EQ(trace_road_polylines(shape_with({straight({0, 0}, {1, 0}), straight({1, 0}, {2, 0}, 2)})).strokes.size(), 2u);
  const RoadTrace broken = trace_road_polylines(
      shape_with({straight({0, 0}, {1, 0}), straight({1, 0}, {2, 0}, 0), straight({2, 0}, {3, 0})}));
  ASSERT_EQ(broken.strokes.size(), 2u);
  EXPECT_EQ(broken.strokes[0].points.size(), 2u);
  // Style 0 alone, a style past the list and a style of no width draw nothing.
  EXPECT_TRUE(trace_road_polylines(shape_with({straight({0, 0}, {1, 0}, 0)})).strokes.empty());
  EXPECT_TRUE(trace_road_polylines(shape_with({straight({0, 0}, {1, 0}, 7)})).strokes.empty());
  EXPECT_TRUE(trace_road_polylines(shape_with({straight({0, 0}, {1, 0})}, 0)).strokes.empty());
  // NaN never equals, so a NaN end breaks the stroke and is ignored by min and max.
  const float nan = std::nanf("");
  const RoadTrace n = trace_road_polylines(shape_with({straight({0, 0}, {nan, 0}), straight({nan, 0}, {2, 0})}));
  ASSERT_EQ(n.strokes.size(), 2u);
  EXPECT_EQ(n.strokes[0].min, (WorldPoint{-44, -52}));
  EXPECT_EQ(n.strokes[0].max, (WorldPoint{-44, -52}));
}

TEST(Minimap, WaterIsTranslucentBlueFill) {
  flash::ShapeMesh m = shape_with({});
  m.definition.fills = {flash::SolidFill{}, flash::SolidFill{{0.1f, 0.2f, 0.5f, 0.5f}},
                        flash::SolidFill{{0.1f, 0.2f, 0.5f, 1}}, flash::SolidFill{{0.5f, 0.2f, 0.5f, 0.5f}},
                        flash::GradientFill{}};
  const Point tri[3] = {{0, 0}, {1, 0}, {0, 1}};
  for (std::uint32_t style : {1u, 2u, 3u, 4u, 9u})
    m.triangles.push_back({flash::kFillTriangle, style, {tri[0], tri[1], tri[2]}});
  m.triangles.push_back({flash::kStrokeTriangle, 1, {tri[0], tri[1], tri[2]}});
  const RoadTrace t = trace_road_polylines(m);
  ASSERT_EQ(t.water.size(), 1u);  // alpha 1, blue equal to red, a gradient, a style past the list: not water
  EXPECT_EQ(t.water[0], (WaterTriangle{{WorldPoint{-44, -52}, WorldPoint{-48, -52}, WorldPoint{-44, -56}}}));
}

TEST(Minimap, WaterPictureAndHeightPicture) {
  // A 2 x 2 map of 8 m: one world triangle covering the centres of cells 0, 1 and 2.
  RoadTrace t;
  t.water.push_back({{WorldPoint{4, 4}, WorldPoint{-4, 4}, WorldPoint{4, -4}}});
  const MapPicture p = minimap_height_grid(t, 2, 8);
  ASSERT_EQ(p.size(), 16u);
  auto water = [](const MapPicture& pic, std::size_t i) {
    return std::equal(kWaterColour.begin(), kWaterColour.end(), pic.begin() + static_cast<std::ptrdiff_t>(i * 4));
  };
  auto clear = [](const MapPicture& pic, std::size_t i) {
    return std::all_of(pic.begin() + static_cast<std::ptrdiff_t>(i * 4), pic.begin() + static_cast<std::ptrdiff_t>(i * 4 + 4),
                       [](std::uint8_t b) { return b == 0; });
  };
  EXPECT_TRUE(water(p, 0));
  EXPECT_TRUE(water(p, 1));
  EXPECT_TRUE(water(p, 2));
  EXPECT_TRUE(clear(p, 3));

  SquareGrid g = square_grid(2, 8);
  g.cells = {-1, 0, 0.5f, std::nanf("")};
  const MapPicture h = collect_u32_run(g, 0);
  EXPECT_TRUE(water(h, 0));   // below the sea
  EXPECT_TRUE(clear(h, 1));   // at the sea level: land
  EXPECT_TRUE(clear(h, 2));
  EXPECT_TRUE(water(h, 3));   // nothing drawn
}

TEST(Minimap, RoadObjectData) {
  EXPECT_FALSE(read_u64_pair(std::vector<std::uint8_t>(15, 0)));
  std::vector<std::uint8_t> bytes(16, 0);
  bytes[0] = 1;
  bytes[8] = 2;
  EXPECT_EQ(read_u64_pair(bytes), (std::pair<std::uint64_t, std::uint64_t>{2, 1}));
  bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  EXPECT_EQ(read_u64_pair(bytes), (std::pair<std::uint64_t, std::uint64_t>{0x100F0E0D0C0B0A09u, 0x0807060504030201u}));
}

TEST(Minimap, ResampledRoads) {
  const std::array<float, 4> identity = {0, 0, 0, 1};
  // Two points 10 m apart: the first, then three samples ending at the second.
  const std::vector<Vec3> two = {{0, 0, 0}, {10, 0, 0}};
  const auto r = resample_polyline(two, {0, 0, 0}, identity, std::nullopt, std::nullopt);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r.front(), (WorldPoint{0, 0}));
  EXPECT_EQ(r.back(), (WorldPoint{10, 0}));
  // On a straight line the samples stay on it, in order.
  for (std::size_t i = 1; i < r.size(); ++i) {
    EXPECT_NEAR(r[i][1], 0, 1e-5);
    EXPECT_GT(r[i][0], r[i - 1][0]);
  }
  // Anchors: 0.4 m away is not added, 0.6 m away is.
  EXPECT_EQ(resample_polyline(two, {0, 0, 0}, identity, WorldPoint{-0.4f, 0}, WorldPoint{10.4f, 0}).size(), 4u);
  const auto anchored = resample_polyline(two, {0, 0, 0}, identity, WorldPoint{-0.6f, 0}, WorldPoint{10.6f, 0});
  ASSERT_EQ(anchored.size(), 6u);
  EXPECT_EQ(anchored.front(), (WorldPoint{-0.6f, 0}));
  EXPECT_EQ(anchored.back(), (WorldPoint{10.6f, 0}));
  // Placement: a quarter turn about y takes x to -z; the position adds; a degenerate or
  // non-finite rotation is the identity.
  const float s = std::sqrt(0.5f);
  const auto turned = resample_polyline(std::vector<Vec3>{{10, 5, 0}}, {1, 2, 3}, {0, s, 0, s}, std::nullopt, std::nullopt);
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_NEAR(turned[0][0], 1, 1e-5);
  EXPECT_NEAR(turned[0][1], -7, 1e-5);
  for (const std::array<float, 4> q : {std::array<float, 4>{0, 0, 0, 0.5f}, std::array<float, 4>{std::nanf(""), 0, 0, 1}})
    EXPECT_EQ(resample_polyline(std::vector<Vec3>{{10, 5, 0}}, {0, 0, 0}, q, std::nullopt, std::nullopt),
              (std::vector<WorldPoint>{{10, 0}}));
  // A scaled rotation is normalised first.
  const auto scaled = resample_polyline(std::vector<Vec3>{{10, 0, 0}}, {0, 0, 0}, {0, 2 * s, 0, 2 * s}, std::nullopt, std::nullopt);
  EXPECT_NEAR(scaled[0][1], -10, 1e-4);
  EXPECT_TRUE(resample_polyline({}, {0, 0, 0}, identity, std::nullopt, std::nullopt).empty());
  // With close end pairs the points are the controls as they are: the output runs from the
  // second point to the last but one.
  const std::vector<Vec3> four = {{0, 0, 0}, {1, 0, 0}, {9, 0, 0}, {10, 0, 0}};
  const auto inner = resample_polyline(four, {0, 0, 0}, identity, std::nullopt, std::nullopt);
  EXPECT_EQ(inner.front(), (WorldPoint{1, 0}));
  EXPECT_EQ(inner.back(), (WorldPoint{9, 0}));
  EXPECT_EQ(inner.size(), 3u);  // 8 m: two steps
  // Repeated points (zero-length knots) give finite samples.
  for (const auto& p : resample_polyline(std::vector<Vec3>{{0, 0, 0}, {0, 0, 0}, {8, 0, 0}}, {0, 0, 0}, identity, std::nullopt, std::nullopt)) {
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
  }
}

TEST(Minimap, RoadGrey) {
  auto rgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16 | 0xFFu << 24; };
  EXPECT_TRUE(is_road_grey(rgb(80, 80, 80)));
  EXPECT_TRUE(is_road_grey(rgb(80, 80, 77)));
  EXPECT_FALSE(is_road_grey(rgb(80, 80, 76)));
  EXPECT_FALSE(is_road_grey(rgb(51, 51, 51)));
  EXPECT_TRUE(is_road_grey(rgb(100, 90, 100)));
  EXPECT_FALSE(is_road_grey(rgb(100, 89, 100)));
  EXPECT_TRUE(is_road_grey(rgb(110, 110, 110) & 0x00FFFFFFu));  // alpha ignored
  EXPECT_FALSE(is_road_grey(rgb(111, 111, 111)));
}

// A timeline of one frame placing the given commands.
flash::TimelineHandle timeline_of(std::vector<flash::FrameCommand> frame) {
  auto t = std::make_shared<flash::Timeline>();
  t->frames.push_back(std::move(frame));
  return t;
}
flash::PlaceCommand place(std::optional<std::uint16_t> id, std::optional<std::string> name = std::nullopt, bool move = false) {
  flash::PlaceCommand p;
  p.character_id = id;
  p.name = std::move(name);
  p.move = move;
  return p;
}

TEST(Minimap, RoadsClipIsFoundByItsInstanceName) {
  flash::Movie movie;
  movie.shapes[30] = shape_with({straight({0, 0}, {1, 0})});
  movie.shapes[31] = shape_with({});
  // The roads sprite places a removal, a placement of a non-shape, then shape 30 and 31.
  movie.sprites[20] = timeline_of({flash::RemoveCommand{1}, place(99), place(30), place(31)});
  movie.sprites[21] = timeline_of({place(20, "roads_mc")});
  movie.timeline = timeline_of({place(5, "roads_mcx"), place(std::nullopt, "roads_mc")});
  // Found in a sprite's frames after the root timeline has none.
  EXPECT_EQ(find_roads_clip(movie), &movie.shapes.at(30));
  // A moving placement counts; the root timeline comes first.
  movie.sprites[22] = timeline_of({place(31)});
  movie.timeline = timeline_of({place(22, "roads_mc", true)});
  EXPECT_EQ(find_roads_clip(movie), &movie.shapes.at(31));
  // A sprite with no frames, a missing sprite, or no shapes: none.
  movie.sprites[22] = std::make_shared<flash::Timeline>();
  EXPECT_EQ(find_roads_clip(movie), nullptr);
  movie.timeline = timeline_of({place(23, "roads_mc")});
  EXPECT_EQ(find_roads_clip(movie), nullptr);
  movie.timeline = timeline_of({});
  movie.shapes.clear();
  EXPECT_EQ(find_roads_clip(movie), nullptr);
}

}  // namespace
}  // namespace kq::assets
