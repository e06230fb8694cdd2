/*
 * Checks the grapple on a flat game in three stages: the frame of a helicopter's entrance, the
 * test of whether that entrance is in her sights, and the whole run that fires the hook and starts
 * the hijack. The first two call their functions directly and change one condition at a time. The
 * run tests build a scenario, capture the log and compare the lines starting with "grapple: "
 * along with the state left in the game, so the wording of those lines is part of what is tested.
 */
#include "kq-alpha/testruns/grapple_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kq-alpha/combat/helicopter_frame.hpp"
#include "kq-alpha/game/grapple_aim.hpp"
#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/tests/hijack/hijack_fixture.hpp"
#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::testruns {
namespace {

namespace kg = ::kq::game;
using engine::Vec3;
using testing::FlatScenario;
using testing::lines_starting;

// A helicopter drawn with a model of its own, its entrance `seat` in its frame.
traffic::VehicleInPlay& drawn_helicopter(testing::FlatGame& flat, Vec3 at, Vec3 seat) {
  // The plain fixture helicopter has no model and so counts as not drawn. An empty model is enough
  // to change that, since the frame test asks for no geometry.
  traffic::VehicleInPlay& v = flat.helicopter(at, seat);
  v.model = std::make_shared<engine::RenderModel>();
  return v;
}

// Passed as a pointer because helicopter_frame also accepts null for a game without physics.
engine::PhysicsWorld* physics(testing::FlatGame& flat) { return &flat.physics(); }

// Index 0 is the one good helicopter. Each later index fails for its own reason: 1 is a drawn car,
// 2 has no model, 3 is wrecked and 4 lies past the four vehicles added.
TEST(HelicopterFrame, AnIntactDrawnHelicopterWithABodyGivesItsEntrance) {
  testing::FlatGame flat;
  drawn_helicopter(flat, Vec3(10, 1, 0), Vec3(1, 2, 0));
  flat.vehicle("car", "car", Vec3(20, 1, 0)).model = std::make_shared<engine::RenderModel>();
  flat.helicopter(Vec3(30, 1, 0), Vec3(0));  // no model: not drawn
  drawn_helicopter(flat, Vec3(40, 1, 0), Vec3(0)).wrecked = true;
  const auto& vehicles = flat.game.scene.vehicles;
  const auto frame = combat::helicopter_frame(vehicles, physics(flat), 0);
  ASSERT_TRUE(frame);
  // The expected point is worked out from the body's own matrix. The w of 1 in the vector lets the
  // matrix's translation apply to the seat.
  const auto m = *engine::vehicle_matrix(flat.physics(), *vehicles[0].body);
  const Vec3 want(m * glm::vec4(1, 2, 0, 1));
  EXPECT_EQ(Vec3((*frame)[3]), want);
  EXPECT_EQ((*frame)[0], m[0]);  // the helicopter's own axes
  EXPECT_EQ((*frame)[2], m[2]);
  for (std::uint32_t i : {1u, 2u, 3u, 4u}) EXPECT_FALSE(combat::helicopter_frame(vehicles, physics(flat), i)) << i;
  EXPECT_FALSE(combat::helicopter_frame(vehicles, nullptr, 0));
}

// The first call sets the case that succeeds: she is idle, on foot, and looks along +z at a
// helicopter 30 m away. Every refusal below departs from it.
TEST(GrappleAim, TheHelicopterInHerSightsWithinReachWhileIdleAndOnFoot) {
  testing::FlatGame flat;
  drawn_helicopter(flat, Vec3(0, 1, 30), Vec3(0, 1, 0));
  player::HeroCharacter& her = flat.her_at(Vec3(0, 0, 0));
  her.figure = scene::testing::gait_figure();
  const game::GrappleRecord idle = idle_grapple();
  EXPECT_EQ(hijack::grapple_aim_test(idle, flat.game, Vec3(0, 0, 1)),
            (hijack::GrappleAim{true, 0, hijack::kGrappleCleanHit}));
  // 12° off across the ground is in; 13° is not.
  for (const auto& [degrees, found] : std::vector<std::pair<float, bool>>{{11.9f, true}, {13.0f, false}}) {
    // Turns the aim about the vertical from +z. 11.9 degrees gives about (0.206, 0, 0.979), which
    // is just inside the limit.
    const float a = degrees * 3.14159265f / 180;
    EXPECT_EQ(hijack::grapple_aim_test(idle, flat.game, Vec3(std::sin(a), 0, std::cos(a))).found, found)
        << degrees;
  }
  // The records are changed as copies, so each refusal has a single cause and idle stays fit for
  // the last check.
  game::GrappleRecord flying = idle;
  flying.state = game::kGrappleHookFlying;
  EXPECT_FALSE(hijack::grapple_aim_test(flying, flat.game, Vec3(0, 0, 1)).found);
  game::GrappleRecord short_reach = idle;
  // The entrance is about 30 m away, so a limit of 20 m rules it out although the aim is straight
  // at it.
  short_reach.reach_limit = 20;
  EXPECT_FALSE(hijack::grapple_aim_test(short_reach, flat.game, Vec3(0, 0, 1)).found);
  // Seating her comes last because it changes the shared hero, and no aim after it would succeed.
  her.seat = player::SeatRef{0, 0};
  EXPECT_FALSE(hijack::grapple_aim_test(idle, flat.game, Vec3(0, 0, 1)).found);
}

struct GrappleRun : ::testing::Test, FlatScenario {
  input::InputState input;
  // The helicopter's class is hijackable from an entrance at its seat, with its pilot aboard.
  void hijackable(traffic::VehicleInPlay& v) {
    // The class name, the entrance and the rig's model key must agree: the class is tied to
    // kCarModel here, and the rig is given the same key below.
    hijack::testing::name_class(flat.world->tables, hijack::testing::kCarClass, "Heli",
                                hijack::testing::kCarModel);
    flat.world->tables.vehicle_entrances[hijack::testing::kCarClass] = {
        hijack::testing::entrance(0x5c1, 1)};
    // The key is set on a copy of the rig, so other holders of the old one are not affected.
    auto rig = std::make_shared<engine::DrivableRig>(*v.rig);
    rig->model_key = hijack::testing::kCarModel;
    v.rig = std::move(rig);
    v.crew = {{"Driver", "VZ Soldier"}};
    auto host = kg::setup_host(kg::MissionScripts{}, "Rosalyn", {});
    ASSERT_TRUE(host);
    // The table key is the entrance's 0x5c1 written as eight hexadecimal digits. StartHijack only
    // returns true and completes nothing, so a hijack once begun is still running when the test
    // looks.
    ASSERT_TRUE(kg::run_snippet(**host, R"(
Scripts["000005c1"] = { StartHijack = function(her) return true end }
)",
                                "heli hijack"));
    hijack::ScriptsRunning running;
    running.host = std::move(*host);
    flat.game.hijack.script_host = std::move(running);
  }
};

TEST_F(GrappleRun, ACarIsNoHelicopter) {
  flat.vehicle("jeep", "car", Vec3(0, 1, 0));
  flat.her_at(Vec3(5, 0, 0));
  ScenarioInputs in = inputs();
  kq::ScopedLogCapture log;
  // Comparing with false needs a result that holds a value, so a run that ended in an error would
  // fail here too.
  EXPECT_EQ(run_grapple_test(in, 0, input), false);
  EXPECT_EQ(lines_starting(log, "grapple: "), (std::vector<std::string>{"grapple: the jeep is no helicopter"}));
}

TEST_F(GrappleRun, StandingRightAboveTheEntranceSheIsPutFortyMetresAlongX) {
  // The entrance 60 m up: out of the grapple's 65 m reach from 40 m off.
  drawn_helicopter(flat, Vec3(0, 1, 0), Vec3(0, 60, 0));
  // Read before the run, so that she can be placed at exactly the entrance's x and z, where no
  // direction across the ground leads from it to her.
  const Vec3 entrance((*combat::helicopter_frame(flat.game.scene.vehicles, physics(flat), 0))[3]);
  flat.her_at(Vec3(entrance.x, 0, entrance.z)).figure = scene::testing::gait_figure();
  ScenarioInputs in = inputs();
  kq::ScopedLogCapture log;
  EXPECT_EQ(run_grapple_test(in, 0, input), false);
  const auto lines = lines_starting(log, "grapple: ");
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_TRUE(lines[0].starts_with("grapple: 7")) << lines[0];  // about 72 m, 60 up
  EXPECT_NE(lines[0].find(" m from the heli's entrance ("), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "grapple: the heli is not in her sights within reach");
  EXPECT_NEAR(flat.game.scene.hero->body.position.x, entrance.x + 40, 0.05f);
  EXPECT_NEAR(flat.game.scene.hero->body.position.z, entrance.z, 0.05f);
  // The hook was never fired, so the grapple is as it was before the run.
  EXPECT_EQ(flat.game.grapple.state, game::kGrappleIdle);
}

TEST_F(GrappleRun, TheHookReelsHerInAndTheHijackStarts) {
  traffic::VehicleInPlay& heli = drawn_helicopter(flat, Vec3(0, 1, 0), Vec3(1.5f, 0.5f, 0));
  hijackable(heli);
  flat.her_at(Vec3(0, 0, 10)).figure = scene::testing::gait_figure();
  ScenarioInputs in = inputs();
  kq::ScopedLogCapture log;
  const auto started = run_grapple_test(in, 0, input);
  // Two separate questions: here that the run ended without an error, and further down, through
  // *started, that the hijack began.
  ASSERT_TRUE(started);
  const auto lines = lines_starting(log, "grapple: ");
  ASSERT_GE(lines.size(), 3u) << log.text();
  EXPECT_NE(lines[0].find(" m from the heli's entrance ("), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "grapple: hook fired at the heli");
  EXPECT_TRUE(*started) << log.text();
  // The number of lines between the shot and the start is left open, so the last one is taken from
  // the back.
  EXPECT_EQ(lines.back(), "grapple: the heli's hijack started") << log.text();
  EXPECT_TRUE(game::hijacking(flat.game));
}

}  // namespace
}  // namespace kq::alpha::testruns
