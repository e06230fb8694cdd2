// A hero change in the window after the scripts handed her C4: the pause menu's "Play as" row
// picks Dario (its place is the toolkit's layout of the pause window in a 640x480 window), and
// she keeps the C4 the scripts gave her instead of the new hero's own explosives; without the
// hand-out she takes Dario's own. The contract hands the C4 out a second of game time after the
// scripts start, the keys wait for 1200 ticks, and each later state is reached in a counted frame.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kq-alpha/tests/device/keys_launch.hpp"
#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

// A second after the scripts start they give her a carbine and C4, and three charges of it.
constexpr const char* kC4Contract = R"(
Tq.LoadLayer('beach')
Event.Create('TimerRelative', {1}, function()
  Human.Inventory.SetAllWeapons(1, {'Carbine', 'C4'})
  Weapon.SetReserveAmmo(Human.Inventory.GetAllWeapons(1)[2], 3)
end)
)";

constexpr const char* kPlainContract = R"(
Tq.LoadLayer('beach')
)";

// After 20 s of game time (the scripts' second is long past) Escape opens the pause window; the
// pointer goes to its "Dario" button and clicks it; the close ends the window (the tick limit
// only stops one that hangs).
constexpr const char* kChangeKeys =
    "1 focus; wait 1200; 0 key Escape; 20 pointer 336 150; 25 click; 40 key Escape; 50 close";

// One window launch with --mission on its own island, display and folder, changing the hero
// by the keys.
class HeroChangeLaunch {
 public:
  HeroChangeLaunch(const fs::path& dir, const char* contract)
      : launch_(dir, {"--spawn", "200,200", "--hero", "rosalyn", "--mission"}, kChangeKeys, 1'000'000,
                "640x480", contract_island(contract)) {}

  // The run's status and its log once it ended, then the mission log the window writes beside.
  std::pair<int, std::string> finish() {
    const KeysRun run = launch_.finish();
    return {run.status, run.log + read_file(launch_.dir() / "kq-alpha-mission.log")};
  }

 private:
  static kq::assets::testing::SmallIslandOptions contract_island(const char* contract) {
    kq::assets::testing::SmallIslandOptions island;
    island.extra_blocks = flag_contract_blocks(contract);
    return island;
  }
  KeysLaunch launch_;
};

std::vector<std::string> hero_change_lines(const std::string& log) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (line.starts_with("mission: her loadout ") || line.starts_with("mission: scripts give her ") || line.starts_with("hero: playing as ") ||
        line.starts_with("hero: Dario keeps ") || line.starts_with("hero: Dario carries "))
      out.push_back(line);
    at = end + 1;
  }
  return out;
}

TEST(HeroChange, AfterTheScriptsHandedHerC4SheKeepsItAsDarioTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  HeroChangeLaunch first(dir.path() / "a", kC4Contract);
  HeroChangeLaunch second(dir.path() / "b", kC4Contract);
  HeroChangeLaunch plain(dir.path() / "plain", kPlainContract);
  const std::pair<int, std::string> runs[] = {first.finish(), second.finish(), plain.finish()};
  for (const auto& [status, log] : runs) {
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("error: "), std::string::npos) << log;
  }
  const std::vector<std::string> kept{
      "mission: her loadout is now [Carbine, C4]; her grenades, C4 and mines start at 0 until the "
      "scripts give them a reserve (the explosives box shows 0 till then)",
      "mission: scripts give her C4 3 in reserve",
      "hero: playing as dario",
      "hero: Dario keeps the explosives the scripts set: 9 grenades, 3 C4, 0 mines",
  };
  EXPECT_EQ(hero_change_lines(runs[0].second), kept) << runs[0].second;
  EXPECT_EQ(hero_change_lines(runs[1].second), kept) << runs[1].second;
  // Without the scripts' hand-out the new hero takes the explosives her island objects give.
  EXPECT_EQ(hero_change_lines(runs[2].second),
            (std::vector<std::string>{"hero: playing as dario", "hero: Dario carries 9 grenades, 0 C4, 0 mines"}))
      << runs[2].second;
}

}  // namespace
