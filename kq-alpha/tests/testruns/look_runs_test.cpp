// The views before the picture: a marker's words, the free camera's aim, the look down on the
// pickup nearest her with the person lying beside it, the look at the mission's marker nearest
// her and the settling after it, and the test hits from bearings around her.
#include "kq-alpha/testruns/look_runs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kq-alpha/app/game_hud_values.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::FlatGame;

// The prefix goes only from the front, but as often as it stands there: the first case loses it
// twice. In "x_HUD_objective_y" it is ordinary text, and only its underscores change. A text that
// is nothing but the prefix ends up empty.
TEST(ObjectiveText, PrefixesGoAndUnderscoresBecomeBlanks) {
  struct Case {
    std::string_view text, expected;
  };
  for (const Case c : {Case{"HUD_objective_HUD_objective_Go", "Go"}, Case{"Go_north", "Go north"},
                       Case{"HUD_objective_Find_the_boat", "Find the boat"},
                       Case{"x_HUD_objective_y", "x HUD objective y"}, Case{"", ""},
                       Case{"HUD_objective_", ""}})
    EXPECT_EQ(objective_text_after_marker(c.text), c.expected) << c.text;
}

TEST(AimFreeCamera, HeadingAndPitchTowardTheTargetAndNoneAtItself) {
  FlatGame flat;
  flat.her_at(Vec3(0));
  // The target is 10 m along +x and 10 m down. Yaw counts from +z, so +x is a quarter turn, and
  // the equal drop and distance give a pitch of 45 degrees downward.
  aim_free_camera(flat.game, Vec3(0, 10, 0), Vec3(10, 0, 0));
  EXPECT_FALSE(flat.game.camera_follows_hero);
  EXPECT_FLOAT_EQ(flat.game.free_camera.yaw, std::numbers::pi_v<float> / 2);
  EXPECT_FLOAT_EQ(flat.game.free_camera.pitch, -std::numbers::pi_v<float> / 4);
  // An eye on its own target has no direction. Both angles must become 0 and not keep those of the
  // aim before.
  aim_free_camera(flat.game, Vec3(1, 2, 3), Vec3(1, 2, 3));
  EXPECT_EQ(flat.game.free_camera, (game::FreeCamera{Vec3(1, 2, 3), 0, 0}));
}

struct LookPickup : ::testing::Test {
  FlatGame flat;
  // Adds one pickup lying at a place and returns it, so that a test can change it at once, before
  // adding another. A model of nullopt stands for a pickup without one.
  traffic::LoosePickup& pickup(std::uint32_t source, Vec3 at, std::optional<std::uint32_t> model) {
    traffic::LoosePickup p;
    p.source = source;
    p.position = at;
    p.leaves.model = model;
    flat.game.scene.flights.pickups.push_back(p);
    return flat.game.scene.flights.pickups.back();
  }
  // Keeps only this run's lines, so the tests can compare whole lists whatever else the game logs.
  std::vector<std::string> lines(const kq::ScopedLogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.starts_with("look-pickup: ")) out.push_back(l);
    return out;
  }
};

// Without her the run says nothing. With her, but with the only pickup already taken, it says so
// and leaves the camera following her.
TEST_F(LookPickup, NothingLyingOrNoHer) {
  {
    kq::ScopedLogCapture log;
    run_look_pickup_shot(flat.game, 3);
    EXPECT_TRUE(lines(log).empty());
  }
  flat.her_at(Vec3(0));
  pickup(1, Vec3(1, 0, 0), 7).taken = true;
  kq::ScopedLogCapture log;
  run_look_pickup_shot(flat.game, 3);
  EXPECT_EQ(lines(log), std::vector<std::string>{"look-pickup: nothing lies to be taken"});
  EXPECT_TRUE(flat.game.camera_follows_hero);
}

TEST_F(LookPickup, TheNearestWithItsModelAndThePersonBesideIt) {
  flat.her_at(Vec3(0));
  pickup(0xa1, Vec3(20, 0, 0), 7);
  pickup(0xb2, Vec3(0, 0, 10), 9);
  pickup(0xc3, Vec3(0, 0, -10), std::nullopt);  // as near: the earlier stays
  flat.game.scene.flights.supply.models[9] = std::nullopt;  // still loading
  // The nearer person is second in the list, so taking the first would report 2.5 m and not 1.0 m.
  // An alive of 0 is what makes the line say dead.
  npc::PersonState far, near;
  far.position = Vec3(0, 0, 12.5f);
  near.position = Vec3(1, 0, 10);
  near.alive = 0;
  flat.game.scene.people.people = {far, near};
  kq::ScopedLogCapture log;
  run_look_pickup_shot(flat.game, 4);
  const std::vector<std::string> expected{
      "look-pickup: 0xb2 at [0.0, 0.0, 10.0], 10.0 m from her, model Some(9) not loaded",
      "look-pickup: a person 1.0 m away, dead, limp"};
  EXPECT_EQ(lines(log), expected);
  // From the pickup toward her, half the metres out and the metres up.
  EXPECT_FALSE(flat.game.camera_follows_hero);
  // Four metres asked for: 2 m from the pickup toward her takes z from 10 to 8, and the height is
  // the 4 m plus 0.2.
  EXPECT_EQ(flat.game.free_camera.position, Vec3(0, 4.2f, 8));
}

// She is 3 m above the pickup, so there is no direction across the ground to step back in. The eye
// goes along +z instead: with 2 m asked for, z is 5 + 1 and y is 2 + 0.2. The distance logged
// counts the height as well.
TEST_F(LookPickup, StraightBelowHerTheEyeGoesAlongZAndNoModelIsNone) {
  flat.her_at(Vec3(5, 3, 5));
  pickup(0x1, Vec3(5, 0, 5), std::nullopt);
  kq::ScopedLogCapture log;
  run_look_pickup_shot(flat.game, 2);
  EXPECT_EQ(lines(log), std::vector<std::string>{
                            "look-pickup: 0x1 at [5.0, 0.0, 5.0], 3.0 m from her, model None not loaded"});
  EXPECT_EQ(flat.game.free_camera.position, Vec3(5, 2.2f, 6));
}

// The mission look over a running session whose markers are the scripts' blips on objects.
struct MissionLook : ::testing::Test {
  testing::FlatScenario run;
  // Held by the fixture so that markers can be added to the session before it is handed to the
  // run's inputs.
  std::shared_ptr<mission::MissionPlay> play =
      std::make_shared<mission::MissionPlay>(mission::MissionPlay{mission::testing::running_session(), {}});
  // A blip carries only a guid and a label. The object is added under the same guid because that
  // is what gives the marker its position.
  void marker(std::uint32_t slot, mission::Guid guid, std::string label, mission::Position at) {
    mission::testing::add_object(play->session, guid, "Thing", at);
    mission::testing::host_of(play->session).context->hud.blips[slot] =
        kq::game::MarkerBlip{.guid = guid, .label = std::move(label)};
  }
  // Goes through run_scenario as a launch would, with the option set before the inputs are made
  // and the session attached to them.
  std::expected<void, Error> look(float metres) {
    run.options.mission_look = metres;
    ScenarioInputs in = run.inputs();
    in.mission = play;
    return run_scenario(Scenario::MissionLook, in);
  }
};

// No session and a session without markers differ: the first is silent, the second logs one line.
// Neither moves the camera, and the second plays no ticks, so there is no settling without a
// marker to look at.
TEST_F(MissionLook, NoMarkersOrNoSessionLooksNowhere) {
  run.flat.her_at(Vec3(0));
  {
    ScenarioInputs in = run.inputs();  // no session kept
    kq::ScopedLogCapture log;
    ASSERT_TRUE(run_scenario(Scenario::MissionLook, in));
    EXPECT_TRUE(log.lines().empty()) << log.text();
  }
  kq::ScopedLogCapture log;
  ASSERT_TRUE(look(20));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"mission look: no markers"});
  EXPECT_TRUE(run.flat.game.camera_follows_hero);
  EXPECT_EQ(run.flat.game.ticks, 0u);
}

// From z = -20 the markers are 30, 220 and 30 m away, and of the two equally near ones the first
// slot wins. The eye stands 10 m from the marker on her side, at z = 0, and 0.4 of that distance
// above it, at y = 4, which makes the pitch -atan(4 / 10).
TEST_F(MissionLook, TheNearestMarkerFromHerSideAndTheLeastTicks) {
  run.flat.her_at(Vec3(0, 0, -20));
  marker(1, 0x40, "HUD_objective_Find_the_boat", {0, 0, 10});
  marker(2, 0x41, "far", {0, 0, 200});
  marker(3, 0x42, "as near, later", {0, 0, -50});
  kq::ScopedLogCapture log;
  ASSERT_TRUE(look(10));
  EXPECT_EQ(testing::lines_starting(log, "mission look: "),
            std::vector<std::string>{
                "mission look: Find the boat at [0.0, 0.0, 10.0] from [0.0, 4.0, 0.0]"});
  const game::FreeCamera& cam = run.flat.game.free_camera;
  EXPECT_FALSE(run.flat.game.camera_follows_hero);
  EXPECT_EQ(cam.position, Vec3(0, 4, 0));
  EXPECT_NEAR(cam.yaw, 0.0f, 1e-6f);
  EXPECT_NEAR(cam.pitch, -std::atan(0.4f), 1e-6f);
  // Nothing pending: ticks 0 to 121, a frame at 0, 10, ..., 120.
  EXPECT_EQ(run.flat.game.ticks, kMissionLookTicks);
  EXPECT_EQ(run.flat.frames.frames(), 13u);
}

TEST_F(MissionLook, StraightAboveTheMarkerTheEyeGoesAlongX) {
  // With the free camera in use her place is the camera's.
  run.flat.game.free_camera.position = Vec3(5, 30, 5);
  run.flat.game.camera_follows_hero = false;
  // The marker is straight under the camera, so the eye takes +x: 5 + 20 gives x = 25, and 2 + 0.4
  // * 20 gives y = 10.
  marker(1, 0x40, "Go_north", {5, 2, 5});
  kq::ScopedLogCapture log;
  ASSERT_TRUE(look(20));
  EXPECT_EQ(testing::lines_starting(log, "mission look: "),
            std::vector<std::string>{"mission look: Go north at [5.0, 2.0, 5.0] from [25.0, 10.0, 5.0]"});
  EXPECT_EQ(run.flat.game.free_camera.position, Vec3(25, 10, 5));
}

TEST_F(MissionLook, PendingLoadsKeepItPlayingUntilTheCapOfTheGamesTime) {
  run.flat.her_at(Vec3(0));
  marker(1, 0x40, "x", {0, 0, 10});
  // The steps of look() are repeated here because this test has to replace the clock in the inputs
  // before the run.
  run.options.mission_look = 10;
  ScenarioInputs in = run.inputs();
  in.mission = play;
  // A load asked for that never comes back; the wall clock runs a minute a reading.
  run.flat.game.scene.stream_world->requested.insert(engine::LoadJob{engine::LoadKind::Model, 0x77});
  double now = 0;
  // If the wait were measured on this clock, a couple of readings would use up the whole 60 s and
  // the tick count below would be far smaller.
  in.clock = [&] { return now += 60.0; };
  ASSERT_TRUE(run_scenario(Scenario::MissionLook, in));
  // 60 s of the game's time: the check before tick 3601 is past it.
  EXPECT_EQ(run.flat.game.ticks, 3601u);
}

// A bearing puts the source 10 m away at x + 10 sin, z + 10 cos and 1.2 m above her position. For
// -45 degrees that is 100 - 7.07 and 50 + 7.07, logged as 92.9 and 57.1. The hits add up, so the
// health falls by 10 from line to line.
TEST(HitFrom, EachBearingHurtsHerOnceAndTheHudPointsBackAtIt) {
  testing::FlatGame flat;
  {
    kq::ScopedLogCapture log;
    const float none[] = {0};
    run_hit_from_shot(flat.game, none);  // without her
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(flat.game.scene.combat.hit_markers.empty());
  }
  flat.her_at(Vec3(100, 2, 50));
  const float degrees[] = {0, 90, -45, 180.5f};
  kq::ScopedLogCapture log;
  run_hit_from_shot(flat.game, degrees);
  EXPECT_EQ(testing::lines_starting(log, "hit-from: "),
            (std::vector<std::string>{
                "hit-from: 0 degrees, a hit of 10 from [100.0, 3.2, 60.0]; health 90",
                "hit-from: 90 degrees, a hit of 10 from [110.0, 3.2, 50.0]; health 80",
                "hit-from: -45 degrees, a hit of 10 from [92.9, 3.2, 57.1]; health 70",
                "hit-from: 180.5 degrees, a hit of 10 from [99.9, 3.2, 40.0]; health 60"}));
  const auto& markers = flat.game.scene.combat.hit_markers;
  // Must stop the test on a wrong count, since the loop below reads shown_at, which has four
  // entries, by the marker's index.
  ASSERT_EQ(markers.size(), 4u);
  // The HUD's reading of each marker: 0 ahead on +z, 270 on +x.
  const float shown_at[] = {0, 270, 45, 179.5f};
  // The HUD counts the other way round from the bearings, so each reading is 360 less the bearing,
  // kept within a full turn: 90 reads 270, -45 reads 45 and 180.5 reads 179.5.
  for (std::size_t i = 0; i < markers.size(); ++i) {
    EXPECT_EQ(markers[i].amount, kHitFromAmount);
    EXPECT_NEAR(hit_direction(100, 50, markers[i].source), shown_at[i], 1e-3f) << i;
  }
}

// From 15 the first hit leaves 5. The second would go to -5 and is held at 1, where the third
// leaves it too.
TEST(HitFrom, TheHitsNeverTakeHerBelowOne) {
  testing::FlatGame flat;
  flat.her_at(Vec3(0));
  flat.game.scene.combat.health = 15;
  const float degrees[] = {0, 0, 0};
  run_hit_from_shot(flat.game, degrees);
  EXPECT_EQ(flat.game.scene.combat.health, 1.0f);
  // A hit held back by the floor still leaves its marker.
  EXPECT_EQ(flat.game.scene.combat.hit_markers.size(), 3u);
}

}  // namespace
}  // namespace kq::alpha::testruns
