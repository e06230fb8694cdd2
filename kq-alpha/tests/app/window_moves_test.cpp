// How the window moves her without a player: the gait's controls, and getting in the nearest
// vehicle she can drive once one stands within reach.
#include "kq-alpha/app/window_moves.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha {
namespace {

// Each gait gets a fresh game and fresh neutral controls, so a flag set for one case cannot carry
// over into the next. The second field of the moves is false, which keeps driving out of it.
TEST(WindowMoves, TheGaitGoesStraightAhead) {
  struct Case {
    std::optional<Gait> gait;
    float move_y;
    bool walk, sprint;
  };
  // No gait and Idle both leave the stick at 0. Walk, Run and Sprint all push it fully to 1 and
  // differ only in the two flags, so Run is the one with neither set.
  for (const Case& c : {Case{std::nullopt, 0, false, false}, Case{Gait::Idle, 0, false, false},
                        Case{Gait::Walk, 1, true, false}, Case{Gait::Run, 1, false, false},
                        Case{Gait::Sprint, 1, false, true}}) {
    render::RecordingGpu gpu;
    game::Game game = game::game_from_scene(game::testing::scene_without_world(gpu));
    WindowMoves moves{c.gait, false};
    player::HeroControls controls = game::neutral_controls();
    apply_window_moves(moves, game, controls);
    EXPECT_EQ(controls.move_y, c.move_y);
    EXPECT_EQ(controls.walk, c.walk);
    EXPECT_EQ(controls.sprint, c.sprint);
  }
}

// A scene with an empty physics world and her character placed at the origin. The physics world
// must exist before park_car_at is called, since that spawns the car's body in it.
struct DriveMoves : ::testing::Test {
  render::RecordingGpu gpu;
  game::Game game = game::game_from_scene(game::testing::scene_without_world(gpu));

  void SetUp() override {
    engine::StreamWorld stream;
    stream.physics = engine::new_physics_world();
    game.scene.stream_world = std::move(stream);
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
  }
  void park_car_at(engine::Vec3 at) {
    traffic::VehicleInPlay car;
    car.name = "civ_veh_car";
    car.kind = "car";
    // A seat number other than 0, so the test can tell that the seat she takes is read from the
    // car.
    car.driver_seat = 7;
    car.rig = std::make_shared<engine::DrivableRig>();
    car.body = engine::spawn_vehicle_body(game.scene.stream_world->physics,
                                          traffic::testing::car_view(), at, 0);
    game.scene.vehicles.push_back(std::move(car));
  }
};

TEST_F(DriveMoves, SheGetsInOnceACarStandsWithinReachAndOnlyOnce) {
  // The same moves object goes through all the calls: tries that find no car leave the wish to
  // drive standing, and getting in uses it up.
  WindowMoves moves{std::nullopt, true};
  player::HeroControls controls = game::neutral_controls();
  kq::ScopedLogCapture log;
  apply_window_moves(moves, game, controls);  // nothing parked yet
  EXPECT_FALSE(game.scene.hero->seat);
  park_car_at({0, 0, kWindowDriveReach + 5});
  apply_window_moves(moves, game, controls);  // too far
  EXPECT_FALSE(game.scene.hero->seat);
  park_car_at({0, 0, 10});
  apply_window_moves(moves, game, controls);
  ASSERT_TRUE(game.scene.hero->seat);
  // The car beyond reach was parked first and keeps index 0, so the one 10 m away is vehicle 1.
  EXPECT_EQ(game.scene.hero->seat->vehicle, 1u);
  EXPECT_EQ(game.scene.hero->seat->seat, 7u);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"drive: she gets in the civ_veh_car from [0.0, 0.0, 0.0]"});
  // Once out of it, she stays out: the window does not put her back.
  game.scene.hero->seat.reset();
  apply_window_moves(moves, game, controls);
  EXPECT_FALSE(game.scene.hero->seat);
}

TEST_F(DriveMoves, ACarItsCrewDrivesIsNotTaken) {
  // The same 10 m at which she takes a car in the test above, so the crew added next is what stops
  // her here.
  park_car_at({0, 0, 10});
  game.scene.vehicles[0].crew = {{"seat_driver", "civ_driver"}};
  WindowMoves moves{std::nullopt, true};
  player::HeroControls controls = game::neutral_controls();
  apply_window_moves(moves, game, controls);
  EXPECT_FALSE(game.scene.hero->seat);
}

}  // namespace
}  // namespace kq::alpha
