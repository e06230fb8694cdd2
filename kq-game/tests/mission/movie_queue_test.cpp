/*
 * Checks the movie queue and the patches that the host lays over the scripts' own functions. Once
 * installed, the hold puts movie requests in a Lua queue; the game takes the head, may ask for its
 * subtitles, and finishes it, which calls the script's callback and lets the next one start. The
 * patch tests replace or wrap functions in the ZuvUtil, ZuvCheatBootstrap and ZuvSupportData
 * tables and check what scripts see afterwards. The host log is compared line by line, so the
 * wording and order of messages are part of what is tested.
 */
#include "kq-game/mission/movie_queue.hpp"

#include <gtest/gtest.h>

#include "kq-game/mission/startup_patches.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_string;
using testing::make_host;
using testing::run_lua;

// A flow module with its own `_PlayMovie`, the utility module that calls movie callbacks, and
// two subtitle tables.
constexpr const char* kFlow = R"(
played = {}
SasMissionFlow = { _PlayMovie = function(t) played[#played + 1] = tostring(t) return 'played' end }
ZuvUtil = { CallWithOptionalArgs = function(f, data) f(data) end }
local tables = {
  VODIRUR = { SubtitleData = { { 1.5, 'first', 2, true }, { 'soon', 'second', 'long' } } },
  Subtitles_02_END = {},
}
__kq_module = function(name) return tables[name] end
)";

// Follows two queued movies from request to callback. The first is subtitled from the table
// VODIRUR, while the second uses its own name after "Subtitles_".
TEST(MovieQueue, TwoMoviesOneAfterTheOther) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, kFlow);
  install_movie_hold_and_teleports(*host);
  EXPECT_EQ(host->log, (std::vector<std::string>{"teleports: no ZuvUtil.TeleportHeroesToLocations",
                                                 "movies: held for the game (1 _PlayMovie)"}));
  // Drops the two install lines so that the log check at the end sees only what the movies wrote.
  host->log.clear();
  run_lua(L, R"(
done = {}
SasMissionFlow._PlayMovie({ sMovie = '01_VIK_01', bSubtitles = true, fCallback = function(d) done[#done + 1] = d end,
                            tCallbackData = 'one' })
SasMissionFlow._PlayMovie({ sMovie = '02_END', fCallback = function(d) done[#done + 1] = d end, tCallbackData = 'two' })
assert(SasMissionFlow._PlayMovie({ sMovie = 5 }) == 'played')
SasMissionFlow._PlayMovie('plain')
)");
  // A request whose sMovie is not a string, or that is no table, still reaches the original
  // function and returns its result. The two queued movies never got there, so played holds 2
  // entries.
  EXPECT_EQ(lua_string(L, "return #played .. ' ' .. played[2]"), "2 plain");  // passed through
  EXPECT_EQ(take_next_script_movie(*host), "01_VIK_01");
  EXPECT_EQ(take_next_script_movie(*host), std::nullopt);  // one at a time
  auto rows = script_movie_subtitles(*host);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].start, 1.5);
  EXPECT_EQ((*rows)[0].text, "first");
  EXPECT_EQ((*rows)[0].duration, 2.0);
  EXPECT_TRUE((*rows)[0].always);
  // The second row has words where numbers belong: the start falls back to 0, the duration stays
  // unset, and the missing fourth value reads as false.
  EXPECT_EQ((*rows)[1].start, 0);  // not a number: at the start
  EXPECT_EQ((*rows)[1].duration, std::nullopt);
  EXPECT_FALSE((*rows)[1].always);
  finish_script_movie(*host);
  EXPECT_EQ(take_next_script_movie(*host), "02_END");
  EXPECT_EQ(script_movie_subtitles(*host), std::nullopt);  // no subtitles asked for
  // Now subtitles are wanted, but the table found for 02_END has no SubtitleData. That gives none
  // and a log line, unlike the call before, which logged nothing.
  run_lua(L, "__kq_movies[1].bSubtitles = true");
  EXPECT_EQ(script_movie_subtitles(*host), std::nullopt);
  // A module lookup that raises is caught too, and its message goes to the log. Renaming the entry
  // does not disturb its callback, which still runs when the movie is finished.
  run_lua(L, "__kq_movies[1].sMovie = 'broken' __kq_module = function() error('gone', 0) end");
  EXPECT_EQ(script_movie_subtitles(*host), std::nullopt);
  finish_script_movie(*host);
  // Each callback received its own tCallbackData, in the order the movies were queued.
  EXPECT_EQ(lua_string(L, "return table.concat(done, ' ')"), "one two");
  EXPECT_EQ(host->log, (std::vector<std::string>{"movie: 01_VIK_01", "subtitles: VODIRUR, 2 lines", "movie: 02_END",
                                                 "subtitles: Subtitles_02_END has none",
                                                 "subtitles: Subtitles_broken: script: gone"}));
  // An empty queue: the flag clears and the snippet does nothing.
  host->movie_in_progress = true;
  finish_script_movie(*host);
  EXPECT_FALSE(host->movie_in_progress);
  EXPECT_EQ(take_next_script_movie(*host), std::nullopt);
}

TEST(MovieQueue, NothingToHold) {
  auto host = make_host();
  // The message is returned to the caller here and not logged, which is why the log is still empty
  // at the end.
  EXPECT_EQ(hold_script_movies(*host), "movies: no _PlayMovie to hold");
  run_lua(host->L(), "__kq_movies = nil");
  EXPECT_EQ(take_next_script_movie(*host), std::nullopt);
  EXPECT_TRUE(host->log.empty());
}

// A queued entry or a queue whose reads raise gives no movie, where the unprotected read ended
// the process; the game keeps asking on later frames without harm.
TEST(MovieQueue, HeadsWhoseReadsRaiseGiveNone) {
  // The four heads fail at different points: reading the entry's name, reading the queue itself,
  // reading a further field after the name 'A' was found, and indexing a number.
  const std::vector<const char*> setups = {
      "__kq_movies = { setmetatable({}, { __index = function() error('head', 0) end }) }",
      "__kq_movies = setmetatable({}, { __index = function() error('queue', 0) end })",
      "__kq_movies = { setmetatable({ sMovie = 'A' }, { __index = function() error('flag', 0) end "
      "}) }",
      "__kq_movies = 7",
  };
  for (const char* setup : setups) {
    auto host = make_host();
    run_lua(host->L(), setup);
    // The failing reads must leave the Lua stack as it was; leftovers would pile up as the game
    // keeps asking.
    const int top = lua_gettop(host->L());
    EXPECT_EQ(take_next_script_movie(*host), std::nullopt) << setup;
    EXPECT_EQ(script_movie_subtitles(*host), std::nullopt) << setup;
    EXPECT_EQ(lua_gettop(host->L()), top) << setup;
    // The flag must stay clear, since a set flag means that a movie is running and holds back the
    // ones after it.
    EXPECT_FALSE(host->movie_in_progress) << setup;
  }
}

// The wrapped teleport sees skip mode as false only while it runs. The scripts' own answer,
// 'theirs', is back afterwards even though the second call raises, and that error reaches the
// caller unchanged.
TEST(StartupPatches, TeleportRunsWithSkipModeOff) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, R"(
ZuvCheatBootstrap = { IsSkipModeEnabled = function() return 'theirs' end }
seen = {}
ZuvUtil = { TeleportHeroesToLocations = function(where)
  seen[#seen + 1] = tostring(ZuvCheatBootstrap.IsSkipModeEnabled())
  if where == 'bad' then error('blocked', 0) end
end }
)");
  install_movie_hold_and_teleports(*host);
  // Wrapping the teleport succeeds without a log line; only the missing movie function is
  // reported.
  EXPECT_EQ(host->log, (std::vector<std::string>{"movies: no _PlayMovie to hold"}));
  run_lua(L, "ZuvUtil.TeleportHeroesToLocations('ok')");
  EXPECT_EQ(testing::lua_error_of(L, "ZuvUtil.TeleportHeroesToLocations('bad')"), "blocked");
  EXPECT_EQ(lua_string(L, "return table.concat(seen, ' ') .. ' ' .. ZuvCheatBootstrap.IsSkipModeEnabled()"),
            "false false theirs");
}

TEST(StartupPatches, EndingSkipMode) {
  struct Case {
    const char* setup;
    const char* line;
    const char* after;  // what IsSkipModeEnabled answers afterwards
  };
  // The scripts' own answer is only reported in most cases: even an own function that returns true
  // or raises leaves skip mode answering false. In the last case, where GetMissionSkipData exists,
  // the own function is the one that answers afterwards.
  const std::vector<Case> cases = {
      {"ZuvCheatBootstrap = 5", "skip mode: off after the start (the scripts' own: no ZuvCheatBootstrap)", nullptr},
      {"ZuvCheatBootstrap = {}", "skip mode: off after the start (the scripts' own: none)", "false"},
      {"ZuvCheatBootstrap = {} __kq_own_skip_mode = function() error('own broke', 0) end",
       "skip mode: off after the start (the scripts' own: error: own broke)", "false"},
      {"ZuvCheatBootstrap = {} __kq_own_skip_mode = function() return false end",
       "skip mode: off after the start (the scripts' own: false)", "false"},
      {"ZuvCheatBootstrap = {} __kq_own_skip_mode = function() return true end",
       "skip mode: off after the start (the scripts' own: true)", "false"},
      {"ZuvCheatBootstrap = { GetMissionSkipData = function() return {} end }"
       " __kq_own_skip_mode = function() return 'own' end",
       "skip mode: off after the start (the scripts' own: own)", "own"},
  };
  for (const auto& c : cases) {
    auto host = make_host();
    run_lua(host->L(), c.setup);
    end_skip_mode(*host);
    EXPECT_EQ(host->log, (std::vector<std::string>{c.line})) << c.setup;
    // With ZuvCheatBootstrap set to a number there is no function to ask, so that case checks the
    // log alone.
    if (c.after) {
      EXPECT_EQ(lua_string(host->L(), "return tostring(ZuvCheatBootstrap.IsSkipModeEnabled())"), c.after) << c.setup;
    }
  }
}

TEST(StartupPatches, FollowingFreebies) {
  auto host = make_host();
  lua_State* L = host->L();
  // Nothing to wrap yet, so this first call only logs. It does not stop the second call from
  // succeeding once the table exists.
  follow_freebies(*host);
  run_lua(L, "ZuvSupportData = { AddFreebie = function(k) return 'added ' .. k end }");
  follow_freebies(*host);
  EXPECT_EQ(host->log, (std::vector<std::string>{"free support items: no ZuvSupportData.AddFreebie to follow",
                                                 "free support items: followed (ZuvSupportData.AddFreebie)"}));
  EXPECT_EQ(lua_string(L, "return ZuvSupportData.AddFreebie('Strike')"), "added Strike");
  // The script defined no RemoveFreebie, so following adds one that can be called and returns no
  // values. AddFreebie still passes on the original's result.
  EXPECT_EQ(testing::lua_number(L, "return select('#', ZuvSupportData.RemoveFreebie('Strike'))"), 0);
  // The host heard of both, through its own module's natives.
  run_requests(*host, "test");
  EXPECT_EQ(testing::lines_with(*host, "  command ").size(), 2u);
}

}  // namespace
}  // namespace kq::game
