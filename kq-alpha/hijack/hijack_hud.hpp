#pragma once
// What the frame and the test runs take of the hijack scripts for the HUD: their live minigames
// with what each asks for, and the GUI calls they made since the last frame (which would
// otherwise reach no screen, as the scripts run away from the HUD thread).
#include <vector>

#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-alpha/hijack/gui_call_recorder.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-game/hijack/hijack_input.hpp"

namespace kq::alpha::hijack {

// The host's registered "Minigame" events in registration order, each with its prompt at the
// time it has run on the event clock; an event whose arguments give no prompt is left out.
std::vector<::kq::game::MinigamePrompt> hijack_minigame_prompts(::kq::game::ScriptHost& host);

// The running scripts' host, or null while they load or are gone.
::kq::game::ScriptHost* running_hijack_host(HijackState& state);

gamehud::GuiCall hud_gui_call(const RecordedGuiCall& call);

// While the scripts run, their recorded GUI calls are drained and appended to the request's
// GUI calls, which the HUD thread runs in its own GUI scripts. The drained calls are answered,
// oldest first (empty while the scripts do not run).
std::vector<RecordedGuiCall> add_hijack_hud(HijackState& state, gamehud::HudRequest& request);

}  // namespace kq::alpha::hijack
