#pragma once
// The forms the HUD log prints for key-map entries: "Key(KeyW)", "Mouse(WheelDown)". (Widget
// kinds print by their bare names, beside `WidgetKind`.)
#include <cstdint>
#include <string>
#include <string_view>

namespace kq::game::gui {

// One key-map entry: tag 0 a keyboard key (code: the physical key), 1 a mouse input.
struct KeyEntry {
  std::uint8_t tag = 0;
  std::uint8_t code = 0;
};

// "Left", "Right", "Middle", "WheelUp", "WheelDown", or empty for another value.
std::string_view mouse_input_name(std::uint8_t code);
// The entry's form. The key's name (its W3C `code` value) comes from the input layer that owns
// the physical key numbering; it is used only for tag 0.
std::string key_entry_debug(KeyEntry e, std::string_view key_name);

}  // namespace kq::game::gui
