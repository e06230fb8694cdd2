#pragma once
// The snapshot of the player's settings and save slots that the game hands the Flash menus
// (the front end's and the pause menu's) and reads their changes back from.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/input/keytable.hpp"
#include "kq-alpha/settings/save_slots.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq {
class DebugFormatter;
}

namespace kq::alpha {

// A call into a Flash menu: an ActionScript function name and its values (booleans, numbers
// and texts).
struct MenuCall {
  std::string function;
  std::vector<game::gui::FlashArg> args;
  friend bool operator==(const MenuCall&, const MenuCall&) = default;
};

// A display mode: absent `fullscreen` means windowed, present means exclusive at that rate.
struct Video {
  uint32_t width = 0;
  uint32_t height = 0;
  std::optional<uint32_t> fullscreen;
  friend bool operator==(const Video&, const Video&) = default;
};

// A video mode the monitor offers, its rate in whole Hz.
struct Mode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t hz = 0;
  friend bool operator==(const Mode&, const Mode&) = default;
};

// Volumes, sensitivities, brightness and view distance are on the menus' 0 to 100 scale
// (view distance 10 to 100).
struct Settings {
  std::string profile;
  bool subtitles = true;
  bool tutorials = true;
  bool autosave = true;
  bool invert_mouse = false;
  double mouse = 50;
  bool invert_pad = false;
  double pad = 50;
  bool rumble = true;
  bool vsync = true;
  double brightness = 50;
  double view_distance = 100;
  double sfx = 100;
  double music = 100;
  double dialog = 100;
  bool wide = true;
  Video video{1600, 900, std::nullopt};
  std::vector<Mode> modes;
  std::vector<SaveEntry> saves;
  input::KeyTable keys;
  double detail = 2;
  std::array<double, 8> advanced{0, 3, 1, 1, 2, 2, 1, 1};
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The record at its defaults, its key table the default bindings' table.
Settings default_video_settings();

void debug_fmt(DebugFormatter& f, const Video& v);
void debug_fmt(DebugFormatter& f, const Mode& m);
void debug_fmt(DebugFormatter& f, const SaveEntry& e);
void debug_fmt(DebugFormatter& f, const Settings& s);

}  // namespace kq::alpha
