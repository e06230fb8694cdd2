/*
 * Builds the settings record handed to the menus and writes the records out as debug text. Records
 * start from fixed defaults, and the probe's variant then lays the shell options, modes and saves
 * over them. The field lists are written by hand, so a member added to a record has to be added to
 * its debug form and to both builders as well.
 */
#include "kq-alpha/gamehud/frontend_records.hpp"

#include "kq-alpha/settings/config.hpp"

namespace kq::alpha::mission {

// `fullscreen` holds a refresh rate in Hz, and none means a window.
void debug_fmt(DebugFormatter& f, const Video& v) {
  f.record("Video")
      .field("width", v.width)
      .field("height", v.height)
      .field("fullscreen", v.fullscreen)
      .finish();
}

void debug_fmt(DebugFormatter& f, const Mode& m) {
  f.record("Mode").field("width", m.width).field("height", m.height).field("hz", m.hz).finish();
}

void debug_fmt(DebugFormatter& f, const Settings& s) {
  f.record("Settings")
      .field("profile", s.profile)
      .field("subtitles", s.subtitles)
      .field("tutorials", s.tutorials)
      .field("autosave", s.autosave)
      .field("invert_mouse", s.invert_mouse)
      .field("mouse", s.mouse)
      .field("invert_pad", s.invert_pad)
      .field("pad", s.pad)
      .field("rumble", s.rumble)
      .field("vsync", s.vsync)
      .field("brightness", s.brightness)
      .field("view_distance", s.view_distance)
      .field("sfx", s.sfx)
      .field("music", s.music)
      .field("dialog", s.dialog)
      .field("wide", s.wide)
      .field("video", s.video)
      .field("modes", s.modes)
      .field("saves", s.saves)
      .field("keys", s.keys)
      .field("detail", s.detail)
      .field("advanced", s.advanced)
      .finish();
}

// Not everything comes from `GameOptions`: the mouse value, vsync, widescreen and the 1600 x 900
// window are set here. The profile, modes and saves stay empty and `invert_mouse` stays false
// until a caller fills them in.
Settings default_settings_record() {
  // The options' own defaults, so the front end starts from what the settings file starts from.
  const GameOptions o;
  Settings s;
  s.subtitles = o.subtitles;
  s.tutorials = o.tutorials;
  s.autosave = o.autosave;
  s.mouse = 50.0;
  s.invert_pad = o.invert_pad;
  s.pad = o.pad_sensitivity;
  s.rumble = o.rumble;
  s.vsync = true;
  s.brightness = o.brightness;
  s.view_distance = o.view_distance;
  s.sfx = o.sfx_volume;
  s.music = o.music_volume;
  s.dialog = o.dialog_volume;
  s.wide = true;
  s.video = Video{1600, 900, std::nullopt};
  s.keys = input::keymap_table_from_bindings(input::default_key_bindings());
  s.detail = o.video_detail;
  s.advanced = o.advanced_video;
  return s;
}

}  // namespace kq::alpha::mission

namespace kq::alpha {

// The member is `auto_` because `auto` is a keyword; the text shows it as "auto".
void debug_fmt(DebugFormatter& f, const SaveEntry& e) {
  f.record("SaveEntry")
      .field("number", e.number)
      .field("timestamp", e.timestamp)
      .field("character", e.character)
      .field("money", e.money)
      .field("fuel", e.fuel)
      .field("played", e.played)
      .field("last_contract", e.last_contract)
      .field("auto", e.auto_)
      .field("percent", e.percent)
      .finish();
}

}  // namespace kq::alpha

namespace kq::alpha::input {

// Flattens each row's two bindings into four bytes, tag before code. A row with tag 1, code 30 and
// then tag 0, code 0 becomes 1, 30, 0, 0.
void debug_fmt(DebugFormatter& f, const KeyTable& t) {
  std::vector<std::array<std::uint8_t, 4>> entries;
  for (const KeyRow& row : t.rows)
    entries.push_back({row[0].tag, row[0].code, row[1].tag, row[1].code});
  f.tuple("KeyTable").field(entries).finish();
}

}  // namespace kq::alpha::input

namespace kq::alpha {

// The switch has no default, which lets a compiler warn when a hero is added without a name. A
// value outside the enumeration falls through to the last line.
std::string_view hero_full_name(Hero hero) {
  switch (hero) {
    case Hero::Torben:
      return "Torben Halvard";
    case Hero::Rosalyn:
      return "Rosalyn Tavi";
    case Hero::Dario:
      return "Dario Fenwick";
  }
  return "Rosalyn Tavi";
}


// Every current field is overwritten, so a default shows through only for a field added to
// `Settings` and not copied here. The modes and saves are taken by value and moved in, so a caller
// that is done with its lists can move them too.
mission::Settings probe_settings_record(const ShellOptions& o, Hero hero,
                                        std::vector<mission::Mode> modes,
                                        std::vector<SaveEntry> saves) {
  mission::Settings s = mission::default_settings_record();
  s.profile = std::string(hero_full_name(hero));
  s.subtitles = o.subtitles;
  s.tutorials = o.tutorials;
  s.autosave = o.autosave;
  s.invert_mouse = o.invert_mouse;
  s.mouse = o.mouse_sensitivity;
  s.invert_pad = o.invert_pad;
  s.pad = o.pad_sensitivity;
  s.rumble = o.rumble;
  s.vsync = o.vsync;
  s.brightness = o.brightness;
  s.view_distance = o.view_distance;
  s.sfx = o.sfx_volume;
  s.music = o.music_volume;
  s.dialog = o.dialog_volume;
  s.wide = o.widescreen;
  // Always recorded as a window of the chosen size, because no refresh rate is given.
  s.video = mission::Video{o.width, o.height, std::nullopt};
  s.modes = std::move(modes);
  s.saves = std::move(saves);
  s.keys = o.key_table;
  s.detail = o.video_detail;
  s.advanced = o.advanced_video;
  return s;
}

// The rate is dereferenced only when it is present. For 1920 x 1080 with 60 and "pause" the line
// reads "pause: video kept: 1920 x 1080, 60 Hz (a window would now be fullscreen at that mode)".
std::string video_kept_line(const mission::Video& v, std::string_view who) {
  const std::string rate =
      v.fullscreen ? kq::format("{} Hz", *v.fullscreen) : std::string("Windowed");
  return kq::format("{}: video kept: {} x {}, {} (a window would now be {})", who, v.width,
                    v.height, rate, v.fullscreen ? "fullscreen at that mode" : "resized to it");
}

}  // namespace kq::alpha
