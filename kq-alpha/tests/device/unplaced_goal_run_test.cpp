// A contract's layer whose object stands at no place (its x is not a number) in the mission
// run on the small island: the scripts send a soldier of theirs to it, and the people refuse
// the point, said in a line; sent on to the beach flag a second later he goes from where he
// stood, a place of finite numbers. Two runs at once log the same lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;

// 0x21 ("Nowhere") is the layer's unplaced object, 0x20 the beach flag. The soldier the
// scripts send is their own, spawned beside her once his kind has come in: a story spawn
// finds no kind while it loads (a first one, further off, brings it in).
constexpr const char* kNowhereContract = R"(
Tq.LoadLayer('beach')
Tq.Spawn('vz_hum_soldier_fixture', 230, 7, 230, 0)
Event.Create('TimerRelative', {2}, function()
  local soldier = Tq.Spawn('vz_hum_soldier_fixture', 206, 7, 200, 0)
  Event.Create('TimerRelative', {2}, function()
    Ai.Goal({AIGuid = soldier, Goal = 'MoveTo', Location = {0, 0, 0}, Target = 33})
    Event.Create('TimerRelative', {1}, function()
      Ai.Goal({AIGuid = soldier, Goal = 'MoveTo', Location = {0, 0, 0}, Target = 32})
    end)
  end)
end)
)";

TEST(UnplacedGoalRun, ThePeopleRefuseAGoalPointThatIsNoPlaceAndHeKeepsAFinitePlaceTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.fighting_soldier = true;
  const float nowhere = std::numeric_limits<float>::quiet_NaN();
  island.extra_blocks = {kq::alpha::testing::placed_layer_block(
                             "data\\beach_P1_Q1.block",
                             {{0x20, "Beach Flag", {212, 7, 200}}, {0x21, "Nowhere", {nowhere, 7, 200}}}),
                         kq::alpha::testing::boot_script(kNowhereContract)};
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = kq::alpha::testing::run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return kq::alpha::testing::picture_run_args(dir / "island", picture, {"--mission", "--mission-seconds", "12"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> refused, sent;
    for (const auto& line : lines_starting(run.err, "people: ")) {
      if (line.find(" sent along 1 points, point 0 at [") != std::string::npos) refused.push_back(line);
      if (line.find(" sent from [") != std::string::npos) sent.push_back(line);
    }
    ASSERT_EQ(refused.size(), 1u) << run.err;
    EXPECT_NE(refused[0].find("[NaN, 7.0, 200.0]"), std::string::npos) << refused[0];
    EXPECT_TRUE(refused[0].ends_with("not a place: refused")) << refused[0];
    // Sent on to the flag, he goes from a place of finite numbers.
    ASSERT_EQ(sent.size(), 1u) << run.err;
    float x = 0, y = 0, z = 0;
    const auto from = sent[0].find(" sent from [");
    ASSERT_EQ(std::sscanf(sent[0].c_str() + from, " sent from [%f, %f, %f]", &x, &y, &z), 3) << sent[0];
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << sent[0];
    EXPECT_NE(sent[0].find("along 1 points, first [212.0, 7.0, 200.0]"), std::string::npos) << sent[0];
    // At the run's end every story character stands somewhere.
    const auto standing = lines_starting(run.err, "mission: story character ");
    ASSERT_FALSE(standing.empty()) << run.err;
    for (const auto& line : standing) EXPECT_EQ(line.find("NaN"), std::string::npos) << line;
    seen.push_back(refused);
    for (const auto& line : lines_starting(run.err, "mission: 0x")) seen.back().push_back(line);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
