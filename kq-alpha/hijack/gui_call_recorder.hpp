#pragma once
// The hijack scripts run away from the HUD thread, so their calls into the hijack HUD (button
// prompts, the fail notice, the button-mash display) would reach no screen. A chunk run in
// their host wraps those GUI functions so that every call is kept in a Lua list, newest last,
// which the frame and the test launches drain.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kq-game/host/script_host.hpp"

namespace kq::alpha::hijack {

// The chunk, run once when the host starts and again at every drain to wrap the functions
// the scripts have put in place since.
extern const std::string_view kGuiCallRecorder;
inline constexpr std::string_view kGuiCallRecorderName = "=kq-gui calls";

using GuiValue = std::variant<std::monostate, bool, double, std::string>;
struct RecordedGuiCall {
  std::string module;
  std::string method;
  std::vector<GuiValue> args;  // functions and tables kept as nil
  friend bool operator==(const RecordedGuiCall&, const RecordedGuiCall&) = default;
};

std::expected<void, std::string> run_gui_call_recorder(::kq::game::ScriptHost& host);

// The calls recorded since the last drain, oldest first (empty without a running host); the
// list starts afresh. A failing chunk is logged and the calls already kept are still drained.
std::vector<RecordedGuiCall> install_gui_call_recorder(::kq::game::ScriptHost* host);

}  // namespace kq::alpha::hijack
