// The player's part of the HUD in the picture run on the fixture kit's small island: the
// fixture rifle lies in the barracks layer a metre from her, so the prompt offers it to her
// through the missions' pickup rules. Two runs log the same and paint the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;
using kq::alpha::testing::same_pictures;

TEST(PickupPrompt, TheRifleInHerReachIsOfferedTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.fighting_soldier = true;
  island.rifle_pickup = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name);
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = lines_starting(run.err, "placed: ");
    const auto prompt = lines_starting(run.err, "hud: prompt ");
    EXPECT_EQ(prompt, std::vector<std::string>{"hud: prompt \"Equip Fixture Rifle\""}) << run.err;
    lines.insert(lines.end(), prompt.begin(), prompt.end());
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(same_pictures(runs));
}

}  // namespace
