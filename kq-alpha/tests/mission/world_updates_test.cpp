/*
 * Checks the steps that pass news between the game's world and the script host: where she was sent
 * or seated, infractions and reporters, music, carried people, gates, spawns, vehicle loads and
 * lines of sight. Most tests build a running session and a FakeMissionWorld, set a state by hand,
 * call one step directly, then read the session, the host's context, the world or the log. The
 * fake notes certain requests as text in `calls`, so a string there stands for a request made to
 * the game. Counters and pending entries outlive a call, which is why several tests repeat a step.
 */
#include "kq-alpha/mission/world_updates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kq-alpha/tests/mission/fake_mission_world.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

using testing::FakeMissionWorld;

// The target is the origin, so x is the distance itself: 2.4 clears `sent_to` and writes one line,
// while exactly 2.5 leaves the order standing and the log empty, as the bound is not included.
TEST(PlacingWatches, ArrivalIsBelowTwoAndAHalfMetres) {
  for (const auto& [x, arrives] :
       std::vector<std::pair<float, bool>>{{2.4f, true}, {2.5f, false}}) {
    auto s = testing::running_session();
    FakeMissionWorld world;
    world.her.present = true;
    world.her.position = {x, 0, 0};
    s.watches.sent_to = {{0x77, Position{0, 0, 0}}};
    kq::ScopedLogCapture log;
    arrival_watch(s, testing::host_of(s), world);
    EXPECT_EQ(!s.watches.sent_to.has_value(), arrives) << x;
    EXPECT_EQ(log.lines(),
              arrives
                  ? std::vector<std::string>{"mission: she got to 0x77, where the scripts sent her"}
                  : std::vector<std::string>{});
  }
}

// Rings lie 25 m apart from 25 to 1500 m, which makes 60. The number of points fits one per 10 m
// of radius with at least 8: 75 m would give 7.5 and has 8, 100 m has 10 and 1500 m has 150.
TEST(PlacingWatches, AshoreRingsAndTheSeaFloor) {
  const auto rings = ashore_rings();
  ASSERT_EQ(rings.size(), 60u);
  EXPECT_EQ(rings[0], (std::pair<float, std::uint32_t>{25, 8}));
  EXPECT_EQ(rings[2], (std::pair<float, std::uint32_t>{75, 8}));
  EXPECT_EQ(rings[3], (std::pair<float, std::uint32_t>{100, 10}));
  EXPECT_EQ(rings[59], (std::pair<float, std::uint32_t>{1500, 150}));

  auto s = testing::running_session();
  FakeMissionWorld world;
  world.her.present = true;
  world.her.hold = true;
  world.her.position = {0, -37, 0};
  world.slots.water_level = -40;  // the sea counts as -36 at least
  std::vector<Position> tried;
  // Ground only on ring 4, rising out of the sea at -30 with a flat normal.
  world.ray = [&](Position from, Position, float) -> std::optional<RayHit> {
    tried.push_back(from);
    // A cast hits only when it starts 100 m from the origin on the ground plane, so the three
    // inner rings (25, 50 and 75 m) find nothing. The small tolerance absorbs the rounding of
    // points set out around a circle.
    if (std::abs(std::hypot(from[0], from[2]) - 100.0f) < 0.01f) return RayHit{630.0f, {0, 1, 0}};
    return std::nullopt;
  };
  s.ashore_watch = kAshoreTicks;
  ashore_watch(s, world);  // 600 leaves 0 when divided by 30: no search on this tick
  EXPECT_TRUE(tried.empty());
  s.ashore_watch = 31;
  ashore_watch(s, world);
  // Three empty rings of 8 casts, then the first cast of the 100 m ring: the search stops at its
  // first good hit. That point lies on +x, and she is put 1 m above the ground at -30, hence -29.
  EXPECT_EQ(tried.size(), 8u * 3 + 1);
  EXPECT_EQ(world.her.position, (Position{100, -29, 0}));
  EXPECT_FALSE(world.her.hold);
  EXPECT_EQ(s.ashore_watch, 0u);
}

// Three calls outlast a wait of 2, yet only one line is written, so the pending seat is given up
// once. Giving up starts the ashore watch at its full count, from which `ashore_watch` can take
// over.
TEST(PlacingWatches, ASeatWaitThatRunsOutSendsHerAshore) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  s.watches.pending_seat = 0x55;
  s.watches.seat_wait = 2;
  kq::ScopedLogCapture log;
  seat_wait(s, world);
  seat_wait(s, world);
  seat_wait(s, world);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"mission: 0x55 to seat her in did not load: she goes ashore"});
  EXPECT_EQ(s.ashore_watch, kAshoreTicks);
}

// The vehicle she waits for comes into place: the scripts' seat is taken, and flagged as the
// scripts' placing for the tick; another vehicle leaves her waiting.
TEST(PlacingWatches, TheVehicleSheWaitsForSeatsHerAsTheScriptsPlacing) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  world.her.present = true;
  world.vehicle_list = {VehicleRecord{.guid = 0x54, .name = "jeep"},
                        VehicleRecord{.guid = 0x55, .name = "truck"}};
  s.watches.pending_seat = 0x55;
  kq::ScopedLogCapture log;
  // The last argument is an index into `vehicle_list`: 0 is vehicle 0x54, which is not the one
  // awaited, so neither the seat nor the flag may change.
  seat_if_pending(s, world, 0);
  EXPECT_FALSE(world.slots.vehicles_placed);
  EXPECT_EQ(world.her.seat_state, 0);
  seat_if_pending(s, world, 1);
  EXPECT_TRUE(world.slots.vehicles_placed);
  EXPECT_EQ(world.her.seat_state, 1);
  EXPECT_EQ(world.her.vehicle_index, 1u);
  EXPECT_FALSE(s.watches.pending_seat);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"mission: she is seated in truck (0x55)"});
}

TEST(FactionReports, ReportersGetThroughOrAreStopped) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  world.people_list = {PersonRecord{.guid = 0x10, .position = {81, 0, 0}, .faction = "Gur"},
                       PersonRecord{.guid = 0x11, .position = {50, 0, 0}, .faction = "Chi"},
                       PersonRecord{.guid = 0x12, .position = {10, 0, 0}, .faction = "Chi"}};
  auto& host = testing::host_of(s);
  ASSERT_TRUE(game::run_snippet(host, "Report.Init({ Callback = function() end })", "stand-in"));
  world.game_queues.infractions = {
      {"Gur", "DamageObject", {0, 0, 0}, {}},   // 81 away: nobody
      {"Chi", "Trespassing", {0, 0, 0}, 0x12},  // the victim is left out
      {"Chi", "Trespassing", {0, 0, 0}, {}},    // one reporter a faction
      {"Vza", "Hijack", {0, 0, 0}, {}}};
  kq::ScopedLogCapture log;
  infractions_and_reporters(s, host, world, 1.0f);
  ASSERT_EQ(world.game_lists.reporters.size(), 1u);
  EXPECT_EQ(world.game_lists.reporters[0].guid, 0x11u);
  infractions_and_reporters(s, host, world, 2.0f);
  // The reporter's clock also counts the call that picked him: 1.0, then 3.0, then 4.5, so the
  // line about getting through comes with this call. The next one, at 5.5, adds nothing.
  infractions_and_reporters(s, host, world, 1.5f);  // crosses 4 s now
  infractions_and_reporters(s, host, world, 1.0f);
  // Index 1 is 0x11. He dies after getting through and is still logged as stopped, with reported
  // false: getting through is one stage and the report itself a later one.
  world.people_list[1].alive = false;
  infractions_and_reporters(s, host, world, 1.0f);
  EXPECT_TRUE(world.game_lists.reporters.empty());
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "mission: 0x11 of China goes to report her (Trespassing)",
                "mission: reporter 0x11 got through",
                "mission: reporter 0x11 was stopped before he reported",
                "mission: the faction manager is done with reporter 0x11 (reported: false)"}));
  EXPECT_EQ(faction_name_of_code("Gu"), "VZ");
  EXPECT_EQ(faction_name_of_code("Oil"), "OC");
}

// One counter runs across both radios: the first tune-in takes entry 0 of 2, a1, and the second
// takes entry 1 of 3, b2. With a counter for each radio the second would have begun at b1.
TEST(MusicAndRadio, TheFirstLookUpAlwaysSpeaksAndTracksShareOneTurnCounter) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  world.her.present = true;
  auto& host = testing::host_of(s);
  host.context->music.playlists[0x61] = {"a1", "a2"};
  host.context->music.playlists[0x62] = {"b1", "b2", "b3"};
  world.radio_list = {Radio{1, 0x61, {0, 0, 0}, 10}, Radio{2, 0x62, {30, 0, 0}, 10}};
  kq::ScopedLogCapture log;
  music_region_update(s, host, world);
  // The region has not changed since the first call, so this one writes nothing; the very first
  // writes even though the region is none.
  music_region_update(s, host, world);
  radio_update(s, host, world);
  world.her.position = {30, 0, 0};
  radio_update(s, host, world);
  world.her.position = {100, 0, 0};
  radio_update(s, host, world);
  EXPECT_EQ(s.current_music, std::nullopt);
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("music: region none at (0, 0), score ")) << lines[0];
  EXPECT_EQ(
      std::vector<std::string>(lines.begin() + 1, lines.end()),
      (std::vector<std::string>{"mission: radio 0x61 at [0, 0, 0] plays a1 (2 in its playlist)",
                                "mission: radio 0x62 at [30, 0, 0] plays b2 (3 in its playlist)",
                                "mission: out of the radio's reach, the score again"}));
}

TEST(CarryAndExtraction, SubdueCarryAndTheHelicopterWithinEightMetres) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  world.her.present = true;
  auto& host = testing::host_of(s);
  host.context->offered_actions[0x30] = {"[ContextAction.Subdue]", 2};
  world.people_list = {PersonRecord{.guid = 0x30, .state = 2}};
  testing::add_object(s, 0x30, "Guard");
  world.game_queues.context_action = 0x30;
  context_action_taken(host, world);
  EXPECT_EQ(world.people_list[0].state, 2);  // getting up: nothing
  // 8.5 m is too far and exactly 8 is near enough, so this bound is included, unlike the arrival
  // bound of 2.5.
  for (const auto& [x, loaded] : std::vector<std::pair<float, bool>>{{8.5f, false}, {8.0f, true}}) {
    testing::add_object(s, 0x90, "Heli", {x, 0, 0});
    // The helicopter is known by its label, not by its name, which is just Heli here.
    host.context->objects[0x90].label_hashes = {assets::hash_name("ExtractionHelicopter")};
    world.people_list[0].state = 5;
    world.calls.clear();
    carried_and_extraction(s, host, world);
    EXPECT_EQ(!world.calls.empty(), loaded) << x;
  }
  EXPECT_TRUE(world.game_lists.extracted.contains(0x30));
  EXPECT_EQ(s.human_states[0x30], "InVehicle.Subdued");
}

// The `ContextAction` events read what she took from a history that keeps only its last 16.
TEST(CarryAndExtraction, TakenActionsKeepTheLastSixteen) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  auto& host = testing::host_of(s);
  // 17 is one more than the history holds, so guid 1 drops off the front and 2 becomes the oldest.
  // The test sets up no offered action for these guids, and they are recorded all the same.
  for (Guid g = 1; g <= 17; ++g) {
    world.game_queues.context_action = g;
    context_action_taken(host, world);
    EXPECT_FALSE(world.game_queues.context_action.has_value());
  }
  const auto& taken = host.context->context_actions;
  ASSERT_EQ(taken.size(), 16u);
  EXPECT_EQ(taken.front().guid, 2u);
  EXPECT_EQ(taken.back().guid, 17u);
}

// The clip count is the argument divided by 30 and rounded up: 31 needs a second clip, 30 fills
// exactly one and 0 needs none.
TEST(SupportAndGates, SpeedPeakAndCarbineClips) {
  EXPECT_EQ(carbine_clips(31), 2u);
  EXPECT_EQ(carbine_clips(30), 1u);
  EXPECT_EQ(carbine_clips(0), 0u);
  auto s = testing::running_session();
  FakeMissionWorld world;
  world.her.present = true;
  world.her.seat_state = 1;
  world.vehicle_list = {VehicleRecord{5, 9, "Jeep", "car"}};
  auto& host = testing::host_of(s);
  world.speed = 10;
  speed_gates_and_bomb(s, host, world);
  world.speed = 0;
  std::vector<float> peaks;
  // The peak falls by 1.2 a call once the speed is 0: from 10 to 8.8, 7.6, 6.4 and then 5.2, which
  // is under the 6.0 checked last. A burst of speed is therefore remembered for some steps after
  // it ends.
  for (int i = 0; i < 4; ++i) {
    speed_gates_and_bomb(s, host, world);
    peaks.push_back(s.vehicle_speed_peak);
  }
  EXPECT_NEAR(peaks[0], 8.8f, 1e-5);
  EXPECT_NEAR(peaks[2], 6.4f, 1e-5);
  EXPECT_LT(peaks[3], 6.0f);
}

TEST(SupportAndGates, ABlastNearAGateBringsItDown) {
  for (const auto& [x, falls] : std::vector<std::pair<float, bool>>{{3, true}, {5, false}}) {
    auto s = testing::running_session();
    FakeMissionWorld world;
    auto& host = testing::host_of(s);
    testing::add_object(s, 0x44, "Gate");
    host.context->objects[0x44].label_hashes = {assets::hash_name("Gate")};
    world.props[0x44] = {0, 0, 0};
    // The fake world gives this answer when asked whether a point is in the gate's box, so the
    // case with x 3 is a hit and the one with 5 a miss.
    world.boxes[0x44] = x < 4 ? BoxTest::Inside : BoxTest::Outside;
    s.blast_points = {{x, 0, 0}};
    s.impact_points = {{x, 0, 0}};
    kq::ScopedLogCapture log;
    speed_gates_and_bomb(s, host, world);
    EXPECT_EQ(world.game_lists.gates_down.contains(0x44), falls) << x;
    EXPECT_EQ(log.lines(), falls ? std::vector<std::string>{"mission: 0x44 falls to the bomb"}
                                 : std::vector<std::string>{});
  }
}

// All the conditions must hold at once: a gate to bring down, the designator put away, no bomb on
// its way and none in stock. Each of the last four rows changes just one of them from the first.
TEST(SupportAndGates, WithAGateToBringDownAndNoBombSheIsGivenOneAfterNinetySeconds) {
  const struct {
    const char* what;
    bool idle, on_way, stocked, gate;
    int given;  // times the free bomb is given in 190 s of script steps
  } cases[] = {
      {"designator put away", true, false, false, true, 1},
      {"designator in use", false, false, false, true, 0},
      {"a bomb on its way", true, true, false, true, 0},
      {"a bomb from the scripts", true, false, true, true, 0},
      {"no gate", true, false, false, false, 0},
  };
  for (const auto& c : cases) {
    auto s = testing::running_session();
    FakeMissionWorld world;
    auto& host = testing::host_of(s);
    if (c.gate) {
      testing::add_object(s, 0x44, "Gate");
      host.context->objects[0x44].label_hashes = {assets::hash_name("Gate")};
      world.props[0x44] = {0, 0, 0};
      world.boxes[0x44] = BoxTest::Outside;
    }
    world.her.designator_idle = c.idle;
    world.her.bomb_on_way = c.on_way;
    if (c.stocked) world.her.free_bombs = {FreeBombSlot{2, true}};
    kq::ScopedLogCapture log;
    int given_by_85 = 0;
    // 1900 steps of 0.1 s make 190 s, long enough for two waits of 90 s. The bomb still comes
    // once, because the one she was given then counts as held, just as in the case with a bomb
    // from the scripts.
    for (int step = 0; step < 1900; ++step) {
      speed_gates_and_bomb(s, host, world);
      if (step == 850) given_by_85 = static_cast<int>(log.lines().size());
    }
    EXPECT_EQ(given_by_85, 0) << c.what;
    EXPECT_EQ(log.lines(),
              std::vector<std::string>(
                  c.given, "mission: no bomb from the scripts in 90 s with a gate to bring down: one is given her"))
        << c.what;
    if (c.given) EXPECT_EQ(world.her.free_bombs, (std::vector<FreeBombSlot>{FreeBombSlot{1, true}})) << c.what;
  }
}

TEST(WorldReports, StateTextsAreToldOnChange) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  auto& host = testing::host_of(s);
  world.people_list = {PersonRecord{.guid = 1, .state = 4}, PersonRecord{.guid = 2, .state = 0}};
  // The state number is turned into a text, 4 into Subdued.Idle and 0 into Upright.KnockDown, and
  // stored in two places: the session's map and the host's mission context.
  state_texts(s, host, world);
  EXPECT_EQ(s.human_states,
            (std::map<Guid, std::string>{{1, "Subdued.Idle"}, {2, "Upright.KnockDown"}}));
  EXPECT_EQ(host.context->mission.human_states[1], "Subdued.Idle");
}

TEST(WorldReports, WhatTheScriptsRemovedLeavesThePropsAndThePeople) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  auto& host = testing::host_of(s);
  host.context->removed_objects = {0x40000005, 0x40000009};
  removed_objects(host, world);
  // The props get the whole batch in one request, the people one request for each guid.
  EXPECT_EQ(world.calls,
            (std::vector<std::string>{"remove 2 props", "remove people 0x40000005 true",
                                      "remove people 0x40000009 true"}));
  EXPECT_TRUE(host.context->removed_objects.empty());
  world.calls.clear();
  removed_objects(host, world);  // taken once
  EXPECT_TRUE(world.calls.empty());
}

TEST(WorldReports, TheScriptsSpawnsNearHerComeIntoPlay) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  auto& host = testing::host_of(s);
  // This guid is already placed as a prop, which is what keeps the third spawn from being sent to
  // the people.
  world.props[0x40000003] = Position{0, 0, 10};
  host.context->story_spawns = {{0x40000001, "guard", {0, 0, 200}, 0},
                                {0x40000002, "far guard", {0, 0, 200.5f}, 0},
                                {0x40000003, "crate", {0, 0, 10}, 0}};
  story_spawns(host, world);  // she is not present: all wait
  EXPECT_TRUE(world.calls.empty());
  EXPECT_EQ(host.context->story_spawns.size(), 3u);
  world.her.present = true;
  story_spawns(host, world);
  // 200 away comes; 200.5 waits; a placed prop is no person but leaves the list.
  EXPECT_EQ(world.calls, std::vector<std::string>{"story spawn 0x40000001"});
  ASSERT_EQ(host.context->story_spawns.size(), 1u);
  EXPECT_EQ(host.context->story_spawns[0].guid, 0x40000002u);

  // A spawn whose kind the people have not loaded yet waits for it and comes once it has.
  world.calls.clear();
  world.unloaded_kinds = {"late guard"};
  host.context->story_spawns = {{0x40000004, "late guard", {0, 0, 5}, 0}};
  story_spawns(host, world);
  ASSERT_EQ(host.context->story_spawns.size(), 1u);
  world.unloaded_kinds.clear();
  story_spawns(host, world);
  // The fake notes the request even when it turns it down, so the two equal lines are one refused
  // try and one that worked; the entry stayed in the list between them.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"story spawn 0x40000004", "story spawn 0x40000004"}));
  EXPECT_TRUE(host.context->story_spawns.empty());
}

// 30 vehicles wanted: 24 loads at once; a name no template answers takes no slot; a load
// that failed or brought its vehicle into play frees its slot and is not asked for again.
// The nearest action whose radius covers her is what the game offers; seated or out of reach,
// none is, and the line is written only when the text changes.
TEST(WorldReports, TheContextOfferedReachesTheGame) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  world.her.present = true;
  auto& host = testing::host_of(s);
  testing::add_object(s, 0x20, "Flag", {1.5f, 0, 0});
  testing::add_object(s, 0x21, "Door", {1.0f, 0, 0});
  host.context->offered_actions[0x20] = {"Talk", 2};
  host.context->offered_actions[0x21] = {"Open", 0.5f};  // nearer, but she is beyond its radius
  kq::ScopedLogCapture log;
  context_offered(s, host, world);
  context_offered(s, host, world);
  EXPECT_EQ(world.slots.context_offer, (ContextOffer{0x20, "Talk"}));
  world.her.seat_state = 1;
  context_offered(s, host, world);
  EXPECT_EQ(world.slots.context_offer, std::nullopt);
  world.her.seat_state = 0;
  world.her.position = {9, 0, 0};
  context_offered(s, host, world);
  EXPECT_EQ(world.slots.context_offer, std::nullopt);
  // Four calls give two lines: the repeated offer adds none, and going from seated to out of reach
  // changes the reason but not the text, which stays at none.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"context: \"Talk\" offered at 0x20", "context: none offered"}));
}

TEST(WorldReports, VehicleLoadsFreeTheirSlotsWhenTheyEndOrFail) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  auto& host = testing::host_of(s);
  world.her.present = true;
  world.unloadable = {"nothing"};
  // The host's vehicles are the objects a vehicle template stands for: "car" and "nothing"
  // (whose load no template answers), not the flag, a member named like a car, or her.
  world.templates = std::vector<VehicleTemplateEntry>{{"car", "civ_car", 0x50}, {"car", "civ_nothing", 0x51}};
  // Distance grows with the guid, so the loads start in guid order: 0x100 to 0x117 fill the 24
  // slots and 0x118 is next in line.
  for (Guid g = 0x100; g < 0x100 + 30; ++g) {
    auto r = game::new_object_record("car", Position{0, 0, static_cast<float>(g)});
    host.context->objects[g] = std::move(r);
  }
  // This one is nearer than all 30 cars, so it is tried early; a slot held for it would show as
  // one car too few.
  host.context->objects[0xff] = game::new_object_record("nothing", Position{0, 0, 0});
  host.context->objects[0xfe] = game::new_object_record("Beach Flag", Position{0, 0, 0});
  auto member = game::new_object_record("car", Position{0, 0, 0});
  member.member = true;
  host.context->objects[0x40000001] = std::move(member);
  auto her = game::new_object_record("car", Position{0, 0, 0});
  her.vehicle_flag = true;
  host.context->objects[1] = std::move(her);
  // Zeroing the countdown makes this call poll at once, and clearing `calls` first makes the
  // returned list hold only this poll's loads.
  const auto poll = [&] {
    world.calls.clear();
    s.watches.vehicle_poll_countdown = 0;
    vehicle_loads(s, host, world);
    return world.calls;
  };
  EXPECT_EQ(poll().size(), kVehicleLoadsInFlight);
  EXPECT_EQ(s.watches.loading_vehicles.size(), kVehicleLoadsInFlight);
  EXPECT_TRUE(poll().empty());
  // One failed, one is in play: the next two nearest start.
  world.failed_loads = {0x100};
  VehicleRecord in_play;
  in_play.guid = 0x101;
  world.vehicle_list.push_back(in_play);
  EXPECT_EQ(poll(), (std::vector<std::string>{"load 0x118 car", "load 0x119 car"}));
  EXPECT_EQ(s.watches.loading_vehicles.size(), kVehicleLoadsInFlight);
  // The in-play vehicle gone again, nothing that ended is loaded twice.
  world.vehicle_list.clear();
  EXPECT_TRUE(poll().empty());
  world.failed_loads = {0x102, 0x103, 0x104, 0x105, 0x106, 0x107};
  // Six slots come free, but 24 + 2 loads have already started, so only 4 of the 30 cars remain
  // and two slots stay empty.
  EXPECT_EQ(poll().size(), 4u);  // the 4 left of the 30
  EXPECT_FALSE(s.watches.loading_vehicles.contains(0xff));
  for (const Guid g : {Guid{0xfe}, Guid{0x40000001}, Guid{1}})
    EXPECT_FALSE(s.watches.loading_vehicles.contains(g) || s.watches.ended_vehicle_loads.contains(g)) << g;
}

// A vehicle's load takes the crew the scripts seated in it, each in the seat its template gives
// his kind; a rider of a kind it has no free seat for, and one not seated, stay out.
TEST(WorldReports, AVehicleLoadsWithTheCrewTheScriptsSeatedInIt) {
  auto s = testing::running_session();
  FakeMissionWorld world;
  auto& host = testing::host_of(s);
  world.her.present = true;
  world.templates = std::vector<VehicleTemplateEntry>{{"truck", "global_truck", 0x50}};
  engine::WorldTables tables;
  tables.name_by_id = {{0x10, "truck (Full)"}, {0x11, "Dan"}, {0x12, "Gus"}};
  tables.entry_by_id = {{0x11, {}}, {0x12, {}}};
  // The rows hang on the id of the full name, truck (Full), while the vehicle template is called
  // just truck. They give seats as name hashes, and the seat names come back as text in the crew
  // request.
  tables.population_tables.rider_rows[0x10] = {{assets::hash_name("seat_driver"), 0x11},
                                               {assets::hash_name("seat_front_right"), 0x12}};
  world.world_tables = std::move(tables);
  host.context->objects[0x40000001] = game::new_object_record("truck (Full)", Position{0, 0, 0});
  const auto rider = [&](Guid g, const char* kind, bool seated) {
    auto r = game::new_object_record(kind, Position{0, 0, 0});
    r.rides = 0x40000001;
    r.seated = seated;
    host.context->objects[g] = std::move(r);
  };
  rider(0x40000002, "Gus", true);
  rider(0x40000003, "Pilot", true);
  rider(0x40000004, "Gus", true);  // the one seat of his kind is taken
  rider(0x40000005, "Dan", false);
  // Kinds are matched without regard to case: dan takes the seat of Dan, and the request keeps the
  // rider's own spelling.
  rider(0x40000006, "dan", true);
  vehicle_loads(s, host, world);
  // The crew follows the riders' guid order, not the order of the template's rows, so the front
  // right seat comes before the driver's.
  EXPECT_EQ(world.calls, (std::vector<std::string>{
                             "load 0x40000001 truck (Full)",
                             "crew 0x40000001 [(\"seat_front_right\", \"Gus\"), (\"seat_driver\", \"dan\")]"}));
}

// A collider without an owner is stepped over by casting again 0.1 m past the hit: a hit at 10
// restarts at 10.1, and hits 0.5 m ahead restart at 0.6, 1.2 and so on to 4.2. After eight casts
// the search gives up and counts the view as clear. An owned hit ends it, and blocks unless the
// owner is the object looked at.
TEST(WorldReports, VisibilityStepsThroughCollidersWithoutOwner) {
  struct Case {
    std::string name;
    std::function<std::optional<OwnedRayHit>(float)> hit_from;  // by the cast's start (z)
    bool blocked;
    std::vector<float> starts;
  };
  const std::vector<Case> cases = {
      {"clear", [](float) { return std::nullopt; }, false, {0}},
      {"foliage, then clear",
       [](float z) -> std::optional<OwnedRayHit> {
         // Distances count from the cast's own start, so 10 - z keeps the foliage at z 10 wherever
         // the cast begins.
         if (z < 10) return OwnedRayHit{10 - z, OwnerlessCollider{}};
         return std::nullopt;
       },
       false,
       {0, 10.1f}},
      {"foliage, then a wall",
       [](float z) -> std::optional<OwnedRayHit> {
         if (z < 10) return OwnedRayHit{10 - z, OwnerlessCollider{}};
         return OwnedRayHit{20 - z, Guid{0x99}};
       },
       true,
       {0, 10.1f}},
      {"the object itself",
       [](float z) -> std::optional<OwnedRayHit> {
         return OwnedRayHit{50 - z, Guid{0x70}};
       },
       false,
       {0}},
      {"foliage all the way: eight casts",
       [](float) -> std::optional<OwnedRayHit> {
         return OwnedRayHit{0.5f, OwnerlessCollider{}};
       },
       false,
       {0, 0.6f, 1.2f, 1.8f, 2.4f, 3.0f, 3.6f, 4.2f}},
  };
  for (const Case& c : cases) {
    FakeMissionWorld world;
    std::vector<float> starts;
    // Records the z where each cast starts, so that the number of casts and the steps between them
    // can be checked, not just the answer.
    world.owned_ray = [&](Position from, Position, float) {
      starts.push_back(from[2]);
      return c.hit_from(from[2]);
    };
    EXPECT_EQ(view_blocked(world, {0, 0, 0}, {0, 0, 50}, 0x70), c.blocked) << c.name;
    ASSERT_EQ(starts.size(), c.starts.size()) << c.name;
    for (std::size_t i = 0; i < starts.size(); ++i)
      EXPECT_NEAR(starts[i], c.starts[i], 1e-4) << c.name;
  }
}

}  // namespace
}  // namespace kq::alpha::mission
