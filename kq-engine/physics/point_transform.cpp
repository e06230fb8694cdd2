#include "kq-engine/physics/point_transform.hpp"

#include <cstring>

#include "kq-assets/model/model_node.hpp"

namespace kq::engine {

Vec3 transform_point(const Mat4& m, const Vec3& p) {
  // The model readers keep the one implementation of the order; glm's matrix is the same
  // memory as their row-vector form.
  assets::Mat4 rows;
  static_assert(sizeof(rows) == sizeof(Mat4));
  std::memcpy(rows.data(), &m[0][0], sizeof(rows));
  const assets::Vec3 out = assets::transform_point({p.x, p.y, p.z}, rows);
  return {out[0], out[1], out[2]};
}

}  // namespace kq::engine
