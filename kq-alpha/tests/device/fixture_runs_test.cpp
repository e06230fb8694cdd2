// The runs that need more of the island than its plain form, through the program on the
// fixture kit's small island with the parked car it can stand beside her (the catalogue parks it;
// it is drivable and hijackable). Each run logs its key lines, the main picture is written,
// and two runs log the same lines (wall-clock seconds masked).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "kq-alpha/tests/ppm_picture.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::masked_lines;
using kq::alpha::testing::run_twice_at_once;
using kq::alpha::testing::WallClockMask;

struct FixtureRun {
  std::vector<std::string> options;
  std::vector<std::string> heads;  // the run's lines start with one of them
  std::vector<std::string> want;   // lines that must be among them (after masking)
  // The pictures that show the car, by what follows the main picture's stem ("" for the main
  // one itself, "-seated").
  std::vector<std::string> car_in;
};

// The parked car's paint, lit or in shade: nothing else on the island is yellow (the sky is
// grey-blue, the sand olive, she is red).
bool car_yellow(const std::array<std::uint8_t, 3>& pixel) {
  const auto [r, g, b] = pixel;
  return r > 180 && g > 140 && b < 70;
}

// The share of a picture's pixels in the car's paint; 0 for a picture that does not read.
double car_share(const fs::path& path) {
  const auto picture = kq::alpha::testing::read_ppm(path);
  if (!picture || picture->width == 0 || picture->height == 0) return 0;
  std::uint32_t car = 0;
  for (std::uint32_t y = 0; y < picture->height; ++y)
    for (std::uint32_t x = 0; x < picture->width; ++x) car += car_yellow(picture->at(x, y)) ? 1 : 0;
  return static_cast<double>(car) / (picture->width * picture->height);
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// Each run twice at once on the island written with `island`: the lines that start with one of
// its heads, the wall-clock seconds masked.
void run_twice_alike(const kq::assets::testing::SmallIslandOptions& island,
                     const std::vector<FixtureRun>& runs) {
  static const std::vector<WallClockMask> wall{{std::regex(R"(after [0-9.]+ s\b)"), "after # s"},
                                               {std::regex(R"(\([0-9.]+ s\))"), "(# s)"}};
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island", island);
  for (const FixtureRun& r : runs) {
    const auto pair = run_twice_at_once(dir.path(), [&](const std::string& name) {
      return picture_run_args(dir / "island", name, r.options);
    });
    std::vector<std::vector<std::string>> seen;
    for (const auto& run : pair) {
      ASSERT_EQ(run.status, 0) << r.options.back() << "\n" << run.err;
      std::vector<std::string> lines;
      for (const std::string& head : r.heads) {
        const auto some = masked_lines(run.err, {head}, wall);
        lines.insert(lines.end(), some.begin(), some.end());
      }
      for (const auto& w : r.want) EXPECT_TRUE(holds(lines, w)) << w << "\n" << run.err;
      EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
      EXPECT_TRUE(fs::exists(run.dir / run.picture));
      // The car she drives (or sits in) is in view, not a sliver of it: the camera is behind it.
      for (const std::string& suffix : r.car_in) {
        const std::string picture = fs::path(run.picture).stem().string() + suffix + ".ppm";
        EXPECT_GT(car_share(run.dir / picture), 0.02) << picture << " does not show the car";
      }
      seen.push_back(std::move(lines));
    }
    EXPECT_EQ(seen[0], seen[1]) << r.options.back();
  }
}

kq::assets::testing::SmallIslandOptions with_parked_car() {
  kq::assets::testing::SmallIslandOptions o;
  o.parked_car = true;
  return o;
}

// The catalogue finds the car by its texture's name and parks it beside her; she drives it
// 4 s; with --seated she gets in (the island holds no seat animations to pose her by). The
// seated picture and the main one, taken after the drive, show the car from behind.
TEST(FixtureDriveRuns, TheParkedCarIsDrivenAndSatIn) {
  const std::vector<std::string> parked{
      "vehicles: 1 models by texture name, 1 drivable kinds (# s)",
      "vehicle 9c6e8d38: civ_veh_car (car, 4 wheels)", "vehicles: 1 parked after # s"};
  const std::string drove =
      "drive: civ_veh_car from [200.00, 7.00, 214.00] to [200.00, 7.00, 240.84] (26.8 m), "
      "12.1 m/s, 0 objects knocked loose";
  std::vector<std::string> seated = parked;
  seated.insert(seated.end(), {"seat: in the civ_veh_car: seated false at [200.00, 7.00, 214.00]", drove});
  std::vector<std::string> driven = parked;
  driven.push_back(drove);
  run_twice_alike(with_parked_car(),
                  {
                      {{"--drive"}, {"vehicle", "drive: "}, driven, {""}},
                      {{"--drive", "--seated"}, {"vehicle", "drive: ", "seat: "}, seated, {"", "-seated"}},
                  });
}

// Beside the car, the prompt, the press: the island's hijack script completes the hijack at
// once and she drives the car away. The crewman's template is not among the people in play,
// so his wait runs out first.
TEST(FixtureHijackRuns, TheParkedCarIsHijackedToTheEnd) {
  run_twice_alike(with_parked_car(),
                  {
                      {{"--drive", "--hijack", "--hijack-crew", "civ_driver"},
                       {"hijack", "drive: "},
                       {"hijacks: scripts loaded", "hijack: scripts loaded after # s",
                        "hijack: beside the civ_veh_car (civ_veh_car), crew []",
                        "hijack: prompt \"Hijack civ_veh_car\"", "hijack: civ_veh_car started",
                        "hijack:   command Hijack(Completed { hero: 1 })", "hijack: done",
                        "hijack: over after # s; driving it: true"}},
                  });
}

// With the car's wheel a part that the car template's state parameters name, the hijack data
// hides it on the parked car once the hijack scripts run: one node, and the pair is listed.
TEST(FixtureHiddenPartRuns, TheHijackDataHidesTheCarsWheel) {
  auto island = with_parked_car();
  island.car_hidden_part = true;
  char pair[32];
  std::snprintf(pair, sizeof pair, "%08x/%08x", kq::assets::testing::small_island::kCarHiddenWheel,
                kq::assets::testing::small_island::kCarHiddenState);
  run_twice_alike(island, {
                              {{"--drive", "--hijack", "--hijack-crew", "civ_driver"},
                               {"parts: ", "hijack: done"},
                               {"parts: the civ_veh_car hides 1 nodes (" + std::string(pair) + ")",
                                "hijack: done"}},
                          });
}

}  // namespace
