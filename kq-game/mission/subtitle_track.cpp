/*
 * Filters a movie's rows, sorts them by start time and feeds them into two display lines as the
 * movie plays. advance_subtitles depends on that order and moves `next` only forward, so a track
 * cannot be rewound.
 */
#include "kq-game/mission/subtitle_track.hpp"

#include <algorithm>

#include "kq-core/numeric.hpp"

namespace kq::game {

SubtitleTrack new_subtitle_track(std::vector<SubtitleRow> rows, bool subtitles_on) {
  SubtitleTrack track;
  for (auto& r : rows) {
    if (subtitles_on || r.always) track.rows.push_back(std::move(r));
  }
  std::stable_sort(track.rows.begin(), track.rows.end(), [](const SubtitleRow& a, const SubtitleRow& b) {
    return total_cmp(a.start, b.start) < 0;
  });
  return track;
}

void advance_subtitles(SubtitleTrack& track, double t, double dt) {
  // Lines already showing are aged first, so a row given in this call does not lose `dt` at once.
  for (auto* line : {&track.line, &track.always_line}) {
    if (!*line) continue;
    (*line)->first -= dt;
    if ((*line)->first <= 0) line->reset();
  }
  bool gave_line = false, gave_always = false;
  while (track.next < track.rows.size()) {
    const SubtitleRow& row = track.rows[track.next];
    // Written as a negation so that a NaN start is skipped too.
    if (!(row.start > 0)) {
      ++track.next;
      continue;
    }
    if (row.start > t) break;
    auto& line = row.always ? track.always_line : track.line;
    bool& gave = row.always ? gave_always : gave_line;
    // Rows for one line that fall due in the same call are joined, as in "A[n][n]B", and the last
    // one's duration counts. Text from an earlier call is replaced.
    std::string text = gave && line ? line->second + "[n][n]" + row.text : row.text;
    line = std::make_pair(row.duration.value_or(3.0), std::move(text));
    gave = true;
    ++track.next;
  }
}

std::string subtitle_table_for_movie(std::string_view movie) {
  if (movie == "01_VIK_01") return "VODIRUR";
  return "Subtitles_" + std::string(movie);
}

}  // namespace kq::game
