/*
 * Feeds hand-made shapes to physics_shape_geometry and checks corner positions, vertex order,
 * winding and the effect of the radius. shape_of wraps a geometry in a PhysicsShape, and the
 * radius goes in as a separate argument. expect_outward then checks the winding of the box and the
 * convex cube. Vertex and triangle indices are spelled out for the box and the round shapes, so a
 * change in the order of emission fails here even when the surface stays the same.
 */
#include "kq-assets/anim/physics_geometry.hpp"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace kq::assets {
namespace {

PhysicsShape shape_of(ShapeGeometryKind g) {
  // Sets the geometry alone. The radius under test is the second argument of
  // physics_shape_geometry, so one shape can be tried with several radii.
  PhysicsShape s;
  s.geometry = std::move(g);
  return s;
}

// Each triangle's normal (by the right-hand rule) points out of the shape's centre.
void expect_outward(const ShapeGeometry& g, PhysVec3 centre) {
  for (const auto& t : g.triangles) {
    const auto& a = g.vertices[t[0]];
    const auto& b = g.vertices[t[1]];
    const auto& c = g.vertices[t[2]];
    const PhysVec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const PhysVec3 v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const PhysVec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                     u[0] * v[1] - u[1] * v[0]};
    // The normal is not normalised, so this is twice the triangle's area times the distance of its
    // plane from the centre. Half of a 5 by 7 face at x = 1.5 gives 35 * 1.5 = 52.5. A zero-area
    // triangle gives 0 and fails, which rules out the sphere and capsule with their collapsed pole
    // rings.
    const float out = n[0] * (a[0] - centre[0]) + n[1] * (a[1] - centre[1]) +
                      n[2] * (a[2] - centre[2]);
    EXPECT_GT(out, 0.0f);
  }
}

TEST(ShapeGeometry, BoxCornersAndFaces) {
  auto g = physics_shape_geometry(shape_of(ShapeBox{{1, 2, 3}}), 0.5f);
  ASSERT_EQ(g.vertices.size(), 8u);
  // The corner index is a bit mask: bit 0 picks +x, bit 1 +y, bit 2 +z. Index 5 is binary 101, so
  // x and z are positive and y negative, and the radius 0.5 is added to each half extent.
  EXPECT_EQ(g.vertices[5], (PhysVec3{1.5f, -2.5f, 3.5f}));
  EXPECT_EQ(g.vertices[0], (PhysVec3{-1.5f, -2.5f, -3.5f}));
  ASSERT_EQ(g.triangles.size(), 12u);
  expect_outward(g, {0, 0, 0});
  // The +x face comes first, over the corners 1, 3, 5, 7.
  std::set<uint32_t> first{g.triangles[0][0], g.triangles[0][1], g.triangles[0][2],
                           g.triangles[1][0], g.triangles[1][1], g.triangles[1][2]};
  EXPECT_EQ(first, (std::set<uint32_t>{1, 3, 5, 7}));

  // A negative or non-finite radius counts as 0, so corner 7 stays at the bare half extents.
  for (float r : {-1.0f, NAN, INFINITY}) {
    auto bare = physics_shape_geometry(shape_of(ShapeBox{{1, 2, 3}}), r);
    EXPECT_EQ(bare.vertices[7], (PhysVec3{1, 2, 3})) << r;
  }
}

TEST(ShapeGeometry, SphereAndCapsuleTessellation) {
  auto g = physics_shape_geometry(shape_of(ShapeSphere{}), 2.0f);
  // Six rings of 8 vertices, where rings 0 and 5 repeat the pole 8 times. The 5 bands between them
  // have 8 quads of 2 triangles, which makes 80.
  ASSERT_EQ(g.vertices.size(), 48u);
  ASSERT_EQ(g.triangles.size(), 80u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g.vertices[i], (PhysVec3{0, -2, 0})) << i;
  for (int i = 40; i < 48; ++i) EXPECT_EQ(g.vertices[i], (PhysVec3{0, 2, 0})) << i;
  // Ring 2 lies on the equator: cos of the f32 angle 0.7853982 x 2, taken in double.
  const float c2 = static_cast<float>(std::cos(static_cast<double>(2.0f * 1.5707964f * 0.5f)));
  // The f32 angle lies slightly above a quarter turn, so its cosine is a tiny negative number and
  // y is not exactly 0.
  EXPECT_EQ(g.vertices[16][1], -2.0f * c2);
  EXPECT_EQ(g.vertices[16][0], 0.0f);
  EXPECT_EQ(g.vertices[16][2], 2.0f);  // u = (1, 0, 0) x (0, 1, 0) = (0, 0, 1)
  EXPECT_EQ(g.triangles[0], (std::array<uint32_t, 3>{0, 1, 9}));
  EXPECT_EQ(g.triangles[1], (std::array<uint32_t, 3>{0, 9, 8}));
  // The last quad wraps round its rings: vertex 39 is followed by 32, and the vertex above 32 is
  // 40.
  EXPECT_EQ(g.triangles[79], (std::array<uint32_t, 3>{39, 40, 47}));

  // Along x the side axes come from (0, 1, 0).
  auto x = physics_shape_geometry(shape_of(ShapeCapsule{{0, 0, 0}, {4, 0, 0}}), 1.0f);
  ASSERT_EQ(x.vertices.size(), 48u);
  EXPECT_EQ(x.vertices[0], (PhysVec3{-1, 0, 0}));
  EXPECT_EQ(x.vertices[47], (PhysVec3{5, 0, 0}));
  // u = (0, 1, 0) x (1, 0, 0) = (0, 0, -1): the first vertex of the b-side equator ring.
  EXPECT_NEAR(x.vertices[24][0], 4.0f, 1e-6f);
  EXPECT_EQ(x.vertices[24][2], -1.0f);

  // With equal end points there is no axis to normalise. The result must equal the sphere of the
  // same radius, vertex for vertex.
  auto point = physics_shape_geometry(shape_of(ShapeCapsule{{0, 0, 0}, {0, 0, 0}}), 2.0f);
  EXPECT_EQ(point, g);
}

TEST(ShapeGeometry, ConvexCubeGetsItsSkin) {
  std::vector<PhysVec3> corners;
  for (int i = 0; i < 8; ++i) {
    corners.push_back({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
  }
  std::vector<PhysVec4> planes = {{1, 0, 0, -1}, {-1, 0, 0, -1}, {0, 1, 0, -1},
                                  {0, -1, 0, -1}, {0, 0, 1, -1}, {0, 0, -1, -1}};
  auto g = physics_shape_geometry(shape_of(ShapeConvexVertices{corners, planes}), 0.1f);
  ASSERT_EQ(g.vertices.size(), 8u);
  // Each corner lies on three planes and moves 0.1 along each of their normals, so 1 becomes 1.1
  // on all axes.
  for (int i = 0; i < 8; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(g.vertices[i][k], corners[i][k] * 1.1f, 1e-6f) << i << " " << k;
    }
  }
  EXPECT_EQ(g.triangles.size(), 12u);
  expect_outward(g, {0, 0, 0});

  auto bare = physics_shape_geometry(shape_of(ShapeConvexVertices{corners, planes}), 0.0f);
  EXPECT_EQ(bare.vertices, corners);
  // The triangles depend on the planes and the unmoved vertices, so the radius must not change
  // them.
  EXPECT_EQ(bare.triangles, g.triangles);
}

TEST(ShapeGeometry, ConvexEdgeCases) {
  // A vertex on one plane only moves along that plane's normal.
  std::vector<PhysVec3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  auto g = physics_shape_geometry(
      shape_of(ShapeConvexVertices{tri, {{0, 0, 2, 0}, {0, 0, 0, 5}}}), 0.25f);
  // The plane normal has length 2, yet the vertex moves by 0.25 and not 0.5: the normal is scaled
  // to unit length first.
  EXPECT_EQ(g.vertices[1], (PhysVec3{1, 0, 0.25f}));
  EXPECT_EQ(g.triangles.size(), 1u);  // the zero normal makes no face

  // Two copies of one plane give the face twice.
  auto twice = physics_shape_geometry(
      shape_of(ShapeConvexVertices{tri, {{0, 0, 1, 0}, {0, 0, 1, 0}}}), 0.0f);
  ASSERT_EQ(twice.triangles.size(), 2u);
  EXPECT_EQ(twice.triangles[0], twice.triangles[1]);

  auto none = physics_shape_geometry(shape_of(ShapeConvexVertices{}), 1.0f);
  EXPECT_TRUE(none.vertices.empty());
  EXPECT_TRUE(none.triangles.empty());
}

TEST(ShapeGeometry, MeshIsCopied) {
  ShapeMesh m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.triangles = {{0, 1, 2}};
  m.triangle_values = {7};
  // A mesh ignores the radius: 3.0 leaves its vertices where they are.
  auto g = physics_shape_geometry(shape_of(m), 3.0f);
  EXPECT_EQ(g.vertices, m.vertices);
  EXPECT_EQ(g.triangles, m.triangles);
}

}  // namespace
}  // namespace kq::assets
