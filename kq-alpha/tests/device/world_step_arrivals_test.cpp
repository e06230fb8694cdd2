// The world step's arrivals in the picture run on the fixture kit's small island: the island's
// own parked car near her, on a layer the boot script loads, is chosen once, its model loaded
// and the car placed at its spot, where the picture shows it. The jeeps of the layers the
// scripts did not load are left alone. Two runs log the same and paint the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/ppm_picture.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;
using kq::alpha::testing::same_pictures;

// The car's paint (lit or in shade): nothing else on the island is yellow.
double yellow_share(const fs::path& path) {
  const auto picture = kq::alpha::testing::read_ppm(path);
  if (!picture || picture->width == 0 || picture->height == 0) return 0;
  std::uint32_t n = 0;
  for (std::uint32_t y = 0; y < picture->height; ++y)
    for (std::uint32_t x = 0; x < picture->width; ++x) {
      const auto [r, g, b] = picture->at(x, y);
      n += r > 180 && g > 140 && b < 70 ? 1 : 0;
    }
  return static_cast<double>(n) / (picture->width * picture->height);
}

TEST(IslandVehiclesChosen, TheParkedCarNearHerComesIntoPlayTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.island_car = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name);
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_starting(run.err, "island vehicle ");
    const std::vector<std::string> want{"island vehicle 0x3200: civ_veh_car as civ_veh_car",
                                        "island vehicle 0x3200: civ_veh_car parked at (206, 7, 212)"};
    EXPECT_EQ(lines, want) << run.err;
    EXPECT_GT(yellow_share(run.dir / run.picture), 0.01) << "the car is not in the picture";
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(same_pictures(runs));
}

}  // namespace
