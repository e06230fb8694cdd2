/*
 * Plays a named movie through two ffmpeg processes, one for the pictures and one for the sound,
 * each read by a worker that hands its output over through a bounded channel. Opening reads the
 * file's header first, since size, rate and frame count come from there and not from the decoder.
 * Playback then advances in one of two ways: by the clock, which starts with the sound and drops
 * late frames, or by a fixed number of seconds, which waits for the frames. Both keep the same
 * frame index, counted from 0 at the first picture.
 */
#include "kq-alpha/movie/movie_player.hpp"

#include <array>
#include <fstream>
#include <system_error>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/movie/movie_streams.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/platform/pipe_reader.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-core/env.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/audio/streams.hpp"

namespace kq::alpha::movie {

namespace fs = std::filesystem;

namespace {

// The folders of a PATH-like list in order. Windows lets an entry stand in double quotes (so
// that it may hold a ';'), and the quotes are not part of the folder's name there.
std::vector<std::string> path_list_folders(std::string_view list) {
  // Begins with one empty entry that the characters are added to. Two separators in a row
  // therefore give an empty folder, which find_ffmpeg_in passes over.
  std::vector<std::string> out(1);
#ifdef _WIN32
  bool quoted = false;
  for (const char c : list) {
    if (c == '"') quoted = !quoted;
    else if (c == kPathListSeparator && !quoted) out.emplace_back();
    else out.back() += c;
  }
#else
  for (const char c : list) {
    if (c == kPathListSeparator) out.emplace_back();
    else out.back() += c;
  }
#endif
  return out;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  // The error_code form does not throw for a path that cannot be examined; such a path simply
  // counts as no file.
  return fs::is_regular_file(p, ec);
}

// The file's path in the data folder's "Movies", matched without regard to case where the
// system's own names are case-sensitive.
fs::path movie_path(const fs::path& data_folder, std::string_view name) {
  const std::string file = std::string(name) + ".bik";
  const fs::path folder =
      engine::find_entry(data_folder, "Movies").value_or(data_folder / "Movies");
  // With no match the plain joined path is returned, so the failure shows up when the file is
  // opened and the message names the path that was tried.
  return engine::find_entry(folder, file).value_or(folder / file);
}

Result<std::array<std::uint8_t, kMovieHeaderSize>> read_header_bytes(const fs::path& path) {
  std::array<std::uint8_t, kMovieHeaderSize> bytes{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const std::error_code code(errno, std::generic_category());
    return std::unexpected(Error::msg(kq::format("{}: {}", display_path(path), code.message())));
  }
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the header is an error, never a header padded with zeros. The stream's bad
  // state tells a failed read from a file that just ends.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
    const std::string why = in.bad() ? std::error_code(errno, std::generic_category()).message()
                                     : "unexpected end of file";
    return std::unexpected(Error::msg(kq::format("{}: {}", display_path(path), why)));
  }
  return bytes;
}

}  // namespace

MoviePlayer::~MoviePlayer() {
  // Both processes are told to end before either is waited for, so they shut down side by side.
  // Either may be absent when opening failed partway.
  if (video_process) video_process->terminate();
  if (audio_process) audio_process->terminate();
  if (video_process) video_process->wait();
  if (audio_process) audio_process->wait();
}

std::optional<fs::path> find_ffmpeg_in(const std::optional<std::string>& override_path,
                                       const fs::path& program_folder,
                                       const std::optional<std::string>& path_list) {
  // An override is final: if it names no file the search ends with nothing, rather than quietly
  // using another decoder from the program folder or the path list.
  if (override_path) {
    const fs::path p = path_from_text(*override_path);
    return is_file(p) ? std::optional(p) : std::nullopt;
  }
  if (!program_folder.empty() && is_file(program_folder / kDecoderName))
    return program_folder / kDecoderName;
  if (path_list) {
    for (const std::string& dir : path_list_folders(*path_list))
      if (!dir.empty() && is_file(path_from_text(dir) / kDecoderName))
        return path_from_text(dir) / kDecoderName;
  }
  return std::nullopt;
}

std::optional<fs::path> find_ffmpeg() {
  return find_ffmpeg_in(env_switch("KQ_FFMPEG"), executable_dir().value_or(fs::path()),
                        engine::process_env("PATH"));
}

Result<MoviePlayer> open_movie(const fs::path& ffmpeg, const fs::path& data_folder,
                               std::string_view name) {
  auto launcher = platform::system_process_launcher();
  return open_movie(*launcher, ffmpeg, data_folder, name);
}

Result<MoviePlayer> open_movie(platform::ProcessLauncher& launcher, const fs::path& ffmpeg,
                               const fs::path& data_folder, std::string_view name) {
  // A name from the menus or the scripts names a movie of the folder, never a path elsewhere.
  if (!engine::is_bare_file_name(name)) {
    return std::unexpected(Error::msg(kq::format("{:?} is not a bare movie name", name)));
  }
  const fs::path path = movie_path(data_folder, name);
  auto bytes = read_header_bytes(path);
  if (!bytes) return std::unexpected(bytes.error());
  const auto header = read_movie_header(*bytes);
  if (!header)
    return std::unexpected(Error::msg(kq::format("{}: not a Bink movie", display_path(path))));

  // A corrupt header may claim any frame size: a frame beyond what a window shows would ask for
  // gigabytes of frame buffers, and the pictures' subtitles are drawn by the claimed size.
  if (header->width > kMaxMovieSide || header->height > kMaxMovieSide)
    return std::unexpected(Error::msg(kq::format("{}: a frame of {}x{} is larger than {} a side",
                                                 display_path(path), header->width,
                                                 header->height, kMaxMovieSide)));

  MoviePlayer p;
  p.name = std::string(name);
  p.fps = header->fps();
  p.frame_count = header->frame_count;
  p.width = header->width;
  p.height = header->height;

  auto video = launcher.start(ffmpeg, video_decoder_args(path), true);
  if (!video) return std::unexpected(video.error());
  p.video_process = std::move(*video);
  {
    // The bound caps how many decoded pictures wait in memory; at 1280x720 a single one takes
    // 3,686,400 bytes.
    auto [tx, rx] = kq::bounded_channel<Frame>(kFrameQueue);
    p.frames.emplace(std::move(rx));
    // Widened to 64 bits before multiplying, then clamped to what the reader's 32-bit size can
    // hold.
    const std::uint64_t frame_size = std::uint64_t{p.width} * p.height * 4;
    // The pipe and the sender are moved into the worker, which keeps no reference to the player;
    // the player itself is moved when this function returns.
    scene::spawn_worker(
        "movie frames",
        [tx = std::move(tx),
         size = static_cast<std::uint32_t>(std::min<std::uint64_t>(frame_size, UINT32_MAX)),
         pipe = p.video_process->take_stdout()]() mutable {
          if (pipe) scene::read_movie_frames(std::move(tx), size, std::move(pipe));
        });
  }

  // A failed probe is not an error: the list stays empty and the sound decoder is started with the
  // filter made for no ids.
  std::vector<std::uint32_t> ids;
  if (auto listing = launcher.run_captured(ffmpeg, probe_args(path)))
    ids = probe_audio_stream_ids(listing->err);
  auto audio = launcher.start(ffmpeg, audio_decoder_args(path, audio_mix_filter(ids)), true);
  // On failure `p` goes out of scope here: the video decoder is ended and waited for, so it
  // leaves no zombie, and its reader stops at the broken pipe.
  if (!audio) return std::unexpected(audio.error());
  p.audio_process = std::move(*audio);
  {
    // Room for one item is enough, because the clock takes the sound as a single clip.
    auto [tx, rx] = kq::bounded_channel<engine::PcmSound>(1);
    p.sound.emplace(std::move(rx));
    scene::spawn_worker("movie sound", [tx = std::move(tx), pipe = p.audio_process->take_stdout()]() mutable {
      if (pipe) scene::read_movie_audio(std::move(tx), std::move(pipe));
    });
  }

  log_line(kq::format("movie: {} {}x{} {:.2} fps, {:.1} s", p.name, p.width, p.height, p.fps,
                      static_cast<double>(p.frame_count) / p.fps));
  // Stamped last, so the time spent probing and starting the decoders does not count against the
  // wait for the sound in movie_clock_at.
  p.opened_at = MovieClock::now();
  return p;
}

bool take_next_frame(MoviePlayer& p, std::uint64_t index, std::chrono::milliseconds wait) {
  if (!p.frames) {
    p.stream_ended = true;
    return false;
  }
  auto f = p.frames->recv_timeout(wait);
  if (!f) {
    // A closed channel means no more pictures will come. A timeout is logged and leaves the stream
    // open, so a later call may still get the frame.
    if (f.error() == kq::RecvTimeoutError::Disconnected)
      p.stream_ended = true;
    else
      log_line(kq::format("movies: {} gave no frame {} within {} s", p.name, index,
                          std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
    return false;
  }
  // Must run before current_frame is replaced, since an empty one marks the first picture, which
  // gets index 0.
  p.frame_index = p.current_frame ? p.frame_index + 1 : 0;
  p.current_frame = std::move(*f);
  return true;
}

void movie_take_frames(MoviePlayer& p, double seconds, std::chrono::milliseconds wait) {
  // A rate below 1 is raised to 1, so a header with a tiny or zero rate still yields frames.
  const double rate = p.fps < 1.0 ? 1.0 : p.fps;
  const auto count = sat_cast<std::uint64_t>(seconds * rate);
  for (;;) {
    const std::uint64_t taken = p.current_frame ? p.frame_index + 1 : 0;
    // Two seconds at 25 fps ask for 50 frames and end at index 49. The first failed take ends the
    // loop, so at most one wait runs out in a call.
    if (taken >= count || !take_next_frame(p, taken, wait)) break;
  }
}

bool movie_clock(MoviePlayer& p, engine::Mixer& mixer) {
  return movie_clock_at(p, mixer, MovieClock::now());
}

bool movie_clock_at(MoviePlayer& p, engine::Mixer& mixer, MovieClock::time_point now) {
  using Seconds = std::chrono::duration<double>;
  if (!p.playback_start) {
    // Starts out as disconnected, so a player without a sound channel is treated like one whose
    // sound has ended and starts silently.
    std::expected<engine::PcmSound, kq::TryRecvError> clip =
        std::unexpected(kq::TryRecvError::Disconnected);
    if (p.sound) clip = p.sound->try_recv();
    if (clip) {
      engine::VoiceParams v;
      v.sound = std::move(*clip);
      v.gain = 1;
      v.pitch = 1;
      v.min_distance = 4;
      v.max_distance = 250;
      v.looping = false;
      v.bus = engine::SoundBus::Ui;
      p.voice = engine::start_voice(mixer, std::move(v));
    } else if (clip.error() == kq::TryRecvError::Empty &&
               std::chrono::duration_cast<std::chrono::seconds>(now - p.opened_at).count() <= 3) {
      return false;
    }
    // Reached with a clip, with a closed channel, or once the wait is over. Whole seconds are
    // compared with 3, so an empty channel delays the start until four full seconds after opening.
    p.playback_start = now;
  }
  const double elapsed = Seconds(now - *p.playback_start).count();
  const auto target = sat_cast<std::uint64_t>(elapsed * p.fps);

  while (p.frames) {
    // The first picture is taken whatever the target. After that the loop catches up: at index 10
    // with a target of 14 it takes four frames and keeps the last.
    if (p.current_frame && p.frame_index >= target) break;
    auto f = p.frames->try_recv();
    if (!f) {
      if (f.error() == kq::TryRecvError::Disconnected) p.stream_ended = true;
      break;
    }
    if (p.current_frame)
      ++p.frame_index;
    else
      p.frame_index = 0;
    p.current_frame = std::move(*f);
  }
  if (!p.frames) p.stream_ended = true;
  // The movie is not over while pictures may still come, however late the clock is.
  if (!p.stream_ended) return false;
  // After the stream ends, the last picture stays until its time is up. For 250 frames at 25 fps
  // the end comes when the target reaches 251, at 10.04 s; at low rates the 0.25 s margin is
  // passed first.
  return elapsed > static_cast<double>(p.frame_count) / p.fps + 0.25 ||
         std::uint64_t{p.frame_count} < target;
}

}  // namespace kq::alpha::movie
