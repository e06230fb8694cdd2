#include "kq-alpha/hijack/riders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-alpha/hijack/hidden_parts.hpp"
#include "kq-alpha/hijack/hijack_driver.hpp"
#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/tests/hijack/rider_scene.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::hijack {
namespace {

using assets::hash_name;
using testing::RiderScene;

TEST(SeatHash, EightHexDigitsAreTheirOwnHash) {
  const struct {
    std::string_view name;
    std::uint32_t hash;
  } cases[] = {
      {"+1a2b3c4", 0x01A2B3C4},
      {"1A2B3C4D", 0x1A2B3C4D},
      {"1A2B3C4G", hash_name("1A2B3C4G")},  // a letter beyond F
      {"1a2b3c4", hash_name("1a2b3c4")},    // seven characters
      {"+1a2b3c4d", hash_name("+1a2b3c4d")},
      {"seat_gunner", hash_name("seat_gunner")},
  };
  for (const auto& c : cases) EXPECT_EQ(seat_hash(c.name), c.hash) << c.name;
}

TEST(VehicleRiders, SeatedPosedAndReusedTheTallyLoggedWhenTheDrawnCountChanges) {
  RiderScene s;
  s.car(0, 0, {{"seat_driver", "VZ Soldier"}, {"seat_gunner", "VZ Soldier"}});
  ScopedLogCapture log;
  s.step();
  ASSERT_EQ(s.scene.riders.size(), 2u);
  EXPECT_EQ(s.scene.vehicles[0].riders, 2u);
  EXPECT_EQ(s.state.tally, (RiderTally{2, 2, 0, 0, 0, 0}));
  EXPECT_EQ(
      log.lines().back(),
      "riders: RiderTally { seats: 2, drawn: 2, no_seat: 0, no_kind: 0, no_clip: 0, hidden: 0 }");
  const Vec3 car = s.car_origin(0);
  const scene::RiderFigure& driver = s.scene.riders[0];
  EXPECT_EQ(driver.kind, scene::RiderSeat::Vehicle);
  EXPECT_EQ(driver.seat, hash_name("seat_driver"));
  testing::expect_near(Vec3(driver.world[3]), car + testing::kMarker);
  testing::expect_near(Vec3(s.scene.riders[1].world[3]), car + testing::kGunnerPoint);

  // The next tick reuses both, advancing their clips, and logs nothing.
  const std::size_t lines = log.lines().size();
  s.step();
  ASSERT_EQ(s.scene.riders.size(), 2u);
  EXPECT_GT(s.scene.riders[0].figure.player.current->time, 0.0f);
  EXPECT_EQ(log.lines().size(), lines);

  // A third seat whose occupant has no template changes `no_kind` alone: its seat is
  // resolved (and logged), but no riders line is written.
  const auto tallies = [&] {
    const auto all = log.lines();
    return std::count_if(all.begin(), all.end(),
                         [](const std::string& l) { return l.starts_with("riders: "); });
  };
  const auto before = tallies();
  s.scene.vehicles[0].crew.push_back({"seat_back", "Nobody Known"});
  s.step();
  EXPECT_EQ(s.state.tally, (RiderTally{3, 2, 0, 1, 0, 0}));
  EXPECT_EQ(tallies(), before);
}

TEST(VehicleRiders, TheRangeIsInclusiveAndThreeDimensional) {
  RiderScene s;
  s.car(0, 0, {{"seat_gunner", "VZ Soldier"}});
  const Vec3 car = s.car_origin(0);
  s.step(car + Vec3(0, 200.0f, 0));
  EXPECT_EQ(s.scene.riders.size(), 1u);
  s.step(car + Vec3(0, 200.01f, 0));
  EXPECT_TRUE(s.scene.riders.empty());
  EXPECT_EQ(s.scene.vehicles[0].riders, 0u);
  EXPECT_EQ(s.state.tally.seats, 0u);
}

TEST(VehicleRiders, HerOwnDriverSeatIsNoRiderAndSheIsPosedInIt) {
  RiderScene s;
  s.car(0, 0, {{"seat_driver", "VZ Soldier"}, {"seat_gunner", "VZ Soldier"}});
  s.hero_in_car(0);
  ScopedLogCapture log;
  s.step();
  ASSERT_EQ(s.scene.riders.size(), 1u);
  EXPECT_EQ(s.scene.riders[0].seat, hash_name("seat_gunner"));
  EXPECT_EQ(s.scene.vehicles[0].riders, 2u);  // the gunner and she
  EXPECT_TRUE(s.game.hero_seated_drawn);
  ASSERT_TRUE(s.game.hero_drawn_matrix);
  // Her own record, which the scene draw reads, draws her there.
  EXPECT_TRUE(s.scene.hero->in_hijack);
  EXPECT_EQ(s.scene.hero->hijack_seat_matrix, s.game.hero_drawn_matrix);
  const Vec3 car = s.car_origin(0);
  testing::expect_near(Vec3((*s.game.hero_drawn_matrix)[3]), car + testing::kMarker);
  testing::expect_near(s.scene.hero->body.position, car + testing::kMarker);
  EXPECT_EQ(s.scene.hero->figure->clips->back().clip_id, testing::kSitClip);
  EXPECT_EQ(testing::count_lines(
                log, kq::format("seat: model {:08x} (civ_car) clip {:08x} at [0.40, 0.80, 0.20]",
                                testing::kCarModel, testing::kSitClip)),
            1u);

  // Out of the car: the driver's seat is a rider's again, and she is not drawn seated.
  s.scene.hero->seat.reset();
  s.step();
  EXPECT_EQ(s.scene.riders.size(), 2u);
  EXPECT_FALSE(s.game.hero_seated_drawn);
  EXPECT_FALSE(s.game.hero_drawn_matrix);
  EXPECT_FALSE(s.scene.hero->in_hijack);
  EXPECT_FALSE(s.scene.hero->hijack_seat_matrix);
}

TEST(PropRiders, SeatedOnPropsTheirPosesHandedBack) {
  RiderScene s;
  // A gun nest standing at (5, 0, 5) turned a quarter about y, and a crate with no seat tables.
  const float h = std::sqrt(0.5f);
  s.scene.props.placed[0x50] = {{0, h, 0, h}, 0, {5, 0, 5}, 0x77};
  s.scene.props.placed[0x51] = {{0, 0, 0, 1}, 0, {8, 0, 0}, 0x78};
  s.world->tables.name_by_id[0x50] = "MG_Nest";
  s.world->tables.name_by_id[0x51 | 0x80000000u] = "Crate";
  // The loader's tables hold the nest's template beside the vehicles'; the running slot's prop
  // tables are made from them.
  HijackAnimData data = std::get<ScriptsRunning>(s.state.script_host).data;
  data.animation_sets["mg_nest"] = {hash_name("CarClass"), 0};
  data.seat_links["mg_nest"] = {{hash_name("seat_gunner"), testing::kGunnerHardpoint}};
  s.state.script_host = running_scripts(nullptr, std::move(data));
  s.state.hardpoint_cache[{0x77, testing::kGunnerHardpoint}] = Vec3(1, 1, 0);
  s.game.prop_seats = {{0x50, {{"seat_gunner", 0x900, "VZ Soldier"}}},
                       {0x51, {{"seat_gunner", 0x901, "VZ Soldier"}}},
                       {0x52, {{"seat_gunner", 0x902, "VZ Soldier"}}}};  // no such prop
  ScopedLogCapture log;
  s.step();
  ASSERT_EQ(s.scene.riders.size(), 1u);
  const scene::RiderFigure& r = s.scene.riders[0];
  EXPECT_EQ(r.kind, scene::RiderSeat::Prop);
  EXPECT_EQ(r.prop, 0x50u);
  EXPECT_EQ(r.occupant, 0x900u);
  EXPECT_EQ(r.vehicle, scene::kNoRiderVehicle);
  ASSERT_EQ(s.game.prop_poses.size(), 1u);
  // The seat point (1, 1, 0) turned a quarter about y lands at (5, 1, 4).
  testing::expect_near(s.game.prop_poses[0].position, Vec3(5, 1, 4));
  EXPECT_NEAR(s.game.prop_poses[0].yaw, std::numbers::pi_v<float> / 2, 1e-5f);
  EXPECT_EQ(
      testing::count_lines(log, "seat: prop crate: no VehicleAnimationSet: its rider is not drawn"),
      1u);
  EXPECT_EQ(testing::count_lines(
                log, kq::format("rider: VZ Soldier (0x900) sits on prop 0x50, clip {:08x}",
                                testing::kSitClip)),
            1u);
  // Prop riders are not counted in the vehicle riders' tally.
  EXPECT_EQ(s.state.tally.seats, 0u);

  // The occupant leaves the prop's seat list: the rider goes.
  s.game.prop_seats.clear();
  s.step();
  EXPECT_TRUE(s.scene.riders.empty());
  EXPECT_TRUE(s.game.prop_poses.empty());
}

TEST(SeatOverride, TheScriptsWordOverTheSeatsDrawnFlag) {
  const SeatPose hidden{1, Vec3(0, 0, 0), false}, shown{1, Vec3(0, 0, 0), true};
  const std::pair<std::uint32_t, std::string> key{7, "tank"};
  std::map<std::pair<std::uint32_t, std::string>, bool> none, on{{key, true}}, off{{key, false}};
  EXPECT_EQ(seat_override(hidden, none, key), std::nullopt);
  EXPECT_EQ(seat_override(shown, none, key), shown);
  EXPECT_EQ(seat_override(hidden, on, key), hidden);
  EXPECT_EQ(seat_override(shown, off, key), std::nullopt);
  EXPECT_EQ(seat_override(std::nullopt, on, key), std::nullopt);
}

TEST(HijackDriver, NothingHappensUntilTheScriptsRun) {
  RiderScene s;
  s.car(0, 0, {{"seat_gunner", "VZ Soldier"}});
  s.hero_in_car(0);
  scene::RiderFigure left;
  left.seat = 99;
  s.scene.riders.push_back(left);
  s.state.script_host = ScriptsGone{};
  s.step();
  ASSERT_EQ(s.scene.riders.size(), 1u);
  EXPECT_EQ(s.scene.riders[0].seat, 99u);
  EXPECT_FALSE(s.game.hero_seated_drawn);
  EXPECT_TRUE(s.state.hero_seat_cache.empty());
}

TEST(HijackDriver, TheCrewmanWaitsForHisTemplateThenStartsAsFarIntoHisClip) {
  RiderScene s;
  s.car(0, 0, {{"seat_driver", "VZ Soldier"}, {"seat_gunner", "VZ Soldier"}});
  const auto kinds = std::move(s.scene.people.templates);
  s.scene.people.templates.clear();
  s.state.stage = HijackStage::Zero;
  s.state.vehicle = 0;
  s.state.crew_name = "VZ Soldier";
  ScopedLogCapture log;
  play_crewman_clip(testing::kSitClip, true, s.scene, s.state);
  play_crewman_clip(testing::kSitClip, true, s.scene, s.state);  // replaces, no second line
  EXPECT_EQ(testing::count_lines(log, "hijack: the crewman (VZ Soldier) isn't loaded yet"), 1u);
  s.step(std::nullopt, 2.0f);
  EXPECT_FALSE(s.state.crewman);
  // The hijacked car's own riders are dropped for the whole hijack.
  EXPECT_TRUE(s.scene.riders.empty());

  s.scene.people.templates = kinds;
  s.step(std::nullopt, 0.5f);
  ASSERT_TRUE(s.state.crewman);
  EXPECT_EQ(testing::count_lines(log, "hijack: the crewman is in, 2.5 s into his clip"), 1u);
  const auto& p = s.state.crewman->player;
  EXPECT_FALSE(p.fading);
  EXPECT_EQ(p.weight, 1.0f);
  EXPECT_FLOAT_EQ(p.current->time, 3.0f);  // then advanced by the tick
  // Without the hatch and his loop clip he is animated but never drawn.
  EXPECT_TRUE(s.scene.riders.empty());

  s.state.hatch_point = Vec3(0.5f, 2.0f, 0);
  s.state.hijackee_clip = testing::kSitClip;
  s.step();
  ASSERT_TRUE(s.state.crew_offset);
  ASSERT_EQ(s.scene.riders.size(), 1u);
  EXPECT_EQ(s.scene.riders[0].vehicle, 0u);
  EXPECT_EQ(s.scene.riders[0].seat, 0u);
  // His loop's pelvis stands 1 m over his root: the offset carries it onto the hatch.
  testing::expect_near(*s.state.crew_offset, Vec3(0.5f, 1.0f, 0));
}

TEST(HijackDriver, ACrewmanClipThatDoesNotBindIsLoggedAndLeavesHimAsHeWas) {
  RiderScene s;
  s.state.crew_name = "VZ Soldier";
  engine::DecodedClip odd = testing::root_clip(1, false);
  odd.track_names = {0xEE};  // no bone of his
  const std::uint32_t clip = hash_name("odd_clip");
  s.state.clips[clip] = std::make_shared<const engine::DecodedClip>(odd);
  ScopedLogCapture log;
  play_crewman_clip(clip, false, s.scene, s.state);
  EXPECT_FALSE(s.state.crewman);
  EXPECT_EQ(testing::count_lines(
                log, kq::format("hijack: the crewman's clip {:08x} doesn't bind to vz_hum_soldier",
                                clip)),
            1u);
  // A clip that binds makes him, shown, playing it once.
  play_crewman_clip(testing::kSitClip, false, s.scene, s.state);
  ASSERT_TRUE(s.state.crewman);
  EXPECT_TRUE(s.state.crewman_shown);
  EXPECT_TRUE(s.state.crewman->player.current->once);
}

TEST(HijackDriver, HiddenPartsAreLookedAtOncePerVehicleAndModel) {
  RiderScene s;
  s.car(0, 0, {});
  // The hidden parts are the loader's state parameters of each template.
  const auto run_with = [&](std::vector<engine::OsmStateParam> params, std::string name) {
    HijackAnimData data = std::get<ScriptsRunning>(s.state.script_host).data;
    data.state_params[std::move(name)] = std::move(params);
    s.state.script_host = running_scripts(nullptr, std::move(data));
  };
  run_with({{0xD0, 0x51}}, "other_car");
  EXPECT_EQ(std::get<ScriptsRunning>(s.state.script_host).hidden_parts.at("other_car"),
            (std::vector<PartState>{{0xD0, 0x51}}));
  using Done = std::set<std::pair<std::uint32_t, std::uint32_t>>;
  s.step();
  EXPECT_EQ(s.state.parts_done, (Done{{0, testing::kCarModel}}));
  // The same index with another model key is treated anew.
  auto rig = std::make_shared<engine::DrivableRig>(*s.scene.vehicles[0].rig);
  rig->model_key = 0x999;
  s.scene.vehicles[0].rig = rig;
  s.step();
  EXPECT_EQ(s.state.parts_done, (Done{{0, testing::kCarModel}, {0, 0x999}}));
  // A model with an entry while the model cache is not open stays done: never treated again.
  run_with({{0xD0, 0x51}}, "civ_car");
  s.car(5, 0, {});
  ScopedLogCapture log;
  s.step();
  EXPECT_TRUE(s.state.parts_done.contains({1, testing::kCarModel}));
  EXPECT_TRUE(log.lines().empty());
}

TEST(HijackDriver, LoopPelvisIsTheUpperMedianByHeight) {
  // The pelvis rises 0 to 7 over the clip's eight samples: index 4 of the sorted heights.
  const auto skeleton = testing::rider_skeleton();
  const engine::AnimClip clip = testing::rising_clip(*skeleton, 7.0f);
  const auto p = loop_pelvis(*skeleton, clip);
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->y, 1.0f + 4.0f, 1e-4f);
}

}  // namespace
}  // namespace kq::alpha::hijack
