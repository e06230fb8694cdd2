// The picture run's pure rules: picture names, tick counts, the waits' decisions, the order of
// the scenarios and the --plough target.
#include "kq-alpha/app/offscreen_plan.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using namespace kq::alpha;
namespace fs = std::filesystem;

// Checks the decisions behind a picture run, without running a game or writing a picture. Plain
// values go in, such as paths, seconds, facts about a wait or launch options, and a name, a count,
// a yes or no, or a list of scenarios comes out. The two wait functions answer whether to step
// once more, and their time limits make sure a load or rider that doesn't arrive can't hold the
// run for ever. Most tests are tables, with one row for each side of a limit.
TEST(OffscreenPlan, PictureNames) {
  EXPECT_EQ(picture_stem("shots/a.ppm"), "a");
  EXPECT_EQ(picture_stem("plain"), "plain");
  EXPECT_EQ(picture_stem("shots/"), "shot");
  EXPECT_EQ(picture_stem(""), "shot");
  // Only the last extension is replaced, so a.b.ppm keeps its a.b, and a path without one still
  // gets .ppm. A path ending in a slash takes the stem shot. Frame numbers are padded to three
  // digits but not cut, so 1234 stays whole.
  const struct {
    fs::path got, want;
  } cases[] = {
      {picture_beside("shots/a.ppm", "before"), "shots/a-before.ppm"},
      {picture_beside("a.ppm", "after"), "a-after.ppm"},
      {picture_beside("shots/", "x"), "shots/shot-x.ppm"},
      {picture_in_place_of_extension("shots/a.ppm", "mid"), "shots/a.mid.ppm"},
      {picture_in_place_of_extension("shots/a", "mid"), "shots/a.mid.ppm"},
      {nocover_picture("shots/a.ppm"), "shots/a.nocover.ppm"},
      {wipe_frame_picture("shots/a.ppm", 1), "shots/a.f001.ppm"},
      {wipe_frame_picture("a.b.ppm", 42), "a.b.f042.ppm"},
      {wipe_frame_picture("a.ppm", 1234), "a.f1234.ppm"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(OffscreenPlan, TickCounts) {
  const float nan = std::nanf("");
  // Both counts use 60 ticks a second, rounded: 0.025 s is 1.5, so 2. The lead is held to 1 to
  // 179, which is why 10 s gives 179 against a walk of 600. Unset means 12 and 180; negative times
  // and NaN give the lowest count.
  const struct {
    std::optional<float> seconds;
    std::uint32_t lead, walk;
  } cases[] = {
      {std::nullopt, 12, 180}, {0.0f, 1, 0},   {10.0f, 179, 600}, {0.2f, 12, 12},
      {1.5f, 90, 90},          {0.025f, 2, 2}, {-1.0f, 1, 0},     {nan, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lead_ticks(c.seconds), c.lead) << c.seconds.value_or(-99);
    EXPECT_EQ(walk_ticks(c.seconds), c.walk) << c.seconds.value_or(-99);
  }
  const struct {
    double seconds;
    std::uint32_t steps;
  } loading[] = {{1.0, 30}, {0.05, 2}, {0.0, 0}, {-2.0, 0}, {2.5, 75}};
  // Loading runs at 30 steps a second, so 0.05 s is 1.5 and rounds to 2.
  for (const auto& c : loading) EXPECT_EQ(loading_steps(c.seconds), c.steps) << c.seconds;
}

TEST(OffscreenPlan, HudSeconds) {
  LaunchOptions o;
  EXPECT_EQ(hud_seconds(o), 2.0);
  // A hit to show shortens the default wait from 2 s to 0.5 s.
  o.hit_from = {1, 2, 3};
  EXPECT_EQ(hud_seconds(o), 0.5);
  o.hud_seconds = 4.0;  // an explicit time wins
  EXPECT_EQ(hud_seconds(o), 4.0);
}

TEST(OffscreenPlan, LoadingHintIsAnUnsignedDecimal) {
  // The whole text has to be digits: a sign, a leading space or a decimal point makes it no index,
  // where a lenient parser would read " 3" or "3.0" as 3.
  const std::map<std::optional<std::string>, std::optional<std::uint32_t>> cases = {
      {"7", 7u},
      {"0", 0u},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {" 3", std::nullopt},
      {"3.0", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [value, index] : cases)
    EXPECT_EQ(loading_hint_index(value), index) << value.value_or("(unset)");
}

TEST(OffscreenPlan, LoadWait) {
  // Loads still out or a hero on foot who has not landed keep the wait going, but at 180 s it ends
  // even with both outstanding.
  const struct {
    LoadFacts facts;
    bool steps_on;
  } cases[] = {
      {{0, false, false, 0}, false},  // nothing pending, nobody to land
      {{3, false, false, 0}, true},   // loads still out
      {{0, true, false, 1}, true},    // on foot and not yet down
      {{0, true, true, 1}, false},    {{5, true, false, 179.9}, true},
      {{5, true, false, 180}, false},  // the cap
  };
  for (const auto& c : cases) EXPECT_EQ(load_wait_steps_on(c.facts), c.steps_on) << c.facts.elapsed;
}

TEST(OffscreenPlan, SettleWait) {
  // Starts from facts that need no waiting and changes only what the case names, so the answer can
  // be traced to that change. The time limits are 300 s for layers, 30 s for riders and 120 s for
  // props, and a wait has ended once its limit is reached.
  auto facts = [](auto&& change) {
    SettleFacts f;
    f.props_settled = true;
    change(f);
    return f;
  };
  const struct {
    const char* name;
    SettleFacts facts;
    bool steps_on;
  } cases[] = {
      {"settled", facts([](SettleFacts&) {}), false},
      {"layers", facts([](SettleFacts& f) {
         f.waiting_for_layers = true;
         f.elapsed = 299;
       }),
       true},
      {"layers at the cap", facts([](SettleFacts& f) {
         f.waiting_for_layers = true;
         f.elapsed = 300;
       }),
       false},
      {"vehicle loads", facts([](SettleFacts& f) {
         f.on_foot = f.landed = f.vehicle_without_loads = true;
         f.start_counter = 39;
       }),
       true},
      {"start counter reached", facts([](SettleFacts& f) {
         f.on_foot = f.landed = f.vehicle_without_loads = true;
         f.start_counter = 40;
       }),
       false},
      {"not landed", facts([](SettleFacts& f) { f.on_foot = f.vehicle_without_loads = true; }),
       false},
      {"riders", facts([](SettleFacts& f) {
         f.riders_expected = 2;
         f.riders_seated = 1;
         f.elapsed = 29;
       }),
       true},
      {"riders past 30 s", facts([](SettleFacts& f) {
         f.riders_expected = 2;
         f.elapsed = 30;
       }),
       false},
      {"props", facts([](SettleFacts& f) {
         f.props_settled = false;
         f.elapsed = 119;
       }),
       true},
      {"props past 120 s", facts([](SettleFacts& f) {
         f.props_settled = false;
         f.elapsed = 120;
       }),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(settle_wait_steps_on(c.facts), c.steps_on) << c.name;
}

TEST(OffscreenPlan, ScenarioOrder) {
  LaunchOptions o;
  o.look_pickup = 5;
  o.behind = o.closeup = true;
  o.drive = o.fight = true;
  o.satellite = SatelliteStage::Bomb;
  o.gates = o.probe = o.riders = o.mission = true;
  o.traffic = 3;
  o.mission_look = 10;
  o.hit_from = {1};
  o.aim = true;
  const ScenarioConditions all{true, true, true, true};
  // The order is fixed by the planner, not by the options: look_pickup is set first and runs last.
  // Drive and fight were asked for too, but do not appear beside the satellite run.
  EXPECT_EQ(scenarios_to_run(o, all),
            (std::vector<Scenario>{Scenario::Traffic, Scenario::Riders, Scenario::Probe,
                                   Scenario::Mission, Scenario::Gates, Scenario::Satellite,
                                   Scenario::Closeup, Scenario::HandPose, Scenario::HitFrom,
                                   Scenario::Behind, Scenario::MissionLook, Scenario::LookPickup}));
  // Without an install, her, the focus on her or the mission's scripts, those needing them drop.
  EXPECT_EQ(scenarios_to_run(o, ScenarioConditions{}),
            (std::vector<Scenario>{Scenario::Traffic, Scenario::Probe, Scenario::Gates,
                                   Scenario::HandPose, Scenario::HitFrom, Scenario::LookPickup}));
  // Of the five on-foot runs only the first asked runs.
  LaunchOptions foot;
  foot.blast = foot.drive = true;
  foot.demolish = 3;
  // Demolish goes before blast, and blast before drive, so clearing demolish below lets blast
  // through.
  EXPECT_EQ(scenarios_to_run(foot, all), (std::vector<Scenario>{Scenario::Demolish}));
  foot.demolish.reset();
  EXPECT_EQ(scenarios_to_run(foot, all), (std::vector<Scenario>{Scenario::Blast}));
  EXPECT_TRUE(scenarios_to_run(LaunchOptions{}, all).empty());
  EXPECT_EQ(scenario_option(Scenario::LookPickup), "--look-pickup");
  EXPECT_EQ(scenario_option(Scenario::HandPose), "--aim");
}

TEST(OffscreenPlan, PloughTarget) {
  // Objects 0-2: a fence, a lamp, a plant; 3 and 4 have no kind, only 3 a body; 5 is a lamp.
  const std::map<std::uint32_t, std::uint8_t> kinds = {{0, 0}, {1, 1}, {2, 2}, {5, 1}};
  const ObjectKind kind_of = [&](std::uint32_t i) -> std::optional<std::uint8_t> {
    const auto it = kinds.find(i);
    return it == kinds.end() ? std::nullopt : std::optional{it->second};
  };
  const ObjectHasBody has_body = [](std::uint32_t i) { return i == 3; };
  const std::vector<PloughCandidate> near = {{4, 1.0f}, {0, 9.0f}, {1, 7.0f},
                                             {3, 8.0f}, {2, 6.0f}, {5, 7.0f}};
  // box means an object with no kind but with a body, so object 4, nearest at 1 m, is passed over
  // for object 3 at 8 m. An unknown word such as tree accepts any object that has a kind and takes
  // the nearest, object 2 at 6 m, though it stands late in the list.
  const struct {
    const char* word;
    std::optional<PloughCandidate> target;
  } cases[] = {
      {"box", PloughCandidate{3, 8.0f}},   {"fence", PloughCandidate{0, 9.0f}},
      {"lamp", PloughCandidate{1, 7.0f}},  // the earlier of two at 7 m
      {"plant", PloughCandidate{2, 6.0f}}, {"tree", PloughCandidate{2, 6.0f}},  // any kind
  };
  for (const auto& c : cases)
    EXPECT_EQ(plough_target(near, c.word, kind_of, has_body), c.target) << c.word;
  EXPECT_EQ(plough_target({}, "box", kind_of, has_body), std::nullopt);
  const std::vector<PloughCandidate> kindless = {{4, 1.0f}};
  EXPECT_EQ(plough_target(kindless, "lamp", kind_of, has_body), std::nullopt);
  EXPECT_EQ(plough_target(kindless, "box", kind_of, has_body), std::nullopt);  // no body left
}

}  // namespace
