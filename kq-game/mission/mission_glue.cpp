/*
 * Runs Lua snippets held as C++ text and reads back what the scripts leave in globals.
 * `run_mission_glue` comes first in a session; the other calls can be repeated and take a missing
 * global or a wrong type as "nothing there". Failures end here as a log line, an empty result or
 * silence.
 */
#include "kq-game/mission/mission_glue.hpp"

#include <source_location>

#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/mission_glue_snippets.hpp"

namespace kq::game {

namespace {

// A file chunk name pointing at the C++ line that evaluates the snippet, so that an error in
// it names where it came from.
std::string chunk_name_here(std::source_location at = std::source_location::current()) {
  // The default argument is evaluated where the function is called, so the line is the caller's.
  // Cutting at the last "kq-game/" drops the build directory from the path.
  std::string_view file = at.file_name();
  if (auto i = file.rfind("kq-game/"); i != std::string_view::npos) file = file.substr(i);
  // The leading "@" tells Lua that the chunk name is a file name, which its messages then show as
  // file and line.
  return kq::format("@{}:{}", file, at.line());
}

// Runs an evaluated snippet for its one result, left on top; errors give false.
bool evaluate(lua_State* L, std::string_view code, const std::string& chunk_name) {
  return load_text_chunk(L, code, chunk_name) && pcall(L, 0, 1);
}

}  // namespace

void run_mission_glue(ScriptHost& host) {
  constexpr std::pair<std::string_view, std::string_view> kSnippets[] = {
      {"radar regions", glue::kRadarRegions}, {"hud calls", glue::kHudCalls},
      {"dialog boxes", glue::kDialogBoxes},   {"trespass", glue::kTrespass},
      {"restored support", glue::kRestoredSupport},
  };
  for (const auto& [label, code] : kSnippets) {
    if (auto r = run_snippet(host, code, label); !r) {
      host.log.push_back(kq::format("{}: {}", label, join_lines(kq::display(r.error()))));
    }
  }
}

void rewrap_dialogs(ScriptHost& host) {
  lua_State* L = host.L();
  StackGuard guard(L);
  lua_pushliteral(L, "__kq_wrap_dialogs");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_isfunction(L, -1)) (void)pcall(L, 0, 0);
}

// A number alone is not enough: with `__kq_fanfare` at 3 the answer is 3 only while
// `__kq_hud_callbacks[3]` is a table. A fractional number gives none.
std::optional<std::int64_t> pending_fanfare_callback(ScriptHost& host) {
  lua_State* L = host.L();
  StackGuard guard(L);
  lua_pushliteral(L, "__kq_fanfare");
  lua_rawget(L, LUA_GLOBALSINDEX);
  auto n = read_number(L, -1);
  if (!n || !is_lua_integer(*n)) return std::nullopt;
  lua_pushliteral(L, "__kq_hud_callbacks");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_istable(L, -1)) return std::nullopt;
  lua_rawgeti(L, -1, sat_cast<int>(*n));
  if (!lua_istable(L, -1)) return std::nullopt;
  return sat_cast<std::int64_t>(*n);
}

std::optional<std::string> evaluate_spawn_point(ScriptHost& host) {
  lua_State* L = host.L();
  StackGuard guard(L);
  if (!evaluate(L, glue::kSpawnPoint, chunk_name_here())) return std::nullopt;
  return read_string(L, -1);
}

std::map<std::string, std::string> evaluate_attitudes(ScriptHost& host) {
  lua_State* L = host.L();
  StackGuard guard(L);
  std::map<std::string, std::string> out;
  if (!evaluate(L, glue::kAttitudes, chunk_name_here()) || !lua_istable(L, -1)) return out;
  // The table's index is made absolute because the keys and values pushed below would shift a
  // relative one.
  const int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    auto key = read_string(L, -2);
    auto value = read_string(L, -1);
    if (key && value) out[*key] = *value;
    // Only the value is popped, since `lua_next` needs the key on top to find the next pair.
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace kq::game
