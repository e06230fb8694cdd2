#pragma once
// A movie's subtitle track: the rows it keeps and its two display lines as the movie plays.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kq::game {

struct SubtitleRow {
  std::optional<double> duration;  // 3.0 s when absent
  double start = 0;
  std::string text;
  bool always = false;  // shown even with subtitles off, on the second line
};

struct SubtitleTrack {
  std::optional<std::pair<double, std::string>> line;
  std::optional<std::pair<double, std::string>> always_line;
  std::uint32_t next = 0;
  std::vector<SubtitleRow> rows;
};

SubtitleTrack new_subtitle_track(std::vector<SubtitleRow> rows, bool subtitles_on);
void advance_subtitles(SubtitleTrack& track, double t, double dt);
std::string subtitle_table_for_movie(std::string_view movie);

}  // namespace kq::game
