// The offscreen co-op check between two copies of the program on this machine: the host logs its
// invite (this network only), the second copy joins with the logged code and walks, and each
// side logs the other's arrival, its status lines and its summary; the guest's pictures face the
// host. The run is in real time, so its lines are checked by pattern and its counts against
// each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

bool has(const std::string& log, const std::string& pattern) {
  return std::regex_search(log, std::regex(pattern));
}

const char* const kNumber = "-?[0-9]+(\\.[0-9]+)?";

TEST(CoopCheck, TwoCopiesOnLoopbackSeeEachOther) {
  TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  std::ofstream(dir / "kq-alpha.toml") << "";
  std::vector<std::string> env =
      environment_without({"ASAN_OPTIONS=", "KQ_", "DISPLAY=", "LSAN_OPTIONS="});
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  const std::string island = (dir / "island").string();
  const auto picture_run = [&](std::vector<std::string> more) {
    std::vector<std::string> args{alpha_exe(), "--install", island, "--size", "96x64", "--old-hud"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };

  // The host plays long enough for the second copy to load, join and leave again.
  const auto runs = run_host_then_guest(
      dir.path(),
      {picture_run({"--screenshot", "host.ppm", "--spawn", "200,200", "--host", "--coop-local", "--coop-seconds",
                    "150"}),
       env},
      [&](const std::string& invite) {
        return CoopLaunch{picture_run({"--screenshot", "join.ppm", "--spawn", "204,200", "--join", invite,
                                       "--name", "Guest", "--gait", "walk", "--coop-seconds", "12"}),
                          env};
      },
      "join.log");
  ASSERT_TRUE(runs) << runs.error();
  const std::string& invite = runs->invite;
  const std::string& host_log = runs->host_log;
  const std::string& guest_log = runs->guest_log;
  ASSERT_EQ(runs->host_status, 0) << host_log;
  ASSERT_EQ(runs->guest_status, 0) << guest_log;

  // The host's side: its invite, the guest's arrival and figure, the status lines once the link
  // is measured, the walking guest seen and measured, and the guest's leaving.
  EXPECT_TRUE(has(host_log, "\ncoop: hosting \\(this network only\\)\n")) << host_log;
  EXPECT_NE(host_log.find("coop: invite link "), std::string::npos) << host_log;
  EXPECT_NE(host_log.find("#" + invite + "\n"), std::string::npos) << host_log;
  EXPECT_TRUE(has(host_log, "\ncoop: Guest joined as Rosalyn after [0-9]+\\.[0-9]{2} s\n")) << host_log;
  EXPECT_TRUE(has(host_log, "\ncoop: Guest plays Rosalyn, model [0-9a-f]{8}\n")) << host_log;
  const std::string status = std::string("\ncoop: t ") + kNumber +
                             " s, sent [0-9]+, received [0-9]+ \\([0-9]+ stale\\), rtt " + kNumber +
                             " ms, direct; other hero at " + kNumber + "," + kNumber + "," +
                             kNumber + " \\(Walk\\), " + kNumber + " m from her\n";
  EXPECT_TRUE(has(host_log, status)) << host_log;
  EXPECT_TRUE(has(host_log, "\ncoop: the other player is gone: ")) << host_log;
  std::smatch summary;
  const std::regex summary_line(
      "\ncoop summary: connected after [0-9]+\\.[0-9]{2} s, [0-9.]+ s together, sent [0-9]+, "
      "received ([0-9]+) \\([0-9.]+/s, [0-9]+ stale\\), rtt [0-9.]+ ms mean \\(direct\\), the "
      "other hero's speed [0-9.]+\\.\\.[0-9.]+ m/s \\(mean ([0-9.]+)\\) over ([0-9]+) frames\n");
  ASSERT_TRUE(std::regex_search(host_log, summary, summary_line)) << host_log;
  const unsigned long host_received = std::stoul(summary[1]);
  // She walked: two of the host's status lines see the other hero at different places. (The
  // run is in real time, so the counts are compared with each other, never with a number a
  // loaded machine may not reach in its seconds.)
  const std::regex seen_at("\ncoop: t [^\n]*; other hero at ([^ ]+) \\(");
  std::vector<std::string> places;
  for (auto it = std::sregex_iterator(host_log.begin(), host_log.end(), seen_at);
       it != std::sregex_iterator(); ++it)
    places.push_back((*it)[1]);
  ASSERT_GE(places.size(), 2u) << host_log;
  EXPECT_NE(places.front(), places.back()) << host_log;
  // The guest left first: the host has no figure of it at the end.
  EXPECT_NE(host_log.find("\ncoop: the other hero was drawn in 0 frames\n"), std::string::npos)
      << host_log;
  EXPECT_NE(host_log.find("\nwrote host.ppm\n"), std::string::npos) << host_log;

  // The guest's side: the join names the host's id, the host arrives, pictures and summary.
  EXPECT_NE(guest_log.find("\ncoop: joining " + invite.substr(0, 10) + " (over the internet)\n"),
            std::string::npos)
      << guest_log;
  EXPECT_TRUE(has(guest_log, "\ncoop: Player joined as Rosalyn after [0-9]+\\.[0-9]{2} s\n")) << guest_log;
  EXPECT_TRUE(has(guest_log, "\ncoop picture join\\.mid\\.ppm: the other hero ")) << guest_log;
  EXPECT_TRUE(has(guest_log, "\ncoop picture join\\.ppm: the other hero ")) << guest_log;
  ASSERT_TRUE(std::regex_search(guest_log, summary, summary_line)) << guest_log;
  // Loopback loses next to nothing: the host took at least half of what the guest sent.
  std::smatch sent;
  ASSERT_TRUE(std::regex_search(guest_log, sent, std::regex("\ncoop summary: [^\n]*, sent ([0-9]+),")));
  const unsigned long guest_sent = std::stoul(sent[1]);
  EXPECT_GT(guest_sent, 0u) << guest_log;
  EXPECT_GE(2 * host_received, guest_sent) << host_log << guest_log;
  EXPECT_LE(host_received, guest_sent) << host_log << guest_log;
  std::smatch drawn;
  ASSERT_TRUE(std::regex_search(guest_log, drawn,
                                std::regex("\ncoop: the other hero was drawn in ([0-9]+) frames\n")));
  EXPECT_GT(std::stoul(drawn[1]), 0u);
  EXPECT_NE(guest_log.find("\nwrote join.ppm\n"), std::string::npos) << guest_log;

  // A picture run never puts the link on the clipboard.
  const std::string* logs[] = {&host_log, &guest_log};
  for (const std::string* log : logs)
    EXPECT_EQ(log->find("the invite link is on the clipboard"), std::string::npos);
  for (const char* picture : {"host.ppm", "join.ppm", "join.mid.ppm"})
    EXPECT_TRUE(fs::exists(dir / picture)) << picture;
}

}  // namespace
