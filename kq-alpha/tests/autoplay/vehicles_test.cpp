// Self-play vehicles: which vehicle she takes, boarding and its give-up, the stall and reverse,
// and the boat's shore test.
#include <gtest/gtest.h>

#include <functional>

#include "kq-alpha/autoplay/autoplay_moves.hpp"
#include "kq-alpha/tests/autoplay/autoplay_fixture.hpp"

namespace kq::alpha::autoplay {
namespace {

using testing::AutoplayScene;

// The world is in place before a test adds a vehicle or moves her. Table tests build one
// WorldScene per case, so nothing carries over from one case to the next.
struct WorldScene : AutoplayScene {
  WorldScene() { with_world(); }
};
struct Vehicles : ::testing::Test, WorldScene {};

// Each case asks for a target from the origin in a fresh scene, and the answer is an index in the
// order the jeeps were added. The first two cases fix the far limit: 149 m is taken and 150 m is
// not.
TEST(VehicleToTake, TheVehicleTakenForAFarTarget) {
  struct Case {
    const char* what;
    std::function<void(WorldScene&)> set_up;
    std::optional<std::size_t> taken;
  };
  const Case cases[] = {
      {"one 149 m off with a guid and nobody aboard", [](WorldScene& s) { s.add_jeep({149, 0, 0}, 7); }, 0},
      {"one 150 m off is too far", [](WorldScene& s) { s.add_jeep({150, 0, 0}, 7); }, std::nullopt},
      {"one without a guid is taken only within 40 m as her last",
       [](WorldScene& s) {
         // The jeep at 30 m is nearer, but neither has a guid, so only the one recorded as her
         // last, index 1 at 39 m, may be taken.
         s.add_jeep({30, 0, 0});
         s.add_jeep({39, 0, 0});
         s.state.last_vehicle = 1;
       },
       1},
      {"the later of two with guids goes first",
       [](WorldScene& s) {
         // Index 1 wins although it is 20 m farther off, so the order in the list decides and not
         // the distance.
         s.add_jeep({100, 0, 0}, 7);
         s.add_jeep({120, 0, 0}, 8);
       },
       1},
      {"one with people aboard is passed over for the far search",
       [](WorldScene& s) {
         // Both jeeps have guids and lie within 150 m, so the crew is the one thing that rules
         // them out.
         s.add_jeep({100, 0, 0}, 7).crew = {{"seat_driver", "civ_driver"}};
         s.add_jeep({120, 0, 0}, 8).crew = {{"seat_driver", "civ_driver"}};
       },
       std::nullopt},
      {"one she has used is taken when it was her last and within 40 m",
       [](WorldScene& s) {
         // At 39 m the used jeep is still within the 40 m allowed for her last vehicle; the next
         // case moves the same jeep to 41 m and gets nothing.
         s.add_jeep({39, 0, 0}, 7);
         s.state.vehicles_used = {0};
         s.state.last_vehicle = 0;
       },
       0},
      {"one she has used, 41 m off, is not",
       [](WorldScene& s) {
         s.add_jeep({41, 0, 0}, 7);
         s.state.vehicles_used = {0};
         s.state.last_vehicle = 0;
       },
       std::nullopt},
      {"boats, wrecks and vehicles given up are never taken",
       [](WorldScene& s) {
         // All three stand about 10 m off with guids, so distance cannot be what excludes them.
         // The given-up list holds indices, and 2 is the third jeep added here.
         s.add_jeep({10, 0, 0}, 7).kind = "boat";
         s.add_jeep({10, 0, 5}, 8).wrecked = true;
         s.add_jeep({10, 0, 10}, 9);
         s.state.vehicles_given_up = {2};
       },
       std::nullopt},
      {"the boarding goal's own vehicle first",
       [](WorldScene& s) {
         // These are the same two jeeps that gave index 1 above; the boarding goal alone turns the
         // answer to index 0.
         s.add_jeep({100, 0, 0}, 7);
         s.add_jeep({120, 0, 0}, 8);
         s.state.goal = goal::Board{0};
       },
       0},
  };
  for (const Case& c : cases) {
    WorldScene s;
    c.set_up(s);
    EXPECT_EQ(vehicle_to_take(s.game, s.state, {0, 0, 0}), c.taken) << c.what;
  }
}

struct Boarding : ::testing::Test, AutoplayScene {};

// Without a world she is never hopped away, so the boarding goal stays on the vehicle.
TEST_F(Boarding, AVehicleNotReachedIn90SecondsIsLeftAndSaidSoOnce) {
  add_jeep({60, 0, 0}, 7);
  add_jeep({0, 0, 60}, 8);
  // 200 calls of half a second make 100 s. The first call comes at clock 0.5, so 90 s have passed
  // at 90.5 and the line is written one tick later, at 91.0. The calls after that must add neither
  // a second line nor a second entry.
  for (int i = 0; i < 200; ++i) {
    state.clock += 0.5f;
    board_vehicle(controls, state, game, 0, 0.5f);
  }
  EXPECT_EQ(state.vehicles_given_up, std::vector<std::size_t>{0});
  EXPECT_EQ(lines_with("not reached"), std::vector<std::string>{"autoplay 91.0 s: the jeep not reached in 90 s: left"});
  // Another vehicle, and this one again: a new attempt of its own.
  board_vehicle(controls, state, game, 1, 0.5f);
  for (int i = 0; i < 200; ++i) {
    state.clock += 0.5f;
    board_vehicle(controls, state, game, 0, 0.5f);
  }
  // The single call for jeep 1 ended the first attempt, so jeep 0 gets a full 90 s again and ends
  // with a second line.
  EXPECT_EQ(lines_with("not reached").size(), 2u);
}

TEST_F(Vehicles, AtTheDoorSheBrakesAndPressesUse) {
  add_jeep({0, 0, 0}, 7);
  put_her({1.7f, 0, 0});  // 0.8 m beyond the box's max-x side
  state.use_wait = 2;
  board_vehicle(controls, state, game, 0, testing::kStep);
  EXPECT_TRUE(controls.up);
  EXPECT_TRUE(controls.use);
  EXPECT_EQ(controls.move_y, 0.0f);
  // Moving her away in the same scene shows that the controls are set anew on each call: move_y
  // goes from 0 back to 1.
  put_her({10, 0, 0});
  board_vehicle(controls, state, game, 0, testing::kStep);
  EXPECT_EQ(controls.move_y, 1.0f);  // walking to the door
}

// A crewed vehicle of a model the hijack scripts take is boarded by hijack: within 5 m of its
// door she stops and presses use there; one they do not take, or nobody aboard, she walks up to.
TEST(BoardingByHijack, ACrewedVehicleTheHijackScriptsTakeIsBoardedFromFiveMetres) {
  // The value only has to match between the rig's model_key and the hijack list; leaving the list
  // empty is what makes the second case fail to match.
  constexpr std::uint32_t kModel = 0x5eed;
  const struct {
    const char* what;
    bool hijackable;
    std::uint32_t riders;
    bool presses;
  } cases[] = {
      {"hijackable with a rider", true, 1, true},
      {"not among the hijack scripts' models", false, 1, false},
      {"nobody aboard", true, 0, false},
  };
  for (const auto& c : cases) {
    WorldScene s;
    auto& jeep = s.add_jeep({0, 0, 0}, 7);
    auto rig = std::make_shared<engine::DrivableRig>();
    rig->model_key = kModel;
    jeep.rig = rig;
    if (c.riders) jeep.crew = {{"seat_driver", "civ_driver"}};
    if (c.hijackable) s.game.hijack_game.hijackable_models = {kModel};
    // The door point lies 0.8 m beyond the side at 0.9, so at x = 1.7, and 5.7 - 1.7 = 4 m. That
    // is inside the 5 m for a hijack but too far for an ordinary boarding, so the two ways give
    // different controls.
    s.put_her({5.7f, 0, 0});  // 4 m beyond the door point
    s.state.use_wait = 2;
    board_vehicle(s.controls, s.state, s.game, 0, testing::kStep);
    EXPECT_EQ(s.controls.use, c.presses) << c.what;
    EXPECT_EQ(s.controls.move_y, c.presses ? 0.0f : 1.0f) << c.what;
  }
}

TEST_F(Vehicles, AStallOfTwoAndAHalfSecondsReversesOnTheNextTick) {
  add_jeep({0, 0, 0}, 7);
  hero().seat = player::SeatRef{0, 0};
  const Vec3 target{0, 0, 100};
  // Five ticks of 0.5 s bring stall_time to exactly 2.5, which is not yet enough; drive_to still
  // returns false and drives forward. The sixth tick, at clock 3.0, returns true, reverses and
  // writes the line.
  for (int i = 0; i < 5; ++i) {
    state.clock += 0.5f;
    EXPECT_FALSE(drive_to(state, controls, game, 0, target, 2.5f, 0.5f)) << i;
    EXPECT_EQ(controls.move_y, 1.0f);
  }
  EXPECT_EQ(state.stall_time, 2.5f);
  EXPECT_TRUE(lines_with("stalled").empty());
  state.clock += 0.5f;
  EXPECT_TRUE(drive_to(state, controls, game, 0, target, 2.5f, 0.5f));
  EXPECT_EQ(controls.move_y, -1.0f);
  ASSERT_EQ(lines_with("stalled").size(), 1u);
  EXPECT_TRUE(lines_with("stalled")[0].starts_with("autoplay 3.0 s: stalled driving the jeep at [0.0, "));
}

TEST_F(Vehicles, AStuckVehicleThatCannotBePlacedIsLoggedAndSheIsStillHopped) {
  add_jeep({0, 0, 0}, 7);  // a body, but no rig to build a new one from
  hero().seat = player::SeatRef{0, 0};
  state.goal_label = "going there";
  hop_ahead(state, game, 26, {0, 0, 40});
  ASSERT_EQ(lines_with("stuck driving the jeep: ").size(), 1u);
  EXPECT_EQ(lines_with("no ground to put"),
            std::vector<std::string>{"autoplay: no ground to put the jeep on at [0.0, 0.0, 25.0]"});
  // Failing to place the jeep must not end the hop: the stuck line, the no-ground line and the hop
  // line are each written once, and one hop is recorded.
  EXPECT_EQ(lines_with("hopped to").size(), 1u);
  EXPECT_EQ(state.hops.size(), 1u);
}

TEST_F(Vehicles, ABoatIsAtTheShoreWhenGroundLiesWithin1Point4MetresBelowItsDoorSide) {
  game.scene.stream_world->physics.sea_level = 5.0f;
  for (const auto& [height, shore] : {std::pair{1.3f, true}, std::pair{1.6f, false}}) {
    // Emptying the list makes the new boat index 0 in both rounds, which is the index the calls
    // below ask for.
    game.scene.vehicles.clear();
    traffic::VehicleInPlay& boat = add_jeep({0, height, 0}, 7);
    boat.kind = "boat";
    const auto at = vehicle_position(game, 0);
    ASSERT_TRUE(at);
    // The boat has to stand where it was put: within 0.05 m, 1.3 stays below the 1.4 m limit and
    // 1.6 stays above it.
    ASSERT_NEAR(at->y, height, 0.05f);
    EXPECT_EQ(boat_at_shore(game, 0), shore) << height;
    EXPECT_EQ(vehicle_can_leave(game, 0), shore) << height;
  }
  // The vehicle still stands at 1.6 m, where as a boat it could not be left. As a car it can,
  // since the shore test holds back boats only, and boat_at_shore is false for it.
  game.scene.vehicles[0].kind = "car";
  EXPECT_TRUE(vehicle_can_leave(game, 0));
  EXPECT_FALSE(boat_at_shore(game, 0));
  // There is no vehicle 5, and an index past the end answers false.
  EXPECT_FALSE(vehicle_can_leave(game, 5));
}

}  // namespace
}  // namespace kq::alpha::autoplay
