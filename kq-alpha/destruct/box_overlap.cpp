/*
 * Decides whether two oriented boxes overlap by looking for an axis on which their projections
 * leave a gap. Both boxes are first turned into a world centre, three axes and half extents. A
 * cheap height check comes first, then each box's own axes, then the cross products of their
 * pairs; the first gap found ends the test.
 */
#include "kq-alpha/destruct/box_overlap.hpp"

#include <cmath>

namespace kq::alpha::destruct {

namespace {

using V = std::array<float, 3>;

V column(const Mat4& m, int k) { return {m[4 * k], m[4 * k + 1], m[4 * k + 2]}; }
float dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
V apply(const Mat4& m, const V& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
          m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// A box in world space: centre, three axes (the transform's columns, scale kept in them) and
// the half extents along them in local units.
struct Box {
  V centre;
  std::array<V, 3> axes;
  V half;
};

// The half extents stay unscaled because the axes carry the scale: a local box from -1 to 1 under
// a scale of 2 has half 1 and axis length 2, so it reaches 2 along that axis.
Box world_box(const Mat4& m, const Vec3& lo, const Vec3& hi) {
  const V mid{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  return {apply(m, mid), {column(m, 0), column(m, 1), column(m, 2)},
          {(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2}};
}

float reach_along(const Box& b, const V& axis) {
  float r = 0.0f;
  for (int k = 0; k < 3; ++k) r += std::fabs(dot(b.axes[k], axis)) * b.half[k];
  return r;
}

bool all_finite(const Mat4& m) {
  for (float v : m)
    if (!std::isfinite(v)) return false;
  return true;
}
bool all_finite(const Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

bool boxes_overlap(const Mat4& object, const Vec3& box_min, const Vec3& box_max,
                   const RammingVehicle& vehicle) {
  // This must come first: comparisons with NaN are false, so no axis would separate and a broken
  // transform would read as an overlap.
  if (!all_finite(object) || !all_finite(vehicle.transform) || !all_finite(box_min) ||
      !all_finite(box_max) || !all_finite(vehicle.box_min) || !all_finite(vehicle.box_max)) {
    return false;
  }
  const Box a = world_box(object, box_min, box_max);
  const Box b = world_box(vehicle.transform, vehicle.box_min, vehicle.box_max);

  const float h = a.centre[1];
  const float e = (box_max[1] - box_min[1]) / 2;
  const float top = apply(vehicle.transform, {0, vehicle.box_max[1], 0})[1];
  const float bottom = apply(vehicle.transform, {0, vehicle.box_min[1], 0})[1];
  if (top < h - e || h + e < bottom) return false;

  const V t{b.centre[0] - a.centre[0], b.centre[1] - a.centre[1], b.centre[2] - a.centre[2]};
  const auto separates = [&](const V& axis) {
    // Parallel edges give a cross product near zero, which is no direction at all, so it cannot
    // count as a gap.
    if (dot(axis, axis) < 1e-8f) return false;
    // The axis needs no normalising, since its length scales both sides alike. The comparison is
    // strict, so boxes that just touch count as overlapping.
    return std::fabs(dot(t, axis)) > reach_along(a, axis) + reach_along(b, axis);
  };
  for (const V& axis : a.axes)
    if (separates(axis)) return false;
  for (const V& axis : b.axes)
    if (separates(axis)) return false;
  for (const V& u : a.axes) {
    for (const V& v : b.axes)
      if (separates(cross(u, v))) return false;
  }
  return true;
}

}  // namespace kq::alpha::destruct
