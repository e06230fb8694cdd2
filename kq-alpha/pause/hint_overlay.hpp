#pragma once
// The program's own heads-up overlay, painted over the 3D view once a frame: flash and fade,
// the top message, the help line, rings and markers in the world, objectives and banners, the
// health bar and weapon line, prompts, the bomb countdown, the built-in PDA and support line,
// and the designator's targeting screen. When the HUD thread has delivered a frame, that frame
// is painted and most of the built-in panels are left out. It only draws.
#include <cstdint>
#include <optional>
#include <string>

#include "kq-alpha/pause/overlay_canvas.hpp"
#include "kq-alpha/pause/overlay_hud_data.hpp"

namespace kq::alpha::pause {

// What the overlay reads of the HUD thread's latest frame.
struct OverlayHudFrame {
  bool contract_banner = false;  // the frame asks for the contract banner
};

// `frame_time` is the toolkit's time in seconds; `hold_back` keeps the fade and the top
// message off.
void draw_hint_overlay(const OverlayHudData& data, OverlayCanvas& canvas, double frame_time,
                       const std::optional<OverlayHudFrame>& hud_frame, bool hold_back);

// The health bar's fill width: 220 x clamp(health / 100, 0, 1).
float health_fill_width(float health);
// The vehicle line: the name's part after "global_veh_", then ": wrecked (E to get out)" or
// two blanks, |speed| x 3.6 without decimals and " km/h".
std::string vehicle_line(std::string_view vehicle_name, float speed, bool wrecked);
// "Bomb inbound: " with the seconds rounded up and " s".
std::string bomb_line(float seconds);
// A marker's label: the name's part after "HUD_objective_" with underscores as blanks; empty
// without it.
std::string marker_label(std::string_view name);
// The weapon line of the status panel.
std::string weapon_line(const OverlayHudData& data);

}  // namespace kq::alpha::pause
