// The offscreen co-op check's pure parts (the summary, the middle picture's name, the pacing)
// and its run over a flat game with a session the test plays, on a clock of the test's own.
#include "kq-alpha/testruns/coop_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using namespace std::chrono_literals;
using engine::Vec3;
using testing::FlatGame;
using testing::lines_starting;

coop::CoopState idle_state() {
  auto [session, ends] = net::make_coop_channels();
  return coop::make_coop_state(std::move(session), false, [] { return 0.0; });
}

TEST(CoopSummary, LinesFromTheStateAtTheEnd) {
  struct Case {
    std::optional<double> joined;
    double total;
    std::uint32_t received;
    std::vector<double> rtts;
    std::uint8_t path;
    std::vector<float> speeds;
    const char* line;
  };
  std::vector<float> settled(60, 99.0f);  // the first second's speeds are left out
  std::vector<float> walked = settled;
  walked.insert(walked.end(), {1.0f, 2.0f, 4.5f});
  const Case cases[] = {
      {std::nullopt, 12.5, 0, {}, 2, {1, 2, 3},
       "coop summary: connected after never, 12.5 s together, sent 0, received 0 (0.0/s, 0 "
       "stale), rtt - (path unknown), the other hero's speed 0.00..0.00 m/s (mean 0.00) over 0 "
       "frames"},
      {2.0, 12.0, 300, {1.0, 2.0}, 0, settled,
       "coop summary: connected after 2.00 s, 10.0 s together, sent 0, received 300 (30.0/s, 0 "
       "stale), rtt 1.5 ms mean (direct), the other hero's speed 0.00..0.00 m/s (mean 0.00) over "
       "0 frames"},
      {1.25, 3.25, 10, {3.04}, 1, walked,
       "coop summary: connected after 1.25 s, 2.0 s together, sent 0, received 10 (5.0/s, 0 "
       "stale), rtt 3.0 ms mean (relayed), the other hero's speed 1.00..4.50 m/s (mean 2.50) over "
       "3 frames"},
      // Joined at the very end: the rate divides by a thousandth of a second at least.
      {4.0, 4.0, 1, {}, 0, {},
       "coop summary: connected after 4.00 s, 0.0 s together, sent 0, received 1 (1000.0/s, 0 "
       "stale), rtt - (direct), the other hero's speed 0.00..0.00 m/s (mean 0.00) over 0 frames"},
  };
  for (const Case& c : cases) {
    coop::CoopState s = idle_state();
    s.joined_after = c.joined;
    s.received = c.received;
    s.rtts_ms = c.rtts;
    s.path = c.path;
    s.speeds = c.speeds;
    EXPECT_EQ(coop_summary_line(s, c.total), c.line);
  }
}

TEST(CoopSummary, TheMiddlePictureTakesThePlaceOfTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"shots/a.ppm", "shots/a.mid.ppm"},
      {"a.b.ppm", "a.b.mid.ppm"},
      {"out.png", "out.mid.ppm"},
      {"shot", "shot.mid.ppm"},
  };
  for (const auto& [out, mid] : cases) EXPECT_EQ(coop_mid_picture(out).string(), mid) << out;
}

// A clock that stands still unless the run sleeps or a test moves it.
struct TestTime {
  std::chrono::nanoseconds now{0};
  std::vector<std::chrono::nanoseconds> sleeps;
  CoopRealTime real() {
    return CoopRealTime{[this] { return now; },
                        [this](std::chrono::nanoseconds at) {
                          sleeps.push_back(at);
                          if (at > now) now = at;
                        }};
  }
};

TEST(CoopPacing, WholeStepsAndLostOnesGivenUp) {
  struct Case {
    std::chrono::nanoseconds next, now, after;
    bool sleeps;
  };
  const Case cases[] = {
      {0ns, 5ms, 16'666'666ns, true},                     // ahead: waited for
      {0ns, 116ms, 16'666'666ns, false},                  // behind: the next step at once
      {0ns, 266'666'666ns, 16'666'666ns, false},          // exactly 0.25 s behind: still caught up
      {0ns, 266'666'667ns, 266'666'667ns, false},         // past it: the lost steps are given up
  };
  for (const Case& c : cases) {
    TestTime t;
    t.now = c.now;
    EXPECT_EQ(pace_coop_step(c.next, t.real()), c.after) << c.now.count();
    EXPECT_EQ(t.sleeps.size(), c.sleeps ? 1u : 0u) << c.now.count();
  }
  // Paced from its start, a second of steps ends on whole steps and does not drift.
  TestTime t;
  std::chrono::nanoseconds next{0};
  for (int i = 0; i < 60; ++i) {
    t.now += 3ms;  // each step's own work
    next = pace_coop_step(next, t.real());
  }
  EXPECT_EQ(next, 60 * 16'666'666ns);
  EXPECT_EQ(t.now, next);
}

// The run over a flat game, with the session's ends kept by the test.
struct CoopRun {
  FlatGame flat;
  TestTime time;
  std::optional<net::SessionEnds> ends;
  alpha::testing::TempDir dir;
  kq::ScopedLogCapture log;

  CoopRun() { flat.her_at(Vec3(0, 0.05f, 0)); }

  std::expected<void, Error> run(float seconds, std::optional<Gait> gait,
                                 std::filesystem::path out, bool joins) {
    const CoopStart start = [&](const CoopOptions&, Hero) {
      auto [session, e] = net::make_coop_channels();
      if (joins) net::send_event(e.sink, net::CoopEvent{net::CoopEvent::Joined{{1, 1, "Ana"}}});
      ends.emplace(std::move(e));
      return coop::make_coop_state(std::move(session), false, [this] {
        return std::chrono::duration<double>(time.now).count();
      });
    };
    return run_coop_offscreen(flat.frames, flat.game, CoopOptions{}, seconds, gait, 60, 1.5f, out,
                              time.real(), start);
  }
  bool closed() {
    while (auto c = ends->commands.try_recv())
      if (std::holds_alternative<net::CoopCommand::Close>(c->v)) return true;
    return false;
  }
};

TEST(CoopRun, NobodyJoinsWithinTheTime) {
  CoopRun r;
  ASSERT_TRUE(r.run(0.5f, Gait::Walk, r.dir / "c.ppm", false));
  // Thirty steps of real time (and a thirty-first when the sum falls a hair short), each drawn,
  // then the final picture.
  EXPECT_GE(r.flat.frames.frames(), 31u);
  EXPECT_LE(r.flat.frames.frames(), 32u);
  EXPECT_TRUE(std::filesystem::exists(r.dir / "c.ppm"));
  EXPECT_FALSE(std::filesystem::exists(r.dir / "c.mid.ppm"));
  EXPECT_TRUE(lines_starting(r.log, "coop picture").empty());
  const auto summary = lines_starting(r.log, "coop summary: ");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_TRUE(summary[0].starts_with("coop summary: connected after never, ")) << summary[0];
  EXPECT_TRUE(summary[0].ends_with("rtt - (path unknown), the other hero's speed 0.00..0.00 m/s "
                                   "(mean 0.00) over 0 frames"))
      << summary[0];
  EXPECT_EQ(r.log.lines().back(), "coop: the other hero was drawn in 0 frames");
  EXPECT_TRUE(r.closed());
  // The goodbye wait: 600 ms after the loop's end.
  EXPECT_EQ(r.time.sleeps.back() - r.time.sleeps[r.time.sleeps.size() - 2], 600ms);
  // Nobody to walk with: she stood still.
  EXPECT_LT(std::abs(r.flat.game.scene.hero->body.position.z), 0.01f);
}

TEST(CoopRun, NoSecondsPlaysNoStep) {
  CoopRun r;
  ASSERT_TRUE(r.run(0, Gait::Walk, r.dir / "c.ppm", true));
  EXPECT_EQ(r.flat.frames.frames(), 1u);
  EXPECT_FALSE(std::filesystem::exists(r.dir / "c.mid.ppm"));
  EXPECT_EQ(lines_starting(r.log, "coop summary: ").size(), 1u);
}

TEST(CoopRun, SheWalksOnlyWithAPeerAndAMovingGait) {
  struct Case {
    std::optional<Gait> gait;
    bool joins;
    bool moves;
  };
  const Case cases[] = {{Gait::Walk, true, true},    {Gait::Sprint, true, true},
                        {Gait::Idle, true, false},   {std::nullopt, true, false},
                        {Gait::Walk, false, false}};
  for (const Case& c : cases) {
    CoopRun r;
    ASSERT_TRUE(r.run(1.0f, c.gait, r.dir / "c.ppm", c.joins));
    const Vec3 at = r.flat.game.scene.hero->body.position;
    EXPECT_EQ(std::hypot(at.x, at.z) > 0.5f, c.moves) << int(c.gait.value_or(Gait::Idle));
    // The middle picture only with someone to picture.
    EXPECT_EQ(std::filesystem::exists(r.dir / "c.mid.ppm"), c.joins);
  }
}

TEST(CoopRun, APictureErrorEndsTheRunWithoutTheSummary) {
  for (const bool joins : {true, false}) {
    CoopRun r;
    const auto nowhere = r.dir / "missing" / "c.ppm";
    auto ran = r.run(0.5f, Gait::Walk, nowhere, joins);
    ASSERT_FALSE(ran);
    // With a peer it is the middle picture that fails, inside the loop.
    const auto failed = joins ? coop_mid_picture(nowhere) : nowhere;
    EXPECT_NE(ran.error().report().find("writing " + failed.string()), std::string::npos)
        << ran.error().report();
    EXPECT_TRUE(lines_starting(r.log, "coop summary: ").empty());
    // No goodbye wait: the last sleep was a step's.
    const auto& sleeps = r.time.sleeps;
    ASSERT_GE(sleeps.size(), 2u);
    EXPECT_LE(sleeps.back() - sleeps[sleeps.size() - 2], kCoopStepTime);
  }
}

TEST(CoopPicture, TurnsHerCameraTowardTheOtherHero) {
  struct Case {
    bool follows;
    bool shown;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    FlatGame flat;
    flat.her_at(Vec3(1, 0, 1));
    flat.game.camera_follows_hero = c.follows;
    auto& p = flat.game.scene.partner.emplace();
    p.position = {4, 0, 5};
    p.shown = c.shown;
    alpha::testing::TempDir dir;
    kq::ScopedLogCapture log;
    ASSERT_TRUE(take_coop_picture(flat.frames, flat.game, 60, 1, dir / "p.ppm"));
    EXPECT_TRUE(std::filesystem::exists(dir / "p.ppm"));
    const float want = std::atan2(3.0f, 4.0f) + 0.35f;
    const float yaw = c.follows ? flat.game.scene.hero->yaw : flat.game.free_camera.yaw;
    if (c.shown) {
      EXPECT_FLOAT_EQ(yaw, want);
      EXPECT_EQ(lines_starting(log, "coop"),
                std::vector<std::string>{"coop picture " + (dir / "p.ppm").string() +
                                         ": the other hero 5.0 m off, at 4.0,0.0,5.0"});
    } else {
      EXPECT_EQ(yaw, 0.0f);
      EXPECT_TRUE(lines_starting(log, "coop").empty());
    }
  }
}

}  // namespace
}  // namespace kq::alpha::testruns
