// One script step of a host: the clock, timed waits, the event pump, the play area, queued
// callbacks, subtitles, voice lines, the fade bridge and the requests.
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/events/event_world.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/voice_lines.hpp"

namespace kq::game {

namespace {

// Works on the game's fade module (found once among the globals) and gives the fade level.
constexpr std::string_view kFadeBridge = R"(
local dt, wipe = ...
local G = getfenv(0)
local m = rawget(G, "__kq_fade_module")
if m == nil then
  -- The first such module by name, so that the choice repeats from run to run.
  local best
  for k, v in pairs(G) do
    if type(k) == "string" and type(v) == "table"
        and type(rawget(v, "_CompleteFadeFlashLoad")) == "function"
        and type(rawget(v, "_FinishFadeToBlack")) == "function"
        and (best == nil or k < best) then
      best = k
    end
  end
  if best == nil then return 0 end
  m = rawget(G, best)
  rawset(G, "__kq_fade_module", m)
  local from = rawget(m, "GlobalFadeFromBlack")
  if type(from) == "function" then
    rawset(m, "GlobalFadeFromBlack", function(...)
      local was = m._bCurrentlyFadedIn or m._bCurrentlyFadingIn
      local results = {from(...)}
      if was and not m._bCurrentlyFadedIn then
        local f = rawget(G, "__kq_fade")
        if type(f) == "table" then f.out = 0 end
      end
      return unpack(results)
    end)
  end
end
local f = rawget(G, "__kq_fade")
if type(f) ~= "table" then
  f = {}
  rawset(G, "__kq_fade", f)
end
local movie = m._oFadeFlash
if type(movie) ~= "table" or type(movie.CustomData) ~= "table" then return 0 end
if movie.CustomData.bLoading and not movie.CustomData.bLoaded then m._CompleteFadeFlashLoad() end
if f.update then
  f.update = nil
  m._FadeUpdate(movie)
end
if m._bCurrentlyFadingIn then
  f.out = nil
  f.t = (f.t or 0) + dt
  if f.t >= wipe then
    f.t = nil
    m._FinishFadeToBlack(movie)
    f.update = true
    return 1
  end
  return f.t / wipe
end
f.t = nil
if f.out then
  f.out = f.out + dt
  if f.out >= wipe then
    f.out = nil
    if not m._bCurrentlyFadedIn then m._FinishFadeFromBlack(movie) end
    return 0
  end
  return 1 - f.out / wipe
end
if m._bCurrentlyFadedIn then return 1 end
return 0
)";

// Runs the pending calls and gives their errors: a table value's array items (up to the first
// nil) are the arguments, nil gives none, any other value is the one argument. The spreading
// runs inside the protected call, so a list longer than the stack takes is that call's error.
std::vector<std::string> run_pending_calls(lua_State* L, std::vector<QueuedCall> calls) {
  std::vector<std::string> errors;
  for (const auto& c : calls) {
    // An entry without a function is dropped without an error.
    if (!c.function.is_function()) continue;
    StackGuard guard(L);
    // When the stack cannot grow, this call is lost with its error noted, and the calls after it
    // still get their turn.
    if (auto room = check_stack(L, 3, "pending call"); !room) {
      errors.push_back(room.error());
      continue;
    }
    c.function.push(L);
    // An empty reference pushes nil, so there is one value above the function in either case.
    c.argument.push(L);
    if (auto r = pcall_spread(L, 0); !r) errors.push_back(r.error());
  }
  return errors;
}

// Answers the drop-zone tests: every location passes, no world query is made.
std::vector<std::string> answer_drop_zones(lua_State* L, std::vector<DropZoneTest> tests) {
  std::vector<std::string> errors;
  for (const auto& t : tests) {
    if (!t.function.is_function()) continue;
    StackGuard guard(L);
    t.function.push(L);
    lua_pushboolean(L, 1);
    for (float v : t.at) lua_pushnumber(L, v);
    // Four arguments: the true answer and the three coordinates of the tested location.
    if (auto r = pcall(L, 4, 0); !r) errors.push_back(r.error());
  }
  return errors;
}

// Reduces the player's place in all the boundaries to one flag, out_of_area, and calls the
// script's boundary callback only when that flag flips. With two ordinary regions and her in the
// second, the tests give 0 and 1, inside becomes true, and a set flag turns into "exit".
void play_area_step(ScriptHost& host) {
  auto& c = *host.context;
  if (c.boundary_callback.empty()) return;
  // While a scripted state holds her invincible, the play area is not watched.
  if (auto it = c.invincibility.find(1); it != c.invincibility.end() && it->second.contains("ZuvState")) return;
  ContextEventWorld world(c);
  bool exclusion = false, any_counted = false, inside = false;
  for (auto b : c.boundaries) {
    int test = world.inside_boundary(1, b);
    // A result of 2 takes the region out of the decision. If every region gives it, any_counted
    // stays false and she counts as being in the area.
    if (test == 2) continue;
    constexpr std::string_view kExclusion = "_exclusion";
    std::string_view name;
    if (auto o = c.objects.find(b); o != c.objects.end()) name = o->second.name;
    // The length is checked first because a shorter name would make the unsigned subtraction wrap
    // and substr throw. A boundary with no object record has an empty name here and so counts as
    // an ordinary region.
    if (name.size() >= kExclusion.size() &&
        kq::ascii_iequals(name.substr(name.size() - kExclusion.size()), kExclusion)) {
      // Being inside one exclusion region is enough to put her out, whatever the ordinary regions
      // say, since this flag is looked at first below.
      if (test == 1) exclusion = true;
      continue;
    }
    any_counted = true;
    // The ordinary regions work as a union: one that holds her is enough.
    inside = inside || test == 1;
  }
  std::optional<std::string> change;
  if (exclusion) {
    if (!c.out_of_area) {
      c.out_of_area = true;
      change = "enter";
    }
  } else if (!any_counted) {
    if (c.out_of_area) {
      c.out_of_area = false;
      change = "exit";
    }
  } else if (inside == c.out_of_area) {
    // Here inside and out_of_area are equal, which means the flag is out of date. Both true gives
    // "exit" and a cleared flag; both false gives "enter" and a set one.
    c.out_of_area = !inside;
    change = inside ? "exit" : "enter";
  }
  if (!change) return;
  host.log.push_back(kq::format("  t={:.1} play area: out {}", host.clock, *change));
  // The flag is already updated, so a callback that fails is not called again for the same change.
  // The copy keeps its own share of the reference in case the callback puts another function in
  // its place.
  LuaRef callback = c.boundary_callback;
  lua_State* L = host.L();
  StackGuard guard(L);
  callback.push(L);
  push_string(L, *change);
  lua_pushliteral(L, "out");
  if (auto r = pcall(L, 2, 0); !r) {
    host.log.push_back(kq::format("  t={:.1} boundary callback: {}", host.clock, join_lines(r.error())));
  }
}

}  // namespace

// Gives the level the fade chunk returns, from 0 for a clear screen to 1 for black. With a wipe of
// 2.0, a fade to black 0.5 along gives 0.25, and a fade from black 0.5 along gives 0.75.
std::expected<double, std::string> run_fade_bridge(ScriptHost& host, double dt, double wipe) {
  lua_State* L = host.L();
  StackGuard guard(L);
  if (!host.fade_bridge.is_function()) {
    if (auto r = load_text_chunk(L, kFadeBridge, "=kq-fade"); !r) return std::unexpected(r.error());
    // The chunk is compiled once and kept. Taking the reference leaves the function on the stack,
    // so both branches reach the arguments with it on top.
    host.fade_bridge = LuaRef::at(L, host.lua.state->anchor(), -1);
  } else {
    host.fade_bridge.push(L);
  }
  lua_pushnumber(L, dt);
  lua_pushnumber(L, wipe);
  if (auto r = pcall(L, 2, 1); !r) return std::unexpected(r.error());
  return lua_tonumber(L, -1);
}

// Advances the clock first, so that all parts of the step see the same new time. Events, the play
// area and the queued callbacks run before the requests, so what they push to the request queue is
// handled in this step and not the next.
void update_host(ScriptHost& host, double dt) {
  host.clock += dt;
  auto& log = host.log;
  const double t = host.clock;
  {
    auto& c = *host.context;
    if (c.game_state.size() > 6 && c.game_state.starts_with("WaitFor")) {
      // The first step that sees a waiting state only notes the time. A wait first seen at 10.0
      // ends in the first step whose clock is at least 11.0, and the state becomes "Game".
      if (!host.wait.flag) {
        host.wait.flag = 1;
        host.wait.since = t;
      }
      if (t >= host.wait.since + 1.0) {
        log.push_back(kq::format("t={:.1} game state {} done", t, c.game_state));
        c.game_state = "Game";
        host.wait.flag = 0;
      }
    }
  }
  if (host.hooks.check_player_boundaries) host.hooks.check_player_boundaries(host);

  // The trace is emptied before the pump runs, so lines added to it later in the step are logged
  // in the next one.
  for (const auto& line : std::exchange(host.events->trace, {})) {
    log.push_back(kq::format("  t={:.1} event {}", t, line));
  }
  {
    ContextEventWorld world(*host.context);
    // A null pointer tells the pump that no minigame handler is set.
    const MinigameHandler* minigame = host.minigame ? &host.minigame : nullptr;
    for (const auto& e : pump_events(*host.events, dt, world, minigame)) {
      log.push_back(kq::format("  t={:.1} {} callback: {}", t, e.label, join_lines(e.error)));
    }
  }
  // Taken after the pump, so kinds it meets in this step are reported at once.
  for (const auto& kind : std::exchange(host.events->new_unhandled, {})) {
    log.push_back(kq::format("  t={:.1} events: unhandled kind {} (its events never fire)", t, kind));
  }
  play_area_step(host);

  lua_State* L = host.L();
  update_awake_flags(*host.context);
  // The queue is moved out before any call runs. A callback that queues another call therefore
  // adds to a fresh list, served in the next step, and does not change the one being walked.
  for (const auto& e : run_pending_calls(L, std::exchange(host.context->queued_calls, {}))) {
    log.push_back(kq::format("  t={:.1} asset load callback: {}", t, join_lines(e)));
  }
  for (const auto& e : answer_drop_zones(L, std::exchange(host.context->drop_zone_calls, {}))) {
    log.push_back(kq::format("  t={:.1} drop zone callback: {}", t, join_lines(e)));
  }
  for (const auto& s : show_due_subtitles(host, t)) {
    if (s.failure) log.push_back(kq::format("  t={:.1} subtitle [{}]: {}", t, s.text, join_lines(*s.failure)));
    else log.push_back(kq::format("  t={:.1} subtitle [{}]", t, s.text));
  }
  for (const auto& l : finish_voice_lines(host, t)) {
    if (l.error) log.push_back(kq::format("  t={:.1} line {} ended; callback: {}", t, l.text, join_lines(*l.error)));
    else log.push_back(kq::format("  t={:.1} line {} ended", t, l.text));
  }
  if (auto level = run_fade_bridge(host, dt, 2.0)) {
    float now = static_cast<float>(*level);
    // Only crossing full black is logged: 0.9 to 1.0 gives "black", 1.0 to 0.8 gives "fading in",
    // and 0.3 to 0.6 gives nothing.
    if ((now >= 1.0f) != (host.fade >= 1.0f)) {
      log.push_back(kq::format("  t={:.1} screen {}", t, now >= 1.0f ? "black" : "fading in"));
    }
    host.fade = now;
  } else {
    // On an error host.fade keeps the level of the last step that worked.
    log.push_back(kq::format("  t={:.1} fade: {}", t, join_lines(level.error())));
  }
  run_requests(host, kq::format("t={:.1} ", t));
}

}  // namespace kq::game
