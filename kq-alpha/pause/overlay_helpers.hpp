#pragma once
// Small operations beside the pause menu that the shell's overlay windows and the offscreen
// runs call: the toolkit input of a screen drawn without a window, and grouped numbers.
#include <cstdint>
#include <string>

#include "kq-alpha/gui/gui_context.hpp"

namespace kq::alpha::pause {

// The toolkit's defaults with the screen from (0, 0) to (width, height) and the given time.
GuiInput new_overlay_input(std::uint32_t width, std::uint32_t height, double seconds);

// Whole number with "," every three digits: 1234567.4 gives "1,234,567"; the sign comes from
// the value and the digits from the rounded magnitude, so -0.4 gives "-0".
std::string format_grouped_number(double x);

}  // namespace kq::alpha::pause
