#include "kq-alpha/hijack/hijack_utilities.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-core/log.hpp"

namespace kq::alpha::hijack {
namespace {

traffic::VehicleInPlay truck(float length) {
  traffic::VehicleInPlay v;
  v.model_box.min = {-1, 0, -length / 2};
  v.model_box.max = {1, 3, length / 2};
  return v;
}

TEST(ChaseCamera, RulesByWhatTheVehicleCarries) {
  const auto plain = truck(6);
  EXPECT_EQ(vehicle_chase_camera(plain, {.follow = true}),
            (ChaseCamera{std::nullopt, {0, 2, 0}, 6 * 0.9f + 3, {-1.2f, 0.9f}, 0, true}));

  // A helicopter without a camera entry of its own is measured by its length.
  auto heli = truck(10);
  heli.kind = "helicopter";
  EXPECT_FLOAT_EQ(vehicle_chase_camera(heli, {}).distance, 12.0f);
  EXPECT_EQ(vehicle_chase_camera(heli, {.helicopter = std::pair{15.0f, 0.4f}}),
            (ChaseCamera{-0.4f, {0, 0.6f * 3, 0}, 15, {-1.2f, 0.9f}, 0, false}));

  const VehicleCameraData tank{.own = OwnCamera{9, 2.5f, 0.2f, {-0.5f, 0.3f}},
                               .offset = std::pair{0.5f, -1.0f}};
  EXPECT_EQ(vehicle_chase_camera(truck(7), tank),
            (ChaseCamera{0.2f, {0, 3.0f, -1.0f}, 9, {-0.5f, 0.3f}, 0.138f, true}));
}

TEST(StartUpLayers, EachOutcomeIsLoggedOnceAndPollingStops) {
  using game::StartUpLayersMessage;
  ScopedLogCapture logs;
  {
    auto [tx, rx] = kq::unbounded_channel<StartUpLayersMessage>();
    game::StartUpProbe probe{std::move(rx)};
    start_up_layers(probe);  // nothing yet
    EXPECT_TRUE(probe.rx);
    scene::StartUpLayersAnswer a;
    a.layers = {1, 2};
    a.entities.resize(3);
    (void)tx.send(a);
    start_up_layers(probe);
    EXPECT_FALSE(probe.rx);
    ASSERT_TRUE(probe.answer);
    start_up_layers(probe);
  }
  {
    auto [tx, rx] = kq::unbounded_channel<StartUpLayersMessage>();
    game::StartUpProbe probe{std::move(rx)};
    (void)tx.send(std::unexpected(std::string("no mission data")));
    start_up_layers(probe);
    EXPECT_TRUE(probe.ended);
  }
  {
    game::StartUpProbe probe{kq::unbounded_channel<StartUpLayersMessage>().second};
    start_up_layers(probe);
    EXPECT_TRUE(probe.ended);
    EXPECT_FALSE(probe.answer);
  }
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "start-up layers: 2 (3 entities in state layers)",
                              "start-up layers: no mission data; using every static layer",
                              "start-up layers: the scripts stopped; using every static layer"}));
}

TEST(HijackUtilities, NamesAndDesignator) {
  EXPECT_TRUE(names_satellite_bomb("layer_SatBomb_01"));
  EXPECT_FALSE(names_satellite_bomb("sat bomb"));
  const std::vector<std::string> list{"Alpha", "beta"};
  EXPECT_TRUE(name_in_list(list, "ALPHA"));
  EXPECT_FALSE(name_in_list(list, "alph"));

  // 150 m out along +x is pulled back to 100 m on the same bearing.
  const auto far = designator_point_step(150, 0, {0, 0}, 1, {0, 0});
  EXPECT_FLOAT_EQ(far[0], 100);
  EXPECT_FLOAT_EQ(far[1], 0);
  const auto near = designator_point_step(10, 20, {1, 2}, 0.5f, {0, 0});
  EXPECT_FLOAT_EQ(near[0], 7.5f);
  EXPECT_FLOAT_EQ(near[1], 25.0f);
}

}  // namespace
}  // namespace kq::alpha::hijack
