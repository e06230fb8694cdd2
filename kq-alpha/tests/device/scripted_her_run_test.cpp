// The mission run on the fixture kit's small island with `--fire`: she holds fire the whole
// run. A contract that puts her weapons away leaves her combat controls neutral, so she fires
// no round, and the camera shot it sets on the beach's flag is taken by the game's camera; with
// her weapons in her hands she fires, and the camera stays hers. Two runs at once log the same
// lines and write the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

// As the contract starts the scripts put her weapons away and set a shot from over her right
// shoulder looking at the beach's flag (0x20) for the rest of the run.
constexpr const char* kWeaponsAwayContract = R"(
Tq.LoadLayer('beach')
Human.DisableWeapons(1)
Camera.SetShot(0, 'ShotRight', 1, 32)
)";

constexpr const char* kArmedContract = R"(
Tq.LoadLayer('beach')
)";

std::array<kq::alpha::testing::PairedRun, 2> held_fire_runs(const kq::alpha::testing::TempDir& dir,
                                                             const char* contract) {
  kq::assets::testing::SmallIslandOptions island;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(contract);
  kq::assets::testing::write_small_island(dir / "island", island);
  return run_twice_at_once(dir / "runs", [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture, {"--mission", "--fire", "--mission-seconds", "6"});
  });
}

std::vector<std::string> held_fire_lines(const std::string& err) {
  return kq::alpha::testing::masked_lines(err, {"mission: her weapons ", "mission: camera shot ", "mission run: "});
}

TEST(ScriptedHer, WithHerWeaponsPutAwaySheFiresNoRoundAndTheScriptsShotIsTheCameraTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  const auto runs = held_fire_runs(dir, kWeaponsAwayContract);
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = held_fire_lines(run.err);
    ASSERT_EQ(lines.size(), 4u) << run.err;
    EXPECT_EQ(lines[0], "mission: her weapons put away");
    EXPECT_EQ(lines[1], "mission: camera shot ShotRight from 0x1 to 0x20");
    // Over her right shoulder (she stands at the usual spawn facing +z) at the flag's foot
    // raised 1.5 m.
    EXPECT_TRUE(lines[2].starts_with("mission run: the scripts' camera shot from [") &&
                lines[2].ends_with(" looking at [212.0, 1.5, 200.0]"))
        << lines[2];
    EXPECT_EQ(lines[3], "mission run: she held fire: 0 rounds fired, 30 in her clip");
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

TEST(ScriptedHer, WithHerWeaponsInHerHandsSheFiresAndKeepsHerCameraTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  const auto runs = held_fire_runs(dir, kArmedContract);
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = held_fire_lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("mission run: she held fire: ")) << lines[0];
    EXPECT_EQ(lines[0].find(": 0 rounds fired"), std::string::npos) << lines[0];
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
