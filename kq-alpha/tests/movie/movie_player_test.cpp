#include "kq-alpha/movie/movie_player.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "kq-alpha/tests/movie/movie_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::movie {
namespace {

using namespace std::chrono_literals;

// A launcher that records each start and hands out children whose output is given bytes.
struct FakeLauncher : platform::ProcessLauncher {
  struct Start {
    std::vector<std::string> args;
  };
  struct Child : platform::ChildProcess {
    Child(std::vector<std::string>& events, std::string label, std::vector<std::uint8_t> out)
        : events(events), label(std::move(label)), out(std::move(out)) {}
    std::unique_ptr<scene::PipeReader> take_stdout() override {
      return scene::memory_pipe_reader(std::move(out));
    }
    void terminate() override { events.push_back("terminate " + label); }
    void wait() override { events.push_back("wait " + label); }
    std::vector<std::string>& events;
    std::string label;
    std::vector<std::uint8_t> out;
  };
  Result<std::unique_ptr<platform::ChildProcess>> start(const std::filesystem::path&,
                                                        const std::vector<std::string>& args,
                                                        bool) override {
    starts.push_back({args});
    const bool video = starts.size() == 1;
    if (!video && fail_audio) return std::unexpected(Error::msg("No such file or directory"));
    return std::unique_ptr<platform::ChildProcess>(std::make_unique<Child>(
        events, video ? "video" : "audio", video ? video_bytes : audio_bytes));
  }
  std::optional<platform::ChildOutput> run_captured(const std::filesystem::path&,
                                                    const std::vector<std::string>& args) override {
    probes.push_back(args);
    return platform::ChildOutput{"", probe_text};
  }
  Result<void> start_again(const std::filesystem::path&, const std::vector<std::string>&) override {
    return std::unexpected(Error::msg("a movie never starts the program"));
  }
  std::vector<Start> starts;
  std::vector<std::vector<std::string>> probes;
  std::vector<std::string> events;
  std::vector<std::uint8_t> video_bytes, audio_bytes;
  std::string probe_text;
  bool fail_audio = false;
};

struct MovieFolder {
  MovieFolder() { std::filesystem::create_directories(dir / "Movies"); }
  std::filesystem::path write(const std::string& name,
                              const std::vector<std::uint8_t>& bytes) const {
    return dir.write((std::filesystem::path("Movies") / (name + ".bik")).string(),
                     std::string(bytes.begin(), bytes.end()));
  }
  alpha::testing::TempDir dir;
};

TEST(OpenMovie, StartsTheThreeDecoderRunsAndLogsTheMovie) {
  MovieFolder f;
  const auto path = f.write("intro", testing::movie_header_bytes(1896, 1280, 720, 30000, 1001));
  FakeLauncher l;
  l.probe_text = "  Stream #0:1[0x0]: Audio: a\n  Stream #0:2[0x3]: Audio: b\n";
  kq::ScopedLogCapture log;
  auto p = open_movie(l, "ffmpeg", f.dir.path(), "intro");
  ASSERT_TRUE(p) << p.error().report();
  ASSERT_EQ(l.starts.size(), 2u);
  EXPECT_EQ(l.starts[0].args, video_decoder_args(path));
  ASSERT_EQ(l.probes.size(), 1u);
  EXPECT_EQ(l.probes[0], probe_args(path));
  EXPECT_EQ(l.starts[1].args,
            audio_decoder_args(
                path, "[0:a:i:0][0:a:i:3]amerge=inputs=2,pan=5.1|FL=c0|FR=c1|BL=c2|BR=c3[mix]"));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"movie: intro 1280x720 29.97 fps, 63.3 s"}));
  EXPECT_EQ(p->width, 1280u);
  EXPECT_FALSE(p->playback_start);
  l.events.clear();
  { auto dropped = std::move(*p); }
  EXPECT_EQ(l.events, (std::vector<std::string>{"terminate video", "terminate audio", "wait video",
                                                "wait audio"}));
}

TEST(OpenMovie, FailedAudioStartEndsAndReapsTheVideoDecoder) {
  MovieFolder f;
  f.write("intro", testing::movie_header_bytes(10, 16, 8, 10, 1));
  FakeLauncher l;
  l.fail_audio = true;
  auto p = open_movie(l, "ffmpeg", f.dir.path(), "intro");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message(), "No such file or directory");
  EXPECT_EQ(l.events, (std::vector<std::string>{"terminate video", "wait video"}));
}

TEST(OpenMovie, RefusalsTable) {
  MovieFolder f;
  f.write("short", std::vector<std::uint8_t>(20, 'B'));
  auto bad = testing::movie_header_bytes(10, 16, 8, 10, 1);
  bad[0] = 'X';
  f.write("bad", bad);
  f.write("wide", testing::movie_header_bytes(10, 8193, 8, 10, 1));
  f.write("tall", testing::movie_header_bytes(10, 16, 0xFFFFFFFF, 10, 1));
  f.write("edge", testing::movie_header_bytes(10, 8192, 8, 10, 1));
  // The folder with the system's separator after it.
  const std::string movies = (f.dir.path() / "Movies" / "").string();
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"missing", movies + "missing.bik: No such file or directory"},
      {"short", movies + "short.bik: unexpected end of file"},
      {"bad", movies + "bad.bik: not a Bink movie"},
      {"wide", movies + "wide.bik: a frame of 8193x8 is larger than 8192 a side"},
      {"tall", movies + "tall.bik: a frame of 16x4294967295 is larger than 8192 a side"},
      {"../intro", "\"../intro\" is not a bare movie name"},
      {"a\\b", "\"a\\\\b\" is not a bare movie name"},
      {"..", "\"..\" is not a bare movie name"},
      {"", "\"\" is not a bare movie name"},
  };
  for (const auto& c : cases) {
    FakeLauncher l;
    auto p = open_movie(l, "ffmpeg", f.dir.path(), c.name);
    ASSERT_FALSE(p) << c.name;
    EXPECT_EQ(p.error().message(), c.message);
    EXPECT_TRUE(l.starts.empty()) << c.name;
  }
  // The largest side allowed still opens.
  FakeLauncher l;
  EXPECT_TRUE(open_movie(l, "ffmpeg", f.dir.path(), "edge"));
}

TEST(FindFfmpeg, SearchOrder) {
  alpha::testing::TempDir d;
  std::filesystem::create_directories(d / "exe");
  std::filesystem::create_directories(d / "bin");
  d.write("exe/" + std::string(kDecoderName), "");
  d.write("bin/" + std::string(kDecoderName), "");
  const auto exe = d / "exe";
  const std::string path_list = (d / "none").string() + kPathListSeparator + (d / "bin").string();
  EXPECT_EQ(find_ffmpeg_in(std::nullopt, exe, path_list), exe / kDecoderName);
  EXPECT_EQ(find_ffmpeg_in(std::nullopt, d / "none", path_list), d / "bin" / kDecoderName);
  EXPECT_EQ(find_ffmpeg_in(std::nullopt, d / "none", std::nullopt), std::nullopt);
  // The switch is the only candidate: a missing file gives none even beside the program.
  EXPECT_EQ(find_ffmpeg_in((d / "nope").string(), exe, path_list), std::nullopt);
  EXPECT_EQ(find_ffmpeg_in((d / "bin" / kDecoderName).string(), exe, path_list),
            d / "bin" / kDecoderName);
}

// The decoder in a folder of `PATH` whose name has letters beyond ASCII, as a player's own
// user folder often has, is found through the process's environment; on Windows a quoted entry
// (which may hold the separator) is that folder, quotes left off.
TEST(FindFfmpeg, APathFolderBeyondAsciiFromTheEnvironment) {
  alpha::testing::TempDir d;
  const std::filesystem::path bin = d.path() / std::filesystem::path(u8"J\u00fcrgen \u2713");
  std::filesystem::create_directories(bin);
  std::ofstream(bin / kDecoderName).put('\n');
  const std::u8string bin_text = bin.u8string();
  const std::string bin_utf8(bin_text.begin(), bin_text.end());
  std::string list = (d / "none").string() + kPathListSeparator + bin_utf8;
#ifdef _WIN32
  list = "\"" + (d / "none").string() + ";x\";" + bin_utf8;
  ASSERT_EQ(_wputenv_s(L"KQ_TEST_DECODER_PATH", std::filesystem::path(std::u8string(list.begin(), list.end())).c_str()), 0);
#else
  ASSERT_EQ(::setenv("KQ_TEST_DECODER_PATH", list.c_str(), 1), 0);
#endif
  const auto got = find_ffmpeg_in(std::nullopt, d / "none", engine::process_env("KQ_TEST_DECODER_PATH"));
  EXPECT_EQ(got, bin / kDecoderName);
#ifdef _WIN32
  _wputenv_s(L"KQ_TEST_DECODER_PATH", L"");
  // The quoted folder is one entry: a quoted folder holding the decoder is found.
  std::filesystem::create_directories(d / "a;b");
  d.write("a;b/" + std::string(kDecoderName), "");
  EXPECT_EQ(find_ffmpeg_in(std::nullopt, d / "none", "\"" + (d / "a;b").string() + "\""), d / "a;b" / kDecoderName);
#else
  ::unsetenv("KQ_TEST_DECODER_PATH");
#endif
}

// A player over channels the test feeds, with its clock stepped by hand.
struct ClockRig {
  ClockRig(double fps, std::uint32_t frames) {
    auto [ftx, frx] = kq::bounded_channel<Frame>(kFrameQueue);
    auto [stx, srx] = kq::bounded_channel<engine::PcmSound>(1);
    frame_tx.emplace(std::move(ftx));
    sound_tx.emplace(std::move(stx));
    p.frames.emplace(std::move(frx));
    p.sound.emplace(std::move(srx));
    p.fps = fps;
    p.frame_count = frames;
    p.width = 1;
    p.height = 1;
    p.opened_at = t0;
  }
  void frame(std::uint8_t v) { (void)frame_tx->send(Frame{v, v, v, 255}); }
  void end_video() { frame_tx.reset(); }
  void end_sound() { sound_tx.reset(); }
  bool at(double seconds) {
    return movie_clock_at(p, mixer,
                          t0 + std::chrono::duration_cast<MovieClock::duration>(
                                   std::chrono::duration<double>(seconds)));
  }
  MovieClock::time_point t0 = MovieClock::now();
  std::optional<kq::Sender<Frame>> frame_tx;
  std::optional<kq::Sender<engine::PcmSound>> sound_tx;
  engine::Mixer mixer = engine::new_mixer(48000);
  MoviePlayer p;
};

TEST(MovieClock, WaitsForTheSoundUnderFourSecondsThenPlaysSilent) {
  ClockRig r(25, 250);
  r.frame(1);
  EXPECT_FALSE(r.at(3.9));
  EXPECT_FALSE(r.p.playback_start);
  EXPECT_FALSE(r.p.current_frame);
  EXPECT_FALSE(r.at(4.0));
  ASSERT_TRUE(r.p.playback_start);
  EXPECT_TRUE(r.p.current_frame);
  // A clip that comes later is never played.
  (void)r.sound_tx->send(engine::make_sound({1, 2, 3, 4}, 0, 48000, 2));
  EXPECT_FALSE(r.at(4.5));
  EXPECT_FALSE(r.p.voice);
  EXPECT_TRUE(r.mixer.voices.empty());
}

TEST(MovieClock, StartsTheSoundOnTheUiBus) {
  ClockRig r(25, 250);
  (void)r.sound_tx->send(engine::make_sound({1, 2, 3, 4}, 0, 48000, 2));
  EXPECT_FALSE(r.at(0.5));
  ASSERT_TRUE(r.p.voice);
  ASSERT_EQ(r.mixer.voices.size(), 1u);
  const auto& v = r.mixer.voices[0];
  EXPECT_EQ(v.bus, engine::SoundBus::Ui);
  EXPECT_FALSE(v.position);
  EXPECT_FALSE(v.looping);
  EXPECT_EQ(v.min_distance, 4.f);
  EXPECT_EQ(v.max_distance, 250.f);
}

TEST(MovieClock, PullsFramesByTimeAndDropsTheOnesItPasses) {
  ClockRig r(10, 100);
  r.end_sound();
  for (std::uint8_t i = 0; i < 5; ++i) r.frame(i);
  EXPECT_FALSE(r.at(0));  // the clock starts: frame 0 shows
  EXPECT_EQ(r.p.frame_index, 0u);
  EXPECT_EQ((*r.p.current_frame)[0], 0);
  EXPECT_FALSE(r.at(0.35));  // target 3
  EXPECT_EQ(r.p.frame_index, 3u);
  EXPECT_EQ((*r.p.current_frame)[0], 3);
  EXPECT_FALSE(r.at(2.0));  // late frames never hold the clock back
  EXPECT_EQ(r.p.frame_index, 4u);
  EXPECT_FALSE(r.p.stream_ended);
}

TEST(MovieClock, EndRule) {
  // 25 fps, 250 frames: the target passes the count at 10.04 s, before 10.25 s.
  ClockRig r(25, 250);
  r.end_sound();
  r.frame(0);
  r.end_video();
  EXPECT_FALSE(r.at(0));
  EXPECT_FALSE(r.at(10.03));  // the stream has closed, the target is 250
  EXPECT_TRUE(r.p.stream_ended);
  EXPECT_TRUE(r.at(10.05));

  // Frame count 0: ends once the stream closed and one frame interval has passed.
  ClockRig z(25, 0);
  z.end_sound();
  z.end_video();
  EXPECT_FALSE(z.at(0.0));
  EXPECT_FALSE(z.at(0.039));
  EXPECT_TRUE(z.at(0.04));

  // A stalled decoder: not ended while the channel stays open.
  ClockRig s(25, 10);
  s.end_sound();
  s.frame(0);
  EXPECT_FALSE(s.at(0));
  EXPECT_FALSE(s.at(60));
  EXPECT_EQ(s.p.frame_index, 0u);
}

TEST(MovieTakeFrames, TakesFramesByTheCallersClock) {
  struct Case {
    const char* name;
    double fps;
    double seconds;
    std::uint8_t queued;
    bool closed;
    std::optional<std::uint64_t> index;  // the current frame's number afterwards
    bool ended;
  };
  const Case cases[] = {
      {"0.1 s at 30 fps: three frames", 30, 0.1, 5, false, 2, false},
      {"nothing due before the first frame's time", 30, 0.02, 5, false, std::nullopt, false},
      {"a rate below 1 counts as 1", 0.5, 2.5, 5, false, 1, false},
      {"a stream that closes early stops the taking", 25, 1.0, 2, true, 1, true},
  };
  for (const Case& c : cases) {
    ClockRig r(c.fps, 100);
    for (std::uint8_t i = 0; i < c.queued; ++i) r.frame(i);
    if (c.closed) r.end_video();
    kq::ScopedLogCapture log;
    movie_take_frames(r.p, c.seconds, std::chrono::milliseconds(0));
    EXPECT_EQ(r.p.current_frame ? std::optional(r.p.frame_index) : std::nullopt, c.index)
        << c.name;
    if (c.index) EXPECT_EQ((*r.p.current_frame)[0], *c.index) << c.name;
    EXPECT_EQ(r.p.stream_ended, c.ended) << c.name;
    EXPECT_TRUE(log.lines().empty()) << c.name;
    // The sound is the caller's clock's to leave: nothing plays.
    EXPECT_TRUE(r.mixer.voices.empty()) << c.name;
  }
}

TEST(MovieTakeFrames, AStalledDecoderStopsTheTakingWithALine) {
  ClockRig r(30, 100);
  r.p.name = "stuck";
  r.frame(0);
  kq::ScopedLogCapture log;
  movie_take_frames(r.p, 1.0, std::chrono::milliseconds(0));
  EXPECT_EQ(r.p.frame_index, 0u);
  EXPECT_FALSE(r.p.stream_ended);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"movies: stuck gave no frame 1 within 0 s"}));
}

// One movie through the real decoder. The switch names a script that stands in for ffmpeg on
// the movie file (whose body nothing here can encode): it answers the probe with two audio
// streams and decodes ffmpeg's own test picture and tone in place of the file. The stand-in is
// a shell script, which Windows cannot start.
#ifndef _WIN32
TEST(MovieThroughFfmpeg, PlaysFramesAndSound) {
  if (std::system("ffmpeg -hide_banner -version > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no ffmpeg here";
  MovieFolder f;
  f.write("testsrc", testing::movie_header_bytes(10, 16, 8, 10, 1));
  const auto script = f.dir.write("ffmpeg-stand-in", R"(#!/bin/sh
case " $* " in
  *" -hide_banner "*) echo "  Stream #0:1[0x0]: Audio: pcm, 48000 Hz" >&2; echo "  Stream #0:2[0x3]: Audio: pcm" >&2; exit 1;;
  *" -an "*) exec ffmpeg -nostdin -v error -f lavfi -i testsrc=size=16x8:rate=10:duration=1 -f rawvideo -pix_fmt rgba -;;
  *" -filter_complex "*) exec ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -f s16le -ac 2 -ar 48000 -;;
esac
exit 2
)");
  ::chmod(script.c_str(), 0755);
  const auto ffmpeg = find_ffmpeg_in(script.string(), {}, std::nullopt);
  ASSERT_TRUE(ffmpeg);
  kq::ScopedLogCapture log;
  auto p = open_movie(*ffmpeg, f.dir.path(), "testsrc");
  ASSERT_TRUE(p) << p.error().report();
  engine::Mixer mixer = engine::new_mixer(48000);
  const auto start = MovieClock::now();
  bool ended = false;
  while (!ended && MovieClock::now() - start < 20s) {
    ended = movie_clock(*p, mixer);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(p->frame_index, 9u);
  ASSERT_TRUE(p->current_frame);
  EXPECT_EQ(p->current_frame->size(), 16u * 8 * 4);
  ASSERT_TRUE(p->voice);
  ASSERT_EQ(mixer.voices.size(), 1u);
  EXPECT_EQ(engine::sound_frame_count(mixer.voices[0].sound), 48000u);
}
#endif

}  // namespace
}  // namespace kq::alpha::movie
