#pragma once
// Triangle soups and point sets from physics shapes, in the shape's own space: boxes as
// their corners, spheres and capsules as a fixed 48-vertex tessellation, convex sets as
// their hull faces with the convex radius added as an outward skin, meshes copied.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-assets/anim/physics.hpp"

namespace kq::assets {

struct ShapeGeometry {
  std::vector<PhysVec3> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
  friend bool operator==(const ShapeGeometry&, const ShapeGeometry&) = default;
};

// `radius` is the shape's radius field; boxes and convex sets take it clamped at 0 (0 when
// not finite), spheres and capsules as given.
ShapeGeometry physics_shape_geometry(const PhysicsShape& shape, float radius);

}  // namespace kq::assets
