// A faction's reporter in the mission run, on the fixture kit's small island with the guerillas'
// camp: the contract is completed by the beach flag, the bash-target check names the nearer
// guerilla, puts her by him and kills him, and the other guerilla, the one left of that faction
// within reach, goes to report her. The contract's report callback closes a report that got
// through as completed, so the faction manager is done with him; a callback that never closes it
// leaves him waiting until he is given up at 30 s. Two runs at once log the same lines and write
// the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/text.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;
namespace island = kq::assets::testing::small_island;

// Stage 1 of the callback is a reporter who got through.
const std::string kCompletingContract = R"(
Tq.LoadLayer('beach')
Tq.LoadLayer('guerilla_camp')
Marker.AddBlip(32, 'objective')
Report.Init({Callback = function(guid, stage)
  if stage == 1 then Report.Completed(guid) end
end})
)" + std::string(kq::alpha::testing::kCompletedAtTheBeachFlag);

// A faction manager that never closes a report: the reporter who got through is given up at 30 s.
const std::string kNeverClosingContract = R"(
Tq.LoadLayer('beach')
Tq.LoadLayer('guerilla_camp')
Marker.AddBlip(32, 'objective')
Report.Init({Callback = function(guid, stage) end})
)" + std::string(kq::alpha::testing::kCompletedAtTheBeachFlag);

std::vector<std::string> reporter_lines(const std::string& err) {
  std::vector<std::string> out;
  for (const char* head : {"mission: 0x", "mission: reporter ", "mission: the faction manager "})
    for (const auto& l : lines_starting(err, head)) out.push_back(l);
  return out;
}

TEST(FactionReporterRun, TheOtherGuerillaReportsTheKillingTwiceAlike) {
  const std::string near = kq::format("{:#x}", island::kGuerillaNear);
  const std::string far = kq::format("{:#x}", island::kGuerillaFar);
  const struct {
    const char* what;
    const std::string& contract;
    const char* after_contract;
    std::vector<std::string> expected;
  } cases[] = {
      {"the report is closed",
       kCompletingContract,
       "24",
       {kq::format("mission: {} of Guerilla goes to report her (DestroyPerson)", far),
        kq::format("mission: reporter {} got through", far),
        kq::format("mission: the faction manager is done with reporter {} (reported: true)", far)}},
      {"the report is never closed",
       kNeverClosingContract,
       "48",
       {kq::format("mission: {} of Guerilla goes to report her (DestroyPerson)", far),
        kq::format("mission: reporter {} got through", far),
        kq::format("mission: reporter {} was stopped before he reported", far),
        kq::format("mission: the faction manager is done with reporter {} (reported: false)", far)}},
  };
  for (const auto& c : cases) {
    kq::alpha::testing::TempDir dir;
    kq::assets::testing::SmallIslandOptions options;
    options.guerilla_camp = true;
    options.extra_blocks = kq::alpha::testing::flag_contract_blocks(c.contract, {212, 7, 200});
    kq::assets::testing::write_small_island(dir / "island", options);
    const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
      return picture_run_args(dir / "island", picture,
                              {"--mission", "--autoplay", "--contracts", "1", "--after-contract",
                               c.after_contract, "--bash-target", "12d", "--mission-seconds", "120"});
    });
    std::vector<std::vector<std::string>> seen;
    for (const auto& run : runs) {
      ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
      EXPECT_FALSE(lines_starting(run.err, "autoplay: contract 1 completed after ").empty())
          << c.what << "\n" << run.err;
      const auto verify = lines_starting(run.err, "verify-check: ");
      ASSERT_GE(verify.size(), 3u) << c.what << "\n" << run.err;
      EXPECT_TRUE(verify[0].starts_with("verify-check: names " + near + " (")) << c.what << "\n" << run.err;
      EXPECT_EQ(verify.back(), kq::format("verify-check: Some({}) is killed", island::kGuerillaNear))
          << c.what << "\n" << run.err;
      EXPECT_EQ(reporter_lines(run.err), c.expected) << c.what << "\n" << run.err;
      EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << c.what << "\n" << run.err;
      auto lines = verify;
      for (const auto& l : lines_starting(run.err, "mission: ")) lines.push_back(l);
      seen.push_back(lines);
    }
    EXPECT_EQ(seen[0], seen[1]) << c.what;
    EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << c.what << ": the two runs' pictures differ";
  }
}

}  // namespace
