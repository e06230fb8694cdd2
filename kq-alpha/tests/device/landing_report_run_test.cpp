// The mission run on the fixture kit's small island with its lookout: the contract loads the
// lookout's layer and stands her on its crate, 74 m over the ground, then unloads the layer;
// with no floor within 60 m under her she waits, is put down on the ground, and the landing
// report lists the layer models around her.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_boat.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;
namespace at = kq::assets::testing;

// The landing report's model lines: those that follow its head, each starting with two spaces.
std::vector<std::string> report_models(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  bool after = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("player: landed at ")) {
      after = true;
    } else if (after && line.starts_with("  ")) {
      out.push_back(line);
    } else {
      after = false;
    }
  }
  return out;
}

// The gatehouse's layer stands 30 m from her, so that the report has a model to list. She is
// put on the crate every quarter second until she has stood on it for a second: its body comes
// from the prop worker thread, so two runs may put her up a different number of times, and
// nothing is logged of that; only then is the layer unloaded.
constexpr const char* kLookoutContract = R"(
Tq.LoadLayer('gatehouse')
Tq.LoadLayer('lookout')
local stood = 0
local function up()
  local x, y, z = Object.GetPosition(1)
  if y and y > 80.5 then
    stood = stood + 1
    if stood >= 4 then
      Tq.UnloadLayer('lookout')
      return
    end
  else
    stood = 0
    Object.SetPosition(1, 200, 81.1, 200)
  end
  Event.Create('TimerRelative', {0.25}, up)
end
Event.Create('TimerRelative', {1}, up)
)";

TEST(LandingReport, HerFloorHighUpGoesWithItsLayerAndTheReportListsTheModelsAroundTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  at::SmallIslandOptions island;
  island.gatehouse = true;
  island.lookout = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kLookoutContract);
  at::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir / "runs", [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture, {"--mission", "--mission-seconds", "12"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = kq::alpha::testing::masked_lines(run.err, {"layer lookout: ", "player: "});
    ASSERT_GE(lines.size(), 4u) << run.err;
    EXPECT_EQ(lines[0], "layer lookout: 1 models put up");
    EXPECT_EQ(lines[1],
              "layer lookout: the floor under her at [200.0, 81.0, 200.0] went with it: she waits for what "
              "comes in its place");
    // Once, for the floor that went; the landings on the crate as she is put up log nothing.
    const auto landed = lines_starting(run.err, "player: landed at ");
    ASSERT_EQ(landed.size(), 1u) << run.err;
    EXPECT_EQ(landed[0], "player: landed at [200.0, 7.0, 200.0] after her floor went; 2 layer models within 40 m:");
    // The gatehouse's gate and crate 30 m off; the lookout's crate went with its layer.
    auto models = report_models(run.err);
    ASSERT_EQ(models.size(), 2u) << run.err;
    for (const std::string& m : models) EXPECT_NE(m.find(" layer gatehouse loaded "), std::string::npos) << m;
    models.insert(models.begin(), lines.begin(), lines.end());
    seen.push_back(models);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
