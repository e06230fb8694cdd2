// Road traffic orders carried out by the game's own vehicle loader thread over the small
// island's install, their vehicles added to the vehicles in play as the world step adds them.
#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-alpha/traffic/road_traffic.hpp"

namespace kq::alpha::traffic {
namespace {

namespace si = assets::testing::small_island;

TEST(TrafficLoads, AnOrderArrivesFromTheLoaderThreadAndStopsBeingPending) {
  scene::testing::IslandInstall install;
  auto [tx, rx] = kq::unbounded_channel<scene::SceneLoad>();
  std::optional<engine::GameInstall> copy = install.install;
  const scene::VehicleLaunchContext launch{copy, tx};
  testing::TrafficIsland island;
  island.world.roads.push_back(testing::straight_road(0x100, {0, 0, 150}, {0, 0, 500}, 2, true, 0));
  island.world.traffic_zones.push_back(testing::square_zone(0x900, 2000, 1));
  island.candidates = [](std::string_view) {
    return std::vector<scene::VehicleCandidate>{{"boat", "Patrol Boat", si::kBoatModel}};
  };
  RoadTraffic traffic;
  auto game = island.game();
  game.start_load = vehicle_loader_start(launch);
  step_road_traffic(traffic, game, {0, 0, 0}, std::nullopt, 1.0f / 60);
  ASSERT_TRUE(traffic.pending.contains(kRoadTrafficGuids));
  auto got = scene::testing::next_message(rx);
  ASSERT_TRUE(got && std::holds_alternative<scene::ParkedVehicleLoaded>(*got));
  const auto& loaded = std::get<scene::ParkedVehicleLoaded>(*got);
  EXPECT_EQ(loaded.slot, kRoadTrafficGuids);
  EXPECT_EQ(loaded.position, (std::array<float, 3>{0, 0, 150}));
  // The world step adds the vehicle with its spawn place and gives it its body there.
  VehicleInPlay v;
  v.spawn = SpawnPlace{loaded.slot, loaded.position, loaded.yaw};
  v.rig = std::make_shared<engine::DrivableRig>(loaded.spawn);
  island.vehicles.push_back(std::move(v));
  step_road_traffic(traffic, game, {0, 0, 0}, std::nullopt, 1.0f);
  EXPECT_FALSE(traffic.pending.contains(kRoadTrafficGuids));
  EXPECT_EQ(traffic.spawned, 1u);
}

}  // namespace
}  // namespace kq::alpha::traffic
