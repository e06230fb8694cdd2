#pragma once
// The sun's shadow cascades as the frame recorder uses them. The cascade fitting itself
// (splits, texel snapping, light boxes) belongs to the shadow module; until it lands,
// `shadow_cascades` answers "no shadows", so frames render unshadowed.
#include <array>
#include <optional>

#include "kq-render/frame_description.hpp"

namespace kq::render {

struct CascadeBox {
  float x_min = 0, x_max = 0, y_min = 0, y_max = 0, near = 0, far = 0;
};

struct ShadowCascades {
  std::array<Mat4, 4> cascades{};
  Mat4 light_view = identity_matrix();
  std::array<CascadeBox, 4> boxes{};
  std::array<float, 4> splits{};
  std::array<float, 4> texels{};
};

std::optional<ShadowCascades> shadow_cascades(const FrameDescription& frame,
                                              const Vec3& sun_direction, float distance);

// Whether a world sphere may touch cascade `index` (0 to 3).
bool sphere_in_cascade(const ShadowCascades& cascades, int index, const Vec3& center,
                       float radius);

}  // namespace kq::render
