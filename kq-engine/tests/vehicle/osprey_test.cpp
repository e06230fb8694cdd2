/*
 * Checks the aircraft's polygon tables, the selection of parts, the rest pose and the rig built
 * from it. Polygons of a part go through osprey_model_mesh to become points, and osprey_points_box
 * measures them, either as authored or after the rest pose has turned them. build_osprey_data
 * holds the shared recentred pose, and the meshes, render batches and rig are compared with its
 * matrices. The last test poses the rig in the order the steps depend on: wheels, spin, then tilt.
 */
#include "kq-engine/osprey/osprey.hpp"

#include <gtest/gtest.h>

#include <map>

#include "kq-assets/archive/hash.hpp"

namespace kq::engine {
namespace {

TEST(OspreyMesh, TablesKeepTheirInvariants) {
  std::map<int, int> by_size;
  std::size_t sum = 0;
  for (auto s : osprey_polygon_sizes) {
    ++by_size[s];
    sum += s;
  }
  // The sizes describe 978 polygons, and 3 * 96 + 4 * 832 + 6 * 2 + 8 * 14 + 10 * 12 + 12 * 20 +
  // 14 * 2 gives 4128 indices.
  EXPECT_EQ(by_size,
            (std::map<int, int>{{3, 96}, {4, 832}, {6, 2}, {8, 14}, {10, 12}, {12, 20}, {14, 2}}));
  EXPECT_EQ(sum, kOspreyIndexCount);
  for (auto i : osprey_polygon_indices) ASSERT_LT(i, kOspreyVertexCount);
  // Parts must tile the polygon table: each starts where the one before ended and holds at least
  // one polygon, so no polygon is skipped or belongs to two parts.
  std::uint32_t next = 0;
  for (const auto& p : osprey_parts) {
    EXPECT_EQ(p.first_polygon, next) << p.name;
    EXPECT_GT(p.end_polygon, p.first_polygon) << p.name;
    next = p.end_polygon;
  }
  EXPECT_EQ(next, kOspreyPolygonCount);
  EXPECT_EQ((std::vector<std::uint16_t>(osprey_polygon_indices.begin(),
                                        osprey_polygon_indices.begin() + 4)),
            (std::vector<std::uint16_t>{0, 1, 13, 12}));
  EXPECT_EQ(
      (std::vector<std::uint16_t>(osprey_polygon_indices.end() - 4, osprey_polygon_indices.end())),
      (std::vector<std::uint16_t>{1223, 1212, 1224, 1235}));
  EXPECT_EQ(osprey_vertices[0], (std::array<float, 3>{-0.378f, 10.5585f, -0.1657f}));
  EXPECT_EQ(osprey_vertices[1], (std::array<float, 3>{-0.3839f, 10.5585f, -0.1377f}));
  EXPECT_EQ(osprey_vertices[13], (std::array<float, 3>{-0.0018f, 9.7396f, 0.1045f}));
  EXPECT_EQ(osprey_vertices[12], (std::array<float, 3>{0.0632f, 9.7396f, -0.1377f}));
  std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const auto& p : osprey_vertices) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  // Table axes differ from the model frame: the length of 11.085 along table y appears as z in the
  // part boxes below, and the 4.37 along table z appears there as y.
  EXPECT_EQ(lo, (std::array<float, 3>{-16.205f, -11.085f, -4.37f}));
  EXPECT_EQ(hi, (std::array<float, 3>{16.205f, 11.085f, 4.37f}));
}

TEST(OspreyMesh, PartBoxesMatchTheAuthoredTable) {
  struct Row {
    Vec3 lo, hi;
  };
  // The model-frame boxes the parts were authored to, before recentring and the hover turn.
  const Row rows[kOspreyPartCount] = {
      {{-1.01f, -1.36f, -11.09f}, {1.85f, 0.88f, 10.56f}},
      {{-0.35f, -0.39f, 7.40f}, {1.20f, 0.78f, 10.32f}},
      {{0.83f, 0.23f, 8.05f}, {0.86f, 0.70f, 9.42f}},
      {{-0.02f, 0.23f, 8.05f}, {0.01f, 0.70f, 9.42f}},
      {{-0.41f, 0.25f, 6.70f}, {1.26f, 0.72f, 8.39f}},
      {{-0.95f, -0.23f, -6.83f}, {1.80f, 0.12f, 6.01f}},
      {{1.80f, -0.53f, -1.40f}, {1.85f, -0.45f, 1.11f}},
      {{1.85f, -0.18f, 0.57f}, {1.89f, -0.13f, 0.85f}},
      {{-1.01f, -0.53f, -1.40f}, {-0.95f, -0.45f, 1.11f}},
      {{-1.04f, -0.18f, 0.57f}, {-1.01f, -0.13f, 0.85f}},
      {{-0.55f, -0.89f, -9.55f}, {1.39f, 0.18f, -9.46f}},
      {{-12.90f, 0.64f, 0.09f}, {13.75f, 0.98f, 4.07f}},
      {{-12.42f, 0.65f, 0.20f}, {13.26f, 0.73f, 1.96f}},
      {{-1.30f, 0.28f, -2.29f}, {2.14f, 1.25f, 3.05f}},
      {{11.67f, 0.44f, -0.24f}, {13.00f, 1.24f, 0.77f}},
      {{11.58f, 0.21f, -1.20f}, {13.00f, 1.55f, 1.72f}},
      {{11.95f, 0.51f, -0.42f}, {12.63f, 1.24f, 0.94f}},
      {{12.09f, 0.67f, 0.94f}, {12.49f, 1.08f, 1.15f}},
      {{7.53f, -4.37f, 1.13f}, {16.20f, 4.37f, 1.24f}},
      {{12.11f, 0.90f, -0.58f}, {12.47f, 1.25f, -0.30f}},
      {{-12.15f, 0.44f, -0.24f}, {-10.83f, 1.24f, 0.77f}},
      {{-12.15f, 0.21f, -1.20f}, {-10.74f, 1.55f, 1.72f}},
      {{-11.79f, 0.51f, -0.42f}, {-11.10f, 1.24f, 0.94f}},
      {{-11.65f, 0.67f, 0.94f}, {-11.24f, 1.08f, 1.15f}},
      {{-16.20f, -4.37f, 1.13f}, {-7.53f, 4.37f, 1.24f}},
      {{-11.62f, 0.90f, -0.58f}, {-11.27f, 1.25f, -0.30f}},
      {{-4.43f, 0.05f, -9.27f}, {5.28f, 0.33f, -6.93f}},
      {{2.81f, 0.25f, -9.68f}, {2.97f, 2.30f, -6.87f}},
      {{4.69f, 0.20f, -8.37f}, {4.80f, 0.31f, -8.18f}},
      {{-2.13f, 0.25f, -9.68f}, {-1.97f, 2.30f, -6.87f}},
      {{-3.95f, 0.20f, -8.37f}, {-3.85f, 0.31f, -8.18f}},
      {{13.60f, 0.72f, 1.32f}, {13.71f, 0.83f, 1.55f}},
      {{0.78f, -1.58f, -5.76f}, {0.85f, -0.93f, -5.64f}},
      {{-12.87f, 0.72f, 1.32f}, {-12.76f, 0.83f, 1.55f}},
      {{-0.01f, -1.58f, -5.76f}, {0.06f, -0.93f, -5.64f}},
      {{1.30f, -2.11f, -3.37f}, {1.84f, -0.94f, -2.89f}},
      {{1.61f, -2.21f, -3.39f}, {2.03f, -1.98f, -3.11f}},
      {{1.82f, -2.49f, -3.74f}, {1.99f, -1.70f, -2.76f}},
      {{2.00f, -2.27f, -3.48f}, {2.02f, -1.92f, -3.01f}},
      {{-1.00f, -2.11f, -3.37f}, {-0.45f, -0.94f, -2.89f}},
      {{-1.18f, -2.21f, -3.39f}, {-0.77f, -1.98f, -3.11f}},
      {{-1.15f, -2.49f, -3.74f}, {-0.97f, -1.70f, -2.76f}},
      {{-1.17f, -2.27f, -3.48f}, {-1.15f, -1.92f, -3.01f}},
      {{0.33f, -2.10f, 6.00f}, {0.51f, -0.67f, 6.40f}},
      {{0.03f, -2.19f, 6.17f}, {0.82f, -2.00f, 6.41f}},
      {{0.30f, -2.39f, 5.91f}, {0.55f, -1.80f, 6.66f}},
      {{0.38f, -0.03f, 9.92f}, {0.46f, 0.05f, 11.09f}},
      {{0.15f, -1.50f, -2.15f}, {0.70f, -1.27f, -1.30f}},
      {{5.54f, 0.16f, -0.56f}, {5.98f, 0.67f, 0.50f}},
      {{1.81f, -0.45f, -5.70f}, {1.83f, -0.07f, -5.24f}},
      {{-5.14f, 0.16f, -0.56f}, {-4.70f, 0.67f, 0.50f}},
      {{-0.99f, -0.45f, -5.70f}, {-0.96f, -0.07f, -5.24f}},
  };
  // Rows are matched to parts by position alone, so inserting or moving a part means doing the
  // same to its row.
  for (std::size_t i = 0; i < kOspreyPartCount; ++i) {
    SCOPED_TRACE(osprey_parts[i].name);
    const auto& p = osprey_parts[i];
    const RigBox b =
        osprey_points_box(osprey_model_mesh(sum_osprey_part_sizes(p.first_polygon, p.end_polygon)));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(b.min[k], rows[i].lo[k], 0.1f) << k;
      EXPECT_NEAR(b.max[k], rows[i].hi[k], 0.1f) << k;
    }
  }
}

TEST(OspreyMesh, NamedPartsAndSides) {
  EXPECT_EQ(osprey_part_build("Rotor_blade").size(), 144u);
  EXPECT_TRUE(osprey_part_build("rotor_blade").empty());
  const auto fin = osprey_part_build("Vertical_tail_fin");
  EXPECT_EQ(fin.size(), 48u);
  const bool sides[] = {true, false};
  std::vector<RigBox> boxes;
  // Each flag appends one fin box: true picks the -x fin and false the +x one. The offset is added
  // to the box, lifting the fin's lower edge from 0.25 to 1.25.
  osprey_part_table_step(sides, Vec3(0, 1, 0), boxes);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes[0].min.x, -2.13f, 0.01f);
  EXPECT_NEAR(boxes[1].max.x, 2.97f, 0.01f);
  EXPECT_NEAR(boxes[1].min.y, 1.25f, 0.01f);
  // No points give an inverted box, largest float as minimum and its negative as maximum. That
  // makes it a neutral start: the first point added replaces both ends, which osprey_mesh_step
  // relies on below.
  const RigBox empty = osprey_points_box({});
  EXPECT_EQ(empty.min, Vec3(3.4028235e38f));
  EXPECT_EQ(empty.max, Vec3(-3.4028235e38f));
  // The split is a plain x < 0 test. Zero, negative zero and NaN all fail it and land on the other
  // side, so each point belongs to exactly one side.
  const Vec3 signs[] = {Vec3(0, 0, 0), Vec3(-0.0f, 0, 0), Vec3(std::nanf(""), 0, 0),
                        Vec3(-1, 0, 0)};
  EXPECT_EQ(osprey_part_shape(signs, true).size(), 1u);
  EXPECT_EQ(osprey_part_shape(signs, false).size(), 3u);
  // Two whole vertices of stride 12 and six trailing floats.
  std::vector<float> v(30, 0);
  // The 50 is the x of the incomplete third vertex; if it were read, the maximum would be 50
  // instead of 1.
  v[0] = 1, v[12] = -2, v[24] = 50;
  const RigBox grown = osprey_mesh_step(v, 12, Mat4(1.0f), empty);
  EXPECT_EQ(grown.min.x, -2.0f);
  EXPECT_EQ(grown.max.x, 1.0f);
  // Index 0 is flagged but lies before the start of 1, and index 1 is clear. The results count
  // from the beginning of the flags, not from the start of the range.
  const std::uint8_t flags[] = {1, 0, 1, 1};
  EXPECT_EQ(osprey_vertex_step(flags, 1, 4), (std::vector<std::uint16_t>{2, 3}));
}

TEST(Osprey, RestPoseAndNodes) {
  const OspreyData& d = build_osprey_data();
  // Repeated calls return the same object, so references to the data stay comparable and nothing
  // is built twice.
  EXPECT_EQ(&d, &build_osprey_data());
  // The right rotor is drawn with node 4 and lies horizontal in the rest pose.
  EXPECT_EQ(osprey_part_node(18), 4u);
  EXPECT_EQ(osprey_part_node(24), 2u);
  EXPECT_EQ(osprey_part_node(15), 3u);
  EXPECT_EQ(osprey_part_node(0), 0u);
  // As authored, part 18 stands upright: about 8.7 high in y and 0.11 deep in z. The rest pose
  // swaps these, so the height falls below 0.2 and the z extent exceeds 8.
  const RigBox blade = osprey_points_box(osprey_model_mesh(osprey_rest_polygons(18)));
  EXPECT_LT(blade.max.y - blade.min.y, 0.2f);
  EXPECT_GT(blade.max.x - blade.min.x, 8.0f);
  EXPECT_GT(blade.max.z - blade.min.z, 8.0f);
  // Recentred: the fuselage is centred in x and the lowest vertex is at height 0.
  EXPECT_NEAR(d.hull_box.min.x, -d.hull_box.max.x, 1e-4f);
  EXPECT_NEAR(d.bounds.min.y, 0.0f, 1e-5f);
  EXPECT_LT(d.nacelle_pivots[0].x, 0.0f);
  EXPECT_GT(d.nacelle_pivots[1].x, 0.0f);
  // Nacelle nodes at their (recentred) pivots, the body at the origin, the spawn offset at
  // the fuselage's centre 0.4 below its bottom.
  EXPECT_EQ(Vec3(d.node_matrices[3][3]), d.nacelle_pivots[1] + d.recentre);
  EXPECT_EQ(d.node_matrices[0], Mat4(1.0f));
  EXPECT_NEAR(d.spawn_offset.x, 0.0f, 1e-5f);
  EXPECT_NEAR(d.spawn_offset.y, d.hull_box.min.y - 0.4f, 1e-5f);
  // The proprotor hub lies above its nacelle pivot once turned to hover.
  EXPECT_GT(d.node_matrices[4][3].y, d.node_matrices[3][3].y);
  // The gun hard-points straddle the nose; the second rig point lies outside the doors.
  EXPECT_LT(d.node_matrices[7][3].x, d.node_matrices[8][3].x);
  EXPECT_GT(std::fabs(d.rig_points[1].x), 1.0f);

  const auto meshes = build_osprey_model();
  std::size_t triangles = 0;
  for (std::size_t n = 0; n < kOspreyNodeCount; ++n) {
    for (const auto& t : meshes[n].triangles) triangles += t.size() / 3;
    EXPECT_EQ(meshes[n].vertices.positions.size(), meshes[n].vertices.normals.size());
    EXPECT_EQ(meshes[n].vertices.positions.size(), meshes[n].vertices.tex_coords.size());
    EXPECT_EQ(meshes[n].vertices.positions.size() == 0, n >= 5) << n;  // the hard-points carry no mesh
  }
  // Summed over the polygons, this is 4128 - 2 * 978 = 2172 triangles, so a polygon dropped or
  // drawn twice changes the total.
  EXPECT_EQ(triangles, kOspreyIndexCount - 2 * kOspreyPolygonCount);  // n - 2 a polygon
  // The render batches: the body, nacelles and proprotors; 32 bytes a vertex.
  std::size_t batches = 0;
  for (std::uint32_t n = 0; n < kOspreyNodeCount; ++n) {
    const auto b = osprey_vertex_layout(n, meshes[n]);
    ASSERT_EQ(b.has_value(), n < 5) << n;
    if (!b) continue;
    ++batches;
    // Position, normal and texture coordinate take 3 + 3 + 2 floats, which is 32 bytes.
    EXPECT_EQ(b->vertices.size(), meshes[n].vertices.positions.size() * 32);
    EXPECT_EQ(b->layout.stride, 32u);
    EXPECT_EQ(b->layout.elements.size(), 3u);
    // Ranges must follow one another without gaps and end at the last index, or part of the batch
    // would go undrawn.
    std::uint32_t next = 0;
    for (const auto& r : b->ranges) {
      EXPECT_EQ(r.first, next);
      EXPECT_EQ(r.count, meshes[n].triangles[r.group].size());
      next += r.count;
    }
    EXPECT_EQ(next, b->indices.size());
    EXPECT_EQ(b->rest_matrix, d.node_matrices[n]);
  }
  EXPECT_EQ(batches, 5u);
  // Every fan triangle faces its polygon's way.
  for (const auto& mesh : meshes) {
    for (const auto& group : mesh.triangles) {
      // Written as i + 2 < size because size - 2 would wrap around for an empty group.
      for (std::size_t i = 0; i + 2 < group.size(); i += 3) {
        const auto at = [&](std::uint16_t k) {
          const auto& p = mesh.vertices.positions[k];
          return Vec3(p[0], p[1], p[2]);
        };
        const auto& n = mesh.vertices.normals[group[i]];
        const Vec3 a = at(group[i]), b = at(group[i + 1]), c = at(group[i + 2]);
        // The cross product points along the stored normal when the winding is right. The small
        // negative limit lets triangles with almost no area pass despite rounding.
        EXPECT_GE(glm::dot(glm::cross(b - a, c - a), Vec3(n[0], n[1], n[2])), -1e-6f);
      }
    }
  }
}

TEST(Osprey, RigTiltAndDefaults) {
  // Only the template name is taken over. The kind and key passed in are replaced by "helicopter"
  // and kOspreyModelKey, as the next checks show.
  const DrivableRig rig = build_osprey_nodes("plane", "Tilt Rotor", 0x55);
  EXPECT_EQ(rig.drivable_kind, "helicopter");
  EXPECT_EQ(rig.template_name, "Tilt Rotor");
  EXPECT_EQ(rig.model_key, kOspreyModelKey);
  EXPECT_EQ(rig.mass, 18000.0f);
  ASSERT_EQ(rig.node_hashes.size(), 9u);
  EXPECT_EQ(rig.node_hashes[4], assets::hash_name("v22_proprotor_r"));
  EXPECT_TRUE(rig.seat_fr_point && rig.point_b);
  EXPECT_FALSE(rig.damage_source);
  EXPECT_FALSE(turret_gun_matrix(rig, 1, 1));
  EXPECT_EQ(turret_yaw_matrix(rig, 1), Mat4(1.0f));
  ASSERT_EQ(rig.spin_groups.size(), 2u);
  EXPECT_EQ(rig.spin_groups[1].axis, Vec3(0, -1, 0));
  // The tilt group holds the nacelle and its proprotor, nodes 3 and 4, so tilting one carries the
  // other along.
  EXPECT_EQ(rig.second_spin_groups[1].members,
            (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 0, 0, 0, 0}));

  struct Case {
    float speed, tilt;
  };
  // Tilt grows linearly up to speed 45 and is clamped at both ends: 22.5 gives half of 1.3962635,
  // reverse speed gives 0 and 90 gives no more than 45 does.
  for (const Case c : {Case{0, 0}, Case{-5, 0}, Case{22.5f, 0.6981317f}, Case{45, 1.3962635f},
                       Case{90, 1.3962635f}}) {
    EXPECT_NEAR(osprey_nacelle_tilt(c.speed), c.tilt, 1e-6f) << c.speed;
  }
  // Fully tilted, the right nacelle turns its proprotor's axis from up to forward.
  const std::pair<float, float> none[] = {{0, 0}};
  auto pose = pose_rig_nodes(rig, none, 0, 0, 0);
  apply_wheel_drops(rig, pose, {});
  // Spin must come before tilt because it turns about the upright rest axis in model space. In the
  // opposite order it would swing the tilted axis sideways, leaving z at cos 0.3 = 0.955 instead
  // of 1.
  spin_rig_nodes(rig, pose, 0.3f);
  spin_rig_second_nodes(rig, pose, std::numbers::pi_v<float> / 2);
  const Vec3 axis = Vec3(pose[4] * glm::vec4(0, 1, 0, 0));
  EXPECT_NEAR(axis.z, 1.0f, 1e-5f);

  std::vector<OspreyHardPoint> points;
  const std::pair<Vec3, std::uint16_t> items[] = {{Vec3(0, 0, 1), 5}};
  osprey_part_vertices(items, build_osprey_data().node_matrices, points);
  const std::pair<std::uint16_t, std::uint16_t> pairs[] = {{7, 8}};
  // Both calls append to the same list, so the single-node point comes first and the paired one
  // second. A point has one flag per node, and a pair sets two.
  osprey_node_step(pairs, build_osprey_data().node_matrices, points);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].flags, (std::array<std::uint8_t, 9>{0, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(points[0].position, Vec3(rig.rest_matrices[5][3]));
  EXPECT_EQ(points[0].direction, Vec3(0, 0, 1));
  EXPECT_EQ(points[1].flags, (std::array<std::uint8_t, 9>{0, 0, 0, 0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(points[1].direction, Vec3(1, 0, 0));
  // The missile hard-points sit on their pylons, one each side.
  EXPECT_LT(points[0].position.x, 0.0f);

  std::array<float, 11> slot{};
  apply_vehicle_defaults(slot, {1, 2, 3, 4, 5, 6, 7});
  const Vec3 o = build_osprey_data().spawn_offset;
  // The slot holds the seven given values, then the spawn offset in 7..9 and a 1 in the last
  // place.
  EXPECT_EQ(slot, (std::array<float, 11>{1, 2, 3, 4, 5, 6, 7, o.x, o.y, o.z, 1}));
}

}  // namespace
}  // namespace kq::engine
