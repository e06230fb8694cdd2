#include "kq-render/shadow.hpp"

namespace kq::render {

std::optional<ShadowCascades> shadow_cascades(const FrameDescription&, const Vec3&, float) {
  return std::nullopt;
}

bool sphere_in_cascade(const ShadowCascades& c, int index, const Vec3& center, float radius) {
  const CascadeBox& box = c.boxes[static_cast<std::size_t>(index)];
  Vec4 p = mul(c.light_view, Vec4{center[0], center[1], center[2], 1.0f});
  return box.x_min <= p[0] + radius && box.x_max >= p[0] - radius && box.y_min <= p[1] + radius &&
         box.y_max >= p[1] - radius && box.near <= radius - p[2] && box.far >= -p[2] - radius;
}

}  // namespace kq::render
