#pragma once
// The scripts' movies of a mission run with --movies: each held movie's subtitle rows are
// logged, the movie is decoded up to a chosen frame, the subtitles due then are painted on it,
// the frame is written beside the run's picture and the sound's length reported; the scripts
// are then told the movie is done, in every case.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/movie/movie_player.hpp"
#include "kq-alpha/subtitles/subtitle_font.hpp"
#include "kq-game/mission/subtitle_track.hpp"

namespace kq::alpha::mission {
struct MissionSession;
}

namespace kq::alpha::testruns {

using SubtitleRows = std::optional<std::vector<::kq::game::SubtitleRow>>;

inline constexpr double kMovieClockStep = 0.03333333333333333;  // s a frame, whatever the rate
inline constexpr double kMovieSecondsPictured = 3.0;            // in, without a subtitle to show
inline constexpr std::chrono::seconds kMovieWait{60};           // for each frame, and the sound

// The frame pictured: 0.5 s after the earliest bottom-line row starting after 0 s, on the
// 1/30 s clock; else 3 s in at the movie's own rate.
std::uint32_t movie_frame_target(const SubtitleRows& rows, double fps);

// "<stem>-movie-<name>.ppm" beside the out path; the stem is "shot" when it has no file name.
std::filesystem::path movie_picture_path(const std::filesystem::path& out, std::string_view name);

// A row's text with its string references expanded through the font's copy of the string
// table, the pieces joined and its lines joined by " / ".
std::string subtitle_row_text(const subtitles::SubtitleFont& font, std::string_view text);

// What the run asks of the mission session and the install, so that it runs over fakes too.
struct MovieSide {
  // The next movie the scripts wait on, with its subtitle rows when it has a table.
  std::function<std::optional<std::pair<std::string, SubtitleRows>>()> next_movie;
  // The movie is done: its callback runs and the session's log lines are written.
  std::function<void()> finish_movie;
  // The subtitle font over a copy of the scripts' string table.
  std::function<std::expected<subtitles::SubtitleFont, std::string>()> load_font;
  // The decoder opened on the movie; none when no decoder was found.
  std::optional<std::function<Result<movie::MoviePlayer>(std::string_view name)>> open;
};

// The frames 0 to `target` (fewer when the stream ends or a frame takes longer than `wait`),
// the track advanced on the 1/30 s clock at each; the last frame received.
std::optional<movie::Frame> read_movie_frames(movie::MoviePlayer& player, std::uint32_t target,
                                              ::kq::game::SubtitleTrack* track,
                                              std::chrono::milliseconds wait);

void picture_script_movies(MovieSide& side, const std::filesystem::path& out,
                           std::chrono::milliseconds wait = kMovieWait);

// The side over the mission session and the install's data folder, with the decoder found
// now.
MovieSide session_movie_side(mission::MissionSession& session,
                             const std::filesystem::path& data_folder);

}  // namespace kq::alpha::testruns
