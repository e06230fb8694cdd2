#pragma once
// Voice lines from their cue to their end: when a line's subtitle goes to the scripts'
// subtitle module, when the line counts as ended, and its "complete" callback.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-game/host/script_host.hpp"

namespace kq::game {

// Before its length is known a line's subtitle waits this long after its start, and is shown
// (and the line lasts) this long.
inline constexpr double kSubtitleDelay = 0.25;
inline constexpr double kDefaultLineSeconds = 4.0;

// A raw clip of the game carries a line: a record, a pending subtitle unless subtitles are
// off, and a `Say` request.
void queue_clip_voice_line(ScriptHost& host, std::uint32_t guid, std::string_view text);
// The first line with the id gets its length; nothing when no line has it.
void report_voice_length(ScriptHost& host, std::uint32_t id, double seconds);

// A subtitle shown, or the reason it was not.
struct SubtitleOutcome {
  std::string text;
  std::optional<std::string> failure;
};
std::vector<SubtitleOutcome> show_due_subtitles(ScriptHost& host, double now);

// A line that ended, with its callback's error when it raised.
struct LineEnd {
  std::string text;
  std::optional<std::string> error;
};
std::vector<LineEnd> finish_voice_lines(ScriptHost& host, double now);

}  // namespace kq::game
