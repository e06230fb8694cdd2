// The scripts' movies pictured over a fake decoder: the frame chosen from the subtitle rows,
// the picture's name, the frames read up to it, a stalled decoder, and the scripts told the
// movie is done in every case; and the side over a mission session's held movies.
#include "kq-alpha/testruns/movie_pictures.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-game/mission/movie_queue.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using kq::game::SubtitleRow;
using namespace std::chrono_literals;

// Runs picture_script_movies from end to end with no real decoder: a side hands over held movies
// one at a time, a fake player supplies frames and sound through channels, and the log, the
// written picture and the count of finished calls are compared. The frame choice and the picture's
// path are also tested alone. The last test swaps the lambdas for the side of a mission session,
// where Lua scripts hold the movies and a movie's end callback may ask for another.
SubtitleRow row(double start, bool top = false, std::string text = "x") {
  return SubtitleRow{std::nullopt, start, std::move(text), top};
}

TEST(MovieFrameTarget, FromTheEarliestBottomRowAfterNoughtElseThreeSeconds) {
  struct Case {
    SubtitleRows rows;
    double fps;
    std::uint32_t n;
  };
  // Rows at 0 s and rows at the top do not count, which leaves 3 s times the rate: 20 fps gives 60
  // and 15 fps gives 45. The last two cases pin the clamping: a negative rate gives 0 and a huge
  // one the largest 32-bit value, where a plain cast would be undefined.
  const std::vector<Case> cases{
      {std::vector{row(2.0)}, 25, 75},
      {std::vector{row(4.0), row(1.5)}, 25, 60},
      {std::vector{row(0.0), row(0.0)}, 25, 75},
      {std::vector{row(1.0, true)}, 20, 60},
      {std::vector<SubtitleRow>{}, 15, 45},
      {std::nullopt, 30, 90},
      {std::nullopt, -4, 0},
      {std::nullopt, 1e12, 4294967295u},
  };
  for (const auto& c : cases) EXPECT_EQ(movie_frame_target(c.rows, c.fps), c.n) << c.fps;
}

TEST(MoviePicturePath, BesideTheOutPathOrShot) {
  EXPECT_EQ(movie_picture_path("shots/a.ppm", "intro"), std::filesystem::path("shots/a-movie-intro.ppm"));
  // A path that ends in a slash has no file name to build on, so "shot" takes its place.
  EXPECT_EQ(movie_picture_path("shots/", "intro"), std::filesystem::path("shots/shot-movie-intro.ppm"));
  EXPECT_EQ(movie_picture_path("b", "end"), std::filesystem::path("b-movie-end.ppm"));
  // A script's movie name never leaves the run's folder.
  const std::pair<std::string_view, const char*> names[] = {
      {"../../etc/x", "shots/a-movie-.._.._etc_x.ppm"},
      {"/abs", "shots/a-movie-_abs.ppm"},
      {"c:\\win\\x", "shots/a-movie-c__win_x.ppm"},
      {"intro_2.v1-b", "shots/a-movie-intro_2.v1-b.ppm"},
      {"caf\xc3\xa9", "shots/a-movie-caf__.ppm"},
  };
  // Separators, colons and bytes outside ASCII each become one underscore, so the two bytes of the
  // accented letter give two. Dots stay, but without a separator ".." is only part of a file name,
  // which the parent_path comparison confirms.
  for (const auto& [name, want] : names) {
    const auto path = movie_picture_path("shots/a.ppm", name);
    EXPECT_EQ(path, std::filesystem::path(want)) << name;
    EXPECT_EQ(path.parent_path(), std::filesystem::path("shots")) << name;
  }
}

// A decoder that has already written `frames` frames of 2 x 1 pixels (frame i all bytes i)
// and, when `sound`, one second of sound; `open` keeps the channels open (a stalled decoder).
struct FakeMovie {
  std::uint32_t frames = 0;
  bool sound = true;
  bool open = false;
  // These hold the sending ends when `open` is set. They must outlive player(), because a channel
  // whose sender is gone reads as ended and not as stalled.
  std::optional<Sender<movie::Frame>> frame_tx;
  std::optional<Sender<engine::PcmSound>> sound_tx;

  // Everything is queued before the player is returned, so no thread is needed and the frames are
  // there from the first read.
  movie::MoviePlayer player(std::string name) {
    movie::MoviePlayer p;
    auto [ftx, frx] = unbounded_channel<movie::Frame>();
    auto [stx, srx] = unbounded_channel<engine::PcmSound>();
    for (std::uint32_t i = 0; i < frames; ++i)
      (void)ftx.send(movie::Frame(8, static_cast<std::uint8_t>(i)));
    if (sound) {
      engine::PcmSound s;
      // 88200 samples over two channels at 44100 a second last one second, the "Some(1.0) s" of
      // the log.
      s.samples = std::make_shared<const std::vector<std::int16_t>>(44100 * 2, 0);
      s.sample_rate = 44100;
      s.channels = 2;
      (void)stx.send(std::move(s));
    }
    // Without this move both senders die when the function returns, and the reader meets the end
    // of the channel after the last queued frame.
    if (open) frame_tx.emplace(std::move(ftx)), sound_tx.emplace(std::move(stx));
    p.frames.emplace(std::move(frx));
    p.sound.emplace(std::move(srx));
    p.width = 2;
    p.height = 1;
    p.fps = 25;
    p.name = std::move(name);
    return p;
  }
};

struct MovieRun : ::testing::Test {
  alpha::testing::TempDir dir;
  std::vector<std::pair<std::string, SubtitleRows>> held;
  std::uint32_t finished = 0;
  FakeMovie fake;
  bool font_loads = true;

  // The lambdas capture the fixture, so a test may change `held`, `fake` or `font_loads` after the
  // side is made. Without a decoder `open` stays unset, which is a different case from an `open`
  // that returns an error.
  MovieSide side(bool decoder = true) {
    MovieSide s;
    // Each movie is removed as it is handed out, and an empty answer tells the caller that none is
    // left.
    s.next_movie = [this]() -> std::optional<std::pair<std::string, SubtitleRows>> {
      if (held.empty()) return std::nullopt;
      auto next = held.front();
      held.erase(held.begin());
      return next;
    };
    s.finish_movie = [this] { ++finished; };
    s.load_font = [this]() -> std::expected<subtitles::SubtitleFont, std::string> {
      if (!font_loads) return std::unexpected("no font page");
      return subtitles::SubtitleFont{};
    };
    if (decoder)
      s.open = [this](std::string_view name) -> Result<movie::MoviePlayer> {
        if (name == "broken") return std::unexpected(Error::msg("no such movie"));
        return fake.player(std::string(name));
      };
    return s;
  }
  std::vector<std::string> lines(const ScopedLogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.starts_with("movies: ")) out.push_back(l);
    return out;
  }
  // Read in binary so that pixel bytes arrive unchanged; a file that is missing reads as an empty
  // string.
  std::string file(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(MovieRun, PicturesTheFrameAfterTheFirstSubtitleWithItsRowsAndSound) {
  fake.frames = 100;
  // The first value is how long the row shows and the second when it starts. The top row at 0 s is
  // logged but has no say in the frame, and the line break in the text is logged as " / ".
  held.push_back({"intro", std::vector{SubtitleRow{1.5, 2.0, "Land\nnow", false}, row(0, true, "Top")}});
  ScopedLogCapture log;
  auto s = side();
  picture_script_movies(s, dir / "a.ppm");
  const std::vector<std::string> expected{
      "movies: the scripts play intro",
      "movies: intro subtitle at 2.00 s for 1.50 s: Land / now",
      "movies: intro subtitle at 0.00 s (top): Top",
      "movies: pictured intro: " + (dir / "a-movie-intro.ppm").string(),
      "movies: intro sound Some(1.0) s"};
  EXPECT_EQ(lines(log), expected);
  EXPECT_EQ(finished, 1u);
  // Frame 75 of 0..99: its bytes, the alpha dropped.
  EXPECT_EQ(file("a-movie-intro.ppm"), std::string("P6\n2 1\n255\n") + std::string(6, '\x4b'));
}

TEST_F(MovieRun, FewerFramesThanWantedPicturesTheLastAndNoSoundIsNone) {
  // With no subtitles at 25 fps frame 75 is wanted, but the channel ends after frames 0 to 2, so
  // frame 2 is pictured and no wait is reported.
  fake.frames = 3;
  fake.sound = false;
  held.push_back({"short", std::nullopt});
  ScopedLogCapture log;
  auto s = side();
  picture_script_movies(s, dir / "a.ppm", 50ms);
  const std::vector<std::string> expected{
      "movies: the scripts play short", "movies: short has no subtitles",
      "movies: pictured short: " + (dir / "a-movie-short.ppm").string(),
      "movies: short sound None s"};
  EXPECT_EQ(lines(log), expected);
  EXPECT_EQ(file("a-movie-short.ppm"), std::string("P6\n2 1\n255\n") + std::string(6, '\x02'));
}

TEST_F(MovieRun, AStalledDecoderEndsTheFrameWaitAndSaysSo) {
  fake.frames = 2;
  fake.sound = false;
  // Frames 0 and 1 are queued and the channel then stays open and silent, so only the time limit
  // can end the wait for frame 2.
  fake.open = true;
  held.push_back({"stuck", std::nullopt});
  ScopedLogCapture log;
  auto s = side();
  picture_script_movies(s, dir / "a.ppm", 20ms);
  const auto got = lines(log);
  ASSERT_EQ(got.size(), 5u) << log.text();
  // The 20 ms limit is printed in whole seconds, hence 0 s.
  EXPECT_EQ(got[2], "movies: stuck gave no frame 2 within 0 s");
  EXPECT_TRUE(got[3].starts_with("movies: pictured stuck: ")) << got[3];
  EXPECT_EQ(got[4], "movies: stuck sound None s");
  EXPECT_EQ(finished, 1u);
}

TEST_F(MovieRun, NoDecoderABrokenMovieOrFontStillTellTheScripts) {
  held.push_back({"one", std::vector{row(1)}});
  font_loads = false;
  {
    ScopedLogCapture log;
    // With both the font and the decoder missing, the font's error is logged and the movie still
    // goes on to the decoder check.
    auto s = side(false);
    picture_script_movies(s, dir / "a.ppm");
    const std::vector<std::string> expected{"movies: the scripts play one",
                                            "movies: one subtitles: no font page",
                                            "movies: no ffmpeg; one skipped"};
    EXPECT_EQ(lines(log), expected);
  }
  // The font still fails to load here, but a movie without subtitle rows logs no font error.
  held.push_back({"broken", std::nullopt});
  ScopedLogCapture log;
  auto s = side();
  picture_script_movies(s, dir / "a.ppm");
  const std::vector<std::string> expected{"movies: the scripts play broken",
                                          "movies: broken has no subtitles",
                                          "movies: broken: no such movie"};
  EXPECT_EQ(lines(log), expected);
  // One call from each run: a skipped movie and one that fails to open are both reported as
  // finished, so scripts waiting for the end can go on.
  EXPECT_EQ(finished, 2u);
  EXPECT_FALSE(std::filesystem::exists(dir / "a-movie-one.ppm"));
}

// The session's scripts hold two movies, the second asked for by the first one's end: one call
// takes both, each told done, with its subtitle table read or its absence said.
TEST(SessionMovies, EachHeldMovieIsTakenAndLetGoAndTheNextComesInTheSameCall) {
  auto session = mission::testing::running_session();
  auto& host = mission::testing::host_of(session);
  // The least the scripts need: a _PlayMovie that does nothing, a helper that calls its function,
  // and a module lookup that knows only the intro's subtitle table.
  ASSERT_TRUE(::kq::game::run_snippet(host, R"(
Flow = { _PlayMovie = function(t) end }
ZuvUtil = { CallWithOptionalArgs = function(f, data) f(data) end }
local tables = { Subtitles_intro = { SubtitleData = { { 1.5, 'Hello\nthere' } } } }
__kq_module = function(name) return tables[name] end
)", "stand-in"));
  ::kq::game::hold_script_movies(host);
  // This runs after hold_script_movies, so the call is held and does not end in the empty function
  // above. The outro is asked for inside the intro's callback, so it exists only once the intro
  // has been reported finished.
  ASSERT_TRUE(::kq::game::run_snippet(host, R"(
ended = ''
Flow._PlayMovie({ sMovie = 'intro', bSubtitles = true,
                  fCallback = function() ended = ended .. 'intro ' Flow._PlayMovie({ sMovie = 'outro' }) end })
)", "contract"));
  kq::alpha::testing::TempDir data;  // no archive: the subtitle font cannot load
  MovieSide side = session_movie_side(session, data.path());
  side.open.reset();  // no decoder, wherever the machine keeps one
  ScopedLogCapture log;
  picture_script_movies(side, data / "a.ppm");
  std::vector<std::string> got;
  for (const auto& l : log.lines())
    if (l.starts_with("movies: ")) got.push_back(l);
  // Three lines for each movie; had the outro been left for a later call, there would be only
  // three.
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], "movies: the scripts play intro");
  // Only the start is compared, since the rest is the font loader's own error text.
  EXPECT_TRUE(got[1].starts_with("movies: intro subtitles: ")) << got[1];
  EXPECT_EQ(got[2], "movies: no ffmpeg; intro skipped");
  EXPECT_EQ(got[3], "movies: the scripts play outro");
  EXPECT_EQ(got[4], "movies: outro has no subtitles");
  EXPECT_EQ(got[5], "movies: no ffmpeg; outro skipped");
  lua_getglobal(host.L(), "ended");
  // A single "intro " shows that the callback ran exactly once. The string is compared before the
  // pop, while the Lua stack still keeps it alive.
  EXPECT_STREQ(lua_tostring(host.L(), -1), "intro ");
  lua_pop(host.L(), 1);
  EXPECT_FALSE(mission::next_script_movie(session));  // both let go
}

}  // namespace
}  // namespace kq::alpha::testruns
