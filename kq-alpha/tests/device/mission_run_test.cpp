// The mission run with self-play on the fixture kit's small island, whose archive carries a
// contract of its own: a flag 12 m from her start marked as the objective; the contract is
// completed and a save asked for once she stands by it. Self-play walks her there, the run
// plays on for its after-contract seconds, and two runs at once log the same lines (the
// wall-clock seconds masked) and write the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::read_all;
using kq::alpha::testing::run_twice_at_once;

constexpr const char* kContract = R"(
Tq.LoadLayer('beach')
Marker.AddBlip(32, 'objective')
Event.Create('TimerRelative', {0.5}, function() Player.SetOutfit(1, 'Jungle') end)
local function check()
  local x, y, z = Object.GetPosition(1)
  if x and (x - 212) * (x - 212) + (z - 200) * (z - 200) < 9 then
    Tq.ContractCompleted()
    Tq.SaveGame('Beach')
  else
    Event.Create('TimerRelative', {0.5}, check)
  end
end
Event.Create('TimerRelative', {0.5}, check)
)";

// The run's own lines, with the wall-clock seconds masked.
std::vector<std::string> run_lines(const std::string& err) {
  return kq::alpha::testing::masked_lines(err, {"mission", "autoplay", "outfit: "},
                                          kq::alpha::testing::mission_wall_clock_masks());
}

bool has(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(MissionRun, SelfPlayCompletesTheFixtureContractTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract);
  kq::assets::testing::write_small_island(dir / "island", island);

  // Each run has its folder of its own, so neither finds the other's save.
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name,
                            {"--mission", "--autoplay", "--contracts", "1", "--after-contract", "2",
                             "--mission-seconds", "60"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run_lines(run.err);
    EXPECT_TRUE(has(lines, "mission scripts running after #")) << run.err;
    EXPECT_TRUE(has(lines, ": going to Beach Flag (0x20, objective), ")) << run.err;
    EXPECT_TRUE(has(lines, "outfit: rosalyn dressed as Jungle")) << run.err;
    // Her record takes the labels of her template in the island's type database.
    EXPECT_TRUE(has(lines, "mission: the scripts' player is Rosalyn, 100 health, 2 labels from template Lyn"))
        << run.err;
    EXPECT_TRUE(has(lines, "autoplay: contract 1 completed after ")) << run.err;
    EXPECT_TRUE(has(lines, " s played, ")) << run.err;
    EXPECT_FALSE(has(lines, "the contract was not completed")) << run.err;
    EXPECT_TRUE(has(lines, "mission: player at [")) << run.err;
    EXPECT_TRUE(fs::exists(run.dir / "kq-alpha-beach.toml")) << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(read_all(runs[0].dir / runs[0].picture), read_all(runs[1].dir / runs[1].picture));
}

}  // namespace
