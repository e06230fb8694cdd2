#pragma once
// The records the front end and the pause menu hand the game's menus: the settings, the video
// mode, the display modes and the save slots, with their debug forms for the front end's log.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/input/keytable.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/save_slots.hpp"
#include "kq-alpha/settings/shell_options.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::mission {

struct Video {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::uint32_t> fullscreen;
  friend bool operator==(const Video&, const Video&) = default;
};

struct Mode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t hz = 0;
  friend bool operator==(const Mode&, const Mode&) = default;
};

struct Settings {
  std::string profile;
  bool subtitles = false;
  bool tutorials = false;
  bool autosave = false;
  bool invert_mouse = false;
  double mouse = 0;
  bool invert_pad = false;
  double pad = 0;
  bool rumble = false;
  bool vsync = false;
  double brightness = 0;
  double view_distance = 0;
  double sfx = 0;
  double music = 0;
  double dialog = 0;
  bool wide = false;
  Video video;
  std::vector<Mode> modes;
  std::vector<SaveEntry> saves;
  input::KeyTable keys;
  double detail = 0;
  std::array<double, 8> advanced{};
  friend bool operator==(const Settings&, const Settings&) = default;
};

void debug_fmt(DebugFormatter& f, const Video& v);
void debug_fmt(DebugFormatter& f, const Mode& m);
void debug_fmt(DebugFormatter& f, const Settings& s);

// The settings record as the front end starts it.
Settings default_settings_record();

}  // namespace kq::alpha::mission

namespace kq::alpha {
void debug_fmt(DebugFormatter& f, const SaveEntry& e);
}  // namespace kq::alpha

namespace kq::alpha::input {
// "KeyTable" with its 24 entries, each its four bytes.
void debug_fmt(DebugFormatter& f, const KeyTable& t);
}  // namespace kq::alpha::input

namespace kq::alpha {

// The settings snapshot the probe's requests carry: the menus' option values of the settings,
// the monitor's modes, the save slots and the hero's full name as the profile.
mission::Settings probe_settings_record(const ShellOptions& options, Hero hero,
                                        std::vector<mission::Mode> modes,
                                        std::vector<SaveEntry> saves);
// "Torben Halvard", "Rosalyn Tavi", "Dario Fenwick": the name the front end shows.
std::string_view hero_full_name(Hero hero);

// "front end: video kept: 1280 x 720, Windowed (a window would now be resized to it)"; the
// pause menu's line starts "pause: " instead.
std::string video_kept_line(const mission::Video& video, std::string_view who = "front end");

}  // namespace kq::alpha
