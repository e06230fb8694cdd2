/*
 * Replaces the scripts' `_PlayMovie` functions with wrappers that append each request to a Lua
 * list, and works that list as a queue. take_next_script_movie reads the head without removing it
 * and marks a movie as in progress. script_movie_subtitles reads the same head, so it has to run
 * before finish_script_movie, which removes the entry and calls its callback.
 */
#include "kq-game/mission/movie_queue.hpp"

#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/host_hooks.hpp"
#include "kq-game/mission/watch_routines.hpp"

namespace kq::game {

namespace {

// A call is queued only when its argument is a table with a string `sMovie`; other calls go on to
// the original function. `_G` contains itself, so the loop leaves it out to keep its function from
// being wrapped a second time.
constexpr std::string_view kHoldMovies = R"(
__kq_movies = {}
local held = 0
local function hold(owner)
  local play = rawget(owner, "_PlayMovie")
  if type(play) ~= "function" then return end
  rawset(owner, "_PlayMovie", function(t)
    if type(t) == "table" and type(t.sMovie) == "string" then
      table.insert(__kq_movies, t)
      return
    end
    return play(t)
  end)
  held = held + 1
end
hold(_G)
for _, v in pairs(_G) do
  if type(v) == "table" and v ~= _G then hold(v) end
end
return held
)";

// Gives nil when the module has no `SubtitleData` table, which the caller can tell from a table
// without rows. `ipairs` ends the copy at the first nil row.
constexpr std::string_view kSubtitles = R"(
local name = ...
local m = __kq_module(name)
local data = nil
if type(m) == "table" then data = rawget(m, "SubtitleData") end
if type(data) ~= "table" then return nil end
local rows = {}
for i, e in ipairs(data) do
  rows[i] = { tonumber(e[1]) or 0, tostring(e[2] or ""), tonumber(e[3]), e[4] and true or false }
end
return rows
)";

// The entry leaves the list before its callback runs, so a callback that raises does not leave a
// finished movie at the head. On an empty list `table.remove` gives nil, which the type test
// catches.
constexpr std::string_view kMovieDone = R"(
local t = table.remove(__kq_movies, 1)
if type(t) == "table" and t.fCallback then ZuvUtil.CallWithOptionalArgs(t.fCallback, t.tCallbackData) end
)";

// Pushes `__kq_movies[1]` (reads may run metamethods).
int push_head(lua_State* L) {
  lua_getglobal(L, "__kq_movies");
  lua_pushinteger(L, 1);
  lua_gettable(L, -2);
  return 1;
}

// Pushes `__kq_movies[1]` and its `sMovie` and `bSubtitles`; none when any read fails.
struct Head {
  std::string movie;
  bool subtitles = false;
};
std::optional<Head> read_head(lua_State* L) {
  StackGuard guard(L);
  // Under the protected call a missing `__kq_movies` becomes a failed read instead of an uncaught
  // Lua error. An empty queue gives nil and fails the table test.
  lua_pushcfunction(L, push_head);
  if (!pcall(L, 0, 1) || !lua_istable(L, -1)) return std::nullopt;
  // Kept as an absolute index, because the field reads below push values and -1 would no longer
  // mean the entry.
  const int head = lua_gettop(L);
  // The entry is the scripts' table: its reads may run a metamethod that raises.
  if (!get_field_protected(L, head, "sMovie")) return std::nullopt;
  auto movie = read_string(L, -1);
  if (!movie) return std::nullopt;
  if (!get_field_protected(L, head, "bSubtitles")) return std::nullopt;
  // lua_toboolean alone would accept 0 or a string, so the type test lets only a real `true` ask
  // for subtitles.
  return Head{*movie, lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1)};
}

}  // namespace

std::string hold_script_movies(ScriptHost& host) {
  lua_State* L = host.L();
  StackGuard guard(L);
  std::expected<void, std::string> r = load_text_chunk(L, kHoldMovies, "=hold movies");
  if (r) r = pcall(L, 0, 1);
  if (!r) return "movies: " + script_error_line(r.error());
  const double held = lua_tonumber(L, -1);
  if (held > 0) return kq::format("movies: held for the game ({} _PlayMovie)", held);
  return "movies: no _PlayMovie to hold";
}

std::optional<std::string> take_next_script_movie(ScriptHost& host) {
  // The playing movie is still at the head, so without this test it would be handed out again.
  if (host.movie_in_progress) return std::nullopt;
  auto head = read_head(host.L());
  if (!head) return std::nullopt;
  host.log.push_back("movie: " + head->movie);
  host.movie_in_progress = true;
  return head->movie;
}

std::optional<std::vector<SubtitleRow>> script_movie_subtitles(ScriptHost& host) {
  auto head = read_head(host.L());
  if (!head || !head->subtitles) return std::nullopt;
  const std::string table = subtitle_table_for_movie(head->movie);
  lua_State* L = host.L();
  StackGuard guard(L);
  std::expected<void, std::string> r = load_text_chunk(L, kSubtitles, "=kq subtitles");
  if (r) {
    // Pushed only after a successful load, since the argument must sit above the chunk.
    push_string(L, table);
    r = pcall(L, 1, 1);
  }
  if (!r) {
    host.log.push_back(kq::format("subtitles: {}: {}", table, script_error_line(r.error())));
    return std::nullopt;
  }
  if (!lua_istable(L, -1)) {
    host.log.push_back(kq::format("subtitles: {} has none", table));
    return std::nullopt;
  }
  std::vector<SubtitleRow> out;
  for (auto& e : movie_list_entries(L, -1)) {
    // A row without a start gets 0, and advance_subtitles passes over such rows. A missing
    // duration stays absent here and becomes 3.0 seconds there.
    out.push_back(SubtitleRow{e.duration, e.start.value_or(0), std::move(e.text).value_or(""), e.flag});
  }
  host.log.push_back(kq::format("subtitles: {}, {} lines", table, out.size()));
  return out;
}

void finish_script_movie(ScriptHost& host) {
  // Cleared first, so that a failing callback cannot block the queue.
  host.movie_in_progress = false;
  if (auto r = run_snippet(host, kMovieDone, "movie done"); !r) {
    host.log.push_back("  movie done: " + join_lines(kq::display(r.error())));
  }
}

}  // namespace kq::game
