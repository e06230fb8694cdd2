/*
 * Checks how mission runs that share one log path get a file each. Sessions started on the same
 * path take numbered neighbours and report the chosen path in the captured log. A name comes free
 * when its holder is destroyed, so the lifetimes of the sessions and holds in these tests decide
 * which name comes next.
 */
#include "kq-alpha/platform/mission_log.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

// Number 1 is the path unchanged. Later numbers go before the extension, so 2 gives
// kq-alpha-mission-2.log, and a name without an extension, such as run/log, gets -3 at its end.
TEST(MissionLog, TheNumberedNamesKeepTheFolderAndTheExtension) {
  const struct {
    const char* path;
    std::size_t n;
    const char* want;
  } cases[] = {
      {"run/kq-alpha-mission.log", 1, "run/kq-alpha-mission.log"},
      {"run/kq-alpha-mission.log", 2, "run/kq-alpha-mission-2.log"},
      {"kq-alpha-mission.log", 16, "kq-alpha-mission-16.log"},
      {"run/log", 3, "run/log-3"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_log_path(c.path, c.n), std::filesystem::path(c.want)) << c.path;
}

MissionSession session_logging_to(const std::filesystem::path& path) {
  return start_mission_session(path.parent_path(), {}, path,
                               [](const std::filesystem::path&) -> ScriptsMessage {
                                 // The script loader fails, yet the session still starts and takes
                                 // its log, so these tests need no scripts on disk.
                                 return std::unexpected(std::string("no scripts here"));
                               });
}

// Sessions at once each keep a log of their own; a log given up is taken again by the next.
TEST(MissionLog, RunsAtOnceEachKeepTheirOwnLog) {
  alpha::testing::TempDir dir;
  const auto path = dir.path() / "kq-alpha-mission.log";
  kq::ScopedLogCapture log;
  // An optional, so that reset() can end this session and free its name while the second is still
  // running.
  std::optional<MissionSession> first = session_logging_to(path);
  MissionSession second = session_logging_to(path);
  write_mission_log_line(*first, "the first run's line");
  write_mission_log_line(second, "the second run's line");
  first.reset();
  MissionSession third = session_logging_to(path);
  write_mission_log_line(third, "the third run's line");
  const auto second_path = dir.path() / "kq-alpha-mission-2.log";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"mission log: " + path.string(),
                                                   "mission log: " + second_path.string(),
                                                   "mission log: " + path.string()}));
  EXPECT_EQ(alpha::testing::read_all(second_path), "the second run's line\n");
  // The third run starts the file afresh: the first run's line is gone.
  EXPECT_EQ(alpha::testing::read_all(path), "the third run's line\n");
}

TEST(MissionLog, WhenEveryNameIsHeldTheRunHasNone) {
  alpha::testing::TempDir dir;
  const auto path = dir.path() / "kq-alpha-mission.log";
  // Keeps the holds alive. A hold dropped at the end of its loop pass would free its name, and the
  // next pass would get number 1 again.
  std::vector<HeldLog> others;
  for (std::size_t n = 1; n <= kLogNames; ++n) {
    auto held = hold_run_log(path);
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(held->path, numbered_log_path(path, n));
    others.push_back(std::move(*held));
  }
  kq::ScopedLogCapture log;
  MissionSession s = session_logging_to(path);
  EXPECT_FALSE(s.log);
  EXPECT_EQ(log.lines().front(), "no mission log (" + path.string() +
                                     "): 16 runs hold it and its numbered neighbours");
}

}  // namespace
}  // namespace kq::alpha::mission
