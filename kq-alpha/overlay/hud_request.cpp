/*
 * Picks the key events out of the frame's toolkit events and translates each in two steps, from
 * toolkit name to game key and from there to the movie's code, dropping it where a step has no
 * answer.
 */
#include "kq-alpha/overlay/hud_request.hpp"

#include <optional>

#include "kq-alpha/input/action.hpp"
#include "kq-alpha/mission/mission_helpers.hpp"

namespace kq::alpha {

std::vector<gamehud::HudKeyEvent> hud_key_codes(std::span<const ToolkitEvent> events) {
  std::vector<gamehud::HudKeyEvent> out;
  for (const auto& e : events) {
    const auto* k = std::get_if<ToolkitKeyEvent>(&e);
    if (!k) continue;
    const std::optional<input::KeyCode> key = input::key_code_of_toolkit_name(k->key);
    if (!key) continue;
    if (auto code = mission::key_event_code({*key, k->pressed, k->repeat}))
      out.push_back({code->first, static_cast<std::uint8_t>(code->second ? 1 : 0)});
  }
  return out;
}

}  // namespace kq::alpha
