#include "kq-game/mission/voice_lines.hpp"

#include <gtest/gtest.h>

#include "kq-game/mission/host_notices.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::lines_with;
using testing::lua_string;
using testing::make_host;
using testing::run_lua;

// A stand-in subtitle module whose `Add` records its text with the display duration it saw.
constexpr const char* kSubtitleModule = R"(
shown = {}
local env = { _knDisplayDuration = 7 }
local m = {}
m.Add = setfenv(function(text)
  if text == "boom" then error("no room", 0) end
  table.insert(shown, text .. "@" .. tostring(_knDisplayDuration))
end, setmetatable(env, { __index = _G }))
m.ClearPending = function() table.insert(shown, "clear") end
__kq_module = function(name) if name == "ZuvSubtitle" then return m end end
duration = function() return env._knDisplayDuration end
)";

std::string shown(lua_State* L) {
  return lua_string(L, "local s = table.concat(shown, ' ') shown = {} return s");
}

// Steps the host to each clock value and gives the subtitle and line-end log lines.
std::vector<std::string> step_to(ScriptHost& host, double t) {
  host.log.clear();
  host.clock = t;
  update_host(host, 0);
  auto out = lines_with(host, "subtitle");
  for (auto& l : lines_with(host, " line ")) out.push_back(l);
  return out;
}

TEST(VoiceLines, ClockDrivenLine) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, kSubtitleModule);
  run_lua(L, "ended = {} VO.Cue(nil, 'hello there', function(...) ended[#ended + 1] = table.concat({...}, ',') end)");
  host->requests.clear();
  // Queued at 0, started at the first step (1.0), its length never known.
  struct Step {
    double t;
    std::vector<std::string> lines;
  };
  const std::vector<Step> steps = {
      {1.0, {}},
      {1.2, {}},
      {1.3, {"  t=1.3 subtitle [hello there]"}},  // 0.25 after the start: 4 s on screen
      {3.0, {}},
      {4.9, {}},
      {5.0, {"  t=5.0 line hello there ended"}},
  };
  for (const auto& s : steps) EXPECT_EQ(step_to(*host, s.t), s.lines) << s.t;
  EXPECT_EQ(shown(L), "clear hello there@4");
  EXPECT_EQ(lua_string(L, "return ended[1]"), "complete");
  EXPECT_EQ(lua_string(L, "return tostring(duration())"), "7");
  EXPECT_TRUE(host->context->voice_lines.empty());
}

TEST(VoiceLines, ReportedLengthsSubtitlesOffAndGoneLines) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, kSubtitleModule);
  queue_clip_voice_line(*host, 7, "first");
  queue_clip_voice_line(*host, 7, "boom");
  ASSERT_EQ(host->context->voice_lines.size(), 2u);
  EXPECT_EQ(host->context->voice_lines[0].speaker, 7u);
  report_voice_length(*host, host->context->voice_lines[0].id, 1.5);
  report_voice_length(*host, 999, 3.0);  // no such line: nothing
  // Both due in one step: the known length shows at once, the raising one reports its error.
  report_voice_length(*host, host->context->voice_lines[1].id, 2.0);
  EXPECT_EQ(step_to(*host, 1.0), (std::vector<std::string>{"  t=1.0 subtitle [first]", "  t=1.0 subtitle [boom]: no room"}));
  EXPECT_EQ(shown(L), "clear first@1.5 clear");
  EXPECT_EQ(lua_string(L, "return tostring(duration())"), "7");  // put back after the raise too
  EXPECT_EQ(step_to(*host, 2.5), (std::vector<std::string>{"  t=2.5 line first ended"}));
  EXPECT_EQ(step_to(*host, 3.0), (std::vector<std::string>{"  t=3.0 line boom ended"}));

  set_scripts_subtitles(*host, false);
  queue_clip_voice_line(*host, 8, "quiet");
  EXPECT_TRUE(host->context->pending_subtitle_lines.empty());
  EXPECT_EQ(step_to(*host, 3.5), (std::vector<std::string>{}));
  EXPECT_EQ(step_to(*host, 7.5), (std::vector<std::string>{"  t=7.5 line quiet ended"}));

  // A pending id whose line is already gone shows nothing and leaves the list.
  host->context->pending_subtitle_lines = {4242};
  EXPECT_EQ(step_to(*host, 8.0), (std::vector<std::string>{}));
  EXPECT_TRUE(host->context->pending_subtitle_lines.empty());
}

TEST(VoiceLines, WithoutAnAddAndARaisingCallback) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, "__kq_module = function() return { ClearPending = function() end } end");
  run_lua(L, "VO.Cue(nil, 'line', function(word) error('bad ' .. word, 0) end)");
  report_voice_length(*host, host->context->voice_lines[0].id, 0.5);
  EXPECT_EQ(step_to(*host, 1.0), (std::vector<std::string>{"  t=1.0 subtitle [line]: no ZuvSubtitle.Add"}));
  EXPECT_EQ(step_to(*host, 1.5), (std::vector<std::string>{"  t=1.5 line line ended; callback: bad complete"}));
}

}  // namespace
}  // namespace kq::game
