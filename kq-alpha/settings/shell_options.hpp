#pragma once
// The front end's option values as its pages show them. The front end owns the record; the
// settings fill the fields below (`config_to_shell_options`), every other field keeps its
// default.
#include <array>
#include <cstdint>

#include "kq-alpha/input/keytable.hpp"

namespace kq::alpha {

// The advanced video page's values when nothing set them, shared with the settings record.
inline constexpr std::array<double, 8> kDefaultAdvancedVideo = {0.0, 3.0, 1.0, 1.0, 2.0, 2.0, 1.0, 1.0};

struct ShellOptions {
  uint32_t width = 1600;  // the video page's window size
  uint32_t height = 900;
  double mouse_sensitivity = 54.0;  // the mouse slider, 0 to 100
  double pad_sensitivity = 50.0;
  double brightness = 50.0;
  double view_distance = 100.0;
  double sfx_volume = 100.0;
  double music_volume = 100.0;
  double dialog_volume = 100.0;
  double video_detail = 2.0;
  std::array<double, 8> advanced_video = kDefaultAdvancedVideo;
  bool subtitles = true;
  bool tutorials = true;
  bool autosave = true;
  bool invert_mouse = false;
  bool invert_pad = false;
  bool rumble = true;
  bool vsync = true;
  bool widescreen = true;
  input::KeyTable key_table = input::keymap_table_from_bindings(input::default_key_bindings());
  friend bool operator==(const ShellOptions&, const ShellOptions&) = default;
};

}  // namespace kq::alpha
