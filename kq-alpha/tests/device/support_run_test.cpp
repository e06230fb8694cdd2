// The mission run's `--support` through the program on the fixture kit's small island. The
// session calls the items in once she has been held for 10 s on foot; she is held while her
// arrival's loading is unfinished, which on the small island lasts only while the scripts keep
// their loading screen up. The contract here keeps it up for 14 s; the scripts' support comes
// in as a mission driver (the jet flyover, flown over the usual spawn when called in). Two
// runs at once log the same lines and write the same picture; without the scripts' hold the
// call never comes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "kq-alpha/tests/mission/support_shop_scripts.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

// From the first second on, the loading screen is asked for every half second, 28 times.
constexpr const char* kHeldContract = R"(
Tq.LoadLayer('beach')
local asked = 0
local function hold()
  asked = asked + 1
  Net.SetLoadingScreen(true)
  if asked < 28 then Event.Create('TimerRelative', {0.5}, hold) end
end
Event.Create('TimerRelative', {1}, hold)
)";

constexpr const char* kFreeContract = R"(
Tq.LoadLayer('beach')
)";

std::array<kq::alpha::testing::PairedRun, 2> support_runs(const kq::alpha::testing::TempDir& dir,
                                                           const char* contract) {
  kq::assets::testing::SmallIslandOptions island;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(contract);
  kq::assets::testing::write_small_island(dir / "island", island);
  std::ofstream(dir / "support.lua") << kq::alpha::testing::kSupportShopScripts;
  return run_twice_at_once(dir / "runs", [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture,
                            {"--mission", "--mission-driver", (dir / "support.lua").string(), "--support",
                             "flyby", "--mission-seconds", "20"});
  });
}

std::vector<std::string> support_lines(const std::string& err) {
  return kq::alpha::testing::masked_lines(err, {"mission: support ", "mission: flyby", "arrival: "},
                                          kq::alpha::testing::mission_wall_clock_masks());
}

TEST(SupportRun, HeldTenSecondsSheHasTheFlyoverCalledInTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  const auto runs = support_runs(dir, kHeldContract);
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto called = lines_starting(run.err, "mission: support ");
    ASSERT_EQ(called.size(), 1u) << run.err;
    EXPECT_EQ(called[0], "mission: support flyby called in: true") << run.err;
    seen.push_back(support_lines(run.err));
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs));
}

TEST(SupportRun, NeverHeldTheCallNeverComes) {
  kq::alpha::testing::TempDir dir;
  const auto runs = support_runs(dir, kFreeContract);
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "mission: support ").empty()) << run.err;
  }
}

}  // namespace
