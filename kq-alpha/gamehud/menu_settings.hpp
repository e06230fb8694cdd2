#pragma once
// The menus' records as both Flash menus use them: the settings snapshot with its video mode,
// display modes and save slots (the mission side's records), and a call into a menu.
#include <string>
#include <vector>

#include "kq-alpha/gamehud/frontend_records.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha {

using mission::Mode;
using mission::Settings;
using mission::Video;

// A call into a Flash menu: an ActionScript function name and its values (booleans, numbers
// and texts).
struct MenuCall {
  std::string function;
  std::vector<::kq::game::gui::FlashArg> args;
  friend bool operator==(const MenuCall&, const MenuCall&) = default;
};

// The record at its defaults, its key table the default bindings' table.
inline Settings default_video_settings() { return mission::default_settings_record(); }

}  // namespace kq::alpha
