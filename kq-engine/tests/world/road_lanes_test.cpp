#include "kq-engine/world/road_lanes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

RoadRecord road_with_lanes(std::array<std::pair<std::uint32_t, float>, 4> pairs, float width) {
  RoadRecord road;
  road.lane = LaneRecord{std::nullopt, pairs};
  road.width = width;
  road.points = {{0, 0, 0}, {100, 0, 0}};
  return road;
}

TEST(RoadLanes, CentreOffsets) {
  const auto road = road_with_lanes({{{0, 1.0f}, {1, 1.0f}, {3, 5.0f}, {0, 0.0f}}}, 8.0f);
  EXPECT_EQ(lane_centre_offsets(road, 8.0f), (std::vector<LaneOffset>{{0, 2.0f}, {1, 6.0f}}));
  EXPECT_EQ(forward_lane_offsets(road), (std::vector<float>{1.0f}));
  EXPECT_TRUE(has_forward_lane(road));

  const auto weighted = road_with_lanes({{{0, 1.0f}, {0, 3.0f}, {3, 0}, {3, 0}}}, 8.0f);
  EXPECT_EQ(forward_lane_offsets(weighted), (std::vector<float>{0.5f, 2.5f}));
}

TEST(RoadLanes, RoadsWithoutLanes) {
  struct Case {
    std::array<std::pair<std::uint32_t, float>, 4> pairs;
  };
  const Case cases[] = {
      {{{{0, 0.0f}, {1, 0.0f}, {0, -1.0f}, {2, 0.0f}}}},  // all weights 0 or below
      {{{{3, 1.0f}, {3, 2.0f}, {3, 3.0f}, {3, 4.0f}}}},   // all slots unused
      {{{{0, kNaN}, {1, kNaN}, {3, 1.0f}, {3, 1.0f}}}},   // weights that are not numbers
  };
  for (const auto& c : cases) {
    const auto road = road_with_lanes(c.pairs, 10.0f);
    EXPECT_TRUE(lane_centre_offsets(road, 5.0f).empty());
    EXPECT_TRUE(forward_lane_offsets(road).empty());
    EXPECT_FALSE(has_forward_lane(road));
  }
  // Lanes of kind 1 only: lanes, but none for traffic.
  const auto walkers_only = road_with_lanes({{{1, 1.0f}, {1, 1.0f}, {3, 0}, {3, 0}}}, 10.0f);
  EXPECT_EQ(lane_centre_offsets(walkers_only, 5.0f).size(), 2u);
  EXPECT_FALSE(has_forward_lane(walkers_only));

  RoadRecord bare;
  bare.width = 10.0f;
  bare.lane_entry_without_record = true;
  EXPECT_EQ(forward_lane_offsets(bare), (std::vector<float>{2.5f}));
  EXPECT_TRUE(has_forward_lane(bare));
  EXPECT_TRUE(lane_centre_offsets(bare, 5.0f).empty());
  bare.lane_entry_without_record = false;
  EXPECT_TRUE(forward_lane_offsets(bare).empty());
  EXPECT_FALSE(has_forward_lane(bare));
}

TEST(RoadLanes, PointAlongRoad) {
  const std::vector<Vec3f> bend = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
  struct Case {
    float distance;
    RoadPoint want;
  };
  const Case cases[] = {
      {15, {{10, 0, 5}, {0, 0, 1}}},
      {25, {{10, 0, 10}, {0, 0, 1}}},   // past the end: the last point
      {-3, {{0, 0, 0}, {1, 0, 0}}},     // not positive: the start
      {kNaN, {{0, 0, 0}, {1, 0, 0}}},
      {4, {{4, 0, 0}, {1, 0, 0}}},
      {10, {{10, 0, 0}, {1, 0, 0}}},    // the first segment ends there
  };
  for (const auto& c : cases) EXPECT_EQ(point_along_road(bend, c.distance), c.want) << c.distance;

  EXPECT_EQ(point_along_road({}, 5), (RoadPoint{{0, 0, 0}, {0, 0, 1}}));
  EXPECT_EQ(point_along_road({{3, 4, 5}}, 5), (RoadPoint{{3, 4, 5}, {0, 0, 1}}));

  // A vertical segment heads north but counts its full length.
  const std::vector<Vec3f> climb = {{0, 0, 0}, {0, 6, 0}, {8, 6, 0}};
  EXPECT_EQ(point_along_road(climb, 3), (RoadPoint{{0, 3, 0}, {0, 0, 1}}));
  EXPECT_EQ(point_along_road(climb, 10), (RoadPoint{{4, 6, 0}, {1, 0, 0}}));
  // Repeated points: a zero-length first segment at distance 0.
  const std::vector<Vec3f> doubled = {{1, 0, 1}, {1, 0, 1}, {1, 0, 5}};
  EXPECT_EQ(point_along_road(doubled, 0), (RoadPoint{{1, 0, 1}, {0, 0, 1}}));
}

TEST(RoadLanes, LaneSamples) {
  RoadRecord road;
  road.points = {{0, 0, 0}, {100, 0, 0}};
  const auto right = lane_samples(road, 15, 0, 6, false, 3, 1);
  ASSERT_EQ(right.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(right[i][0], 15.0f + 10 * i, 1e-5f) << i;  // 15/100 of 100 is not exact in f32
    EXPECT_EQ(right[i][1], 0.0f);
    EXPECT_EQ(right[i][2], -3.0f);
  }
  const auto left = lane_samples(road, 15, 1, 2, false, 3, -1);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_NEAR(left[0][0], 25.0f, 1e-5f);
  EXPECT_NEAR(left[1][0], 35.0f, 1e-5f);
  EXPECT_EQ(left[1][2], 3.0f);
  EXPECT_TRUE(lane_samples(road, 15, 0, 6, true, 3, 1).empty());
  EXPECT_TRUE(lane_samples(road, 15, 3, 2, false, 3, 1).empty());
  // The last index at the i32 limit still ends (the samples past the end sit on the last point).
  const auto far = lane_samples(road, 0, 2147483646, 2147483647, false, 0, 1);
  EXPECT_EQ(far, (std::vector<Vec3f>{{100, 0, 0}, {100, 0, 0}}));
}

TEST(RoadLanes, BlockLayerKey) {
  struct Case {
    const char* path;
    const char* key;
  };
  const Case cases[] = {
      {"layers\\Town_West_P3_Q12.block", "town_west"},
      {"A_P1_Q2.block", "a"},
      {"P1_Q2.block", "p1_q2"},  // two parts only
      {"Harbour_P3_Qx.block", "harbour_p3_qx"},
      {"x/y\\Zone.BLOCK", "zone.block"},  // the suffix test is exact
      {"a/b/Coast__P1_Q2", "coast_"},
      {"Dock_p1_Q2.block", "dock_p1_q2"},  // the tags are capitals
      {"Dock_P_Q2.block", "dock_p_q2"},    // a tag needs digits
      {"layers/", ""},
      {".block", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(block_layer_key(c.path), c.key) << c.path;
}

std::vector<std::uint8_t> junction_row(std::array<std::uint32_t, 6> ids, std::array<Vec3f, 6> points,
                                       std::size_t len) {
  kt::ByteWriter w;
  for (auto id : ids) w.u32(id);
  w.u32(0xDEADBEEF);  // not read
  for (const auto& p : points) w.f32(p[0]).f32(p[1]).f32(p[2]);
  auto out = w.take();
  out.resize(len);
  return out;
}

struct Layer {
  std::vector<std::uint8_t> bytes;
  kq::assets::ComponentDb db;
  explicit Layer(std::vector<kt::ComponentSpec> components) {
    kt::ComponentDbSpec spec;
    spec.components = std::move(components);
    bytes = kt::build_component_db(spec);
    db = kq::assets::read_schema_records(bytes).value();
  }
};

kt::ComponentSpec transforms() {
  kt::ComponentSpec t{.name = "Transform"};
  // Entity 1 turned a quarter about y (x goes to -z), stored at twice unit length.
  const float h = std::sqrt(0.5f) * 2.0f;
  t.transform_row(1, {100, 0, 200}, {0, h, 0, h});
  t.transform_row(2, {5, 5, 5}, {kNaN, 0, 0, 1});  // no usable rotation: the identity
  t.transform_row(3, {0, 0, 0}, {0, 0, 0, 1});
  return t;
}

TEST(Junctions, SlotsAndRows) {
  const std::array<Vec3f, 6> pts = {{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}}};
  kt::ComponentSpec full{.name = "RoadIntersection"};
  full.row(1, junction_row({11, 0, 13, 0, 0, 0}, pts, 100));
  full.row(2, junction_row({21, 22, 0, 0, 0, 26}, {{{1, 2, 3}, {kNaN, 0, 0}, {}, {}, {}, {7, 8, 9}}}, 100));
  full.row(3, junction_row({0, 0, 0, 0, 0, 0}, pts, 100));  // no link: dropped
  full.row(9, junction_row({91, 0, 0, 0, 0, 0}, pts, 100)); // no transform: skipped
  Layer layer({transforms(), full});
  World world;
  world.junctions.push_back(Junction{{{1, {}}}, 77, {}});  // kept: junctions are appended
  read_junctions(world, layer.db);
  ASSERT_EQ(world.junctions.size(), 3u);
  const auto& j1 = world.junctions[1];
  EXPECT_EQ(j1.entity, 1u);
  EXPECT_EQ(j1.position, (Vec3f{100, 0, 200}));
  ASSERT_EQ(j1.links.size(), 2u);
  EXPECT_EQ(j1.links[0].road, 11u);
  EXPECT_NEAR(j1.links[0].point[0], 100.0f, 1e-5f);
  EXPECT_NEAR(j1.links[0].point[2], 199.0f, 1e-5f);
  EXPECT_EQ(j1.links[1].road, 13u);
  EXPECT_NEAR(j1.links[1].point[2], 197.0f, 1e-5f);
  // The NaN point drops slot 1; the id 0 skips slot 2 although its point is valid.
  EXPECT_EQ(world.junctions[2], (Junction{{{21, {6, 7, 8}}, {26, {12, 13, 14}}}, 2, {5, 5, 5}}));

  // A 40-byte row holds slot 0 only.
  kt::ComponentSpec short_rows{.name = "RoadIntersection"};
  short_rows.row(3, junction_row({31, 32, 0, 0, 0, 0}, pts, 40));
  Layer small({transforms(), short_rows});
  World w2;
  read_junctions(w2, small.db);
  EXPECT_EQ(w2.junctions, (std::vector<Junction>{{{{31, {1, 0, 0}}}, 3, {0, 0, 0}}}));

  Layer none({transforms()});
  World w3;
  read_junctions(w3, none.db);
  EXPECT_TRUE(w3.junctions.empty());
}

}  // namespace
