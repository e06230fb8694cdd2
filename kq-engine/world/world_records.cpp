#include "kq-engine/world/world_records.hpp"

#include <cmath>

namespace kq::engine {

Quat stored_rotation(const Quat& q) {
  for (float c : q) {
    if (!std::isfinite(c)) return kIdentityRotation;
  }
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(len > 0.5f) || !std::isfinite(len)) return kIdentityRotation;
  const float inv = 1.0f / len;
  return {q[0] * inv, q[1] * inv, q[2] * inv, q[3] * inv};
}

}  // namespace kq::engine
