/*
 * Carries the hijack scripts' screen output to the game's HUD: active minigames are matched to
 * their event records and become prompts, and recorded GUI calls are converted and appended to the
 * HUD request. Both paths work on the script host, which running_hijack_host yields only while the
 * scripts run.
 */
#include "kq-alpha/hijack/hijack_hud.hpp"

#include <type_traits>
#include <variant>

#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/host_queries.hpp"

namespace kq::alpha::hijack {

namespace {

gamehud::HudValue hud_value(const GuiValue& v) {
  return std::visit(
      [](const auto& x) -> gamehud::HudValue {
        using T = std::decay_t<decltype(x)>;
        // An empty script value becomes a default HudValue; the other alternatives are passed on
        // with their own type.
        if constexpr (std::is_same_v<T, std::monostate>) {
          return gamehud::HudValue{};
        } else {
          return gamehud::HudValue(x);
        }
      },
      v);
}

}  // namespace

std::vector<::kq::game::MinigamePrompt> hijack_minigame_prompts(::kq::game::ScriptHost& host) {
  std::vector<::kq::game::MinigamePrompt> out;
  lua_State* L = host.L();
  for (const ::kq::game::ActiveMinigame& m : ::kq::game::active_minigames(host)) {
    for (const ::kq::game::EventRecord& ev : host.events->events) {
      if (ev.id != m.event || ev.kind != "Minigame") continue;
      ::kq::game::StackGuard guard(L);
      // The parameters are pushed to the top of the Lua stack, where index -1 reads them.
      ev.params.push(L);
      if (auto p = ::kq::game::minigame_prompt(::kq::game::read_minigame_args(L, -1), m.seconds))
        out.push_back(std::move(*p));
      // The first matching event settles the minigame, even when it gives no prompt.
      break;
    }
  }
  return out;
}

::kq::game::ScriptHost* running_hijack_host(HijackState& state) {
  auto* running = std::get_if<ScriptsRunning>(&state.script_host);
  return running ? running->host.get() : nullptr;
}

gamehud::GuiCall hud_gui_call(const RecordedGuiCall& call) {
  gamehud::GuiCall out{call.module, call.method, {}};
  out.args.reserve(call.args.size());
  for (const GuiValue& v : call.args) out.args.push_back(hud_value(v));
  return out;
}

std::vector<RecordedGuiCall> add_hijack_hud(HijackState& state, gamehud::HudRequest& request) {
  ::kq::game::ScriptHost* host = running_hijack_host(state);
  if (!host) return {};
  std::vector<RecordedGuiCall> calls = install_gui_call_recorder(host);
  // The request receives converted copies, while the caller gets the recorded calls themselves.
  for (const RecordedGuiCall& c : calls) request.gui_calls.push_back(hud_gui_call(c));
  return calls;
}

}  // namespace kq::alpha::hijack
