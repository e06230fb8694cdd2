// The whole game in the window on the small island with its front end, driven by keys the test
// types (KQ_TEST_KEYS), each before a frame of the loop's own count, under an X server of each
// run's own: Enter passes the menu's start prompt and N starts a new game, which loads the
// island and starts the first contract's scripts; a quick save then shows the HUD's save icon
// and her PDA key asks the HUD for the PDA.
// Two windows run at once and log the same lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kq-alpha/tests/device/keys_launch.hpp"
#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

// The archive's one script module. Its Init is the first contract's boot, which the mission
// scripts run: a line as it runs and one every second of the scripts' own clock. The HUD's
// scripts read the same module without booting it and make their GUI: a handler that writes a
// line as the save icon shows and as it hides, and no widgets for the values the HUD hands on.
constexpr const char* kModule = R"(
rawset(getfenv(0), 'ZuvGuiInterface', {_GetWidgetsForPlayers = function() return {} end})
rawset(getfenv(0), 'ZuvGuiManager', {CreateGui = function()
  Event.CreatePersistent('ShowSaveIcon', {}, function() Debug.Printf('gui: the save icon shows') end)
  Event.CreatePersistent('HideSaveIcon', {}, function() Debug.Printf('gui: the save icon hides') end)
end})
function Init()
  Debug.Printf('contract: the first contract boots')
  local seconds = 0
  local function beat()
    seconds = seconds + 1
    Debug.Printf('contract: ', seconds, ' s of the scripts')
    if seconds < 3 then Event.Create('TimerRelative', {1}, beat) end
  end
  Event.Create('TimerRelative', {1}, beat)
end
)";

struct NewGameRun {
  int status = -2;
  std::string log;
  std::string mission_log;
  std::string hud_log;
};

// The island of the whole game's launch at its front end.
kq::assets::testing::SmallIslandOptions new_game_island() {
  kq::assets::testing::SmallIslandOptions island;
  island.loading_screen = true;
  island.extra_blocks = {script_module(kModule)};
  return island;
}

// One window launch of the whole game at its front end, on its own island, display and folder;
// the keys and the tick limit end the run.
NewGameRun new_game_run(KeysLaunch& launch) {
  NewGameRun run;
  const KeysRun ended = launch.finish();
  run.status = ended.status;
  run.log = ended.log;
  run.mission_log = read_file(launch.dir() / "kq-alpha-mission.log");
  run.hud_log = read_file(launch.dir() / "kq-alpha-hud.log");
  return run;
}

// Enter passes the menu's start prompt and N starts the new game; F5 (a developer key) saves
// once she is on the island and F1 opens her PDA. The keys come within 16 ticks a frame of
// frame 160, so the tick limit ends the run well after the save icon's two seconds.
TEST(WindowNewGame, TheFrontEndsNewGameRunsTheFirstContractAndASaveShowsTheSaveIconTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  const std::string keys = "1 focus; 20 key Enter; 40 key KeyN; 120 key F5; 160 key F1";
  const std::vector<std::string> options{"--to-front-end", "--dev"};
  KeysLaunch first(dir.path() / "a", options, keys, 4000, "160x120", new_game_island());
  KeysLaunch second(dir.path() / "b", options, keys, 4000, "160x120", new_game_island());
  const NewGameRun runs[] = {new_game_run(first), new_game_run(second)};
  std::vector<std::vector<std::string>> seen;
  for (const NewGameRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
    const auto flow = lines_starting(run.log, "flow: ");
    EXPECT_EQ(flow, (std::vector<std::string>{"flow: front end", "flow: the shell starts a new game as Rosalyn (Rosalyn)"}))
        << run.log;
    const std::size_t started = run.log.find("flow: the shell starts a new game");
    EXPECT_NE(run.log.find("\ngame saved to kq-alpha-save.toml (", started), std::string::npos) << run.log;
    // The first contract's scripts run in play, on their own clock.
    const auto contract = lines_starting(run.mission_log, "  print contract: ");
    EXPECT_EQ(contract, (std::vector<std::string>{"  print contract: the first contract boots",
                                                  "  print contract: Integer(1) s of the scripts",
                                                  "  print contract: Integer(2) s of the scripts",
                                                  "  print contract: Integer(3) s of the scripts"}))
        << run.mission_log;
    // The game's HUD starts with its scripts, and its GUI hears the save icon show and hide.
    EXPECT_EQ(run.hud_log.find("archive: "), std::string::npos) << run.hud_log;
    const auto gui = lines_starting(run.hud_log, "  print gui: ");
    EXPECT_EQ(gui, (std::vector<std::string>{"  print gui: the save icon shows", "  print gui: the save icon hides"}))
        << run.hud_log;
    // Her PDA key opens the PDA: the scripts hear it, and the HUD, asked for it, draws it itself,
    // as these scripts have no top bar of their own.
    const auto posted = lines_starting(run.log, "mission: posted ");
    EXPECT_EQ(posted, (std::vector<std::string>{"mission: posted \"PDA Open\", 0 script events waiting for it"}))
        << run.log;
    const auto pda = lines_starting(run.hud_log, "PDA: ");
    EXPECT_EQ(pda, (std::vector<std::string>{"PDA: its script did not open it; drawn directly"})) << run.hud_log;
    std::vector<std::string> lines = flow;
    for (const auto* part : {&contract, &gui, &posted, &pda}) lines.insert(lines.end(), part->begin(), part->end());
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
