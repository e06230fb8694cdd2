// The mission run's props, placed and cheat checks through the program on the fixture kit's
// small island, whose archive carries a contract without a landing: she is ashore once she
// stands. The props check hits the island's two crate stacks after four 5-s tests ashore and
// ends the run; the cheat check carries out the cheat window's actions 10 s ashore and reports
// 60 s later. A contract whose layer holds a car brings the car into play. Each run is made
// twice at once and logs the same lines; each check is a suite of its own, so that they run
// side by side.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::PairedRun;
using kq::alpha::testing::run_twice_at_once;

constexpr const char* kContract = R"(
Tq.LoadLayer('beach')
Marker.AddBlip(32, 'objective')
)";

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

struct Island {
  kq::alpha::testing::TempDir dir;
  Island() {
    kq::assets::testing::SmallIslandOptions island;
    island.crate_stacks = true;
    island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract);
    kq::assets::testing::write_small_island(dir / "island", island);
  }
  std::array<PairedRun, 2> run_twice(const std::vector<std::string>& checks) {
    return run_twice_at_once(dir.path(), [&](const std::string& picture) {
      std::vector<std::string> args{"--install", (dir / "island").string(), "--screenshot", picture, "--size",
                                    "96x64",     "--spawn",                 "200,200",     "--old-hud", "--mission"};
      args.insert(args.end(), checks.begin(), checks.end());
      return args;
    });
  }
};

TEST(MissionPropsCheckRun, ThePropsCheckHitsTheCrateStacksAndEndsTheRunTwiceAlike) {
  Island island;
  std::vector<std::vector<std::string>> seen;
  const auto runs = island.run_twice({"--props-check", "vehicle", "--placed-check", "--mission-seconds", "60"});
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_starting(run.err, "props-check");
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_TRUE(lines.front().starts_with("props-check: Vehicle over 2 props in None (else within 1500 m of ["))
        << run.err;
    EXPECT_NE(joined(lines).find("Object("), std::string::npos) << run.err;
    EXPECT_NE(joined(lines).find(" Crate Stack row - health None physics Some((Some(80.0), 0)) crash None: "),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(lines.back().starts_with("props-check summary: Vehicle: 2 props tried, ")) << run.err;
    // The run ended after the check, at 20 s, with its summary.
    EXPECT_FALSE(lines_starting(run.err, "mission: player at [").empty()) << run.err;
    // The layers put out no pickups, crates or guns here: the placed check finds nothing.
    EXPECT_TRUE(lines_starting(run.err, "placed-check: ").empty()) << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

TEST(MissionCheatCheckRun, TheCheatCheckActsTenSecondsAshoreAndReportsAMinuteLaterTwiceAlike) {
  Island island;
  std::vector<std::vector<std::string>> seen;
  const auto runs = island.run_twice({"--cheat-check", "--mission-seconds", "120"});
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_starting(run.err, "cheat-check: ");
    ASSERT_GE(lines.size(), 8u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("cheat-check: lists: ")) << run.err;
    EXPECT_TRUE(lines[1].starts_with("cheat-check: weapons: ")) << run.err;
    EXPECT_TRUE(lines[2].starts_with("cheat-check: vehicles: ")) << run.err;
    EXPECT_TRUE(lines[3].starts_with("cheat-check: support: ")) << run.err;
    EXPECT_TRUE(lines[4].starts_with("cheat-check: teleport: Teleported from [")) << run.err;
    EXPECT_NE(joined(lines).find("cheat-check: vehicles parked: "), std::string::npos) << run.err;
    EXPECT_NE(joined(lines).find("cheat-check: god: health "), std::string::npos) << run.err;
    EXPECT_NE(joined(lines).find("cheat-check: teleport: 5 s on she stands "), std::string::npos) << run.err;
    EXPECT_FALSE(lines_starting(run.err, "mission: player at [").empty()) << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

// A contract whose beach layer holds a car, that asks to seat her in it, moves it into place and
// takes her controls for a second every 6 s: the car is one of the host's vehicles (a vehicle
// template stands for its name), so its load starts; once it is in play the move places it and
// seats her, and the held lines name it.
constexpr const char* kSeatedContract = R"(
Tq.LoadLayer('beach')
Vehicle.Enter(33, 1, 'seat_driver', true)
Object.SetPosition(33, 212, 7, 204)
local function hold()
  Player.SetInputEnabled(1, false)
  Event.Create('TimerRelative', {5}, function()
    Player.SetInputEnabled(1, true)
    Event.Create('TimerRelative', {1}, hold)
  end)
end
hold()
)";

TEST(MissionVehicleLoad, TheLayersCarComesIntoPlayAndSheIsSeatedInItTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.car_traffic = true;  // the car template is a car
  island.extra_blocks = {
      kq::alpha::testing::placed_layer_block("data\\beach_P1_Q1.block",
                                             {{0x20, "Beach Flag", {212, 7, 200}},
                                              {0x21, "civ_veh_car", {212, 7, 190}}}),
      kq::alpha::testing::boot_script(kSeatedContract)};
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return std::vector<std::string>{"--install", (dir / "island").string(), "--screenshot", picture,
                                    "--size", "96x64", "--spawn", "200,200", "--old-hud", "--mission",
                                    "--jump-with-enter", "--mission-seconds", "20"};
  });
  // From the last hold on she sits in it. The vehicles come in at the same ticks in both runs,
  // so both log the same holds and draw the same picture.
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (const char* head : {"mission: she waits at ", "mission vehicle 0x21: ", "mission: she is seated in "}) {
      const auto some = lines_starting(run.err, head);
      lines.insert(lines.end(), some.begin(), some.end());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"mission: she waits at [212.0, 7.0, 190.0] for 0x21 to load, to be seated",
                                               "mission vehicle 0x21: civ_veh_car",
                                               "mission: she is seated in civ_veh_car (0x21)"}))
        << run.err;
    std::vector<std::string> held;
    for (const auto& l : lines_starting(run.err, "held: "))
      if (l.find(" s into the hold ") != std::string::npos) held.push_back(l);
    ASSERT_FALSE(held.empty()) << run.err;
    EXPECT_NE(held.back().rfind(", driving Some("), std::string::npos) << held.back();
    lines.insert(lines.end(), held.begin(), held.end());
    seen.push_back(std::move(lines));
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
