// What the world step hands on, shown in the picture run on the fixture kit's small island:
// the barracks' soldier shot dead leaves her reaction to the kill and his script events
// waiting for the sounds and the scripts; the barrels' blast leaves none of its combat cues
// behind. Two runs log the same. Each run is a suite of its own, so that they run side by
// side.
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

TEST(TickListsAfterTheFight, HerReactionAndHisEventsWaitTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.fighting_soldier = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--fight", "--fight-wait", "1"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_starting(run.err, "tick lists: ");
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // His hits on her and her kill; every hit on him that he lived through, then his death.
    std::string events;
    for (int i = 0; i < 11; ++i) events += "\"DamagePerson\", ";
    EXPECT_EQ(lines[0],
              "tick lists: her reactions [Hurt, Kill], the people's events [" + events +
                  "\"DestroyPerson\"], 0 combat cues left untaken, 0 effect requests dropped")
        << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

// The island sets up no particle library, so the effects phase drops the requests the blast's
// cues became; what shows is that none of the cues is left over from the ticks they came in.
TEST(CuesOfTheBarrelsBlast, TheEffectsPhaseTakesThemEveryTickTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.barrels_explode = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--blast", "--fight-wait", "1"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = lines_starting(run.err, "blast: 1 blasts, ");
    ASSERT_EQ(lines.size(), 1u) << run.err;
    const auto lists = lines_starting(run.err, "tick lists: ");
    ASSERT_EQ(lists.size(), 1u) << run.err;
    EXPECT_EQ(lists[0],
              "tick lists: her reactions [], the people's events [], 0 combat cues left untaken, 0 "
              "effect requests dropped")
        << run.err;
    lines.push_back(lists[0]);
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
