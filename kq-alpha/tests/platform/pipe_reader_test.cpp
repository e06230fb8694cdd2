/*
 * Checks the readers that turn a decoder's output pipe into movie frames and one sound clip. Bytes
 * come from memory, from small fake pipes or from a real ffmpeg process; a loader thread reads
 * them and sends results through a bounded channel, which the test drains. The end of the pipe
 * ends the reader, and with it the channel, so an open write end or a kept sender would leave the
 * test waiting.
 */
#include "kq-alpha/platform/pipe_reader.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"

extern char** environ;

namespace kq::alpha::scene {
namespace {

using testing::drain;

namespace si = assets::testing::small_island;

// Each byte is its own index modulo 256, so a frame cut at the wrong offset shows in its contents.
std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

// Runs the frame reader over bytes in memory, with chunk setting the read size. The sender moves
// into the loader, so none is left here to hold the channel open after the reader ends.
std::vector<std::vector<std::uint8_t>> frames_of(std::vector<std::uint8_t> bytes, std::uint32_t frame_size,
                                                 std::size_t chunk) {
  auto [tx, rx] = kq::bounded_channel<std::vector<std::uint8_t>>(6);
  spawn_loader([tx = std::move(tx), frame_size, p = memory_pipe_reader(std::move(bytes), chunk)]() mutable {
    read_movie_frames(std::move(tx), frame_size, std::move(p));
  });
  return drain(rx);
}

TEST(MovieFrames, WholeFramesOnlyWhateverTheReadSizes) {
  // Reads smaller than a 16-byte frame, not dividing it, equal to it and larger than the whole
  // input must all give the same frames.
  for (std::size_t chunk : {1u, 7u, 16u, 4096u}) {
    SCOPED_TRACE(chunk);
    // Two and a half frames: the decoder died in the third.
    const auto frames = frames_of(counting_bytes(40), 16, chunk);
    ASSERT_EQ(frames.size(), 2u);
    const auto bytes = counting_bytes(32);
    // The second frame is bytes 16 to 31. The 8 bytes after it make no whole frame and are not
    // sent.
    EXPECT_EQ(frames[1], std::vector<std::uint8_t>(bytes.begin() + 16, bytes.end()));
  }
  EXPECT_TRUE(frames_of({}, 16, 4096).empty());
  // A movie of zero-sized frames ends at once.
  EXPECT_TRUE(frames_of(counting_bytes(40), 0, 16).empty());
}

TEST(MovieFrames, StopsWhenTheReceiverIsGone) {
  auto [tx, rx] = kq::bounded_channel<std::vector<std::uint8_t>>(6);
  { auto gone = std::move(rx); }
  // Endless frames: only the dropped receiver can end the reader.
  class Endless final : public PipeReader {
   public:
    std::expected<std::size_t, assets::IoError> read_some(std::span<std::uint8_t> out) override {
      std::fill(out.begin(), out.end(), 1);
      return out.size();
    }
  };
  // Runs on the test's own thread, so a reader that missed the dropped receiver would hang here.
  read_movie_frames(std::move(tx), 64, std::make_unique<Endless>());
}

std::vector<engine::PcmSound> audio_of(std::unique_ptr<PipeReader> pipe) {
  auto [tx, rx] = kq::bounded_channel<engine::PcmSound>(1);
  spawn_loader([tx = std::move(tx), p = std::move(pipe)]() mutable { read_movie_audio(std::move(tx), std::move(p)); });
  return drain(rx);
}

TEST(MovieAudio, OneClipOfTheWholeSound) {
  // Five bytes in reads of two: 01 00 is 1 and FF FF is -1 as little-endian 16-bit samples. The
  // two samples make one stereo frame.
  const auto five = audio_of(memory_pipe_reader({0x01, 0x00, 0xFF, 0xFF, 0x7F}, 2));
  ASSERT_EQ(five.size(), 1u);
  EXPECT_EQ(std::vector<std::int16_t>(five[0].data().begin(), five[0].data().end()),
            (std::vector<std::int16_t>{1, -1}));  // the odd last byte is dropped
  EXPECT_EQ(five[0].sample_rate, 48000u);
  EXPECT_EQ(five[0].channels, 2);
  EXPECT_EQ(engine::sound_frame_count(five[0]), 1u);

  // Three bytes are less than one 4-byte stereo frame, so no clip is sent, not even an empty one.
  EXPECT_TRUE(audio_of(memory_pipe_reader({1, 2, 3})).empty());

  // Gives 8 good bytes, two stereo frames, and then an error. The sound before the error is thrown
  // away: no clip arrives.
  class Failing final : public PipeReader {
   public:
    std::expected<std::size_t, assets::IoError> read_some(std::span<std::uint8_t> out) override {
      if (calls_++ == 0) {
        std::fill(out.begin(), out.begin() + 8, 1);
        return 8;
      }
      return std::unexpected(assets::IoError{std::make_error_code(std::errc::io_error), "I/O error"});
    }
    int calls_ = 0;
  };
  EXPECT_TRUE(audio_of(std::make_unique<Failing>()).empty());
}

// The decoder's output pipe: ffmpeg run from an argument vector, its standard output piped.
struct Decoder {
  pid_t pid = -1;
  int out = -1;
};
// Starts ffmpeg with its output on a new pipe and returns the process and the read end, or nullopt
// if the pipe or the process cannot be made. The caller must wait for the process and see that the
// read end is used or closed.
std::optional<Decoder> run_ffmpeg(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child carries these out in the order added, so the write end is copied to standard output
  // before the original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv;
  // The pointers borrow from args, which outlives the spawn call. The list must end with a null
  // pointer.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Decoder d;
  const int rc = posix_spawnp(&d.pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // posix_spawnp returns its error number directly. The parent's write end is already closed by
  // now; while it stayed open, the reader would never see the end of the pipe.
  if (rc != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  d.out = fds[0];
  return d;
}
// Reaps the child and gives its exit status, or -1 if it did not exit normally, such as when a
// signal ended it.
int wait_for(const Decoder& d) {
  int status = 0;
  ::waitpid(d.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MoviePipes, ReadTheDecoderOfARealMovie) {
  alpha::testing::TempDir dir;
  const std::string movie = (dir / "small.mkv").string();
  // Ten frames of 16 x 8 at 10 per second, and a second of 48 kHz stereo tone.
  auto make = run_ffmpeg({"ffmpeg", "-hide_banner", "-nostdin", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=16x8:rate=10:duration=1", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:v", "ffv1",
                          "-c:a", "pcm_s16le", movie});
  if (!make) GTEST_SKIP() << "ffmpeg cannot be started";
  ::close(make->out);
  ASSERT_EQ(wait_for(*make), 0);

  auto video = run_ffmpeg({"ffmpeg", "-hide_banner", "-nostdin", "-i", movie, "-f", "rawvideo", "-pix_fmt", "rgba",
                           "pipe:1"});
  auto audio = run_ffmpeg({"ffmpeg", "-hide_banner", "-nostdin", "-i", movie, "-vn", "-f", "s16le", "-ac", "2",
                           "-ar", "48000", "pipe:1"});
  ASSERT_TRUE(video && audio);
  auto [ftx, frx] = kq::bounded_channel<std::vector<std::uint8_t>>(6);
  auto [atx, arx] = kq::bounded_channel<engine::PcmSound>(1);
  spawn_loader([tx = std::move(ftx), p = fd_pipe_reader(video->out)]() mutable {
    read_movie_frames(std::move(tx), 16 * 8 * 4, std::move(p));
  });
  spawn_loader([tx = std::move(atx), p = fd_pipe_reader(audio->out)]() mutable {
    read_movie_audio(std::move(tx), std::move(p));
  });
  // Drained before the waits: a reader stuck on a full channel stops emptying its pipe, and the
  // decoder could then block and never exit.
  const auto frames = drain(frx);
  const auto sound = drain(arx);
  EXPECT_EQ(wait_for(*video), 0);
  EXPECT_EQ(wait_for(*audio), 0);
  ASSERT_EQ(frames.size(), 10u);
  // 16 x 8 pixels of 4 bytes each.
  EXPECT_EQ(frames[0].size(), 512u);
  EXPECT_EQ(frames[0][3], 255);  // opaque
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(engine::sound_frame_count(sound[0]), 48000u);
}

}  // namespace
}  // namespace kq::alpha::scene
