// Co-op in the game window: two windows on one X server started for the test (Xvfb), the
// first hosting on this machine only, the second joining with the code the first logged. Each
// ends after its ticks as a close would; the lines are checked by pattern (real time).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

bool has(const std::string& log, const std::string& pattern) {
  return std::regex_search(log, std::regex(pattern));
}

TEST(WindowCoop, AHostAndAGuestPlayTogether) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  std::vector<std::string> env = window_environment();
  VirtualDisplay x(dir.path(), env);
  ASSERT_TRUE(x.up()) << x.log();
  env.push_back(x.variable());
  env.push_back("SDL_AUDIODRIVER=dummy");
  const auto window = [&](const char* ticks, std::vector<std::string> more) {
    std::vector<std::string> args{alpha_exe(), "--install", (dir / "island").string(), "--spawn",
                                  "10,10", "--size", "160x100"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<std::string> with_ticks = env;
    with_ticks.push_back(std::string("KQ_TEST_TICKS=") + ticks);
    return CoopLaunch{args, with_ticks};
  };

  // The host runs long enough for the guest's window to open and join.
  const auto runs = run_host_then_guest(dir.path(), window("3600", {"--host", "--coop-local"}),
                                        [&](const std::string& invite) {
                                          return window("600", {"--join", invite, "--name", "Guest"});
                                        });
  ASSERT_TRUE(runs) << runs.error();
  const std::string& invite = runs->invite;
  const std::string& host_log = runs->host_log;
  const std::string& guest_log = runs->guest_log;
  ASSERT_EQ(runs->host_status, 0) << host_log;
  ASSERT_EQ(runs->guest_status, 0) << guest_log;

  // The host: its way, the invite (and in a window the link on the clipboard), the guest's
  // arrival and figure, a status line a second, and the guest's leaving.
  EXPECT_NE(host_log.find("\ncoop: hosting (this network only)\n"), std::string::npos) << host_log;
  EXPECT_NE(host_log.find("#" + invite + "\n"), std::string::npos) << host_log;
  EXPECT_NE(host_log.find("\ncoop: the invite link is on the clipboard\n"), std::string::npos)
      << host_log;
  EXPECT_TRUE(has(host_log, "\ncoop: Guest joined as Rosalyn after [0-9]+\\.[0-9]{2} s\n")) << host_log;
  EXPECT_TRUE(has(host_log, "\ncoop: Guest plays Rosalyn, model [0-9a-f]{8}\n")) << host_log;
  EXPECT_TRUE(has(host_log, "\ncoop: t [0-9.e-]+ s, sent [0-9]+, received [0-9]+ \\([0-9]+ "
                            "stale\\), rtt [^,]+, [a-z ]+; other hero at [-0-9.]+,[-0-9.]+,"
                            "[-0-9.]+ \\([A-Za-z-]+\\), [0-9.]+ m from her\n"))
      << host_log;
  EXPECT_TRUE(has(host_log, "\ncoop: the other player is gone: ")) << host_log;

  // The guest: its join naming the host's id, the host's arrival, status lines of its own.
  EXPECT_NE(guest_log.find("\ncoop: joining " + invite.substr(0, 10) + " (over the internet)\n"),
            std::string::npos)
      << guest_log;
  EXPECT_TRUE(has(guest_log, "\ncoop: Player joined as Rosalyn after [0-9]+\\.[0-9]{2} s\n")) << guest_log;
  EXPECT_TRUE(has(guest_log, "\ncoop: t [0-9.e-]+ s, sent [0-9]+, received ")) << guest_log;
  const std::string* logs[] = {&host_log, &guest_log};
  for (const std::string* log : logs)
    EXPECT_EQ(log->find("error: "), std::string::npos) << *log;
}

}  // namespace
