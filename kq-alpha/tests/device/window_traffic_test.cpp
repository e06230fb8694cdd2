// Road traffic in the game window: on the small island with the second road and its zone, the
// window's world step orders the zone's three cars onto the road, as the picture run's traffic
// run does, and logs each order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq-alpha/tests/device/keys_launch.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

using namespace kq::alpha::testing;

TEST(WindowTraffic, TheZoneWantsThreeAndTheWindowOrdersThemOntoTheSecondRoad) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.car_traffic = true;
  island.road_traffic = true;
  KeysLaunch launch(dir.path() / "window", {"--spawn", "200,200"}, "1 focus", 600, "160x120", island);
  const KeysRun run = launch.finish();
  ASSERT_EQ(run.status, 0) << run.log;
  const auto orders = lines_starting(run.log, "road traffic 0xf");
  ASSERT_EQ(orders.size(), 3u) << run.log;
  EXPECT_TRUE(orders[0].starts_with(
      "road traffic 0xf2000000: civ_veh_car as civ_veh_car at (382, 0, 304) on road 0x10b0 (zone wants 3), crew "))
      << run.log;
  for (const auto& order : orders)
    EXPECT_NE(order.find(" on road 0x10b0 (zone wants 3)"), std::string::npos) << order;
  EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
}

}  // namespace
