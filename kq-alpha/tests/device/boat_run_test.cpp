// The mission run on the fixture kit's small island with its shore and boat: the contract
// spawns the patrol boat, moors it off the shore and seats her at its helm. With an objective
// out at sea self-play drives her there; the boat throws its spray as she goes fast on the
// water and the run pictures the boat, then, once the contract has her get out, the sea
// where she is. Two runs at once log the same lines and write the same pictures. Without an
// objective she sits still in it: the boat is pictured 20 s after she sat down, with no spray.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_boat.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/text.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;
namespace si = kq::assets::testing::small_island;

// The objective's flag, out at sea east of the mooring.
constexpr std::array<float, 3> kFlagAtSea{560, -36, 200};

// The boat is spawned at the first second beside her with her seat asked for; the game parks
// it on free ground in front of her once it has loaded, which the scripts see by its place.
// From the fourth second on (its loading thread is long done by then, so that two runs seat
// her at the same step) they then moor it off the shore, and she is seated in it there. With
// the objective, once she is 95 m out the scripts have her get out and the contract ends.
std::string boat_contract(bool objective) {
  const auto& at = si::kBoatMooring;
  const std::string goal = objective ? R"(
Marker.AddBlip(32, 'objective')
local function out_at_sea()
  local x, y, z = Object.GetPosition(1)
  if x and x > 520 then
    Vehicle.Exit(1)
    Tq.ContractCompleted()
  else
    Event.Create('TimerRelative', {0.5}, out_at_sea)
  end
end
Event.Create('TimerRelative', {0.5}, out_at_sea)
)"
                                     : "";
  return "Tq.LoadLayer('beach')\n" + goal +
         kq::format(R"(
Event.Create('TimerRelative', {{1}}, function()
  local v = Tq.Spawn('{}', 200, 7, 215, 0)
  if not v then return end
  Vehicle.Enter(v, 1, 'seat_driver')
  local function moor()
    local x, y, z = Object.GetPosition(v)
    if x and (x - 200) * (x - 200) + (z - 215) * (z - 215) > 1 then
      Object.SetYaw(v, {})
      Object.SetPosition(v, {}, {}, {})
    else
      Event.Create('TimerRelative', {{0.5}}, moor)
    end
  end
  Event.Create('TimerRelative', {{3}}, moor)
end)
)",
                    si::kPatrolBoatName, si::kBoatMooringYawDegrees * std::numbers::pi_v<float> / 180,
                    at[0], at[1], at[2]);
}

std::array<kq::alpha::testing::PairedRun, 2> boat_runs(const kq::alpha::testing::TempDir& dir, bool objective) {
  kq::assets::testing::SmallIslandOptions island;
  island.shore = true;
  island.boat = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(boat_contract(objective), kFlagAtSea);
  kq::assets::testing::write_small_island(dir / "island", island);
  return run_twice_at_once(dir / "runs", [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture,
                            {"--mission", "--autoplay", "--mission-seconds", "30", "--after-contract", "5"});
  });
}

// Whether the two runs wrote the same picture under `suffix` ("-boat" beside "first.ppm"), byte
// for byte; a missing picture is never alike.
bool same_boat_pictures(const std::array<kq::alpha::testing::PairedRun, 2>& runs, const std::string& suffix) {
  const auto path = [&](const kq::alpha::testing::PairedRun& run) {
    return run.dir / (std::filesystem::path(run.picture).stem().string() + suffix + ".ppm");
  };
  const std::string first = kq::alpha::testing::read_all(path(runs[0]));
  return !first.empty() && first == kq::alpha::testing::read_all(path(runs[1]));
}

std::vector<std::string> boat_lines(const std::string& err) {
  return kq::alpha::testing::masked_lines(
      err, {"mission: she is seated in ", "autoplay: pictured ", "autoplay: the boat's spray as pictured: "});
}

TEST(BoatRun, SelfPlayDrivesHerOutTheSprayFliesAndSheIsPicturedAshoreTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  const auto runs = boat_runs(dir, true);
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = boat_lines(run.err);
    ASSERT_EQ(lines.size(), 4u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("mission: she is seated in Patrol Boat (") && lines[0].ends_with(", afloat"))
        << lines[0];
    // She is driving: the picture is taken once she reaches 12 m/s, well before 20 s.
    EXPECT_TRUE(lines[1].starts_with("autoplay: pictured boat at [") &&
                lines[1].find(" going 12.") != std::string::npos)
        << lines[1];
    EXPECT_TRUE(lines[2].starts_with("autoplay: pictured ashore at [")) << lines[2];
    EXPECT_EQ(lines[3].find("autoplay: the boat's spray as pictured: 0 spray"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[3].find(" and 0 foam"), std::string::npos) << lines[3];
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(same_boat_pictures(runs, "-boat")) << "the two runs' boat pictures differ";
  EXPECT_TRUE(same_boat_pictures(runs, "-ashore")) << "the two runs' ashore pictures differ";
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

TEST(BoatRun, SittingStillInHerBoatSheIsPicturedAfterTwentySecondsWithoutSpray) {
  kq::alpha::testing::TempDir dir;
  const auto runs = boat_runs(dir, false);
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = boat_lines(run.err);
    ASSERT_EQ(lines.size(), 3u) << run.err;
    EXPECT_TRUE(lines[1].starts_with("autoplay: pictured boat at [") &&
                lines[1].ends_with(" going 0.0 m/s, 20.0 s after she was seated"))
        << lines[1];
    EXPECT_EQ(lines[2], "autoplay: the boat's spray as pictured: 0 spray and 0 foam effects running");
    EXPECT_TRUE(lines_starting(run.err, "autoplay: pictured ashore").empty()) << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(same_boat_pictures(runs, "-boat")) << "the two runs' boat pictures differ";
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
