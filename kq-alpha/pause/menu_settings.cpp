/*
 * Builds the default settings record and writes the menus' records to the debug formatter as named
 * fields. The settings overload relies on the others for its display mode, mode list and save
 * entries, and wraps the key slots in a local form first.
 */
#include "kq-alpha/pause/menu_settings.hpp"

#include "kq-core/text.hpp"

namespace kq::alpha {

// Only the key table has to be filled in. The rest comes from the member initialisers, such as
// 1600 x 900 windowed.
Settings default_video_settings() {
  Settings s;
  s.keys = input::keymap_table_from_bindings(input::default_key_bindings());
  return s;
}

void debug_fmt(DebugFormatter& f, const Video& v) {
  DebugFormatter::Record(f, "Video")
      .field("width", v.width)
      .field("height", v.height)
      .field("fullscreen", v.fullscreen)
      .finish();
}

void debug_fmt(DebugFormatter& f, const Mode& m) {
  DebugFormatter::Record(f, "Mode")
      .field("width", m.width)
      .field("height", m.height)
      .field("hz", m.hz)
      .finish();
}

// The field is printed as "auto", a name the member itself cannot have because it is a C++
// keyword.
void debug_fmt(DebugFormatter& f, const SaveEntry& e) {
  DebugFormatter::Record(f, "SaveEntry")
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

namespace {
// Refers to the slot instead of copying it, so the key table must outlive it.
struct SlotForm {
  const input::KeySlot& s;
};
void debug_fmt(DebugFormatter& f, const SlotForm& v) {
  DebugFormatter::Record(f, "KeySlot").field("tag", v.s.tag).field("code", v.s.code).finish();
}
}  // namespace

void debug_fmt(DebugFormatter& f, const Settings& s) {
  // Two forms a row, in slot order. They point into `s`, which stays alive until the record is
  // finished.
  std::vector<std::array<SlotForm, 2>> rows;
  rows.reserve(s.keys.rows.size());
  for (const auto& r : s.keys.rows) rows.push_back({SlotForm{r[0]}, SlotForm{r[1]}});
  DebugFormatter::Record(f, "Settings")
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
      .field("keys", rows)
      .field("detail", s.detail)
      .field("advanced", s.advanced)
      .finish();
}

}  // namespace kq::alpha
