#pragma once
// The sun's cascaded shadow map: four slices of the camera's view depth, each fitted with a
// texel-snapped orthographic box seen from the sun.
#include <array>
#include <cstdint>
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

// The side of the shadow map's square slices for a target of width x height: the smallest power
// of two at least twice the target's longer side, from 256 to 2048. A shadow texel then covers
// no more than about half a pixel of the target at any size, and a small target (a window
// shrunk, a test's thumbnail picture) does not render four slices of 2048 x 2048 a frame, which
// a software device spends most of its frame on.
inline constexpr std::uint32_t kLargestShadowSide = 2048;
std::uint32_t shadow_map_side(std::uint32_t width, std::uint32_t height);

// The view looking along the unit light direction d from the origin.
Mat4 light_view_matrix(const Vec3& d);

// None when the sun cannot cast (direction zero or not finite, barely above or below the
// horizon) or the distance is not above 0. Each slice's box is snapped to the texels of a map of
// `side` texels a side.
std::optional<ShadowCascades> shadow_cascades(const FrameDescription& frame,
                                              const Vec3& sun_direction, float distance,
                                              std::uint32_t side = kLargestShadowSide);

// Whether a world sphere may touch cascade `index` (0 to 3).
bool sphere_in_cascade(const ShadowCascades& cascades, int index, const Vec3& center,
                       float radius);

}  // namespace kq::render
