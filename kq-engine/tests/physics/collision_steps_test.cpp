#include "kq-engine/physics/collision_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "kq-engine/physics/collision.hpp"

namespace kq::engine {
namespace {

using Pairs = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

// Parts 0..2 carry bodies 0, 1, 1 on nodes 2, 5, 1; shape i is held by part i. Shape 3 is held
// by part 3, which has no body of its own and links on to part 0. Every shape is a box whose x
// half extent is its index + 1, so the boxes tell which shape made them.
assets::PhysicsData three_bodies() {
  assets::PhysicsData d;
  const std::uint32_t bodies[] = {0, 1, 1};
  const std::uint32_t nodes[] = {2, 5, 1};
  for (int i = 0; i < 3; ++i) {
    assets::PhysicsPart p;
    p.body = bodies[i];
    p.shape = static_cast<std::uint32_t>(i);
    p.node = nodes[i];
    p.rotation = {0, 0, 0, 1};
    d.parts.push_back(p);
  }
  assets::PhysicsPart link;
  link.shape = 3;
  link.first_part = 0;
  link.rotation = {0, 0, 0, 1};
  d.parts.push_back(link);
  d.bodies.resize(2);
  for (std::uint32_t i = 0; i < 4; ++i) {
    assets::PhysicsShape s;
    s.geometry = assets::ShapeBox{{static_cast<float>(i + 1), 1, 1}};
    s.holder = i;
    d.shapes.push_back(std::move(s));
  }
  return d;
}

std::vector<float> box_widths(const std::vector<PlacedBox>& boxes) {
  std::vector<float> out;
  for (const auto& b : boxes) out.push_back(std::round(b.half_extents.x));
  return out;
}

TEST(CollisionSteps, StaticColliderVertexStep) {
  const auto d = three_bodies();
  const std::vector<std::uint8_t> all_on = {1, 1, 1, 1, 1, 1};
  struct Case {
    const char* what;
    std::vector<std::uint32_t> ids;
    std::uint32_t node_count;
    std::vector<std::uint8_t> enabled;
    Pairs want;
  };
  const Case cases[] = {
      {"each id in input order, repeats kept", {1, 0, 0}, 6, all_on, {{1, 5}, {0, 2}, {0, 2}}},
      {"an id no shape leads to", {7}, 6, all_on, {}},
      // Body 1's first shape sits on disabled node 5; its later shape on node 1 is not tried.
      {"first shape on a disabled node", {1}, 6, {1, 1, 1, 1, 1, 0}, {}},
      {"node at the node count", {0}, 2, all_on, {}},
      {"node past the enabled list", {0}, 6, {1, 1}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_collider_vertex_step(c.ids, d, c.node_count, c.enabled), c.want) << c.what;
  }
}

TEST(CollisionSteps, HavokPartsToColliders) {
  const auto d = three_bodies();
  struct Case {
    const char* what;
    std::uint32_t first, end, body;
    std::vector<float> widths;
  };
  const Case cases[] = {
      {"body 0: its own part and the part linked to it", 0, 4, 0, {1, 4}},
      {"body 1: both its parts, ascending", 0, 4, 1, {2, 3}},
      {"half-open range", 1, 2, 1, {2}},
      {"a body nothing leads to", 0, 4, 9, {}},
      {"range past the parts", 3, 40, 0, {4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(box_widths(havok_parts_to_colliders(d, c.first, c.end, c.body)), c.widths) << c.what;
  }
}

TEST(CollisionSteps, HavokNodesToColliders) {
  auto d = three_bodies();
  d.shapes[2].raw[0] = kNoCollisionLayer;  // layer 8: never a collider
  assets::Model model;
  model.nodes.resize(6);
  model.nodes[2].local[3] = {0, 10, 0, 1};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> disabled;
    std::vector<float> widths;
  };
  const Case cases[] = {
      {"all nodes on: the layer-8 shape is skipped", {}, {1, 2, 4}},
      {"node 2 off drops the shape held on it", {0, 0, 1}, {2, 4}},
      {"node 5 off", {0, 0, 0, 0, 0, 1}, {1, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(box_widths(havok_nodes_to_colliders(d, 0, 4, c.disabled, model)), c.widths) << c.what;
  }
  // Body 0 hangs on node 2, so its part and the one linked to it are placed at that node.
  const auto boxes = havok_nodes_to_colliders(d, 0, 1, {}, model);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NEAR(boxes[0].place.translation.y, 10.0f, 1e-5f);
  // A part whose shape is past the shape list gives nothing.
  d.parts[0].shape = 40;
  EXPECT_TRUE(havok_nodes_to_colliders(d, 0, 1, {}, model).empty());
}

TEST(CollisionSteps, StaticColliderPartsFold) {
  assets::Model model;
  model.nodes.resize(5);
  model.nodes[1].parent = 0;  // node 0 has a child
  model.nodes[4].parent = 0;
  model.segments.push_back(assets::ModelSegment{2, 0, 1});  // node 2 carries geometry
  std::vector<Mat4> matrices(4, Mat4(1.0f));
  for (int i = 0; i < 4; ++i) matrices[i][3] = glm::vec4(i, 0, 0, 1);
  // Node 4 is childless and bare but has no matrix; node 3 is listed twice.
  const auto out = static_collider_parts_fold({0, 1, 2, 3, 4, 3}, model, matrices);
  EXPECT_EQ(out, (std::vector<Vec3>{Vec3(1, 0, 0), Vec3(3, 0, 0), Vec3(3, 0, 0)}));
}

TEST(CollisionSteps, PointTransformsDoNotDivide) {
  Mat4 m(2.0f);                        // scale 2, and w = 2 as well
  m[3] = glm::vec4(1, 2, 3, 5);       // translation, with a w that is ignored
  m[0][3] = 7;                        // a projective row: no division either
  std::vector<Vec3> a, b;
  transform_points(std::vector<Vec3>{Vec3(1, 0, 0), Vec3(0, 0, 1)}, m, a);
  collider_vertices_step(std::vector<std::array<float, 4>>{{1, 0, 0, 99}, {0, 0, 1, -4}}, m, b);
  const std::vector<Vec3> want = {Vec3(3, 2, 3), Vec3(1, 2, 5)};
  EXPECT_EQ(a, want);
  EXPECT_EQ(b, want);
}

TEST(CollisionSteps, Phy2ModelStep) {
  const std::vector<std::uint8_t> a = {0, 1, 0, 0, 0}, b = {1, 1, 0, 2};
  struct Case {
    std::uint32_t first, end;
    std::vector<std::uint16_t> want;
  };
  // Index 1 has a set, 2 has b zero, 4 lies past b.
  for (const Case& c : {Case{0, 5, {0, 3}}, Case{1, 3, {}}, Case{3, 4, {3}}, Case{2, 2, {}}}) {
    EXPECT_EQ(phy2_model_step(a, b, c.first, c.end), c.want) << c.first << ".." << c.end;
  }
}

TEST(CollisionSteps, ObjectBodyShapesDropScale) {
  // A quarter turn about y, scaled by 3, and the same mirrored in x.
  Mat4 turn = glm::mat4_cast(glm::angleAxis(1.5707964f, Vec3(0, 1, 0)));
  Mat4 scaled = turn * glm::scale(Mat4(1.0f), Vec3(3.0f));
  scaled[3] = glm::vec4(1, 2, 3, 1);
  Mat4 mirrored = scaled * glm::scale(Mat4(1.0f), Vec3(-1, 1, 1));
  std::vector<Isometry> out;
  object_body_shapes(std::vector<Mat4>{scaled, mirrored}, out);
  ASSERT_EQ(out.size(), 2u);
  for (const auto& iso : out) {
    EXPECT_EQ(iso.translation, Vec3(1, 2, 3));
    EXPECT_NEAR(glm::length(iso.rotation), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(glm::dot(iso.rotation, glm::quat_cast(turn))), 1.0f, 1e-4f);
  }
}

TEST(CollisionSteps, ObjectBodyPartsStep) {
  std::vector<Mat4> m(3, Mat4(1.0f));
  m[0][3] = glm::vec4(10, 0, 0, 1);
  m[1][3] = glm::vec4(12, 0, 0, 1);
  m[2][3] = glm::vec4(0, 5, 0, 1);
  const std::vector<std::optional<std::uint16_t>> parents = {std::nullopt, 0, 1};
  struct Case {
    const char* what;
    std::uint32_t count, first, end;
    std::vector<glm::vec4> translations;
  };
  const Case cases[] = {
      {"relative to a parent below the count", 3, 0, 3, {{10, 0, 0, 1}, {2, 0, 0, 1}, {-12, 5, 0, 1}}},
      {"a parent at the count keeps the node's own matrix", 1, 1, 3, {{2, 0, 0, 1}, {0, 5, 0, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<Mat4> out;
    object_body_parts_step(parents, m, c.count, c.first, c.end, out);
    ASSERT_EQ(out.size(), c.translations.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i][3], c.translations[i]) << c.what << " " << i;
  }
}

}  // namespace
}  // namespace kq::engine
