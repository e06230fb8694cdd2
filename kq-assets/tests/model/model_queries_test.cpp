/*
 * Checks the queries that look for wheels, measured boxes and weapon or turret pivots in a model.
 * Each case assembles a small node tree with boxes in a `Vehicle`, which serialises it and parses
 * the bytes back, so the queries see what the real reader produces. Expected node numbers follow
 * from the order of the building calls: the root is node 0, and a wheel appends its hub and then
 * its mesh node. Boxes likewise take geometry slots in the order they are added.
 */
#include "kq-assets/model/model_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-assets/testing/model_builder.hpp"

namespace kq::assets {
namespace {

using namespace testing;

// The eight corners of a box around the origin of its node.
GroupFixture box_group(Vec3 half) {
  // Bits 0, 1 and 2 of `k` pick the sign of x, y and z, so corner 5 is (+, -, +).
  std::vector<Vec3> corners;
  for (int k = 0; k < 8; ++k) {
    corners.push_back({k & 1 ? half[0] : -half[0], k & 2 ? half[1] : -half[1], k & 4 ? half[2] : -half[2]});
  }
  // The one triangle uses corners 0, 1 and 2, which all lie at -z. A measured box that reaches +z
  // must therefore come from all the vertices, not just the indexed ones.
  return GroupFixture::triangle_strip(corners, {0, 1, 2});
}

struct Vehicle {
  ModelFixture f;
  Vehicle() {
    // A wheel's hub names node 0 as its parent, so the root has to exist before the first wheel is
    // added.
    f.nodes = {fixture_node(0xB0D7, std::nullopt)};
    f.slot_count = 0;
  }
  // A hub node under the root at `hub`, and a mesh node below it holding a box of the given
  // size (width along x, height y, depth z); the box's centre is shifted by `offset`.
  std::uint16_t wheel(Vec3 hub, Vec3 size, Vec3 offset = {0, 0, 0}, GeometryKind kind = GeometryKind::Mesh) {
    // Taken before the two pushes, so it is the hub's own index and the mesh node is one higher.
    // On a fresh vehicle the first wheel has hub 1 and mesh 2, the second hub 3 and mesh 4.
    const auto hub_node = static_cast<std::uint16_t>(f.nodes.size());
    f.nodes.push_back(fixture_node(0x1000 + hub_node, 0, hub));
    f.nodes.push_back(fixture_node(0x2000 + hub_node, hub_node, offset));
    add_box(static_cast<std::uint16_t>(hub_node + 1), size, kind, 0x01);
    return hub_node;
  }
  void add_box(std::uint16_t node, Vec3 size, GeometryKind kind, std::uint8_t lods) {
    // The slot number is the count before the increment, which keeps segment, geometry and slot in
    // step. Bit n of `lods` puts the box in level n.
    const auto slot = static_cast<std::uint16_t>(f.slot_count++);
    f.segments.push_back({node, static_cast<std::uint8_t>(slot), lods});
    f.geometries.push_back({slot, kind, {box_group({size[0] / 2, size[1] / 2, size[2] / 2})}});
  }
  Model read() {
    // The model keeps views into the file bytes, so they live in this member and not in a local.
    // Another `read()` replaces them, so finish with the earlier model first.
    bytes = f.build();
    auto m = read_model(bytes);
    EXPECT_TRUE(m.has_value()) << kq::display(m.error());
    return std::move(*m);
  }
  std::vector<std::uint8_t> bytes;
};

TEST(ModelPartPoints, WheelCandidates) {
  struct Case {
    const char* name;
    Vec3 size;
    bool wheel;
  };
  const Case cases[] = {
      {"0.2 wide, 0.8 high and deep", {0.2f, 0.8f, 0.8f}, true},
      {"0.7 wide is above 0.85 x 0.8", {0.7f, 0.8f, 0.8f}, false},
      {"D of 0.29", {0.1f, 0.29f, 0.29f}, false},
      {"thinner than 0.03", {0.02f, 0.8f, 0.8f}, false},
      {"not round: h and d differ by more than 0.15 D", {0.2f, 0.8f, 0.6f}, false},
  };
  for (const auto& c : cases) {
    Vehicle v;
    // Half the height as hub y makes the box stand on y = 0, leaving shape as the only thing that
    // differs between the cases.
    v.wheel({0.8f, c.size[1] / 2, 1.5f}, c.size);
    const auto m = v.read();
    const auto wheels = model_part_points(m);
    EXPECT_EQ(wheels.size(), c.wheel ? 1u : 0u) << c.name;
    if (c.wheel && !wheels.empty()) {
      // The hub node is reported, not mesh node 2 that holds the box.
      EXPECT_EQ(wheels[0].nodes, (std::vector<std::uint16_t>{1})) << c.name;
      EXPECT_FLOAT_EQ(wheels[0].radius, 0.4f);
      EXPECT_FLOAT_EQ(wheels[0].width, 0.2f);
      EXPECT_FLOAT_EQ(wheels[0].hub_z, 1.5f);
    }
  }
  // A wheel-shaped box up in the air is not a wheel.
  Vehicle high;
  high.wheel({0.8f, 0.4f, 1.5f}, {0.2f, 0.8f, 0.8f});
  // This box spans y from 1.6 to 2.4, well off the ground.
  high.wheel({0.8f, 2.0f, -1.5f}, {0.2f, 0.8f, 0.8f});
  const auto m = high.read();
  EXPECT_EQ(model_part_points(m).size(), 1u);
}

TEST(ModelPartPoints, GroupingAndOrder) {
  struct Case {
    const char* name;
    Vec3 second_hub;
    float radius;
    std::size_t groups;
  };
  const Case cases[] = {
      {"0.15 apart in x, widths 0.4", {1.15f, 0.5f, 1.0f}, 0.5f, 1},
      {"0.3 apart in x", {1.3f, 0.5f, 1.0f}, 0.5f, 2},
      {"hubs 0.25 apart in z with radius 0.5", {1.0f, 0.5f, 1.25f}, 0.5f, 2},
  };
  for (const auto& c : cases) {
    Vehicle v;
    const float size = 2 * c.radius;
    v.wheel({1.0f, 0.5f, 1.0f}, {0.4f, size, size});
    v.wheel(c.second_hub, {0.4f, size, size});
    const auto m = v.read();
    const auto groups = model_part_points(m);
    EXPECT_EQ(groups.size(), c.groups) << c.name;
    if (c.groups == 1 && !groups.empty()) {
      // The hubs are nodes 1 and 3, as each wheel adds two nodes. Merged wheels share one group
      // that lists both.
      EXPECT_EQ(groups[0].nodes, (std::vector<std::uint16_t>{1, 3})) << c.name;
    }
  }
  // Four wheels come out by hub z, then centre x.
  Vehicle car;
  car.wheel({0.8f, 0.4f, 1.5f}, {0.2f, 0.8f, 0.8f});
  car.wheel({-0.8f, 0.4f, 1.5f}, {0.2f, 0.8f, 0.8f});
  car.wheel({0.8f, 0.4f, -1.5f}, {0.2f, 0.8f, 0.8f});
  car.wheel({-0.8f, 0.4f, -1.5f}, {0.2f, 0.8f, 0.8f});
  const auto m = car.read();
  const auto groups = model_part_points(m);
  ASSERT_EQ(groups.size(), 4u);
  // Hub z ascends first, so the pair at -1.5 leads; within it x = -0.8 (node 7) comes before x =
  // 0.8 (node 5).
  EXPECT_EQ(groups[0].nodes, (std::vector<std::uint16_t>{7}));
  EXPECT_EQ(groups[1].nodes, (std::vector<std::uint16_t>{5}));
  EXPECT_EQ(groups[2].nodes, (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(groups[3].nodes, (std::vector<std::uint16_t>{1}));
}

TEST(ModelPartPoints, AWheelAboveAnotherIsDropped) {
  // A second wheel whose hub lies below the first wheel's hub: the first is dropped.
  Vehicle v;
  v.wheel({0.8f, 0.4f, 1.5f}, {0.2f, 0.8f, 0.8f});
  // A second box on a node below the first wheel's mesh node, off centre so that its walk
  // stops at its own node.
  v.f.nodes.push_back(fixture_node(0x3000, 2, {0.0f, 0.0f, 0.0f}));
  // Node 3 hangs under mesh node 2, so the parent chain is 4, 3, 2, 1. Below here means down the
  // tree: the world heights of both hubs are equal.
  v.f.nodes.push_back(fixture_node(0x3001, 3, {0.5f, 0.0f, 0.0f}));
  v.add_box(4, {0.2f, 0.8f, 0.8f}, GeometryKind::Mesh, 0x01);
  const auto m = v.read();
  const auto groups = model_part_points(m);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].nodes, (std::vector<std::uint16_t>{4}));
}

TEST(LodWorldPositions, MeasuredLevelAndSkins) {
  Vehicle v;
  v.f.lod_count = 2;
  v.add_box(0, {2, 2, 2}, GeometryKind::Mesh, 0x03);  // levels 0 and 1
  v.add_box(0, {4, 4, 4}, GeometryKind::Mesh, 0x01);  // level 0 only; its slot will be empty
  v.add_box(0, {8, 8, 8}, GeometryKind::Skin, 0x03);
  // The segment for slot 1 stays while its geometry goes, which makes level 0 incomplete and moves
  // the measurement to level 1.
  v.f.geometries.erase(v.f.geometries.begin() + 1);
  const auto m = v.read();
  EXPECT_EQ(measured_lod(m), 1u);
  // Level 1 also contains the skin on the same node, but only the mesh box of half size 1 is
  // measured.
  EXPECT_EQ(lod_world_positions(m), (std::vector<NodeBox>{{0, {-1, -1, -1}, {1, 1, 1}}}));

  v.f.lod_count = 1;
  const auto one = v.read();
  // With a single level, level 0 is used although slot 1 is empty, and that slot adds no box.
  EXPECT_EQ(measured_lod(one), 0u);
  EXPECT_EQ(lod_world_positions(one).size(), 1u);

  // The count goes past the eight bits of the mask; level 8, which no segment can name, must not
  // be chosen as complete.
  v.f.lod_count = 9;
  v.f.segments[1].lod_mask = 0xFF;  // the empty slot is in every level: none is complete
  const auto none = v.read();
  EXPECT_EQ(measured_lod(none), std::nullopt);
  EXPECT_TRUE(lod_world_positions(none).empty());
}

TEST(MeasureNodeParts, RadiusAboutTheAxis) {
  Vehicle v;
  v.wheel({1.0f, 0.5f, 2.0f}, {0.4f, 1.0f, 1.0f}, {0, 0.1f, 0});
  const auto m = v.read();
  const auto parts = measure_node_parts(m, 0.5f, 2.0f);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].node, 2);
  // The offset raises the box centre to y = 0.6, so it spans 0.1 to 1.1 in y and 1.5 to 2.5 in z.
  // The corner farthest from the axis at y 0.5, z 2.0 is 0.6 and 0.5 away.
  EXPECT_FLOAT_EQ(parts[0].radius, std::hypot(0.6f, 0.5f));
  EXPECT_NEAR(parts[0].centre_distance, 0.1f, 1e-6);
}

TEST(NodeQueries, PositionsPivotsAndVehicleNodes) {
  Vehicle v;
  v.f.nodes.push_back(fixture_node(kGunHashB, 0, {0, 1, 2}));
  // Row 3 of a local matrix is the translation, so everything moves by 10 in x.
  v.f.nodes[0].local[3] = {10, 0, 0, 1};
  v.f.nodes.push_back(fixture_node(kGunHashA, 1, {0, 0, 1}));
  const auto m = v.read();
  EXPECT_EQ(node_position_by_hash(m, kGunHashA), (Vec3{10, 1, 3}));
  EXPECT_EQ(node_position_by_hash(m, 0x5555), std::nullopt);
  // The result follows node order, not the order in which the hashes are passed.
  EXPECT_EQ(collect_vehicle_nodes(m, kGunHashA, kGunHashB), (std::vector<std::uint16_t>{1, 2}));
  const auto pivots = vehicle_node_transforms(m);
  ASSERT_EQ(pivots.size(), 1u);
  // Both gun nodes share one pivot, placed at the upper node 1: 10 + 0, 1, 2. Guns turn about x,
  // the turret below about y.
  EXPECT_EQ(pivots[0], (PivotNodes{{1, 2}, {10, 1, 2}, {1, 0, 0}}));

  Vehicle tank;
  tank.f.nodes.push_back(fixture_node(kTurretHashA, 0, {0, 2, 0}));
  const auto t = tank.read();
  ASSERT_EQ(vehicle_node_transforms(t).size(), 1u);
  EXPECT_EQ(vehicle_node_transforms(t)[0].axis, (Vec3{0, 1, 0}));
  Vehicle plain;
  EXPECT_TRUE(vehicle_node_transforms(plain.read()).empty());
}

}  // namespace
}  // namespace kq::assets
