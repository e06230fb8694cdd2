/*
 * Fades each channel from 1 to the colour by alpha, so transparent texels change nothing.
 */
#include "kq-render/multiply.hpp"

#include <cmath>

namespace kq::render {

Rgb multiply_factor(const Rgba& c, bool srgb_target) {
  Rgb f;
  for (int i = 0; i < 3; ++i) {
    f[i] = (1.0f - c[3]) + c[i] * c[3];
    if (srgb_target) f[i] = std::pow(f[i], 2.2f);
  }
  return f;
}

}  // namespace kq::render
