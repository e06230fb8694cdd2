/*
 * Checks the riders run at two levels. The spot, nearest-rider and put-out helpers are called
 * directly on hand-built values, while whole plays go through play() over the flat game and a
 * hijack state filled by the fixture. Cars, crews and her place are set before play(), because the
 * run reads them from the shared game. Results are then read from captured log lines, tick and
 * frame counts, and the scene she is left in.
 */
#include "kq-alpha/testruns/riders_run.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/tests/hijack/anim_tables.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using assets::hash_name;
using engine::Vec3;
using testing::lines_starting;

constexpr std::uint32_t kCarModel = 0x1234;
const std::uint32_t kSitClip = hash_name("sit_any");
const Vec3 kMarker(0.4f, 0.8f, 0.2f);  // the driver's seat in the car's frame
// The same hash appears in the gunner's seat link and in the hardpoint cache key; all three have
// to agree for the seat to get its point.
const std::uint32_t kGunnerHardpoint = hash_name("hp_gunner");
const Vec3 kGunnerPoint(0, 1.5f, -1);

// A root and a pelvis 1 m over it.
std::shared_ptr<engine::Skeleton> rider_skeleton() {
  auto skeleton = std::make_shared<engine::Skeleton>();
  skeleton->bone_ids = {0xA0, 0xA1};
  // Parents are indices into bone_ids, not ids: the pelvis hangs from index 0, and the root has
  // none.
  skeleton->parents = {std::nullopt, 0u};
  skeleton->rest = {engine::kIdentityBone, engine::kIdentityBone};
  skeleton->rest[1].translation = {0, 1, 0};
  skeleton->inverse_bind = {engine::Mat4(1.0f), engine::Mat4(1.0f)};
  return skeleton;
}

engine::DecodedClip still_clip() {
  engine::DecodedClip c;
  // The track is named by the root bone's id from rider_skeleton(); the pelvis has no track of its
  // own.
  c.track_names = {0xA0};
  c.track_count = 1;
  c.frame_count = 2;
  c.duration = 4;
  // One track over two frames needs 1 x 2 = 2 transforms. Both stay at their default, so the pose
  // is the same throughout.
  c.transforms.resize(2);
  return c;
}

// A flat game whose hijack state has the scripts running with the seat tables of a car class:
// the driver at the car's seat marker, the gunner at a hardpoint, one soldier template.
struct RidersRun : ::testing::Test {
  testing::FlatScenario run;
  // Refers into run, so run has to be declared, and so built, before it.
  game::Game& game = run.flat.game;
  hijack::HijackState state;

  RidersRun() {
    constexpr std::uint32_t W = assets::kWildcardHash;
    const std::uint32_t car_class = hash_name("CarClass");
    const std::uint32_t handle = hash_name("SitIdle");
    engine::NameEntry entry;
    entry.model_present = 1;
    entry.model_key = kCarModel;
    run.flat.world->tables.name_by_id[0x80] = "civ_car";
    run.flat.world->tables.entry_by_id[0x80] = entry;
    run.flat.world->tables.entry_by_name["civ_car"] = entry;
    hijack::HijackAnimData data;
    // A clip is reached in two steps: the stance row turns InVehicle and Idle into the handle
    // SitIdle, and the seat row turns that handle and the car class into kSitClip. The handle must
    // be the same in both rows, and the wildcards leave the other columns open.
    data.tables.emplace(hijack::testing::stance_table({{hash_name("InVehicle"), hash_name("Idle"),
                                                        W, W, W, W, W, W, handle}}),
                        hijack::testing::seat_table({{handle, car_class, W, W, W, W, kSitClip}}));
    // Ties the template name to the class used in the seat row; a car whose template name is not a
    // key here has no class to match.
    data.animation_sets["civ_car"] = {car_class, 0};
    // The driver's link names no hardpoint, so its place comes from the car's seat point; the
    // gunner's link names one.
    data.seat_links["civ_car"] = {{hash_name("seat_driver"), std::nullopt},
                                  {hash_name("seat_gunner"), kGunnerHardpoint}};
    state.script_host = hijack::ScriptsRunning{nullptr, std::move(data), {}, {}};
    // Filled by hand under the model key car() gives its rigs, because this fixture makes no model
    // to look the hardpoint up in.
    state.hardpoint_cache[{kCarModel, kGunnerHardpoint}] = kGunnerPoint;
    state.clips[kSitClip] = std::make_shared<const engine::DecodedClip>(still_clip());
    npc::PersonTemplate soldier;
    soldier.name = "vz_hum_soldier";
    soldier.body.figure = scene::make_figure(
        rider_skeleton(), std::make_shared<const std::vector<engine::AnimClip>>(), 0);
    game.scene.people.templates.push_back(std::move(soldier));
  }

  traffic::VehicleInPlay& car(std::string name, Vec3 at,
                              std::vector<std::pair<std::string, std::string>> crew) {
    traffic::VehicleInPlay& v = run.flat.vehicle(std::move(name), "car", at);
    // The flat game names the rig's template after the vehicle, so "Civ Car" would miss the tables
    // keyed "civ_car". The rig object was created non-const, which is what makes casting the const
    // away legal.
    std::const_pointer_cast<engine::DrivableRig>(v.rig)->template_name = "civ_car";
    std::const_pointer_cast<engine::DrivableRig>(v.rig)->model_key = kCarModel;
    v.seat_point = kMarker;
    v.crew = std::move(crew);
    return v;
  }

  std::expected<void, Error> play(bool take) {
    ScenarioInputs in = run.inputs();
    return play_riders_shot(in, state, take);
  }
};

TEST(RidersRunSpot, FiveMetresAlongTheSideAxisAcrossTheGround) {
  // The rider stands at (10, 2, 20), and each spot is 5 m out and 0.5 m up from there. For (0,
  // 0.6, 0.8) the height goes first, leaving (0, 0, 0.8); brought to length 1 and scaled by 5 that
  // gives z 25, where skipping the normalising would give 24. An axis with no ground part has no
  // direction left, so x stands in.
  const struct {
    Vec3 side;
    Vec3 want;
  } cases[] = {
      {Vec3(1, 0, 0), Vec3(15, 2.5f, 20)},
      {Vec3(0, 0.6f, 0.8f), Vec3(10, 2.5f, 25)},  // its height dropped before the scaling
      {Vec3(0, 1, 0), Vec3(15, 2.5f, 20)},        // upright: along x
      {Vec3(0, 0, 0), Vec3(15, 2.5f, 20)},
  };
  for (const auto& c : cases) {
    engine::Mat4 m(1.0f);
    m[0] = glm::vec4(c.side, 0);
    m[3] = glm::vec4(10, 2, 20, 1);
    const Vec3 got = spot_beside_rider(m);
    EXPECT_NEAR(got.x, c.want.x, 1e-5f);
    EXPECT_NEAR(got.y, c.want.y, 1e-5f);
    EXPECT_NEAR(got.z, c.want.z, 1e-5f);
  }
}

TEST(RidersRunNearest, TheFirstOfEquallyNearAndOnlyDriversOfVehiclesInPlayForTheTake) {
  std::vector<traffic::VehicleInPlay> vehicles(2);
  vehicles[0].crew = {{"seat_gunner", "a"}};
  // The capitals matter: the driver's seat has to be recognised whatever the case of its name.
  vehicles[1].crew = {{"Seat_Driver", "b"}};
  const auto at = [](Vec3 p, std::uint32_t vehicle,
                     scene::RiderSeat kind = scene::RiderSeat::Vehicle) {
    scene::RiderFigure r;
    r.kind = kind;
    r.vehicle = vehicle;
    r.world[3] = glm::vec4(p, 1);
    return r;
  };
  std::vector<scene::RiderFigure> riders;
  riders.push_back(at(Vec3(3, 0, 0), 0));
  riders.push_back(at(Vec3(-3, 0, 0), 0));                              // as near: the first
  riders.push_back(at(Vec3(1, 0, 0), 7));                               // past the vehicles
  riders.push_back(at(Vec3(0, 1, 0), scene::kNoRiderVehicle, scene::RiderSeat::Prop));
  riders.push_back(at(Vec3(0, 0, 9), 1));                               // a driver's crew
  // The rider past the vehicles and the prop's rider stand as near: the earlier one.
  EXPECT_EQ(nearest_rider(riders, vehicles, Vec3(0), false), 2u);
  // For the take, distance counts only among riders that qualify. Vehicle 0 has just a gunner,
  // index 7 is past the two vehicles and the prop's rider has no vehicle, which leaves index 4
  // although it is the farthest at 9 m.
  EXPECT_EQ(nearest_rider(riders, vehicles, Vec3(0), true), 4u);
  riders.pop_back();
  EXPECT_EQ(nearest_rider(std::span(riders).first(2), vehicles, Vec3(0), false), 0u);
  EXPECT_EQ(nearest_rider(riders, vehicles, Vec3(0), true), std::nullopt);
  EXPECT_EQ(nearest_rider({}, vehicles, Vec3(0), false), std::nullopt);
}

TEST(RidersRunPutOut, PeopleGoneFromTheListArePassedOver) {
  std::vector<npc::PersonState> people(2);
  people[1].position = Vec3(3, 0, 4);
  people[1].landed = 1;
  people[1].flee = npc::TimedPoint{Vec3(9, 0, 9), 2};
  // The arguments are the first index and a count, so this asks for people 1, 2 and 3, of whom
  // only 1 exists. The "3 s on" is part of the text and not that count. The distance is that of
  // (3, 0, 4) from the origin, 5 m.
  EXPECT_EQ(put_out_report(people, 1, 3, Vec3(0)),
            std::vector<std::string>{"take: put out, 3 s on: 5.0 m from the seat at [3.0, 0.0, 4.0], "
                                     "fleeing, alive true, landed true"});
  // Index 2 is already past the end of a list of two; below, a count of 0 gives no line even
  // though person 0 exists.
  EXPECT_TRUE(put_out_report(people, 2, 1, Vec3(0)).empty());
  EXPECT_TRUE(put_out_report(people, 0, 0, Vec3(0)).empty());
}

TEST_F(RidersRun, ScriptsGoneAtOnceStillSettle61RoundsAndNoRidersLogOnlyTheTally) {
  state.script_host = hijack::ScriptsGone{};
  run.flat.her_at(Vec3(0, 1, 0));
  ScopedLogCapture log;
  const std::size_t frames = run.flat.frames.frames();
  ASSERT_TRUE(play(true));
  EXPECT_EQ(run.flat.frames.frames() - frames, 7u);  // rounds 0, 10, ..., 60
  // One tick a round and nothing more: there is no loading wait, and a take that finds no driver
  // adds neither ticks nor frames.
  EXPECT_EQ(game.ticks, 61u);
  EXPECT_EQ(lines_starting(log, "riders: "),
            std::vector<std::string>{"riders: for the picture RiderTally { seats: 0, drawn: 0, "
                                     "no_seat: 0, no_kind: 0, no_clip: 0, hidden: 0 }"});
  EXPECT_EQ(lines_starting(log, "take: "),
            std::vector<std::string>{"take: no seated driver to take a vehicle from"});
}

TEST_F(RidersRun, ALoaderThatEndsLeavesTheLoadingWaitAtOnce) {
  auto [tx, rx] = unbounded_channel<hijack::HijackDataMessage>();
  // Queued before the run starts, so the first loading round finds it. The sender stays alive
  // through play(), so it is the error message that ends the wait and not a closed channel.
  tx.send(std::unexpected(std::string("no mission objects")));
  // Replaces the whole state the fixture built, so the run begins in its loading wait.
  state = hijack::new_hijack_state(std::move(rx));
  ScopedLogCapture log;
  ASSERT_TRUE(play(false));
  EXPECT_EQ(lines_starting(log, "hijacks: "),
            std::vector<std::string>{"hijacks: could not load the scripts: no mission objects"});
  EXPECT_EQ(game.ticks, 1u + 61u);  // one loading round, then the settling
}

TEST_F(RidersRun, SheStandsBesideTheNearestRiderThenTakesTheDriversCar) {
  car("Civ Car", Vec3(20, 1, 0), {{"seat_driver", "VZ Soldier"}, {"seat_gunner", "VZ Soldier"}});
  // Three times as far away and without a driver, so it can be neither the nearest rider's car nor
  // the one taken, yet its gunner still counts in the tally of 3.
  car("Far Car", Vec3(-60, 1, 0), {{"seat_gunner", "VZ Soldier"}});
  run.flat.her_at(Vec3(0, 1, 0));
  ScopedLogCapture log;
  const std::size_t frames = run.flat.frames.frames();
  const std::size_t people = game.scene.people.people.size();
  ASSERT_TRUE(play(true));
  // 7 frames for the settling, then 18 for the take, which fits 3 s of 60 ticks drawn one tick in
  // ten: 180 / 10.
  EXPECT_EQ(run.flat.frames.frames() - frames, 7u + 18u);

  // The driver's own tally lines come and go with the drawn count; the run's two follow them.
  const auto beside = lines_starting(log, "riders: the picture from beside ");
  ASSERT_EQ(beside.size(), 1u) << log.text();
  EXPECT_TRUE(beside[0].starts_with("riders: the picture from beside [20.")) << beside[0];
  EXPECT_EQ(lines_starting(log, "riders: for the picture "),
            std::vector<std::string>{"riders: for the picture RiderTally { seats: 3, drawn: 3, "
                                     "no_seat: 0, no_kind: 0, no_clip: 0, hidden: 0 }"});

  const auto take = lines_starting(log, "take: ");
  ASSERT_EQ(take.size(), 3u) << log.text();
  EXPECT_TRUE(take[0].starts_with("take: the Civ Car at [20.")) << take[0];
  EXPECT_TRUE(take[0].ends_with(": 1 put out")) << take[0];
  EXPECT_TRUE(take[1].starts_with("take: put out, 3 s on: ")) << take[1];
  // Whether he has touched the ground by then is left open; only his being alive is required.
  EXPECT_TRUE(take[1].ends_with(", alive true, landed true") ||
              take[1].ends_with(", alive true, landed false"))
      << take[1];
  // Her seat is hers: only the gunner still rides in the taken car.
  EXPECT_EQ(take[2], "take: riders still drawn in it: 1");
  // Riders are not entries in the people list. Putting the driver out adds one, while the gunner
  // stays a rider and adds none.
  EXPECT_EQ(game.scene.people.people.size(), people + 1);
  ASSERT_TRUE(game.scene.hero->seat);
  // Index 0 is the Civ Car, the first vehicle added.
  EXPECT_EQ(game.scene.hero->seat->vehicle, 0u);
}

TEST_F(RidersRun, WithoutTakeSheFacesTheRiderFromBesideIt) {
  car("Civ Car", Vec3(20, 1, 0), {{"seat_gunner", "VZ Soldier"}});
  run.flat.her_at(Vec3(0, 1, 0));
  ScopedLogCapture log;
  ASSERT_TRUE(play(false));
  EXPECT_TRUE(lines_starting(log, "take: ").empty());
  // The gunner sits 1 m behind the car's middle; its side axis is +x, so she stands 5 m to
  // its side and faces back along -x.
  const auto& her = *game.scene.hero;
  EXPECT_NEAR(her.facing, her.yaw, 1e-6f);
  // Facing is measured from +z, so looking along the x axis is a quarter turn, pi / 2 = 1.5708.
  // The absolute value accepts either sign, and 0.2 rad leaves room for the simulated car to shift
  // while it settles.
  EXPECT_NEAR(std::fabs(her.facing), 1.5707964f, 0.2f);
}

}  // namespace
}  // namespace kq::alpha::testruns
