/*
 * Prepares toolkit input for a given screen size and formats grouped numbers.
 */
#include "kq-alpha/pause/overlay_helpers.hpp"

#include <cmath>

#include "kq-core/text.hpp"

namespace kq::alpha::pause {

GuiInput new_overlay_input(std::uint32_t width, std::uint32_t height, double seconds) {
  GuiInput in;
  in.screen = GuiRect{0, 0, static_cast<float>(width), static_cast<float>(height)};
  in.time = seconds;
  return in;
}

std::string format_grouped_number(double x) {
  const std::string digits = kq::format("{:.0}", std::fabs(x));
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets them before the
    // 2 and the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return std::signbit(x) ? "-" + out : out;
}

}  // namespace kq::alpha::pause
