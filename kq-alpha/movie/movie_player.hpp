#pragma once
// Movies play through the external decoder: one child process writes raw RGBA frames, one the
// whole 16-bit stereo sound, each read on a thread of its own into a channel; the player paces
// the frames against a wall clock at the movie's own rate and plays the sound once through the
// mixer.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/platform/child_process.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/audio/mixer.hpp"

namespace kq::alpha::movie {

using MovieClock = std::chrono::steady_clock;
using Frame = std::vector<std::uint8_t>;

inline constexpr std::size_t kFrameQueue = 6;
// The largest frame side a movie may claim: a window shows no more.
inline constexpr std::uint32_t kMaxMovieSide = 8192;

#ifdef _WIN32
inline constexpr std::string_view kDecoderName = "ffmpeg.exe";
// What parts the folders of `PATH`.
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr std::string_view kDecoderName = "ffmpeg";
inline constexpr char kPathListSeparator = ':';
#endif

struct MoviePlayer {
  std::optional<std::uint64_t> voice;
  std::unique_ptr<platform::ChildProcess> video_process;
  std::unique_ptr<platform::ChildProcess> audio_process;
  std::optional<kq::Receiver<Frame>> frames;
  std::optional<kq::Receiver<engine::PcmSound>> sound;
  MovieClock::time_point opened_at;
  std::optional<MovieClock::time_point> playback_start;
  std::uint64_t frame_index = 0;
  std::optional<Frame> current_frame;
  double fps = 0;
  std::uint32_t frame_count = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string name;
  bool stream_ended = false;

  MoviePlayer() = default;
  MoviePlayer(MoviePlayer&&) = default;
  MoviePlayer& operator=(MoviePlayer&&) = default;
  // Ends both decoders: the video's first, then the audio's, then waits for each.
  ~MoviePlayer();
};

// `KQ_FFMPEG` when set (and only it), else the decoder beside the program, else in `PATH`.
std::optional<std::filesystem::path> find_ffmpeg();
// The same search over given places, for tests.
std::optional<std::filesystem::path> find_ffmpeg_in(const std::optional<std::string>& override_path,
                                                    const std::filesystem::path& program_folder,
                                                    const std::optional<std::string>& path_list);

// Opens data/Movies/<name>.bik. `name` must be a bare file stem: it comes from the menus and
// the mission scripts.
Result<MoviePlayer> open_movie(const std::filesystem::path& ffmpeg,
                               const std::filesystem::path& data_folder, std::string_view name);
Result<MoviePlayer> open_movie(platform::ProcessLauncher& launcher,
                               const std::filesystem::path& ffmpeg,
                               const std::filesystem::path& data_folder, std::string_view name);

// Advances the player to now; whether the movie has ended. Never blocks.
bool movie_clock(MoviePlayer& p, engine::Mixer& mixer);
bool movie_clock_at(MoviePlayer& p, engine::Mixer& mixer, MovieClock::time_point now);

// Takes the next decoded frame as the current one, waiting up to `wait`. False when the stream
// has ended, or when the frame did not come in time: a stalled decoder would hold its caller for
// ever, so that ends the taking like a closed stream, with the line
// "movies: {} gave no frame {} within {} s" (`index` the frame's number).
bool take_next_frame(MoviePlayer& p, std::uint64_t index, std::chrono::milliseconds wait);

// Paces the frames by a clock of the caller's instead of the wall: takes decoded frames until
// `seconds` of the movie's rate (a rate below 1 counts as 1) have been taken or the stream
// ends, each taken by `take_next_frame`. Plays no sound.
void movie_take_frames(MoviePlayer& p, double seconds, std::chrono::milliseconds wait);

}  // namespace kq::alpha::movie
