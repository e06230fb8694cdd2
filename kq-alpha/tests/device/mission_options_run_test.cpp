// The mission run's options that act after the contract, through the program on the fixture kit's
// small island: a contract completed once she stands by a flag 12 m off, whose flag offers a
// "Talk" action. Each option's run logs its own lines; two runs at once log the same lines and
// write the same picture. Each option is a suite of its own, so that they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::read_all;
using kq::alpha::testing::run_twice_at_once;

const std::string kContract = R"(
Tq.LoadLayer('beach')
Marker.AddBlip(32, 'objective')
Tq.AddContextAction(32, 'Talk')
)" + std::string(kq::alpha::testing::kCompletedAtTheBeachFlag);

struct OptionRun {
  std::vector<std::string> options;
  std::string word;   // the option's lines start with it
  std::string first;  // the first of them starts with this
  std::string later;  // and a later one, when given, starts with this
};

void PrintTo(const OptionRun& r, std::ostream* os) { *os << r.options[0]; }

class MissionOptions : public ::testing::TestWithParam<OptionRun> {};

TEST_P(MissionOptions, AfterTheFixtureContractTwiceAlike) {
  const OptionRun& r = GetParam();
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  // The flag stands on the sand, where she can reach its action.
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract, {212, 7, 200});
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    std::vector<std::string> options{"--mission", "--autoplay", "--contracts", "1"};
    options.insert(options.end(), r.options.begin(), r.options.end());
    return picture_run_args(dir / "island", picture, options);
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(lines_starting(run.err, "autoplay: contract 1 completed after ").empty()) << run.err;
    const auto lines = lines_starting(run.err, r.word);
    ASSERT_FALSE(lines.empty()) << r.options[0] << "\n" << run.err;
    EXPECT_TRUE(lines[0].starts_with(r.first)) << lines[0];
    if (!r.later.empty())
      EXPECT_TRUE(std::any_of(lines.begin() + 1, lines.end(), [&](const std::string& l) { return l.starts_with(r.later); }))
          << r.later << "\n" << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]) << r.options[0];
  EXPECT_EQ(read_all(runs[0].dir / runs[0].picture), read_all(runs[1].dir / runs[1].picture)) << r.options[0];
}

// Her health is set at tick 480, which the run reaches only when it lasts longer.
INSTANTIATE_TEST_SUITE_P(Hurt, MissionOptions,
                         ::testing::Values(OptionRun{{"--after-contract", "12", "--hurt", "50", "--mission-seconds", "30"},
                                                     "hurt: ",
                                                     "hurt: her health 100.0 -> 50.0"}));
// The fixture's scripts give no medevac answer, so the menu's Medevac is not confirmed.
INSTANTIATE_TEST_SUITE_P(Medevac, MissionOptions,
                         ::testing::Values(OptionRun{{"--after-contract", "6", "--medevac", "2", "--mission-seconds", "60"},
                                                     "medevac-check: ",
                                                     "medevac-check: at ["}));
// Nobody the scripts know stands under the first marker, and the support menu has no helicopter.
INSTANTIATE_TEST_SUITE_P(
    Verify, MissionOptions,
    ::testing::Values(OptionRun{{"--after-contract", "6", "--bash-target", "2k", "--mission-seconds", "60"},
                                "verify-check: ",
                                "verify-check: none of [20] is a person here"},
                      OptionRun{{"--after-contract", "6", "--call-extraction", "2", "--mission-seconds", "60"},
                                "verify-check: ",
                                "verify-check: no extraction helicopter in the support menu"}));

// The flag's action is offered once she is put by it, and the use key takes it.
INSTANTIATE_TEST_SUITE_P(Context, MissionOptions,
                         ::testing::Values(OptionRun{{"--after-contract", "14", "--context", "Talk", "--mission-seconds", "30"},
                                                     "context-check: ",
                                                     "context-check: \"Talk\" offered at 0x20 ([212.0, 7.0, 200.0]): she is put by it",
                                                     "context-check: 10 s after taking \"Talk\" (at ["}));

}  // namespace
