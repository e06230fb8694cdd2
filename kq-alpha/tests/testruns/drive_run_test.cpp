/*
 * Plays the drive scenario and its helpers on a flat test world and checks them mainly through the
 * log lines they write. The fixture's tests place her and the vehicles, then either run the whole
 * shot through run_drive_shot or seat her and call one helper such as the wreck, turret swing,
 * shoot-up or fire report. The remaining tests build a bare vehicle or a list of people and
 * compare the returned text or number directly. Log captures are opened after the setup whose
 * output should stay out, and a vehicle must exist before she is seated in it by index.
 */
#include "kq-alpha/testruns/drive_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "kq-alpha/combat/vehicle_guns.hpp"
#include "kq-alpha/testruns/drive_damage.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-alpha/testruns/drive_reports.hpp"
#include "kq-alpha/testruns/turret_swing.hpp"
#include "kq-alpha/tests/testruns/recording_frames.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Quat;
using engine::Vec3;
using testing::FlatGame;
using testing::RecordingFrames;

// Shared by the tests that need a world. The inputs refer to members of the fixture, so a test
// sets options and vehicles on the fixture first and then asks for the inputs.
struct DriveRun : ::testing::Test {
  FlatGame flat;
  RecordingFrames& frames = flat.frames;
  LaunchOptions options;
  std::optional<engine::GameInstall> install;
  // Time in seconds as the run reads it. It moves by clock_step on each reading and never by
  // itself, so a test's result doesn't depend on how fast the machine is.
  double now = 0;
  double clock_step = 0.01;

  // The clock lambda holds this, so the inputs must not outlive the fixture. Elapsed time counts
  // readings: three readings after the first report 0.03 s. Tests therefore match the "parked
  // after" line by its start and leave the seconds open.
  ScenarioInputs inputs() {
    return ScenarioInputs{frames, flat.game, 60, 4.0f / 3, options, install, "shots/a.ppm", [this] {
                            return now += clock_step;
                          }};
  }
  // The run's own lines, without what the world step logs meanwhile.
  static std::vector<std::string> run_lines(const kq::ScopedLogCapture& log) {
    // Filters by the two prefixes the run writes, keeping the log's order, so tests can index the
    // lines. A "hijack: " line is dropped here and has to be looked for with has_line.
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.starts_with("vehicles: ") || l.starts_with("drive: ")) out.push_back(l);
    return out;
  }
  // True when at least one captured line begins with the text. It says nothing of order or of how
  // often the line appears.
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
  EXPECT_FALSE(scenario_is_built(Scenario::HandPose));
}

// With no vehicle in the world the run still succeeds: it reports the wait, says there is nothing
// to get in and stops. A missing vehicle is thus an outcome to log and not an error to return.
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

// The farther jeep is added first, so picking index 1 shows that distance decides and not the
// order of placing. The drive's 8 frames at one per 30 ticks are 240 ticks, which at about a
// sixtieth of a second each make the four seconds.
TEST_F(DriveRun, GetsInTheNearestAndDrivesFourSeconds) {
  flat.her_at(Vec3(0, 0, 0));
  flat.vehicle("far jeep", "car", Vec3(30, 1, 0));
  // The reference is taken after the last vehicle is added, so no later insertion can move what it
  // points to before the crew is set.
  auto& near = flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  near.crew = {{"Driver", "vz_soldier"}, {"Gunner", "vz_soldier"}};
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_drive_shot(in));
  ASSERT_TRUE(flat.game.scene.hero->seat);
  EXPECT_EQ(flat.game.scene.hero->seat->vehicle, 1u);
  // She takes the driver's place, so that entry leaves the crew and the gunner stays. Without a
  // driver there would be nobody for the two hijack lines below to name.
  EXPECT_EQ(flat.game.scene.vehicles[1].crew,
            (std::vector<std::pair<std::string, std::string>>{{"Gunner", "vz_soldier"}}));
  EXPECT_TRUE(has_line(log, "vehicles: 2 parked after ")) << log.text();
  EXPECT_TRUE(has_line(log, "hijack: she takes the jeep from its driver")) << log.text();
  EXPECT_TRUE(has_line(log, "hijack: vz_soldier put out at [")) << log.text();
  EXPECT_TRUE(has_line(log, "drive: jeep from [8.00, ")) << log.text();
  EXPECT_TRUE(
      has_line(log, "drive: 0 of 0 people moved more than 0.5 m during the drive; the rest: "))
      << log.text();
  // The counterpart of the boxed-in test: with open ground ahead the run must not back out first.
  EXPECT_FALSE(has_line(log, "drive: something within 2 m ahead")) << log.text();
  // One frame of the wait and one every 30 ticks of the drive.
  EXPECT_EQ(frames.frames(), 1u + 8u);
}

// The name matches in part and without regard to case, so "truck" finds both "Truck A" and "truck
// b" while the closer jeep is passed over. From x = 0 both trucks are 10 m away and the lower
// index wins; from x = -1 they are 11 m and 9 m away, so the second wins.
TEST_F(DriveRun, ByNameTheEarlierOfEquallyNearOnes) {
  flat.her_at(Vec3(0, 0, 0));
  flat.vehicle("Truck A", "car", Vec3(10, 1, 0));
  flat.vehicle("truck b", "car", Vec3(-10, 1, 0));
  flat.vehicle("jeep", "car", Vec3(2, 1, 3));
  EXPECT_EQ(nearest_named_vehicle(flat.game, "truck", Vec3(0, 1, 0)), 0u);
  EXPECT_EQ(nearest_named_vehicle(flat.game, "truck", Vec3(-1, 1, 0)), 1u);
  EXPECT_EQ(nearest_named_vehicle(flat.game, "boat", Vec3(0)), std::nullopt);
  // A vehicle without a physics body can't be chosen. From the point where index 0 won the tie,
  // the search now gives index 1.
  flat.game.scene.vehicles[0].body.reset();
  EXPECT_EQ(nearest_named_vehicle(flat.game, "truck", Vec3(0, 1, 0)), 1u);
}

// Asking for a vehicle by name never falls back on another kind: the jeep 8 m away is left alone.
// The run tries to park a tank instead, finds an empty list of choices, printed as [], and ends
// with her still on foot.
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

// The wall stands ahead along +z, the way the jeep faces when placed without a turn. It has to lie
// within the 2 m the run looks ahead, or the run would set off forwards and the line would be
// absent.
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

// A vehicle is within reach but there is nobody to seat, and the run ends with the same line as
// when no vehicle exists. It must check for her before using her position.
TEST_F(DriveRun, WithoutHerNothingIsDriven) {
  flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_drive_shot(in));
  EXPECT_EQ(run_lines(log).back(), "drive: no vehicle to get in");
}

// The install stays empty here. Both variants still return success, and the hijack one ends before
// writing a line of its own. The options are rebuilt between the two so that the seated flag
// doesn't carry over into the second run.
TEST_F(DriveRun, WithoutAnInstallSeatedIsSkippedAndHijackEndsAtOnce) {
  options = LaunchOptions{};
  options.seated = true;
  auto in = inputs();
  EXPECT_TRUE(run_drive_shot(in));
  options = LaunchOptions{};
  options.hijack = true;
  kq::ScopedLogCapture log;
  auto hijack = inputs();
  EXPECT_TRUE(run_drive_shot(hijack));
  EXPECT_TRUE(testing::lines_starting(log, "hijack").empty()) << log.text();
}

// Each person falls under exactly one heading, so the moved one and the listed states add up to
// the total: 1 + 9 = 10. Being dead outranks having moved, and fighting outranks the activity. The
// headings are sorted as text, which puts "pausing" before "pausing on a route".
TEST(PeopleMovedLine, WordsByStateInByteOrder) {
  using npc::PersonState;
  namespace a = npc::activity;
  // Starts a person as landed and at a post, so each entry below changes only what its heading
  // depends on.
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
  // A route pause counts as pausing only when it is above zero. Both 0 and a value that is not a
  // number therefore read as patrolling, which gives the "2 patrolling", and the 2.0 entry gives
  // the one "pausing on a route".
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
  // One position fewer than there are people. The two lists are paired by index, so the last
  // person has no earlier position to compare with and drops out of the total.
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

// A vehicle without a rig or template values prints "None" in their places.
TEST(VehicleReportLines, BareVehicle) {
  // Only the kind is set, so the lines show what each absent value prints as. The x before a
  // factor is part of the fixed text, hence "xNone".
  traffic::VehicleInPlay v;
  v.kind = "car";
  EXPECT_EQ(vehicle_report_lines(v, {}),
            (std::vector<std::string>{
                "drive: 0 wheels, 0 road wheels, tracked false, wheels rolled 0.0 m, turret pivot None, gun pivot "
                "None (0 nodes, muzzle on it false)",
                "drive: hull [0.00, 0.00, 0.00] to [0.00, 0.00, 0.00], turret box None, mass 0 kg, wheels at []",
                "drive: template tuning: top speed None m/s, turret None, camera None, gun None",
                "drive: health None, armour None, blasts xNone, burns below None, rounds xNone",
                "drive: armament None; armed []; her seat 0",
            }));
}

// A tank's rig and template: the turret in degrees, the gun with its hashes in hex, the mounts
// and the armament record as tuples; the helicopter line only for the kind "helicopter".
TEST(VehicleReportLines, TankAndHelicopter) {
  engine::DrivableRig rig;
  rig.wheels = {{Vec3(1, 0, 2), 0.5f, 0.3f, 1}, {Vec3(-1, 0, 2), 0.5f, 0.3f, 1}};
  rig.track_wheels.resize(3);
  rig.tracked = true;
  rig.turret_pivot = Vec3(0, 2, 0.5f);
  // The report gives the number of nonzero entries and not the length of the list: two of these
  // four are set, so it reads "2 nodes".
  rig.gun_nodes = {0, 1, 1, 0};
  rig.muzzle = Vec3(0, 2, 4);
  rig.muzzle_on_gun = true;
  rig.hull_box = {Vec3(-1.5f, 0, -3), Vec3(1.5f, 1.8f, 3)};
  rig.turret_box = engine::RigBox{Vec3(-1, 1.8f, -1), Vec3(1, 2.5f, 1)};
  rig.mass = 42000;
  engine::WeaponMount mount;
  mount.weapon.name = "coax";
  mount.node_matches = {{1, 7}};
  // Printed in decimal in the armament line, so 0x11 appears there as 17. The weapon and the sound
  // bank further down are printed as eight hex digits instead.
  mount.group_id = 0x11;
  mount.member_index = 2;
  rig.mounts = {mount};
  engine::VehiclePhysicsTemplate t;
  t.max_speed = 12.5f;
  engine::TurretTemplate turret;
  // Turret values are held in radians and reported in degrees: 0.5 becomes 28.64789 deg/s, and the
  // pitch limits -0.1 and 0.3 become -5.729578 and 17.188734.
  turret.yaw_speed = 0.5f;
  turret.min_pitch = -0.1f;
  turret.max_pitch = 0.3f;
  turret.pitch_speed = 0.25f;
  t.turret = turret;
  engine::MountedWeapon gun;
  gun.weapon = 0xAB;
  gun.rate_of_fire = 8;
  gun.clip_size = 1;
  gun.velocity = 300;
  gun.max_velocity = 320;
  gun.gravity_scale = 0.5f;
  gun.sound_bank = 0xC0FFEE;
  t.mounted_weapon = gun;
  t.health = 2000;
  t.armor = 4;
  t.bullet_factors = engine::BulletFactors{0.1f, 0.5f};
  rig.template_block = t;
  traffic::VehicleInPlay v;
  v.kind = "tank";
  // Copies the finished rig. Anything set on the local rig after this line would not reach the
  // vehicle or its report.
  v.rig = std::make_shared<const engine::DrivableRig>(rig);
  engine::VehiclePartRecord armament;
  armament.part_links = {{1, 2, 3}};
  armament.parent_links = {{4, 5}};
  armament.groups = {{6, {7, 8}}};
  // Passes the distance rolled, which prints as 12.3, the armament record by address, and her
  // seat. The record is a local that must stay alive during the call.
  const auto lines = vehicle_report_lines(v, {12.34f, &armament, 1});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "drive: 2 wheels, 3 road wheels, tracked true, wheels rolled 12.3 m, turret pivot Some(Vec3(0.0, 2.0, "
            "0.5)), gun pivot None (2 nodes, muzzle on it true)");
  EXPECT_EQ(lines[1],
            "drive: hull [-1.50, 0.00, -3.00] to [1.50, 1.80, 3.00], turret box Some(([-1.00, 1.80, -1.00], [1.00, "
            "2.50, 1.00])), mass 42000 kg, wheels at [[1.00, 0.00, 2.00], [-1.00, 0.00, 2.00]]");
  EXPECT_EQ(lines[2],
            "drive: template tuning: top speed Some(12.5) m/s, turret Some(\"28.64789 deg/s, gun -5.729578..17.188734 "
            "deg at 14.323945 deg/s\"), camera None, gun Some(\"000000ab: 8 a minute, 1 rounds, 300 m/s (most 320), "
            "gravity x0.5, flash None s, bank Some(00c0ffee)\")");
  EXPECT_EQ(lines[3],
            "drive: health Some(2000.0), armour Some(4), blasts xNone, burns below None, rounds xSome(RoundScale { "
            "bullet: 0.1, bullet_large: 0.5 })");
  EXPECT_EQ(lines[4], "drive: armament Some(([(1, 2, 3)], [(4, 5)], [(6, [7, 8])])); armed [(17, 2, \"coax\", [(1, "
                      "7)])]; her seat 1");

  // Same rig with another kind: one line is inserted at index 2 and the lines after it move down,
  // which makes six. Code that picks report lines by index has to allow for that.
  v.kind = "helicopter";
  const auto heli = vehicle_report_lines(v, {});
  ASSERT_EQ(heli.size(), 6u);
  EXPECT_EQ(heli[2], "drive: helicopter: flight None, chase None, 0 rotors");
}

// A muzzle is needed in every case, so the second tank has no cannon in spite of its slow
// launcher. A tank with a muzzle needs no launcher at all. Other kinds need a launcher firing
// fewer than 120 rounds a minute: 119 counts, 120 does not.
TEST(HasCannon, ByKindOrASlowLauncher) {
  struct Case {
    const char* kind;
    bool muzzle;
    std::optional<float> rounds_a_minute;
    bool cannon;
  };
  for (const Case& c : {Case{"tank", true, std::nullopt, true}, Case{"tank", false, 8.0f, false},
                        Case{"car", true, 119.0f, true}, Case{"car", true, 120.0f, false},
                        Case{"car", true, std::nullopt, false}}) {
    traffic::VehicleInPlay v;
    v.kind = c.kind;
    v.own_gun = c.muzzle;
    // Without a rate the launcher stays unset, which is a different case from a launcher with a
    // rate of zero.
    if (c.rounds_a_minute) v.own_launcher = traffic::OwnLauncher{*c.rounds_a_minute, 1, 300, std::nullopt, 0};
    EXPECT_EQ(combat::has_cannon(v), c.cannon) << c.kind << " " << c.muzzle;
  }
}

// The bank's name is looked up from its hash, and a hash that isn't known prints as "?" after its
// eight hex digits. The flag selects the words in brackets. A throttle of 0.25 lies exactly
// between two tenths and is rounded to the even one, 0.2.
TEST(EngineBankLine, NamedOrUnknown) {
  EXPECT_EQ(engine_bank_line({assets::hash_name("veh_4cylindernew"), 3, 30, 1}, false),
            kq::format("drive: engine bank {:08x} veh_4cylindernew (by kind), throttle 1.0",
                       assets::hash_name("veh_4cylindernew")));
  EXPECT_EQ(engine_bank_line({0x1234, 0, 30, 0.25f}, true),
            "drive: engine bank 00001234 ? (its template's), throttle 0.2");
}

// Stopping at once and never stopping are different results: zero seconds is a time, and only the
// empty optional reads "never". 2.25 is exact in binary, so the tie rounds to the even digit and
// prints 2.2.
TEST(StopText, AfterOrNever) {
  EXPECT_EQ(stop_text(0.0f), "after 0.0 s");
  EXPECT_EQ(stop_text(2.25f), "after 2.2 s");
  EXPECT_EQ(stop_text(std::nullopt), "never");
}

TEST_F(DriveRun, AStillWreckStopsOnTheFirstTick) {
  flat.her_at(Vec3(0));
  flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  // Two seconds of idle ticks before anything is measured. Without them the jeep could still be
  // dropping or rocking when it is wrecked, and the speed, slide and height in the line would not
  // be zero.
  for (int i = 0; i < 120; ++i) tick(flat.game, game::neutral_controls());  // settle on its wheels
  flat.seat_her(0);
  kq::ScopedLogCapture log;
  wreck_and_watch(flat.game);
  ASSERT_FALSE(log.lines().empty());
  // Set down on its wreck's bottom, it rises or sinks by far less than 5 mm, which way by the
  // last bits of the physics library's arithmetic (i386's Bullet computes in x87 registers):
  // the line keeps the sign of that tiny height, as every fixed-point form does.
  const std::string line = log.lines().back();
  // The braces stand for the sign alone and are filled with nothing or a minus below. A height
  // under 5 mm rounds to 0.00 either way, so both spellings mean the same result.
  const std::string still = "drive: wrecked at 0.0 m/s; slid 0.0 m, {}0.00 m lower, moving 0.00 "
                            "m/s after 4 s, stopped after 0.0 s";
  EXPECT_TRUE(line == kq::format(still, "") || line == kq::format(still, "-")) << log.text();
  EXPECT_TRUE(flat.game.scene.vehicles[0].wrecked);
  // On foot nothing happens.
  flat.game.scene.hero->seat.reset();
  kq::ScopedLogCapture none;
  // The vehicle is still there, already wrecked, but with her seat cleared the helper has no
  // vehicle to act on and returns without a line.
  wreck_and_watch(flat.game);
  EXPECT_TRUE(none.lines().empty());
}

// The factor is compared as an exact float, so working in double and narrowing elsewhere could
// change the printed digits. The second helper wraps into 0 up to but not including 360: -30
// becomes 330, 360 becomes 0, and 725.5 less two turns is 5.5.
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
  // The bracket holds the heading with the hull's own turn taken in, while the angle on the hull
  // is 0. The match ends after the first digit, so 330 and 329 both pass.
  EXPECT_TRUE(turret_line(flat.game).starts_with("drive: turret at 0 deg on the hull (3"))
      << turret_line(flat.game);
  kq::ScopedLogCapture log;
  // With nothing asked for, the swing writes no line. The same capture is used for the next call,
  // so the six lines counted below all come from the quarter turn.
  swing_turret(flat.game, SwingAsks{});
  EXPECT_TRUE(log.lines().empty());
  swing_turret(flat.game, SwingAsks{1.5707964f});
  ASSERT_EQ(log.lines().size(), 6u) << log.text();
  for (const auto& l : log.lines()) EXPECT_TRUE(l.starts_with("drive: turret at ")) << l;
  // On foot: no lines.
  flat.game.scene.hero->seat.reset();
  EXPECT_EQ(turret_line(flat.game), "");
}

// Two parts with boxes, one the hits leave out, and a third without a box, in the vehicle's
// frame; each part's states are pristine until damaged.
void give_parts(traffic::VehicleInPlay& v) {
  auto source = std::make_shared<engine::DamageSource>();
  // A part is known by its index here, and that index is shared by the lists of the damage model
  // below. They all need four entries to match these four boxes; adding a box means lengthening
  // each of them.
  source->part_boxes = {{1, {-1, 0, -1}, {1, 1, 1}},
                        {1, {-0.5f, 0, 1}, {0.5f, 1, 2}},
                        {1, {-0.5f, 0, -2}, {0.5f, 1, -1}},
                        {0, {0, 0, 0}, {0, 0, 0}}};
  v.damage_source = source;
  v.damage_model.emplace();
  // Index of the part that the hits leave out. It has a box like the first two, so this alone
  // keeps it off the list of targets.
  v.damage_model->selected = 2;
  v.damage_model->current.assign(4, std::nullopt);
  v.damage_model->health.assign(4, {1, 100, 0, 100, 1, 0});
  v.damage_model->fired.resize(4);
  v.damage_model->messages.resize(4);
}

// A vehicle without damage data gives an empty list and no failure. Otherwise each target is the
// middle of its box in the vehicle's frame, in the order of the boxes: the second spans z from 1
// to 2, which gives 1.5.
TEST(ShootUp, PartsToHitLeaveOutTheKeptPartAndThoseWithoutABox) {
  traffic::VehicleInPlay v;
  EXPECT_TRUE(parts_to_hit(v).empty());
  give_parts(v);
  const auto parts = parts_to_hit(v);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], Vec3(0, 0.5f, 0));
  EXPECT_EQ(parts[1], Vec3(0, 0.5f, 1.5f));
}

// A round adds 9 times the bullet scale, and the total stops one short of the full health. From
// 495 of 500 it would reach 504 and is held at 499. With a health of 1 or less that limit is 0, so
// the damage never grows.
TEST(ShootUp, RoundsNeverBringTheHealthToZero) {
  struct Case {
    std::optional<float> health;
    std::optional<std::pair<float, float>> factors;
    float damage;
    float after;
  };
  const Case cases[] = {
      {std::nullopt, std::pair{1.0f, 1.0f}, 0, 9},      // 500 by default
      {std::nullopt, std::pair{1.0f, 1.0f}, 495, 499},  // at most 499 of 500
      {std::nullopt, std::nullopt, 20, 20},             // no bullet scale: no growth
      {50.0f, std::pair{2.0f, 1.0f}, 40, 49},
      {0.5f, std::pair{1.0f, 1.0f}, 0, 0},  // a health of 1 or less counts as 1
  };
  for (const Case& c : cases) {
    traffic::VehicleInPlay v;
    v.health = c.health;
    v.damage_factors = c.factors;
    v.damage = c.damage;
    EXPECT_EQ(damage_after_round(v), c.after) << c.damage;
  }
  traffic::VehicleInPlay v;
  // One point left of 500 is 0.2 percent, so rounds alone never show an empty bar. Being wrecked
  // reports 0 whatever the damage says.
  v.damage = 499;
  EXPECT_GT(health_percent(v), 0.0f);  // 499 of 500 leaves a little
  EXPECT_NEAR(health_percent(v), 0.2f, 1e-4f);
  v.wrecked = true;
  EXPECT_EQ(health_percent(v), 0.0f);
}

TEST_F(DriveRun, ShootUpHitsThePartsInTurnAndReports) {
  flat.her_at(Vec3(0));
  auto& jeep = flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  give_parts(jeep);
  // The vehicle's total damage needs this scale. Without it the parts would still have their own
  // health, but the total would stay at 0.
  jeep.damage_factors = std::pair{1.0f, 1.0f};
  flat.seat_her(0);
  kq::ScopedLogCapture log;
  // Three rounds over two targets go to parts 0, 1 and 0 again, at 9 each. That leaves 82 and 91
  // of 100 on the parts and 27 on the vehicle, and (500 - 27) / 500 gives the 94.6 percent in the
  // line.
  shoot_up(flat.game, 3);  // more rounds than parts: the first is hit again
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back(),
            "shoot-up: jeep took 3 rounds over 2 parts: 0 of 4 parts changed state, look changed "
            "false, 0 thrown off lying, 0 effects running, health 94.6, wrecked false")
      << log.text();
  const auto& health = flat.game.scene.vehicles[0].damage_model->health;
  EXPECT_EQ(health[0].health, 82);
  EXPECT_EQ(health[1].health, 91);
  EXPECT_EQ(health[2].health, 100);  // the part the hits leave out
  EXPECT_EQ(flat.game.scene.vehicles[0].damage, 27);
}

// Each refusal has its own line. The last two cases differ in the damage source: with none the
// jeep has no part states, and with one that holds no boxes it has no parts to hit.
TEST_F(DriveRun, ShootUpSaysWhatItCannotHit) {
  struct Case {
    const char* name;
    void (*set)(FlatGame&);
    const char* line;
  };
  const Case cases[] = {
      {"on foot", [](FlatGame& f) { f.her_at(Vec3(0)); }, "shoot-up: not driving"},
      {"no damage model",
       [](FlatGame& f) {
         f.vehicle("jeep", "car", Vec3(8, 1, 0));
         f.seat_her(0);
       },
       "shoot-up: jeep has no part states"},
      {"no boxes",
       [](FlatGame& f) {
         auto& v = f.vehicle("jeep", "car", Vec3(8, 1, 0));
         v.damage_source = std::make_shared<engine::DamageSource>();
         f.seat_her(0);
       },
       "shoot-up: jeep has no parts to hit"},
  };
  for (const Case& c : cases) {
    FlatGame f;
    c.set(f);
    kq::ScopedLogCapture log;
    // Asked for zero rounds, and the reason is still logged, so the refusal comes from the
    // vehicle's state and not from the number of rounds.
    shoot_up(f.game, 0);
    ASSERT_FALSE(log.lines().empty()) << c.name;
    EXPECT_EQ(log.lines().back(), c.line) << c.name;
  }
}

// The box is empty unless the vehicle has a cannon, which is why the car with the fast launcher
// shows "none" even with its machine gun chosen. With a cannon, the chosen machine gun is shown if
// its mount has a weapon; if not, the box falls back to the shells, and those need a launcher.
TEST(DriveFire, GunBoxText) {
  struct Case {
    const char* name;
    std::string kind;
    bool own_gun;
    std::optional<float> rate;
    std::uint32_t mount_clip;
    bool mount_weapon;
    bool machine_gun;
    std::string text;
  };
  const Case cases[] = {
      {"tank, machine gun", "tank", true, std::nullopt, 200, true, true,
       "machine gun, 150 of 200 rounds"},
      {"tank, main gun without a launcher", "tank", true, std::nullopt, 200, true, false, "none"},
      {"tank with a launcher", "tank", true, 10.0f, 200, true, false, "cannon, 2 shells"},
      {"machine gun without its entry", "tank", true, 10.0f, 200, false, true, "cannon, 2 shells"},
      {"slow launcher on a car", "car", true, 60.0f, 0, false, true, "cannon, 2 shells"},
      {"fast launcher on a car", "car", true, 600.0f, 200, true, true, "none"},
      {"no muzzle", "tank", false, 10.0f, 200, true, true, "none"},
  };
  for (const Case& c : cases) {
    traffic::VehicleInPlay v;
    v.kind = c.kind;
    v.own_gun = c.own_gun;
    // The 5 is the launcher's clip. With the 3 rounds fired set below, 2 shells are left, just as
    // the mount's 200 less 50 used gives 150.
    if (c.rate) v.own_launcher = traffic::OwnLauncher{*c.rate, 5, 100, std::nullopt, 0};
    v.rounds_fired = 3;
    traffic::MountPlace mount;
    mount.clip_capacity = c.mount_clip;
    mount.rounds_used = 50;
    if (c.mount_weapon) mount.weapon.emplace();
    v.mounts.push_back(mount);
    EXPECT_EQ(gun_box_text(v, c.machine_gun), c.text) << c.name;
  }
}

TEST_F(DriveRun, FireWithoutALookShootsAtTheLastTickAndReports) {
  flat.her_at(Vec3(0));
  auto& car = flat.vehicle("jeep", "car", Vec3(8, 1, 0));
  car.own_gun = true;
  // Given in the model's frame. The report's world point is this plus [8, 0, 0], so the model's
  // origin lies on the ground under the jeep although the vehicle was placed at a height of 1.
  car.own_gun_point = Vec3(0, 1.5f, 2);
  flat.seat_her(0);
  kq::ScopedLogCapture log;
  // No turn is asked for, only the shot, so the turret stays at 0 degrees. The jeep has a muzzle
  // but no launcher, which is why the first line reads "gun box none" while the shot still leaves
  // a flash.
  swing_turret(flat.game, SwingAsks{0, false, false, true});
  const auto fire = testing::lines_starting(log, "drive: fire: ");
  ASSERT_EQ(fire.size(), 2u) << log.text();
  EXPECT_EQ(fire[0], "drive: fire: main gun chosen; gun box none");
  // The shot's flash sits at its muzzle, seen from the model and the world.
  EXPECT_EQ(fire[1],
            "drive: fire: muzzle [0.00, 1.50, 2.00] on the model, turret at 0 deg, gun raised 0.0 "
            "deg; flash 0.45 m at [0.00, 1.50, 2.00] on the model, [8.00, 1.50, 2.00] in the "
            "world; 0 shells, 0 rockets flying");
  // No flash.
  flat.game.scene.combat.effects.clear();
  kq::ScopedLogCapture none;
  drive_fire_report(flat.game);
  EXPECT_EQ(none.lines().back(), "drive: fire: muzzle [0.00, 1.50, 2.00], but no flash");
  // Without a muzzle the flash list does not matter.
  flat.game.scene.vehicles[0].own_gun = false;
  // A flash half a metre above the muzzle. It stays in the list for the last check, where the gun
  // is switched back on and this flash is the one reported.
  flat.game.scene.combat.effects.push_back({combat::EffectKind::MuzzleFlash, Vec3(8, 2, 2)});
  kq::ScopedLogCapture again;
  drive_fire_report(flat.game);
  EXPECT_EQ(again.lines().back(), "drive: fire: no gun (no muzzle on a turret)");
  // A flash on a placed vehicle is taken into its frame.
  flat.game.scene.vehicles[0].own_gun = true;
  kq::ScopedLogCapture placed;
  drive_fire_report(flat.game);
  EXPECT_TRUE(placed.lines().back().starts_with(
      "drive: fire: muzzle [0.00, 1.50, 2.00] on the model, turret at 0 deg, gun raised 0.0 deg; "
      "flash 0.00 m at "))
      << placed.text();
  EXPECT_TRUE(placed.lines().back().ends_with(", [8.00, 2.00, 2.00] in the world; 0 shells, 0 rockets flying"))
      << placed.text();
}

}  // namespace
}  // namespace kq::alpha::testruns
