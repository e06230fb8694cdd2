/*
 * Plays each movie the scripts ask for just far enough to save one picture, with any subtitles
 * painted on, and to measure its sound. picture_script_movies takes the movies one at a time from
 * a MovieSide, whose callbacks reach the session, the font and ffmpeg. The subtitle rows choose
 * the target frame, frames are read up to it while a subtitle track follows along, and the last
 * one read is written out. Failures are logged and the loop goes on.
 */
#include "kq-alpha/testruns/movie_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

#include "kq-alpha/mission/session_start.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/pcm_sound.hpp"
#include "kq-game/gui/hud_text.hpp"
#include "kq-render/picture.hpp"

namespace kq::alpha::testruns {

namespace {

// Drops the fraction and keeps the cast in range: NaN, zero and negative values give 0, and values
// from 4294967295 up give that maximum.
std::uint32_t whole_frames(double n) {
  if (!(n > 0)) return 0;
  if (n >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(n);
}

void log_rows(std::string_view name, const std::vector<game::SubtitleRow>& rows,
              const subtitles::SubtitleFont& font) {
  for (const auto& row : rows) {
    const std::string length = row.duration ? kq::format(" for {:.2} s", *row.duration) : "";
    log_line(kq::format("movies: {} subtitle at {:.2} s{}{}: {}", name, row.start, length,
                        row.always ? " (top)" : "", subtitle_row_text(font, row.text)));
  }
}

void picture_and_sound(movie::MoviePlayer& player, std::string_view name, const SubtitleRows& rows,
                       const subtitles::SubtitleFont* font, const std::filesystem::path& out,
                       std::chrono::milliseconds wait) {
  const std::uint32_t target = movie_frame_target(rows, player.fps);
  std::optional<game::SubtitleTrack> track;
  // The track follows which lines are up as the frames are read. It needs both rows and a font;
  // without them the picture is left unpainted.
  if (rows && !rows->empty() && font) track = game::new_subtitle_track(*rows, true);
  auto kept = read_movie_frames(player, target, track ? &*track : nullptr, wait);
  if (kept && track) {
    std::optional<std::string_view> bottom, top;
    if (track->line) bottom = track->line->second;
    if (track->always_line) top = track->always_line->second;
    subtitles::paint_subtitles(*font, *kept, player.width, player.height, bottom, top);
  }
  if (kept) {
    const auto path = movie_picture_path(out, name);
    // Four bytes a pixel, so 640 by 360 needs 921600. The width is made a size_t first, so that
    // the product is worked out in that type.
    const std::size_t whole = std::size_t{player.width} * player.height * 4;
    if (kept->size() < whole) {
      log_line(kq::format("movies: {}: a frame of {} bytes for {} by {} pixels", path.string(),
                          kept->size(), player.width, player.height));
    } else if (auto e = render::write_picture_pixels(player.width, player.height,
                                                     std::span(kept->data(), whole), path)) {
      log_line(kq::format("movies: {}: {}", path.string(), *e));
    } else {
      log_line(kq::format("movies: pictured {}: {}", name, path.string()));
    }
  }
  std::optional<float> seconds;
  if (player.sound)
    if (auto sound = player.sound->recv_timeout(wait)) seconds = engine::sound_duration(*sound);
  log_line(kq::format("movies: {} sound {:?} s", name, seconds));
}

}  // namespace

std::string subtitle_row_text(const subtitles::SubtitleFont& font, std::string_view text) {
  std::string joined;
  for (const auto& piece : game::gui::expand_hud_text(font.text_context, text)) joined += piece;
  std::string out;
  for (const char c : joined) {
    if (c == '\n') out += " / ";
    else out.push_back(c);
  }
  return out;
}

// Aims half a second past the start of the earliest ordinary row, to catch its line on screen: a
// start of 2.0 gives (2.0 + 0.5) * 30 = 75. Rows marked always and rows starting at 0 do not
// count; with none left, the target is fps times kMovieSecondsPictured.
std::uint32_t movie_frame_target(const SubtitleRows& rows, double fps) {
  std::optional<double> earliest;
  if (rows)
    for (const auto& row : *rows)
      if (!row.always && row.start > 0 && (!earliest || row.start < *earliest)) earliest = row.start;
  if (earliest) return whole_frames((*earliest + 0.5) * 30);
  return whole_frames(fps * kMovieSecondsPictured);
}

std::filesystem::path movie_picture_path(const std::filesystem::path& out, std::string_view name) {
  // For runs/day.png and the name "a/b c" the path is runs/day-movie-a_b_c.ppm. A path ending in a
  // separator has no file name, so "shot" takes the stem's place.
  const std::string stem = out.has_filename() ? out.stem().string() : "shot";
  // The name is the scripts': only its letters, digits, '-', '_' and '.' reach the file name,
  // so that a separator, a drive or ".." in it cannot put the picture outside the run's folder.
  std::string safe;
  for (const char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    safe.push_back(keep ? c : '_');
  }
  return out.parent_path() / kq::format("{}-movie-{}.ppm", stem, safe);
}

std::optional<movie::Frame> read_movie_frames(movie::MoviePlayer& player, std::uint32_t target,
                                              game::SubtitleTrack* track,
                                              std::chrono::milliseconds wait) {
  std::optional<movie::Frame> kept;
  if (!player.frames) return kept;
  double previous = 0;
  // The target itself is included, so 75 reads up to 76 frames. The 64-bit counter lets the loop
  // end at the largest 32-bit target, which a 32-bit i could never exceed.
  for (std::uint64_t i = 0; i <= target; ++i) {
    // When no further frame comes, the last one read is kept, so a movie shorter than the target
    // still gets a picture.
    if (!movie::take_next_frame(player, i, wait)) break;
    kept = *player.current_frame;
    if (track) {
      const double t = static_cast<double>(i) * kMovieClockStep;
      const double dt = std::max(t - previous, 0.0);
      previous = t;
      game::advance_subtitles(*track, t, dt);
    }
  }
  return kept;
}

void picture_script_movies(MovieSide& side, const std::filesystem::path& out,
                           std::chrono::milliseconds wait) {
  while (auto next = side.next_movie()) {
    const auto& [name, rows] = *next;
    log_line(kq::format("movies: the scripts play {}", name));
    std::optional<subtitles::SubtitleFont> font;
    if (!rows) {
      log_line(kq::format("movies: {} has no subtitles", name));
    } else if (auto loaded = side.load_font(); !loaded) {
      log_line(kq::format("movies: {} subtitles: {}", name, loaded.error()));
    } else {
      font = std::move(*loaded);
      log_rows(name, *rows, *font);
    }
    if (!side.open) {
      log_line(kq::format("movies: no ffmpeg; {} skipped", name));
    } else if (auto player = (*side.open)(name); !player) {
      log_line(kq::format("movies: {}: {:#}", name, player.error()));
    } else {
      picture_and_sound(*player, name, rows, font ? &*font : nullptr, out, wait);
      // The player's end closes both decoders.
    }
    // Reached for skipped and failed movies too, so that each movie taken from next_movie is also
    // finished.
    side.finish_movie();
  }
}

// The callbacks hold the session by reference, so it must outlive the returned side; the data
// folder is copied into them. Without ffmpeg open stays empty, which picture_script_movies takes
// as the sign to skip the movie.
MovieSide session_movie_side(mission::MissionSession& session,
                             const std::filesystem::path& data_folder) {
  MovieSide side;
  side.next_movie = [&session] { return mission::next_script_movie(session); };
  side.finish_movie = [&session] { mission::finish_script_movie(session); };
  side.load_font = [&session, data_folder] {
    auto strings = std::make_shared<assets::StringTable>();
    if (mission::running_host(session)) *strings = session.strings;
    return subtitles::load_subtitle_font(data_folder, std::move(strings));
  };
  if (auto ffmpeg = movie::find_ffmpeg())
    side.open = [ffmpeg = std::move(*ffmpeg), data_folder](std::string_view name) {
      return movie::open_movie(ffmpeg, data_folder, name);
    };
  return side;
}

}  // namespace kq::alpha::testruns
