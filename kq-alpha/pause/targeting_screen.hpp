#pragma once
// The screen painted over the designator's view from above: the two grid tapes with their
// pointers and readouts, the centre cross, the operation time and cost, the instructions, the
// current objective and, in the timing stages, the wedge dial.
#include <string>

#include "kq-alpha/pause/overlay_canvas.hpp"
#include "kq-alpha/pause/overlay_hud_data.hpp"

namespace kq::alpha::pause {

// With a HUD frame while playing only that frame and the current objective are painted.
void draw_targeting_screen(const OverlayHudData& data, OverlayCanvas& canvas, bool has_hud_frame);

// Hundredths of a second (negative as 0) as minutes, seconds and hundredths: "01:05:43".
std::string operation_time_text(float seconds);
// "$12.3 K".
std::string operation_cost_text(float thousands);

}  // namespace kq::alpha::pause
