#pragma once
// The settings page's values as the running game takes them: the sliders' formulas, the page
// copied into the settings record, and when a display choice asks for nothing new.
#include <cstdint>

#include "kq-alpha/gamehud/frontend_records.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

// 2^((p - 50) / 25) with p clamped to 0..100: 0.25 at 0, 1 at 50, 4 at 100.
double pad_sensitivity_factor(double pad_sensitivity);

// (v - 10) / 90 * 0.75 + 0.25 with v clamped to 10..100: 0.25 to 1.
double view_distance_factor(double view_distance);

struct StreamDistances {
  double far = 0, near_ground = 0, near_models = 0;
  friend bool operator==(const StreamDistances&, const StreamDistances&) = default;
};
// 2000, 150 and 800 m scaled by the view distance's factor.
StreamDistances stream_distances(double view_distance);

// 0.0005 x 20^(m / 100) with m clamped to 0..100 (0.0005 to 0.01).
float mouse_sensitivity_from_slider(double mouse);

// The page's values into the settings: the options field by field, the mouse and its invert
// into [camera], vsync and wide into [window]. The video choice is applied apart.
void copy_settings_page(Config& config, const mission::Settings& page);

// The window's display as a choice compares with it.
struct CurrentDisplay {
  std::uint32_t width = 0, height = 0;
  bool fullscreen = false;
  std::uint32_t refresh_hz = 0;  // exclusive: the video mode's; borderless: the monitor's
};

// A choice that changes nothing: the same size in fullscreen at the refresh rate already set,
// or a window asked for while the window is not fullscreen.
bool video_choice_idles(const CurrentDisplay& current, const mission::Video& choice);

}  // namespace kq::alpha
