#pragma once
// What the overlay pass sends the HUD thread each frame: the frame's keys as the codes the
// game's Flash movies expect, and the HUD calls not sent before.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-alpha/gui/toolkit_events.hpp"

namespace kq::alpha {

// Digits and letters as their ASCII codes (letters upper case), the navigation keys as the
// Windows key codes; repeats and every other key give nothing.
std::vector<gamehud::HudKeyEvent> hud_key_codes(std::span<const ToolkitEvent> events);

// The calls whose stamp is past `last_stamp`, in queue order.
template <class Call>
std::vector<Call> new_hud_calls(std::span<const Call> calls, uint64_t last_stamp) {
  std::vector<Call> out;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
               [&](const Call& c) { return c.stamp > last_stamp; });
  return out;
}

}  // namespace kq::alpha
