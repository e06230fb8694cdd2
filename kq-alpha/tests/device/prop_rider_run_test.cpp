// The soldier the mission scripts seat on a prop, in the mission run on the fixture kit's small
// island with its sentry post: the contract loads the post's layer, the host seats the post's
// template's rider as a member of the post, and the mission session hands that seat to the game,
// whose riders step resolves the post's seat to the node of its model and draws him there in
// her standing clip. Two runs at once log the same lines and draw the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_sentry.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/text.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;
namespace island = kq::assets::testing::small_island;

constexpr const char* kSentryContract = R"(
Tq.LoadLayer('beach')
Tq.LoadLayer('sentry_post')
)";

TEST(PropRiderRun, TheScriptsSentryIsDrawnOnHisPostTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions options;
  options.sentry_post = true;
  options.extra_blocks = kq::alpha::testing::flag_contract_blocks(kSentryContract);
  kq::assets::testing::write_small_island(dir / "island", options);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture, {"--mission", "--hijack", "--mission-seconds", "5"});
  });
  const std::uint32_t seat = kq::assets::hash_name("seat_gunner");
  const std::string pose = kq::format("clip {:08x} at [0.00, 1.20, 0.00]", island::kHeroIdle);
  const std::vector<std::string> want = {
      kq::format("seat: prop fixture sentry post: seat {:08x} hardpoint {:08x} at [0.00, 1.20, 0.00], clip {:08x}",
                 seat, island::kSentrySeatNode, island::kHeroIdle),
      kq::format("rider: prop 0x10f0 model {:08x} seat {:08x}: {}", island::kSentryModel, seat, pose),
      kq::format("rider: fixture_sentry (0x40000001) sits on prop 0x10f0, clip {:08x}", island::kHeroIdle),
  };
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (const std::string& l : lines_starting(run.err, ""))
      if (l.starts_with("seat: prop ") || l.starts_with("rider: ")) lines.push_back(l);
    EXPECT_EQ(lines, want) << run.err;
    seen.push_back(std::move(lines));
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
