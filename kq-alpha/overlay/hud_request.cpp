#include "kq-alpha/overlay/hud_request.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/input/action.hpp"
#include "kq-alpha/mission/mission_helpers.hpp"
#include "kq-core/ascii.hpp"

namespace kq::alpha {
namespace {

// The key a toolkit event names: the window names a letter or digit key by its one character
// and every other key by its own name.
std::optional<input::KeyCode> named_toolkit_key(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (ascii_is_digit(c)) return input::key_code_from_name(std::string("Digit") + c);
    if (c >= 'a' && c <= 'z') return input::key_code_from_name(std::string("Key") + char(c - 'a' + 'A'));
    if (c >= 'A' && c <= 'Z') return input::key_code_from_name(std::string("Key") + c);
  }
  return input::key_code_from_name(name);
}

}  // namespace

std::vector<gamehud::HudKeyEvent> hud_key_codes(std::span<const ToolkitEvent> events) {
  std::vector<gamehud::HudKeyEvent> out;
  for (const auto& e : events) {
    const auto* k = std::get_if<ToolkitKeyEvent>(&e);
    if (!k) continue;
    const std::optional<input::KeyCode> key = named_toolkit_key(k->key);
    if (!key) continue;
    if (auto code = mission::key_event_code({*key, k->pressed, k->repeat}))
      out.push_back({code->first, static_cast<std::uint8_t>(code->second ? 1 : 0)});
  }
  return out;
}

}  // namespace kq::alpha
