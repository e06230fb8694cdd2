// The game window on the small island under an X server started for the test (Xvfb): the
// program opens its window, runs its ticks and ends as a close would, with exit status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_path.hpp"
#include "kq-alpha/tests/spawned_program.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/small_island_shell.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

TEST(GameWindow, RunsItsTicksUnderXvfbAndClosesCleanly) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir.path() / "island");

  std::vector<std::string> env = window_environment();
  VirtualDisplay x(dir.path(), env);
  ASSERT_TRUE(x.up()) << x.log();

  env.push_back(x.variable());
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("KQ_TEST_TICKS=30");
  int status = -2;
  const pid_t game = spawn_logged({alpha_exe(), "--install", (dir.path() / "island").string(),
                                   "--spawn", "10,10", "--size", "320x200"},
                                  env, dir.path(), dir.path() / "game.log");
  if (game > 0) status = wait_for(game, std::chrono::seconds(240));
  const std::string log = read_file(dir.path() / "game.log");
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("display: start "), std::string::npos) << log;
  EXPECT_NE(log.find("\nadapter: "), std::string::npos) << log;
  EXPECT_NE(log.find("F7 cheat menu) on\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("error: "), std::string::npos) << log;
}

// The whole game on the island with its shell.wad: the boot movies (none to decode) give way
// to the front end, whose menus start on their HUD thread and hold the window until the ticks
// run out.
TEST(GameWindow, TheWholeGameOpensOnItsFrontEndUnderXvfb) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir.path() / "island");
  kq::assets::testing::write_small_island_shell(dir.path() / "island");
  // The program's logs go beside the settings file it finds in its working folder.
  std::ofstream(dir.path() / "kq-alpha.toml") << "";

  std::vector<std::string> env = window_environment();
  VirtualDisplay x(dir.path(), env);
  ASSERT_TRUE(x.up()) << x.log();

  env.push_back(x.variable());
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("KQ_TEST_TICKS=60");
  int status = -2;
  const pid_t game = spawn_logged(
      {alpha_exe(), "--alpha", "--install", (dir.path() / "island").string(), "--size", "320x200"},
      env, dir.path(), dir.path() / "game.log");
  if (game > 0) status = wait_for(game, std::chrono::seconds(240));
  const std::string log = read_file(dir.path() / "game.log");
  ASSERT_EQ(status, 0) << log;
  EXPECT_NE(log.find("F7 cheat menu) off (--dev)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nmovies: "), std::string::npos) << log;
  EXPECT_NE(log.find("\nflow: front end\n"), std::string::npos) << log;
  // Nothing started play: the menus held the window to the end.
  EXPECT_EQ(log.find("flow: new game"), std::string::npos) << log;
  EXPECT_EQ(log.find("flow: the shell starts"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(dir.path() / "kq-alpha-shell.log")) << log;
  EXPECT_EQ(log.find("error: "), std::string::npos) << log;
}

}  // namespace
