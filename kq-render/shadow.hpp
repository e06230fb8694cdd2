#pragma once
// The sun's cascaded shadow map: four slices of the camera's view depth, each fitted with a
// texel-snapped orthographic box seen from the sun.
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

// The view looking along the unit light direction d from the origin.
Mat4 light_view_matrix(const Vec3& d);

// None when the sun cannot cast (direction zero or not finite, barely above or below the
// horizon) or the distance is not above 0.
std::optional<ShadowCascades> shadow_cascades(const FrameDescription& frame,
                                              const Vec3& sun_direction, float distance);

// Whether a world sphere may touch cascade `index` (0 to 3).
bool sphere_in_cascade(const ShadowCascades& cascades, int index, const Vec3& center,
                       float radius);

}  // namespace kq::render
