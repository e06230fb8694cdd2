/*
 * Turns slider positions into the factors and distances the game uses, copies a settings page into
 * the settings record, and tells whether a display choice would change anything. Sliders are
 * clamped first, so values beyond their ends act like the ends.
 */
#include "kq-alpha/app/game_settings.hpp"

#include <algorithm>
#include <cmath>

namespace kq::alpha {

double pad_sensitivity_factor(double pad_sensitivity) {
  const double p = std::clamp(pad_sensitivity, 0.0, 100.0);
  // Every 25 points double the factor: 75 gives 2.
  return std::exp2((p - 50.0) / 25.0);
}

double view_distance_factor(double view_distance) {
  const double v = std::clamp(view_distance, 10.0, 100.0);
  return (v - 10.0) / 90.0 * 0.75 + 0.25;
}

StreamDistances stream_distances(double view_distance) {
  // A view distance of 55 gives the factor 0.625, hence 1250, 93.75 and 500.
  const double f = view_distance_factor(view_distance);
  return {2000.0 * f, 150.0 * f, 800.0 * f};
}

float mouse_sensitivity_from_slider(double mouse) {
  const double m = std::clamp(mouse, 0.0, 100.0);
  return static_cast<float>(0.0005 * std::pow(20.0, m / 100.0));
}

void copy_settings_page(Config& config, const mission::Settings& page) {
  GameOptions& o = config.options;
  o.subtitles = page.subtitles;
  o.tutorials = page.tutorials;
  o.autosave = page.autosave;
  o.invert_pad = page.invert_pad;
  o.pad_sensitivity = page.pad;
  o.rumble = page.rumble;
  o.brightness = page.brightness;
  o.view_distance = page.view_distance;
  o.sfx_volume = page.sfx;
  o.music_volume = page.music;
  o.dialog_volume = page.dialog;
  o.video_detail = page.detail;
  o.advanced_video = page.advanced;
  config.camera.invert_y = page.invert_mouse;
  config.camera.mouse_sensitivity = mouse_sensitivity_from_slider(page.mouse);
  config.window.vsync = page.vsync;
  config.window.wide = page.wide;
}

bool video_choice_idles(const CurrentDisplay& current, const mission::Video& choice) {
  // The size is not compared for a window, so a different one still counts as no change.
  if (!choice.fullscreen) return !current.fullscreen;
  return current.fullscreen && choice.width == current.width && choice.height == current.height &&
         *choice.fullscreen == current.refresh_hz;
}

}  // namespace kq::alpha
