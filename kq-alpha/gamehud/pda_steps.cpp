/*
 * Opens and closes the PDA through its own scripts, tells them about pause changes and turns held
 * keys into an analog stick for the map. check_pda looks for the top bar in a turn's paint list
 * and keeps the answer in HudState. On later turns run_pda_and_pause compares that answer with the
 * request and fires the toggle event when they differ, while run_pda_keys uses it to decide
 * whether keys count. The turn counters, contract name, held keys and last stick are kept in
 * HudState too. A failing script call does not stop the turn.
 */
#include "kq-alpha/gamehud/pda_steps.hpp"

#include <algorithm>
#include <limits>

#include "kq-alpha/gamehud/pda_contract.hpp"
#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {

namespace {

// Counted turns that must pass both after the top bar is found and after the last toggle. Without
// the second wait, TogglePDA would be sent again on the next turn, before the script's screen
// could show up in a paint list.
constexpr std::uint32_t kToggleWait = 30;

// Finds the widget whose CustomData has oMapFlash by a depth-first search of the globals, then
// keeps it in __kq_pda_widget so later calls skip the search. The seen table stops cycles and the
// depth limit bounds the walk. bMapMode is set only when nil, so an explicit false survives. x is
// negated on the way in: D held gives x 1 and LeftAnalogX -1. Returns false when the PDA table or
// widget is not there yet.
constexpr std::string_view kStick = R"(local x, y = ...
local P = rawget(_G, "ZuvGuiPda")
if type(P) ~= "table" or type(P._HandleInput) ~= "function" then return false end
local w = rawget(_G, "__kq_pda_widget")
if w == nil then
  local seen = {}
  local function search(t, depth)
    if depth > 6 or seen[t] then return nil end
    seen[t] = true
    local cd = rawget(t, "CustomData")
    if type(cd) == "table" and cd.oMapFlash ~= nil then return t end
    for _, v in pairs(t) do
      if type(v) == "table" then
        local found = search(v, depth + 1)
        if found then return found end
      end
    end
    return nil
  end
  w = search(_G, 0)
  if w == nil then return false end
  __kq_pda_widget = w
end
if w.CustomData.bMapMode == nil then w.CustomData.bMapMode = true end
P._HandleInput(w, { LeftAnalogX = -x, LeftAnalogY = y })
return true
)";

// Builds one line of text about every widget found with a bHaveFlash entry. Fields are sorted
// because pairs has no fixed order. It also changes the widgets: Open and Close are wrapped to
// print when called, and the __kq_wrapped mark keeps a second report from wrapping them again.
// State queries go through pcall, so one that raises an error reads as false.
constexpr std::string_view kReport = R"(local pieces, widgets, seen = {}, {}, {}
local function search(t, depth)
  if depth > 6 or seen[t] then return end
  seen[t] = true
  local cd = rawget(t, "CustomData")
  if type(cd) == "table" and cd.bHaveFlash ~= nil then widgets[#widgets + 1] = t end
  for _, v in pairs(t) do
    if type(v) == "table" then search(v, depth + 1) end
  end
end
search(_G, 0)
pieces[#pieces + 1] = #widgets .. " PDA widgets"
for i, w in ipairs(widgets) do
  local cd = rawget(w, "CustomData")
  local fields = {}
  for k, v in pairs(cd) do
    if type(v) == "boolean" or type(v) == "number" then fields[#fields + 1] = tostring(k) .. "=" .. tostring(v) end
  end
  table.sort(fields)
  local missions = type(cd.tMissions) == "table" and #cd.tMissions or 0
  local text = "[" .. i .. " " .. tostring(w) .. ": " .. table.concat(fields, " ") ..
    " tMissions=" .. missions .. " sSelectedMission=" .. tostring(cd.sSelectedMission)
  local bd = rawget(w, "BasicData")
  if type(bd) == "table" then
    text = text .. " enabled=" .. tostring(bd.bEnabled) .. " owner=" .. tostring(bd.uOwnerGuid)
  end
  pieces[#pieces + 1] = text .. "]"
  if not rawget(w, "__kq_wrapped") then
    rawset(w, "__kq_wrapped", true)
    for _, name in ipairs({ "Open", "Close" }) do
      local f = w[name]
      if type(f) == "function" then
        w[name] = function(...)
          print("PDA " .. name .. " called on " .. tostring(w))
          return f(...)
        end
      end
    end
  end
end
local S = rawget(_G, "ZuvState")
if type(S) == "table" and type(S.IsLocked) == "function" then
  local ok, r = pcall(S.IsLocked)
  pieces[#pieces + 1] = "ZuvState.IsLocked=" .. tostring(ok and r)
end
local D = rawget(_G, "ZuvGuiDialogBox")
pieces[#pieces + 1] = "system dialog=" .. tostring(type(D) == "table" and rawget(D, "oSystemDialogBoxFlash"))
local B = rawget(_G, "ZuvGuiBase")
if type(B) == "table" then
  for _, name in ipairs({ "GetCurrentControlHolder", "GetControlHolder" }) do
    if type(B[name]) == "function" then
      local ok, r = pcall(B[name])
      pieces[#pieces + 1] = name .. "=" .. tostring(ok and r)
    end
  end
end
return table.concat(pieces, " ")
)";

// Installs a hook for calls and lines that collects at most 80 entries. Level 2 is the function
// being run, since levels 0 and 1 are getinfo and the hook itself. Line events are kept only for
// the ZuvGuiPda source, and calls to C functions are left out.
constexpr std::string_view kTraceStart = R"(__kq_calls = {}
if type(debug) ~= "table" or type(debug.sethook) ~= "function" then
  __kq_calls[1] = "no debug.sethook"
  return
end
debug.sethook(function(event, line)
  local calls = __kq_calls
  if type(calls) ~= "table" or #calls >= 80 then return end
  if event == "line" then
    local info = debug.getinfo(2, "S")
    if info and info.short_src == "ZuvGuiPda" then calls[#calls + 1] = "L" .. line end
  else
    local info = debug.getinfo(2, "nS")
    if info and info.what ~= "C" then
      calls[#calls + 1] = tostring(info.name) .. "@" .. tostring(info.short_src) .. ":" .. tostring(info.linedefined)
    end
  end
end, "cl")
)";

// Removes the hook first so that the rest of this snippet is not traced. It then adds how
// ZuvGuiDialogBox looks from the environment of Open, both raw and through metamethods, next to
// the raw global.
constexpr std::string_view kTraceStop = R"(if type(debug) == "table" and type(debug.sethook) == "function" then debug.sethook() end
local calls = type(__kq_calls) == "table" and __kq_calls or {}
local P = rawget(_G, "ZuvGuiPda")
if type(P) == "table" and type(P.Open) == "function" then
  local env = getfenv(P.Open)
  local read = env.ZuvGuiDialogBox
  calls[#calls + 1] = "| env dialog raw=" .. tostring(rawget(env, "ZuvGuiDialogBox")) .. " read=" .. tostring(read) ..
    " global=" .. tostring(rawget(_G, "ZuvGuiDialogBox")) .. " flash=" ..
    tostring(type(read) == "table" and read.oSystemDialogBoxFlash or nil)
end
return table.concat(calls, " ")
)";

// Stays at the maximum instead of wrapping to 0, which would close the kToggleWait gate again.
std::uint32_t saturating_increment(std::uint32_t v) {
  return v == std::numeric_limits<std::uint32_t>::max() ? v : v + 1;
}

// Runs a snippet for one result and gives it as text, describing the value when it is not a
// string. The guard takes the result off the stack on every return.
std::expected<std::string, std::string> text_snippet(lua_State* L, std::string_view code, std::string_view label) {
  game::StackGuard guard(L);
  if (auto r = call_snippet(L, code, label, {}, 1); !r) return std::unexpected(r.error());
  auto s = game::read_string(L, -1);
  return s ? *s : describe_script_value(L, -1);
}

// Order matters here: the contract is handed over before the PDA opens, and the report runs before
// the event so that its Open and Close wrappers already see this toggle.
void toggle_pda(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  lua_State* L = state.host->L();
  // Reset even if the event fails, so another attempt waits for kToggleWait counted turns.
  state.toggle_turns = 0;
  if (request.pda_wanted && (!state.pda_contract || *state.pda_contract != request.contract_name)) {
    // Remembered before the hand-over, so a failure is not retried for the same contract.
    state.pda_contract = request.contract_name;
    if (auto r = show_contract_in_pda(L, request.contract_objectives); !r) log.push_back(kq::format("contract in the PDA: {}", r.error()));
  }
  if (auto report = text_snippet(L, kReport, "kq-hud pda report")) {
    log.push_back(kq::format("PDA state: {}", *report));
  } else {
    log.push_back(kq::format("PDA state: probe failed: {}", report.error()));
  }
  {
    game::StackGuard guard(L);
    (void)call_snippet(L, kTraceStart, "kq-hud trace start");
  }
  auto fired = fire_script_event(L, "TogglePDA");
  // Runs before fired is looked at, so the hook is removed even when the event failed.
  auto trace = text_snippet(L, kTraceStop, "kq-hud trace stop");
  log.push_back(kq::format("TogglePDA ran: {}", trace ? *trace : std::string()));
  if (fired) {
    log.push_back(kq::format("TogglePDA (want {}): {} handlers", request.pda_wanted, *fired));
  } else {
    log.push_back(kq::format("TogglePDA: {}", fired.error()));
  }
}

bool painted_top_bar(const std::vector<HudPaintItem>& items) {
  return std::any_of(items.begin(), items.end(), [](const HudPaintItem& item) {
    const auto* flash = std::get_if<game::gui::PaintFlash>(&item);
    return flash && flash->swf_file && names_top_bar(*flash->swf_file);
  });
}

}  // namespace

// The match is case-sensitive, and both the movie watch and the paint list check rely on it.
bool names_top_bar(std::string_view name) {
  return name == "topbar" || (name.size() >= 7 && name.find("topbar") != std::string_view::npos);
}

// The codes are 87/38 for W/Up, 83/40 for S/Down, 68/39 for D/Right and 65/37 for A/Left. W with
// Up sums to 2 and is clamped to 1; W with S cancels to 0.
std::array<float, 2> pda_stick(const std::set<std::uint32_t>& held) {
  auto held_key = [&](std::uint32_t code) { return held.contains(code) ? 1.0f : 0.0f; };
  float vertical = held_key(87) + held_key(38) - held_key(83) - held_key(40);
  float horizontal = held_key(68) + held_key(39) - held_key(65) - held_key(37);
  return {std::clamp(horizontal, -1.0f, 1.0f), std::clamp(vertical, -1.0f, 1.0f)};
}

void run_pda_and_pause(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  // Once found, the top bar counts as found from then on; this step does not look again if the
  // movie goes away.
  if (!state.top_bar_found) {
    for (const auto& [_, movie] : state.movies) {
      if (names_top_bar(movie.name)) {
        state.top_bar_found = true;
        state.top_bar_turns = 0;
        break;
      }
    }
  }
  // Turns with no frame time do not count towards either wait.
  if (request.frame_time > 0) {
    if (state.top_bar_found) state.top_bar_turns = saturating_increment(state.top_bar_turns);
    state.toggle_turns = saturating_increment(state.toggle_turns);
  }
  // pda_shown comes from the last check_pda, so this compares the request with what was really
  // painted. A toggle that had no effect is therefore repeated after the wait.
  if (request.pda_wanted != state.pda_shown && state.top_bar_found && state.top_bar_turns >= kToggleWait &&
      state.toggle_turns >= kToggleWait) {
    toggle_pda(state, request, log);
  }
  if (request.paused != state.paused) {
    // Stored before the event fires, so each change is sent once, even when the scripts fail.
    state.paused = request.paused;
    const char* edge = request.paused ? "Enter" : "Exit";
    auto fired = fire_script_event(state.host->L(), "GuiGameStateChange", [edge](lua_State* L) {
      lua_pushstring(L, "Pause");
      lua_pushstring(L, edge);
      return 2;
    });
    if (fired) {
      log.push_back(kq::format("pause: game state Pause {} ({} handlers)", edge, *fired));
    } else {
      log.push_back(kq::format("pause: game state Pause {}: {}", edge, fired.error()));
    }
  }
}

void run_pda_keys(HudState& state, const HudRequest& request, std::vector<std::string>& log) {
  const bool menus = std::any_of(state.movies.begin(), state.movies.end(), [](const auto& entry) {
    const auto& name = entry.second.name;
    return name == "pause_menu" || name.find("fanfare") != std::string::npos;
  });
  if (state.pda_shown || menus) {
    state.key_queue.insert(state.key_queue.end(), request.key_events.begin(), request.key_events.end());
  }
  for (const auto& key : request.key_events) {
    // A press while the PDA is hidden falls to the erase branch, so a key held from before does
    // not move the map when the PDA opens.
    if (key.down && state.pda_shown) {
      state.held_keys.insert(key.code);
    } else {
      state.held_keys.erase(key.code);
    }
  }
  if (!state.pda_shown) state.held_keys.clear();
  const std::array<float, 2> stick = state.pda_shown ? pda_stick(state.held_keys) : std::array<float, 2>{0, 0};
  const bool zero = stick[0] == 0 && stick[1] == 0;
  const bool last_zero = state.last_stick[0] == 0 && state.last_stick[1] == 0;
  // A return to rest is still sent once. Holding D sends (1, 0) each turn, releasing it sends (0,
  // 0) one time, and after that nothing is called. Hiding the PDA ends a held stick the same way.
  if (zero && last_zero) return;
  lua_State* L = state.host->L();
  game::StackGuard guard(L);
  auto r = call_snippet(
      L, kStick, "kq-hud pda stick",
      [&](lua_State* S) {
        lua_pushnumber(S, stick[0]);
        lua_pushnumber(S, stick[1]);
        return 2;
      },
      1);
  // The script is called each turn while the stick is held, but only a change is logged.
  if (stick != state.last_stick) {
    std::string result = r ? describe_script_value(L, -1) : r.error();
    log.push_back(kq::format("pda: stick {} {} ({})", kq::float_display(stick[0]), kq::float_display(stick[1]), result));
  }
  state.last_stick = stick;
}

bool check_pda(HudState& state, const HudRequest& request, const std::vector<HudPaintItem>& items,
               std::vector<std::string>& log) {
  const bool shown = painted_top_bar(items);
  // Recorded before the early return, because the toggle and key steps need it even when no PDA is
  // wanted.
  state.pda_shown = shown;
  if (!request.pda_wanted) return false;
  const std::uint8_t answer = shown ? 1 : 0;
  // Logged only when the answer differs from the last one stored, not every turn.
  if (answer != state.pda_opened_by_script) {
    state.pda_opened_by_script = answer;
    log.push_back(shown ? "PDA: opened by its script" : "PDA: its script did not open it; drawn directly");
  }
  return !shown;
}

}  // namespace kq::alpha::gamehud
