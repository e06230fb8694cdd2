#include "kq-alpha/testruns/drive_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "kq-alpha/testruns/drive_damage.hpp"
#include "kq-alpha/testruns/drive_reports.hpp"
#include "kq-alpha/testruns/turret_swing.hpp"
#include "kq-alpha/tests/testruns/recording_frames.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Quat;
using engine::Vec3;
using testing::FlatGame;
using testing::RecordingFrames;

struct DriveRun : ::testing::Test {
  FlatGame flat;
  RecordingFrames& frames = flat.frames;
  LaunchOptions options;
  std::optional<engine::GameInstall> install;
  double now = 0;
  double clock_step = 0.01;

  ScenarioInputs inputs() {
    return ScenarioInputs{frames, flat.game, 60, 4.0f / 3, options, install, "shots/a.ppm", [this] {
                            return now += clock_step;
                          }};
  }
  // The run's own lines, without what the world step logs meanwhile.
  static std::vector<std::string> run_lines(const kq::ScopedLogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.starts_with("vehicles: ") || l.starts_with("drive: ")) out.push_back(l);
    return out;
  }
  static bool has_line(const kq::ScopedLogCapture& log, std::string_view start) {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.starts_with(start); });
  }
};

TEST(ScenarioContract, TheStepIsOneUnitBelowTheNearestFloatToASixtieth) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(kScenarioStep), 0x3C888888u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(1.0f / 60.0f), 0x3C888889u);
  EXPECT_TRUE(scenario_is_built(Scenario::Drive));
  EXPECT_FALSE(scenario_is_built(Scenario::Gates));
}

TEST_F(DriveRun, NoVehicleToGetIn) {
  flat.her_at(Vec3(0, 0, 0));
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_drive_shot(in));
  const auto lines = run_lines(log);
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_TRUE(lines[0].starts_with("vehicles: 0 parked after ")) << lines[0];
  EXPECT_EQ(lines[1], "drive: no vehicle to get in");
  // All placed at once: the wait ends after its first frame.
  EXPECT_EQ(frames.frames(), 1u);
}

TEST_F(DriveRun, GetsInTheNearestAndDrivesFourSeconds) {
  flat.her_at(Vec3(0, 0, 0));
  flat.vehicle("far jeep", "car", Vec3(30, 1, 0));
  auto& near = flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  near.crew = {{"Driver", "vz_soldier"}, {"Gunner", "vz_soldier"}};
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_drive_shot(in));
  ASSERT_TRUE(flat.game.scene.hero->seat);
  EXPECT_EQ(flat.game.scene.hero->seat->vehicle, 1u);
  EXPECT_EQ(flat.game.scene.vehicles[1].crew,
            (std::vector<std::pair<std::string, std::string>>{{"Gunner", "vz_soldier"}}));
  EXPECT_TRUE(has_line(log, "vehicles: 2 parked after ")) << log.text();
  EXPECT_TRUE(has_line(log, "hijack: she takes the jeep from its driver")) << log.text();
  EXPECT_TRUE(has_line(log, "hijack: vz_soldier put out at [")) << log.text();
  EXPECT_TRUE(has_line(log, "drive: jeep from [8.00, ")) << log.text();
  EXPECT_TRUE(
      has_line(log, "drive: 0 of 0 people moved more than 0.5 m during the drive; the rest: "))
      << log.text();
  EXPECT_FALSE(has_line(log, "drive: something within 2 m ahead")) << log.text();
  // One frame of the wait and one every 30 ticks of the drive.
  EXPECT_EQ(frames.frames(), 1u + 8u);
}

TEST_F(DriveRun, ByNameTheEarlierOfEquallyNearOnes) {
  flat.her_at(Vec3(0, 0, 0));
  flat.vehicle("Truck A", "car", Vec3(10, 1, 0));
  flat.vehicle("truck b", "car", Vec3(-10, 1, 0));
  flat.vehicle("jeep", "car", Vec3(2, 1, 3));
  EXPECT_EQ(nearest_named_vehicle(flat.game, "truck", Vec3(0, 1, 0)), 0u);
  EXPECT_EQ(nearest_named_vehicle(flat.game, "truck", Vec3(-1, 1, 0)), 1u);
  EXPECT_EQ(nearest_named_vehicle(flat.game, "boat", Vec3(0)), std::nullopt);
  flat.game.scene.vehicles[0].body.reset();
  EXPECT_EQ(nearest_named_vehicle(flat.game, "truck", Vec3(0, 1, 0)), 1u);
}

TEST_F(DriveRun, ANameNoVehicleAndNoCatalogueHolds) {
  flat.her_at(Vec3(0, 0, 0));
  flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  options.vehicle = "tank";
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_drive_shot(in));
  const auto lines = run_lines(log);
  ASSERT_EQ(lines.size(), 3u) << log.text();
  EXPECT_EQ(lines[1], "drive: no tank parked; parking one of []");
  EXPECT_EQ(lines[2], "drive: no vehicle to get in");
  EXPECT_FALSE(flat.game.scene.hero->seat);
}

TEST_F(DriveRun, BoxedInItBacksOutFirst) {
  flat.her_at(Vec3(0, 0, 0));
  flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  // A wall a metre in front of its nose.
  engine::add_object_body(flat.physics(), engine::testing::owner(1, 3),
                          engine::testing::box_collision(Vec3(3, 2, 0.5f)), Vec3(8, 2, 3.6f),
                          Quat(1, 0, 0, 0));
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_drive_shot(in));
  EXPECT_TRUE(has_line(log, "drive: something within 2 m ahead: backing out for 2 s"))
      << log.text();
}

TEST_F(DriveRun, WithoutHerNothingIsDriven) {
  flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_drive_shot(in));
  EXPECT_EQ(run_lines(log).back(), "drive: no vehicle to get in");
}

TEST_F(DriveRun, OptionsOfItsLaterTestsEndTheRunNamingThem) {
  const struct {
    const char* option;
    void (*ask)(LaunchOptions&);
  } cases[] = {
      {"--hijack", [](LaunchOptions& o) { o.hijack = true; }},
      {"--plough", [](LaunchOptions& o) { o.plough = "prop:1a"; }},
      {"--shoot-up", [](LaunchOptions& o) { o.shoot_up = 3; }},
      {"--fire", [](LaunchOptions& o) { o.fire = true; }},
  };
  for (const auto& c : cases) {
    options = LaunchOptions{};
    c.ask(options);
    auto in = inputs();
    const auto ran = run_drive_shot(in);
    ASSERT_FALSE(ran) << c.option;
    EXPECT_EQ(ran.error().report(),
              kq::format("{}: its part of the picture run is not built yet", c.option));
  }
  EXPECT_EQ(frames.frames(), 0u);
  // Without an install --seated is skipped.
  options = LaunchOptions{};
  options.seated = true;
  auto in = inputs();
  EXPECT_TRUE(run_drive_shot(in));
}

TEST(PeopleMovedLine, WordsByStateInByteOrder) {
  using npc::PersonState;
  namespace a = npc::activity;
  auto person = [](Vec3 at, npc::Activity act = a::AtPost{}) {
    PersonState p;
    p.position = at;
    p.landed = 1;
    p.activity = std::move(act);
    return p;
  };
  EXPECT_EQ(people_moved_line({}, {}),
            "drive: 0 of 0 people moved more than 0.5 m during the drive; the rest: ");
  std::vector<PersonState> now;
  now.push_back(person(Vec3(0.6f, 0, 0)));  // moved
  now.push_back(person(Vec3(9, 0, 0)));     // dead, though moved
  now.back().alive = 0;
  now.push_back(person(Vec3(0), a::Patrol{0, 1, 0.0f, {}}));           // a pause of 0
  now.push_back(person(Vec3(0), a::Patrol{0, 1, std::nanf(""), {}}));  // not a number
  now.push_back(person(Vec3(0), a::Patrol{0, 1, 2.0f, {}}));
  now.push_back(person(Vec3(0), a::Stroll{Vec3(0), Vec3(0), 1.0f}));
  now.push_back(person(Vec3(0), a::Follow{}));
  now.push_back(person(Vec3(0.5f, 0, 0)));  // not more than 0.5 m
  now.push_back(person(Vec3(0)));
  now.back().landed = 0;
  now.push_back(person(Vec3(0), a::ScriptPath{}));
  now.back().fighting = 1;
  now.push_back(person(Vec3(0)));  // added during the drive: left out
  const std::vector<Vec3> before(now.size() - 1, Vec3(0));
  EXPECT_EQ(
      people_moved_line(before, now),
      "drive: 1 of 10 people moved more than 0.5 m during the drive; the rest: 1 at a post, 1 "
      "dead, "
      "1 fighting, 1 following her, 1 landing, 2 patrolling, 1 pausing, 1 pausing on a route");
  // People gone since shorten the count.
  EXPECT_EQ(people_moved_line(before, std::span(now).first(2)),
            "drive: 1 of 2 people moved more than 0.5 m during the drive; the rest: 1 dead");
}

TEST(StopText, AfterOrNever) {
  EXPECT_EQ(stop_text(0.0f), "after 0.0 s");
  EXPECT_EQ(stop_text(2.25f), "after 2.2 s");
  EXPECT_EQ(stop_text(std::nullopt), "never");
}

TEST_F(DriveRun, AStillWreckStopsOnTheFirstTick) {
  flat.her_at(Vec3(0));
  flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  for (int i = 0; i < 120; ++i) tick(flat.game, game::neutral_controls());  // settle on its wheels
  flat.seat_her(0);
  kq::ScopedLogCapture log;
  wreck_and_watch(flat.game);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back(),
            "drive: wrecked at 0.0 m/s; slid 0.0 m, 0.00 m lower, moving 0.00 m/s after 4 s, "
            "stopped after 0.0 s")
      << log.text();
  EXPECT_TRUE(flat.game.scene.vehicles[0].wrecked);
  // On foot nothing happens.
  flat.game.scene.hero->seat.reset();
  kq::ScopedLogCapture none;
  wreck_and_watch(flat.game);
  EXPECT_TRUE(none.lines().empty());
}

TEST(TurretAngles, DegreesInF32ThenInto0To360) {
  EXPECT_EQ(degrees(1.0f), 57.29578f);
  struct Case {
    float in;
    double out;
  };
  for (const Case c : {Case{-30.0f, 330.0}, Case{0.0f, 0.0}, Case{360.0f, 0.0}, Case{725.5f, 5.5},
                       Case{-720.0f, 0.0}})
    EXPECT_EQ(degrees_round(c.in), c.out) << c.in;
}

TEST_F(DriveRun, TheSwingTurnsHerCameraInTenTicksAndLogsSixLines) {
  flat.her_at(Vec3(0));
  flat.vehicle("jeep", "car", Vec3(8, 1, 0), -0.5236f);  // its hull turned by 30 degrees
  flat.seat_her(0);
  EXPECT_TRUE(turret_line(flat.game).starts_with("drive: turret at 0 deg on the hull (3"))
      << turret_line(flat.game);
  kq::ScopedLogCapture log;
  swing_turret(flat.game, 0, false);
  EXPECT_TRUE(log.lines().empty());
  swing_turret(flat.game, 1.5707964f, false);
  ASSERT_EQ(log.lines().size(), 6u) << log.text();
  for (const auto& l : log.lines()) EXPECT_TRUE(l.starts_with("drive: turret at ")) << l;
  // On foot: no lines.
  flat.game.scene.hero->seat.reset();
  EXPECT_EQ(turret_line(flat.game), "");
}

}  // namespace
}  // namespace kq::alpha::testruns
