/*
 * Follows voice lines from their request to their end. queue_clip_voice_line gives a line its id,
 * report_voice_length may fill in its length, and the other two functions are called with the
 * current time to show subtitles and retire lines. finish_voice_lines also stamps the start time,
 * and without that a line with no reported length never gets its subtitle. Both settle their lists
 * before calling into Lua, so no list is being walked while scripts run.
 */
#include "kq-game/mission/voice_lines.hpp"

#include <algorithm>

#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace {

// Shows one subtitle through the scripts' own module for the given seconds; the module's
// display duration is put back whatever `Add` does.
constexpr std::string_view kShowSubtitle = R"(
local text, seconds = ...
local load = rawget(_G, "__kq_module")
local m = nil
if type(load) == "function" then m = load("ZuvSubtitle") end
if type(m) ~= "table" or type(m.Add) ~= "function" then return false end
if type(m.ClearPending) == "function" then m.ClearPending() end
local env = getfenv(m.Add)
local kept = env._knDisplayDuration
env._knDisplayDuration = seconds
local ok, err = pcall(m.Add, text)
env._knDisplayDuration = kept
if not ok then error(err, 0) end
return true
)";

// Gives nothing on success and the reason on failure.
std::optional<std::string> show_one(lua_State* L, const std::string& text, double seconds) {
  StackGuard guard(L);
  if (auto r = load_text_chunk(L, kShowSubtitle, "=kq subtitle"); !r) return r.error();
  push_string(L, text);
  lua_pushnumber(L, seconds);
  if (auto r = pcall(L, 2, 1); !r) return r.error();
  if (!lua_toboolean(L, -1)) return std::string("no ZuvSubtitle.Add");
  return std::nullopt;
}

}  // namespace

void queue_clip_voice_line(ScriptHost& host, std::uint32_t guid, std::string_view text) {
  auto& c = *host.context;
  // One id ties together the stored line, its pending subtitle and the request. With subtitles off
  // the line is still queued and requested.
  const std::uint32_t id = ++c.line_counter;
  if (!c.subtitles_off) c.pending_subtitle_lines.push_back(id);
  c.voice_lines.push_back({false, std::nullopt, LuaRef{}, guid, std::string(text), id});
  push_request(c, request::Say{id, guid, std::string(text)});
}

void report_voice_length(ScriptHost& host, std::uint32_t id, double seconds) {
  auto& lines = host.context->voice_lines;
  auto it = std::find_if(lines.begin(), lines.end(), [&](const VoiceLine& l) { return l.id == id; });
  // An id that matches no line, such as one that has already ended, is ignored.
  if (it != lines.end()) it->length = seconds;
}

std::vector<SubtitleOutcome> show_due_subtitles(ScriptHost& host, double now) {
  std::vector<std::pair<std::string, double>> due;
  {
    auto& c = *host.context;
    std::vector<std::uint32_t> still;
    for (std::uint32_t id : c.pending_subtitle_lines) {
      auto it = std::find_if(c.voice_lines.begin(), c.voice_lines.end(),
                             [&](const VoiceLine& l) { return l.id == id; });
      if (it == c.voice_lines.end()) continue;  // the line is gone: nothing to show
      // A reported length makes the subtitle due at once, even before the line has a start time.
      // Otherwise it waits for kSubtitleDelay after the start and uses the default length. A
      // length that arrives after that no longer alters the subtitle, but still moves the line's
      // end.
      if (it->length) {
        due.emplace_back(it->cue, *it->length);
      } else if (it->started && now - it->start >= kSubtitleDelay) {
        due.emplace_back(it->cue, kDefaultLineSeconds);
      } else {
        still.push_back(id);
      }
    }
    c.pending_subtitle_lines = std::move(still);
  }
  std::vector<SubtitleOutcome> out;
  for (auto& [text, seconds] : due) {
    auto failure = show_one(host.L(), text, seconds);
    out.push_back({std::move(text), std::move(failure)});
  }
  return out;
}

// A line that ends here before show_due_subtitles has handled it loses its subtitle, so the order
// of the two calls matters.
std::vector<LineEnd> finish_voice_lines(ScriptHost& host, double now) {
  std::vector<VoiceLine> ended;
  {
    auto& lines = host.context->voice_lines;
    std::vector<VoiceLine> rest;
    for (auto& l : lines) {
      // Time counts from the first call that sees the line, not from when it was queued. First
      // seen at 10.0 with a length of 2.5, it ends at the first call from 12.5 on.
      if (!l.started) {
        l.started = true;
        l.start = now;
      }
      const double lasts = l.length.value_or(kDefaultLineSeconds);
      (now - l.start >= lasts ? ended : rest).push_back(std::move(l));
    }
    // Stored before the callbacks run; done afterwards, it would overwrite any line that a
    // callback had added.
    lines = std::move(rest);
  }
  std::vector<LineEnd> out;
  lua_State* L = host.L();
  for (auto& l : ended) {
    LineEnd end{std::move(l.cue), std::nullopt};
    if (l.callback.is_function()) {
      StackGuard guard(L);
      l.callback.push(L);
      lua_pushliteral(L, "complete");
      // An error stays with its own line's result, and the remaining callbacks still run.
      if (auto r = pcall(L, 1, 0); !r) end.error = r.error();
    }
    out.push_back(std::move(end));
  }
  return out;
}

}  // namespace kq::game
