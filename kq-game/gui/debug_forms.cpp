#include "kq-game/gui/debug_forms.hpp"

#include "kq-core/text.hpp"

namespace kq::game::gui {

std::string_view mouse_input_name(std::uint8_t code) {
  switch (code) {
    case 0: return "Left";
    case 1: return "Right";
    case 2: return "Middle";
    case 3: return "WheelUp";
    case 4: return "WheelDown";
    default: return {};
  }
}

std::string key_entry_debug(KeyEntry e, std::string_view key_name) {
  if (e.tag == 0) return kq::format("Key({})", key_name);
  std::string_view mouse = mouse_input_name(e.code);
  // A value outside the five inputs shows its number rather than an empty name.
  if (mouse.empty()) return kq::format("Mouse({})", e.code);
  return kq::format("Mouse({})", mouse);
}

}  // namespace kq::game::gui
