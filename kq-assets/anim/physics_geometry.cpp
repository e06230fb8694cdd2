/*
 * Builds triangle geometry from a decoded collision shape, choosing the method by the shape's
 * variant. Boxes and convex sets share one path: build_faces finds the vertices that touch each
 * plane normal and fans them into triangles. Spheres and capsules share another, where rings of
 * vertices are joined purely by index. Both paths take their sideways axes from side_axes, so its
 * handedness fixes the winding of their triangles. Meshes already hold triangles and pass through.
 * No state is kept between calls.
 */
#include "kq-assets/anim/physics_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "kq-core/numeric.hpp"

namespace kq::assets {

namespace {

using V3 = PhysVec3;

V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 mul(const V3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
bool finite(const V3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}
V3 normalised_if_possible(const V3& v) {
  const float sq = dot(v, v);
  // The negated test also catches NaN, so zero and NaN vectors come back unchanged and
  // plane_normal rejects them afterwards.
  if (!(sq > 0.0f)) return v;
  const float len = std::sqrt(sq);
  return {v[0] / len, v[1] / len, v[2] / len};
}

// Two axes across a direction n.
void side_axes(const V3& n, V3& u, V3& v) {
  // The helper axis must not be nearly parallel to n, or the cross product would shrink towards
  // zero. A unit n with |x| of 0.9 or more has |y| below 0.44, so the y axis is then well clear of
  // it.
  const V3 h = std::fabs(n[0]) < 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
  u = normalised_if_possible(cross(h, n));
  // This order makes u x v equal n, so angles measured from u towards v run counter-clockwise when
  // seen from the tip of n. Swapping the operands would turn the triangles inside out.
  v = cross(n, u);
}

// The tolerance for "on a plane": a thousandth of the shape's size, at least 0.001.
float tolerance(const std::vector<V3>& vs) {
  // Starting at 1 sets the floor of 0.001; a largest coordinate of 50 gives 0.05.
  float big = 1.0f;
  for (const V3& p : vs) {
    for (float x : p) big = std::max(big, std::fabs(x));
  }
  return big * 0.001f;
}

// A usable plane normal: normalised, finite and not zero.
std::optional<V3> plane_normal(const V3& raw) {
  const V3 n = normalised_if_possible(raw);
  if (!finite(n) || dot(n, n) == 0.0f) return std::nullopt;
  return n;
}

// For each plane, the vertices on its supporting face sorted around the face, fanned into
// triangles.
void build_faces(const std::vector<V3>& vs, const std::vector<V3>& normals,
                 std::vector<std::array<uint32_t, 3>>& out) {
  const float e = tolerance(vs);
  for (const V3& raw : normals) {
    auto n = plane_normal(raw);
    if (!n) continue;
    float m = -std::numeric_limits<float>::infinity();
    // The support distance is measured from the vertices themselves, so a normal is enough and no
    // stored plane distance is needed.
    for (const V3& p : vs) m = std::max(m, dot(*n, p));
    std::vector<uint32_t> face;
    for (uint32_t i = 0; i < vs.size(); ++i) {
      if (dot(*n, vs[i]) >= m - e) face.push_back(i);
    }
    // Fewer than three touching vertices span no triangle, so such a plane adds nothing; an empty
    // vertex list also ends here.
    if (face.size() < 3) continue;
    V3 c{0, 0, 0};
    const float count = static_cast<float>(face.size());
    for (uint32_t i : face) c = add(c, V3{vs[i][0] / count, vs[i][1] / count, vs[i][2] / count});
    V3 u, w;
    side_axes(*n, u, w);
    std::vector<std::pair<float, uint32_t>> around;
    for (uint32_t i : face) {
      const V3 d = sub(vs[i], c);
      // + 0.0f folds -0 into +0, so that the two zero angles keep index order.
      around.emplace_back(std::atan2(dot(w, d), dot(u, d)) + 0.0f, i);
    }
    // total_cmp orders NaN too, which keeps the comparison valid for the sort, and stability
    // leaves equal angles in index order.
    std::stable_sort(around.begin(), around.end(), [](const auto& a, const auto& b) {
      return total_cmp(a.first, b.first) < 0;
    });
    // A face of n vertices gives n - 2 triangles. The +z face of a cube sorts to 6, 4, 5, 7 and
    // yields (6, 4, 5) and (6, 5, 7).
    for (size_t j = 2; j < around.size(); ++j) {
      out.push_back({around[0].second, around[j - 1].second, around[j].second});
    }
  }
}

float clamped_radius(float r) { return std::isfinite(r) ? std::max(r, 0.0f) : 0.0f; }

ShapeGeometry box(const V3& half, float radius) {
  const float r = clamped_radius(radius);
  const float ex = half[0] + r, ey = half[1] + r, ez = half[2] + r;
  ShapeGeometry g;
  // Bits 0, 1 and 2 of a corner's index select the positive side in x, y and z: corner 5 is (+x,
  // -y, +z).
  g.vertices = {{-ex, -ey, -ez}, {ex, -ey, -ez}, {-ex, ey, -ez}, {ex, ey, -ez},
                {-ex, -ey, ez},  {ex, -ey, ez},  {-ex, ey, ez},  {ex, ey, ez}};
  build_faces(g.vertices, {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
              g.triangles);
  return g;
}

ShapeGeometry capsule(const V3& a, const V3& b, float R) {
  const V3 d = sub(b, a);
  const float sq = dot(d, d);
  // Coinciding end points leave no axis, so +y stands in; every sphere takes this route.
  V3 n{0, 1, 0};
  if (sq > 0.0f) {
    const float len = std::sqrt(sq);
    n = {d[0] / len, d[1] / len, d[2] / len};
  }
  V3 u, v;
  side_axes(n, u, v);
  struct Ring {
    V3 centre;
    float along, radius;
  };
  std::vector<Ring> rings;
  // The cap at a runs from the pole, R behind a with ring radius 0, through 45 degrees to the
  // full-width ring around a. The three rings at b then mirror it up to the far pole.
  for (int k = 0; k < 3; ++k) {
    const float angle = static_cast<float>(k) * 1.5707964f * 0.5f;
    // Cosine and sine in double, rounded to f32, as the stored tessellation was made.
    const auto c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const auto s = static_cast<float>(std::sin(static_cast<double>(angle)));
    rings.push_back({a, -R * c, R * s});
  }
  rings.push_back({b, R * -4.371139e-8f, R});
  rings.push_back({b, R * 0.70710677f, R * 0.70710677f});
  rings.push_back({b, R, R * 0.0f});
  // The tiny non-zero and slightly uneven entries are deliberate table values; rounding them to 0
  // or to one shared 0.7071 would change the resulting vertices.
  static constexpr float kCos[8] = {1,           0.70710677f, -4.371139e-8f, -0.70710677f,
                                    -1,          -0.70710665f, 1.1924881e-8f, 0.707107f};
  static constexpr float kSin[8] = {0,  0.70710677f, 1,  0.70710677f,
                                    -8.742278e-8f, -0.7071069f, -1, -0.70710653f};
  ShapeGeometry g;
  for (const Ring& ring : rings) {
    for (int k = 0; k < 8; ++k) {
      const V3 around = add(mul(u, kCos[k]), mul(v, kSin[k]));
      g.vertices.push_back(add(add(ring.centre, mul(n, ring.along)), mul(around, ring.radius)));
    }
  }
  // Six rings of eight leave five bands of 16 triangles, 80 in all. Each pole is eight coinciding
  // vertices, so half the triangles in the two end bands have no area; they stay so that the index
  // pattern is the same for every shape.
  for (uint32_t i = 0; i < 5; ++i) {
    const uint32_t s = 8 * i;
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t k1 = (k + 1) % 8;
      g.triangles.push_back({s + k, s + k1, s + 8 + k1});
      g.triangles.push_back({s + k, s + 8 + k1, s + 8 + k});
    }
  }
  return g;
}

// Determinant by expansion along the first row; convex uses it both for the system and for its
// column-replaced copies.
float det3(const std::array<V3, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

ShapeGeometry convex(const ShapeConvexVertices& shape, float radius) {
  const float r = clamped_radius(radius);
  const std::vector<V3>& P = shape.vertices;
  std::vector<V3> normals;
  for (const auto& q : shape.planes) normals.push_back({q[0], q[1], q[2]});
  ShapeGeometry g;
  g.vertices = P;
  if (r > 0.0f) {
    const float e = tolerance(P);
    struct Support {
      V3 n;
      float distance;
    };
    // Supports are taken from the original points before any vertex moves, so the result does not
    // depend on the order in which vertices are pushed out.
    std::vector<Support> planes;
    for (const V3& raw : normals) {
      auto n = plane_normal(raw);
      if (!n) continue;
      float d = -std::numeric_limits<float>::infinity();
      for (const V3& p : P) d = std::max(d, dot(*n, p));
      planes.push_back({*n, d});
    }
    // Each vertex gets an offset o with n . o = r for the planes it touches, in the least-squares
    // sense: M sums the products n n^T and the right side is r times the sum of the normals. At a
    // cube corner M is the identity and o is (r, r, r).
    for (V3& p : g.vertices) {
      std::array<V3, 3> M{};
      V3 s{0, 0, 0};
      for (const Support& sp : planes) {
        if (!(dot(sp.n, p) >= sp.distance - e)) continue;
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) M[i][j] += sp.n[i] * sp.n[j];
        }
        s = add(s, sp.n);
      }
      const V3 rhs = mul(s, r);
      V3 o;
      const float det = det3(M);
      if (std::isfinite(det) && !(std::fabs(det) < 1e-4f)) {
        // Cramer's rule: each unknown from the matrix with its column replaced.
        for (int c = 0; c < 3; ++c) {
          std::array<V3, 3> Mc = M;
          for (int i = 0; i < 3; ++i) Mc[i][c] = rhs[i];
          o[c] = det3(Mc) / det;
        }
      } else {
        // Touching planes that do not fix a point, such as two along an edge, make M singular. The
        // vertex then moves r along the summed normals; with no touching plane the sum is zero and
        // it stays put.
        const float len = std::sqrt(dot(s, s));
        o = len > 0.0f ? V3{rhs[0] / len, rhs[1] / len, rhs[2] / len} : rhs;
      }
      // sqrt(3) times r is exactly the offset of a right-angled corner; sharper corners are cut
      // back to it so that they do not grow long spikes.
      const float limit = r * 1.7320508f;
      const float olen = std::sqrt(dot(o, o));
      if (olen > limit) o = mul(o, limit / olen);
      if (finite(o)) p = add(p, o);
    }
  }
  // Faces come from the unexpanded points, where coplanar vertices still lie within tolerance. The
  // indices stay valid because g.vertices keeps the order of P.
  build_faces(P, normals, g.triangles);
  return g;
}

}  // namespace

// The radius argument is what counts here, not shape.radius, and the mesh branch ignores it. A
// sphere is a capsule whose two ends are both the origin.
ShapeGeometry physics_shape_geometry(const PhysicsShape& shape, float radius) {
  return std::visit(
      [&](const auto& geo) -> ShapeGeometry {
        using T = std::decay_t<decltype(geo)>;
        if constexpr (std::is_same_v<T, ShapeBox>) {
          return box(geo.half_extents, radius);
        } else if constexpr (std::is_same_v<T, ShapeSphere>) {
          return capsule({0, 0, 0}, {0, 0, 0}, radius);
        } else if constexpr (std::is_same_v<T, ShapeCapsule>) {
          return capsule(geo.a, geo.b, radius);
        } else if constexpr (std::is_same_v<T, ShapeConvexVertices>) {
          return convex(geo, radius);
        } else {
          return ShapeGeometry{geo.vertices, geo.triangles};
        }
      },
      shape.geometry);
}

}  // namespace kq::assets
