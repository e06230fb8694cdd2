// The program's front-end picture probe on the fixture kit's small island with its shell.wad:
// the menus come up on their HUD thread, the scripted keys reach them, and the menu pictures
// are written beside the screenshot path.
#include <gtest/gtest.h>

#include <fstream>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/small_island_shell.hpp"
#include "kq-core/text.hpp"

namespace {

namespace fs = std::filesystem;
namespace sh = kq::assets::testing::small_island_shell;
using kq::alpha::testing::run_program_in;

constexpr std::uint32_t kWidth = 96, kHeight = 64;

bool has_line(const std::string& err, std::string_view line) {
  return err.find(kq::format("{}\n", line)) != std::string::npos;
}

struct ProbeIsland {
  kq::alpha::testing::TempDir dir;
  ProbeIsland() {
    kq::assets::testing::write_small_island(dir / "island");
    kq::assets::testing::write_small_island_shell(dir / "island");
    std::ofstream(dir / "kq-alpha.toml") << "";
  }
  kq::alpha::testing::ProgramRun probe(std::vector<std::string> extra) {
    std::vector<std::string> args{"--install",  (dir / "island").string(),
                                  "--front-end", "--screenshot",
                                  "menu.ppm",    "--size",
                                  kq::format("{}x{}", kWidth, kHeight)};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_program_in(dir.path(), args, {{"ASAN_OPTIONS", "detect_leaks=0"}});
  }
};

TEST(FrontEndProbePicture, TheMenusComeUpAndArePictured) {
  ProbeIsland island;
  // Enter starts the shell; N then starts a new game, which takes a picture of its own.
  const auto run = island.probe({"--shell-key", "13", "--shell-key", std::to_string(sh::kNewGameKey)});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has_line(run.err, "front end: 0 saves listed")) << run.err;
  EXPECT_TRUE(has_line(run.err, "front end: the menus are up after 0.0 s")) << run.err;
  EXPECT_TRUE(has_line(run.err, "front end: key 13 at 3.1 s")) << run.err;
  EXPECT_TRUE(has_line(run.err, "front end: a new game as Rosalyn (Rosalyn)")) << run.err;
  for (const char* name : {"menu-front-0.ppm", "menu-front-1.ppm", "menu-front-2.ppm", "menu-front-3.ppm"}) {
    EXPECT_TRUE(has_line(run.err, kq::format("front end: pictured {}", name))) << run.err;
    const std::string bytes = kq::alpha::testing::read_all(island.dir / name);
    const std::string head = kq::format("P6\n{} {}\n255\n", kWidth, kHeight);
    ASSERT_TRUE(bytes.starts_with(head)) << name;
    ASSERT_EQ(bytes.size(), head.size() + std::size_t{kWidth} * kHeight * 3) << name;
    // The island's menu movie draws nothing of its own: the front-end screen's opaque black
    // fill covers the whole picture, with no sky of the scene beneath showing through.
    EXPECT_EQ(bytes.find_first_not_of('\0', head.size()), std::string::npos) << name;
  }
  EXPECT_TRUE(has_line(run.err, "front end: done after 8.1 s")) << run.err;
}

TEST(FrontEndProbePicture, LoadGameOfAMissingSaveFailsTheProbe) {
  ProbeIsland island;
  const auto run = island.probe({"--shell-key", "13", "--shell-key", std::to_string(sh::kLoadKey)});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(has_line(run.err, kq::format("front end: Load Game: slot {}", sh::kLoadSlot))) << run.err;
  EXPECT_TRUE(run.err.find("Error: ") != std::string::npos) << run.err;
}

TEST(FrontEndProbePicture, WithoutItsShellTheProbeFails) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  std::ofstream(dir / "kq-alpha.toml") << "";
  const auto run = run_program_in(dir.path(),
                                  {"--install", (dir / "island").string(), "--front-end",
                                   "--screenshot", "menu.ppm", "--size", "32x32"},
                                  {{"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.err.ends_with("Error: the front end's menus could not start: their HUD thread stopped\n"))
      << run.err;
  EXPECT_FALSE(fs::exists(dir / "menu-front-0.ppm"));
}

}  // namespace
