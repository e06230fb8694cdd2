// The window on the small island with keys and clicks typed by the test (KQ_TEST_KEYS), each
// before a frame of the loop's own count, under an X server of each run's own: the developer
// keys act as a player's would, the cheat menu's switch holds her ammunition, and a restart
// starts the program again into the same standard error. A frame steps at most 16 ticks, so a
// key typed before frame F comes within the first 16 F ticks, well before the tick limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kq-alpha/tests/device/keys_launch.hpp"
#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

// F3 turns the back-face culling off and on again; each press makes every material the scene
// has made so far again, and none fails.
TEST(WindowKeys, F3TurnsTheCullingOffAndOnTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  const std::string keys = "1 focus; 10 key F3; 20 key F3";
  KeysLaunch first(dir.path() / "a", {"--spawn", "10,10"}, keys, 600);
  KeysLaunch second(dir.path() / "b", {"--spawn", "10,10"}, keys, 600);
  const KeysRun runs[] = {first.finish(), second.finish()};
  for (const KeysRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(lines_starting(run.log, "back-face culling "),
              (std::vector<std::string>{"back-face culling off", "back-face culling on"}))
        << run.log;
    EXPECT_EQ(run.log.find("culling toggle failed"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
  }
}

// F7 opens the cheat menu; a click on its Player tab and one on its endless ammunition switch
// turn the switch on; Escape closes the menu and she fires her rifle for 100 frames; F5 saves.
// With the switch her clip is full in the save, as every tick refills it; without, she spent
// rounds. The menu's places are those of the toolkit's layout in a 640x480 window, each state
// reached in a counted frame.
TEST(WindowCheats, TheCheatMenusEndlessAmmunitionHoldsHerClipWhileSheFiresTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  const std::string open_menu = "1 focus; 30 key F7; 45 pointer 267 213; 50 click; 70 pointer 50 216; ";
  const std::string fire_and_save = "90 key Escape; 100 click 100; 220 key F5; 230 close";
  const std::vector<std::string> at{"--spawn", "10,10"};
  // The close ends each window; the tick limit only stops a window that hangs.
  KeysLaunch first(dir.path() / "a", at, open_menu + "75 click; " + fire_and_save, 1'000'000, "640x480");
  KeysLaunch second(dir.path() / "b", at, open_menu + "75 click; " + fire_and_save, 1'000'000, "640x480");
  KeysLaunch plain(dir.path() / "plain", at, open_menu + fire_and_save, 1'000'000, "640x480");
  const KeysRun runs[] = {first.finish(), second.finish(), plain.finish()};
  const fs::path folders[] = {first.dir(), second.dir(), plain.dir()};
  std::vector<std::string> rifles;
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    const KeysRun& run = runs[i];
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("\ncheats: 0 weapons, 0 vehicles, 0 support items\n"), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("\ngame saved to kq-alpha-save.toml"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
    const auto rifle = lines_starting(read_file(folders[i] / "kq-alpha-save.toml"), "rifle = ");
    ASSERT_EQ(rifle.size(), 1u) << run.log;
    rifles.push_back(rifle[0]);
  }
  for (const KeysRun* run : {&runs[0], &runs[1]})
    EXPECT_EQ(lines_starting(run->log, "cheat: "), (std::vector<std::string>{"cheat: Infinite ammo on."}))
        << run->log;
  EXPECT_EQ(lines_starting(runs[2].log, "cheat: "), std::vector<std::string>{}) << runs[2].log;
  EXPECT_EQ(rifles[0], "rifle = [30, 270]");
  EXPECT_EQ(rifles[1], rifles[0]);
  // Without the switch she spent rounds of her clip of 30.
  unsigned clip = 30;
  ASSERT_EQ(std::sscanf(rifles[2].c_str(), "rifle = [%u,", &clip), 1) << rifles[2];
  EXPECT_LT(clip, 30u) << rifles[2] << "\n" << runs[2].log;
}

// F9 finds the quick save holding the scripts' data, which scripts already running cannot take:
// the program starts itself again with --load and the save, into the same standard error, and
// the new program puts her where the save has her.
TEST(WindowRestart, LoadingASaveWithTheScriptsDataStartsTheProgramAgainFromIt) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  const fs::path at = dir.path() / "restart";
  fs::create_directories(at);
  std::ofstream(at / "kq-alpha-save.toml")
      << "version = 1\nhero = \"rosalyn\"\nvehicles = []\nkilled = []\nscripts = \"return { }\"\n\n"
         "[player]\nposition = [215.0, 7.0, 205.0]\nfacing = 0.0\nyaw = 0.0\npitch = -0.2\n"
         "hp = 100.0\nweapon = \"rifle\"\nsecond = \"rpg\"\nlauncher = [1, 3]\ngrenades = 9\n"
         "rifle = [30, 270]\nguns = [\"Carbine\", \"RPG\"]\nexplosives = [0, 0, 0]\n";
  KeysLaunch launch(at, {"--spawn", "200,200", "--mission"}, "1 focus; 10 key F9", 400);
  const KeysRun run = launch.finish();
  ASSERT_EQ(run.status, 0) << run.log;
  const std::size_t asked =
      run.log.find("load: kq-alpha-save.toml has the scripts' data: the game starts again from it\n");
  ASSERT_NE(asked, std::string::npos) << run.log;
  const std::size_t started =
      run.log.find("\nload: started again with --load kq-alpha-save.toml\n", asked);
  ASSERT_NE(started, std::string::npos) << run.log;
  // The first launch put her at the spawn; the program started again, at the save's place.
  EXPECT_EQ(lines_starting(run.log, "display: start ").size(), 2u) << run.log;
  const std::size_t again = run.log.find("\ndisplay: start ", started);
  ASSERT_NE(again, std::string::npos) << run.log;
  EXPECT_LT(run.log.find("music: region none at (200, 200)"), started) << run.log;
  EXPECT_NE(run.log.find("music: region none at (215, 205)", again), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("\nmission log: ", again), std::string::npos) << run.log;
  // The keys were the first launch's: the program started again typed none, so it loaded nothing.
  EXPECT_EQ(run.log.find("has the scripts' data", started), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
}


// The game's pause menu as the fixture keeps it: the scripts' dialog module, which the HUD
// imports as it starts, hears the pause and asks at once for the game's unloading, as the
// menu's Quit does.
kq::assets::testing::WadBlockSpec pause_quit_gui_block() {
  namespace at = kq::assets::testing;
  constexpr const char* kGuiManager = R"(
Event.Create('GuiGameStateChange', {}, function(state, edge)
  if state == 'Pause' and edge == 'Enter' then Sys.RequestGameState('unloading') end
end)
)";
  auto parsed = kq::assets::parse_lua_chunk(at::compile_lua(kGuiManager, "=ZuvGuiDialogBox"));
  EXPECT_TRUE(parsed);
  at::LuaLayout layout;
  layout.size_t_size = 4;
  return at::block_spec(
      "data\\gui.block",
      {at::BlockEntry{kq::assets::hash_name("zuvguidialogbox"), kq::game::kScriptType, 0,
                      at::build_ucfx({at::ucfx_node(
                          "SCRP", {at::ucfx_leaf("BINN", at::write_lua_chunk(*parsed, layout))})})}});
}

// The whole game (no boot movies; the front end waits behind the game): Escape opens the pause
// window, the game's pause menu quits, and with the front end up the program starts itself
// again at the front end, into the same standard error. The restarted program types no keys.
TEST(WindowRestart, QuittingTheWholeGamesPauseMenuStartsTheProgramAgainAtTheFrontEndTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.loading_screen = true;
  island.extra_blocks.push_back(pause_quit_gui_block());
  const std::string keys = "1 focus; 20 key Escape";
  KeysLaunch first(dir.path() / "a", {"--no-boot"}, keys, 400, "160x120", island);
  KeysLaunch second(dir.path() / "b", {"--no-boot"}, keys, 400, "160x120", island);
  const KeysRun runs[] = {first.finish(), second.finish()};
  std::vector<std::vector<std::string>> ways;
  for (const KeysRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.log;
    // The pause window told the scripts of the pause, and their quit came back as the front end's.
    const std::size_t quit = run.log.find("\npause: Quit: back to the front end\n");
    ASSERT_NE(quit, std::string::npos) << run.log;
    EXPECT_LT(run.log.find("\nmouse: free, pointer shown (menus)\n"), quit) << run.log;
    const std::size_t started = run.log.find("\nquit: started again at the front end\n", quit);
    ASSERT_NE(started, std::string::npos) << run.log;
    // The first program played at once; the one started again shows the front end.
    EXPECT_EQ(run.log.find("\nflow: front end\n"), run.log.find("\nflow: front end\n", started)) << run.log;
    EXPECT_NE(run.log.find("\nflow: front end\n", started), std::string::npos) << run.log;
    EXPECT_EQ(lines_starting(run.log, "display: start ").size(), 2u) << run.log;
    EXPECT_EQ(lines_starting(run.log, "pause: Quit").size(), 1u) << run.log;
    EXPECT_EQ(run.log.find("could not start again"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
    std::vector<std::string> way;
    for (const char* prefix : {"pause: ", "quit: ", "flow: ", "display: start ", "mouse: "})
      for (auto& line : lines_starting(run.log, prefix)) way.push_back(line);
    ways.push_back(std::move(way));
  }
  EXPECT_EQ(ways[0], ways[1]);
}

}  // namespace
