// The mission session's view of the real game: the records taken from `Game` and what the
// session changed given back (and only that), the operations over the island's physics,
// people, props and vehicles, the answers without a world, and a script's request carried out
// on the game.
#include "kq-alpha/mission/game_mission_world.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <tuple>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/mission/scene_requests.hpp"
#include "kq-alpha/mission/session_driver.hpp"
#include "kq-alpha/mission/strike_requests.hpp"
#include "kq-alpha/scene/streaming_update.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

using alpha::game::testing::IslandGame;

// A soldier of the scripts standing in play, with the island's first template.
npc::PersonState scripted_person(std::uint32_t id, engine::Vec3 at) {
  npc::PersonState p;
  p.object_id = id;
  p.position = at;
  p.faction = "Vza";
  return p;
}

TEST(GameMissionWorld, TakesHerRecordFromTheGameAndGivesBackOnlyWhatTheSessionChanged) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  ASSERT_TRUE(g.scene.hero);
  g.scene.hero->body.position = {3, 4, 5};
  g.scene.combat.health = 80;
  g.scene.combat.grenades = 5;
  GameMissionWorld world;
  world.bind(g);
  HeroRecord& her = world.hero();
  EXPECT_TRUE(her.present);
  EXPECT_EQ(her.position, (Position{3, 4, 5}));
  EXPECT_EQ(her.health, 80.0f);
  EXPECT_EQ(her.grenades, 5u);
  ASSERT_TRUE(her.weapon);
  EXPECT_EQ(her.weapon->name, g.scene.combat.held.name);

  her.health = 30;
  her.position = {10, 20, 30};
  her.controls_disabled = true;
  her.invincible = true;
  her.weapons_put_away = true;  // the scripts' weapons request: the draw shows none on her
  // The game moves on where the session did not write: its value stands.
  g.scene.combat.grenades = 7;
  world.unbind();
  EXPECT_EQ(g.scene.combat.health, 30.0f);
  EXPECT_EQ(g.scene.hero->body.position, engine::Vec3(10, 20, 30));
  EXPECT_TRUE(g.scripts_hold_controls);
  EXPECT_TRUE(g.scene.combat.invincible);
  EXPECT_TRUE(g.scene.hero->weapons_put_away);
  EXPECT_EQ(g.scene.combat.grenades, 7u);
  EXPECT_FALSE(world.bound());
  EXPECT_FALSE(g.scene.combat.loadout_set);  // the scripts handed her nothing

  // Explosives the scripts hand her are hers through a hero change.
  world.bind(g);
  world.hero().c4 = 3;
  world.unbind();
  EXPECT_EQ(g.scene.combat.c4, 3u);
  EXPECT_TRUE(g.scene.combat.loadout_set);
  g.scene.combat.loadout_set = false;

  // A hijack in progress in the game is hers in the record.
  EXPECT_FALSE(her.hijacking);
  g.hijack.stage = hijack::HijackStage::Zero;
  world.bind(g);
  EXPECT_TRUE(world.hero().hijacking);
  world.unbind();
}

// A layer unloaded from under her: with nothing left below she is taken off her feet to wait
// for a floor, and the first put-down after it is the one her landing report follows.
TEST(GameMissionWorld, WhenHerFloorGoesSheWaitsForANewOne) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  player::HeroCharacter& hero = *g.scene.hero;
  hero.placed = true;
  hero.body.grounded = true;
  hero.body.position = {900, 50, 900};
  GameMissionWorld world;
  world.bind(g);
  EXPECT_TRUE(world.settle_hero_on_ground(Position{900, 50, 900}, std::nullopt));
  world.unbind();
  EXPECT_TRUE(hero.floor_gone);
  EXPECT_FALSE(hero.placed);
  EXPECT_FALSE(hero.body.grounded);
  ASSERT_TRUE(hero.spawn);
  EXPECT_EQ(*hero.spawn, engine::Vec3(900, 50, 900));
  // Ground that stays under her keeps her standing.
  hero.placed = true;
  hero.floor_gone = false;
  hero.body.grounded = true;
  world.bind(g);
  EXPECT_FALSE(world.settle_hero_on_ground(Position{900, 50, 900}, Position{900, 50, 900}));
  world.unbind();
  EXPECT_TRUE(hero.placed);
  EXPECT_FALSE(hero.floor_gone);
}

TEST(GameMissionWorld, ADeliveryTheSessionStartsFliesInTheGameAndReportsItsRelease) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  GameMissionWorld world;
  world.bind(g);
  ASSERT_TRUE(world.physics_up());
  DeliveryOrder order;
  order.carrier = 0x90;
  order.from = {150, 40, 150};  // a short flight in, then the hover over the drop point
  order.to = {160, 0, 150};
  kq::ScopedLogCapture log;
  world.start_delivery(order);
  std::vector<DeliveryResult> results;
  for (int tick = 0; tick < 60 * 120 && results.empty(); ++tick) results = world.run_deliveries(1.0f / 60);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].object, 0x90u);
  EXPECT_TRUE(results[0].carried.empty());
  EXPECT_EQ(g.scene.flights.flights.size(), 1u);  // it flies away after the release
  world.unbind();
}

TEST(GameMissionWorld, TheScriptsStrikesFlyInTheGameAndComeBackByTheirGuid) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  GameMissionWorld world;
  world.bind(g);
  kq::ScopedLogCapture log;
  const engine::WorldTables none;
  apply_strike_request(world.strikes(),
                       game::request::Flyby{0x61, "Jet", {150, 60, 100}, {150, 0, 130}, 60}, none);
  // A shell dropped beside her that bursts 10 m down, whatever lies below.
  const engine::Vec3 her = g.scene.hero->body.position;
  const Position above{her.x + 4, her.y + 20, her.z};
  const game::OrdnanceLaunch down{game::OrdnanceLaunch::Kind::Along, {0, -1, 0}};
  const game::OrdnanceFuse ten{game::OrdnanceFuse::Kind::Distance, 10, {}, std::nullopt};
  apply_strike_request(
      world.strikes(),
      game::request::Ordnance{0x62, "Shell", above, down, ten, std::nullopt, std::nullopt}, none);
  world.unbind();
  EXPECT_EQ(g.flying.flyovers.size(), 1u);
  EXPECT_EQ(g.flying.rounds.size(), 1u);
  std::vector<StrikeReport> flybys, rounds;
  for (int tick = 0; tick < 120 && (flybys.empty() || rounds.empty()); ++tick) {
    player::HeroControls controls = alpha::game::neutral_controls();
    alpha::game::step_world(g, controls, 1.0f / 60,
                            [](std::string_view, std::chrono::nanoseconds) {});
    world.bind(g);
    // Taken as the script step takes them.
    for (const StrikeReport& r : std::exchange(world.queues().flyby_reports, {})) flybys.push_back(r);
    for (const StrikeReport& r : std::exchange(world.queues().ordnance_reports, {})) rounds.push_back(r);
    world.unbind();
  }
  ASSERT_EQ(flybys.size(), 1u);  // reported once, in the tick it passed over its point
  EXPECT_EQ(flybys[0].guid, 0x61u);
  EXPECT_EQ(flybys[0].at, (Position{150, 0, 130}));
  ASSERT_EQ(rounds.size(), 1u);
  EXPECT_EQ(rounds[0].guid, 0x62u);
  EXPECT_NEAR(rounds[0].at[0], above[0], 0.01);
  EXPECT_NEAR(rounds[0].at[1], above[1] - 10, 0.01);
}

// The people's script events reach the scripts as infractions against the person's faction,
// with the person left out of the reporter search; the game's list starts empty again.
TEST(GameMissionWorld, WhatSheDidToThePeopleIsAnInfractionAgainstTheirFaction) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  g.person_events = {{0x40, "Gur", "DamagePerson", {1, 2, 3}}, {std::nullopt, "Vza", "DestroyPerson", {4, 5, 6}}};
  GameMissionWorld world;
  world.bind(g);
  const auto& got = world.queues().infractions;
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].faction, "Gur");
  EXPECT_EQ(got[0].text, "DamagePerson");
  EXPECT_EQ(got[0].at, (Position{1, 2, 3}));
  EXPECT_EQ(got[0].left_out, 0x40u);
  EXPECT_EQ(got[1].text, "DestroyPerson");
  EXPECT_EQ(got[1].left_out, std::nullopt);
  EXPECT_TRUE(g.person_events.empty());
  world.unbind();
}

TEST(GameMissionWorld, WithoutAWorldEveryQueryAnswersNothingThere) {
  render::RecordingGpu gpu;
  alpha::game::Game g =
      alpha::game::game_from_scene(alpha::game::testing::scene_without_world(gpu));
  GameMissionWorld world;
  world.bind(g);
  EXPECT_FALSE(world.hero().present);
  EXPECT_FALSE(world.world_up());
  EXPECT_FALSE(world.physics_up());
  EXPECT_EQ(world.tables(), nullptr);
  EXPECT_EQ(world.vehicle_templates(), nullptr);  // no catalogue lists yet
  // Once the catalogue's lists are in, its vehicles are the template list, ids their models.
  g.scene.catalogue_tables = scene::CatalogueLists{};
  g.scene.catalogue_tables->vehicles = {{"car", "vz_jeep", 0x51}, {"tank", "gr_tank", 0x52}};
  ASSERT_NE(world.vehicle_templates(), nullptr);
  EXPECT_EQ(*world.vehicle_templates(),
            (std::vector<VehicleTemplateEntry>{{"car", "vz_jeep", 0x51}, {"tank", "gr_tank", 0x52}}));
  g.scene.catalogue_tables.reset();
  EXPECT_FALSE(world.ray_cast({0, 10, 0}, {0, -1, 0}, 100));
  EXPECT_FALSE(world.ray_cast_with_owner({0, 10, 0}, {0, -1, 0}, 100));
  EXPECT_FALSE(world.vehicle_position(0));
  EXPECT_FALSE(world.place_vehicle(0, {0, 0, 0}, 0));
  EXPECT_FALSE(world.ground_below_hero());
  EXPECT_FALSE(world.hero_weapon_for("carbine"));
  EXPECT_FALSE(world.despawn_person(0x40000001, true, {}));
  EXPECT_FALSE(world.has_prop(0x20));
  EXPECT_FALSE(world.prop_info(0x20));
  EXPECT_EQ(world.point_in_prop_box(0x20, {}, 0), BoxTest::Unknown);
  EXPECT_FALSE(world.music_region_at(0, 0));
  EXPECT_TRUE(world.radios().empty());
  EXPECT_TRUE(world.run_deliveries(0.1f).empty());
  EXPECT_TRUE(world.delivery_draw_list().empty());
  EXPECT_FALSE(world.region_has_name(1, "x"));
  EXPECT_FALSE(world.has_prop_groups());
  EXPECT_EQ(world.spawn_prop_group(0x20), 0u);
  EXPECT_EQ(world.play_once_clip({0x005381c4}), std::nullopt);
  EXPECT_EQ(world.scene().water_level, 0.0f);
  world.unbind();
}

TEST(GameMissionWorld, RaysAndTheGroundUnderHerComeFromTheIslandsPhysics) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  GameMissionWorld world;
  world.bind(g);
  ASSERT_TRUE(world.physics_up());
  ASSERT_TRUE(world.world_up());
  const Position her = world.hero().position;
  // The ground under her streams in on the loader threads.
  std::optional<RayHit> down;
  for (int i = 0; i < 500 && !down; ++i) {
    ASSERT_TRUE(scene::update_streaming(g.scene, island.gpu, her));
    down = world.ray_cast({her[0], 500, her[2]}, {0, -1, 0}, 1000);
    if (!down) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(down);
  EXPECT_GT(down->distance, 0.0f);
  g.scene.hero->body.position = {her[0], 500 - down->distance + 1, her[2]};
  world.unbind();
  world.bind(g);
  auto ground = world.ground_below_hero();
  ASSERT_TRUE(ground);
  EXPECT_NEAR((*ground)[1], 500 - down->distance, 0.01f);
  // Straight up from far above, nothing is there.
  EXPECT_FALSE(world.ray_cast({her[0], 5000, her[2]}, {0, 1, 0}, 100));
  world.unbind();
}

TEST(GameMissionWorld, PeopleOperationsActOnTheGamesPeopleAndKnockDownsOutliveTheCall) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  g.scene.people.people.push_back(scripted_person(0x40000005, {1, 0, 1}));
  g.scene.people.people.push_back(scripted_person(0x40000006, {2, 0, 2}));
  GameMissionWorld world;
  world.bind(g);
  auto& people = world.people();
  ASSERT_EQ(people.size(), 2u);
  EXPECT_EQ(people[0].guid, 0x40000005u);
  EXPECT_EQ(people[0].faction, "Vza");
  EXPECT_TRUE(people[0].alive);

  PersonRecord& first = people[0];
  first.state = 4;  // lying subdued
  world.put_person_at(0x40000006, {7, 0, 7});
  EXPECT_EQ(g.scene.people.people[1].position, engine::Vec3(7, 0, 7));
  EXPECT_EQ(people[1].position, (Position{7, 0, 7}));
  EXPECT_EQ(first.state, 4);  // the session's reference still holds, and its change

  world.remove_people(0x40000006, true);
  ASSERT_EQ(people.size(), 2u);  // the list keeps its length within the call
  EXPECT_FALSE(people[1].alive);
  EXPECT_EQ(world.dead_people_ids(), std::vector<Guid>{0x40000006});
  world.unbind();
  ASSERT_EQ(g.scene.people.people.size(), 1u);
  // The state is the person's own: the people step reads it, and what the game sets the
  // session sees.
  EXPECT_EQ(g.scene.people.people[0].knock_down, npc::kKnockSubdued);
  g.scene.people.people[0].knock_down = npc::kKnockCarried;

  world.bind(g);
  ASSERT_EQ(world.people().size(), 1u);
  EXPECT_EQ(world.people()[0].state, 5);
  EXPECT_TRUE(world.people()[0].carried);
  world.people()[0].state = 4;
  world.unbind();
  EXPECT_EQ(g.scene.people.people[0].knock_down, npc::kKnockSubdued);

  world.bind(g);
  EXPECT_EQ(world.people()[0].state, 4);
  world.set_follower(0x40000005, true, 3.0f);
  EXPECT_TRUE(world.people()[0].follows_her);
  world.set_hostile_factions({"Vza", "Gur"});
  EXPECT_EQ(g.scene.people.hostile_factions, (std::set<std::string>{"Vza", "Gur"}));
  EXPECT_TRUE(world.story_spawns().empty());
  world.unbind();

  // A story character the game keeps is a story spawn by its object id, where it stands.
  g.scene.people.people.push_back(scripted_person(0x40000009, {4, 0, 4}));
  g.scene.people.people.back().story = 1;
  npc::PersonState unnamed = scripted_person(0, {5, 0, 5});
  unnamed.object_id.reset();
  unnamed.story = 1;
  g.scene.people.people.push_back(unnamed);
  world.bind(g);
  const auto spawns = world.story_spawns();
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0].id, 0x40000009u);
  EXPECT_EQ(spawns[0].place, (Position{4, 0, 4}));
  world.unbind();
}

TEST(GameMissionWorld, VehiclesInPlayShowTheirGuidsAndTakeTheSessionsWreck) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  traffic::VehicleInPlay truck;
  truck.guid = 0x40000010;
  truck.name = "truck";
  truck.kind = "car";
  g.scene.vehicles.push_back(truck);
  g.scene.vehicles.push_back(traffic::VehicleInPlay{});  // traffic: no guid
  GameMissionWorld world;
  world.bind(g);
  auto& vehicles = world.vehicles();
  ASSERT_EQ(vehicles.size(), 2u);
  EXPECT_EQ(vehicles[0].guid, 0x40000010u);
  EXPECT_EQ(vehicles[0].name, "truck");
  EXPECT_FALSE(vehicles[1].guid);
  EXPECT_FALSE(world.vehicle_position(0));  // no body yet
  EXPECT_EQ(world.vehicle_speed(0), 0.0f);
  EXPECT_FALSE(world.place_vehicle(0, {0, 0, 0}, 0));  // no rig to build a body from
  vehicles[0].wrecked = true;
  world.unbind();
  EXPECT_TRUE(g.scene.vehicles[0].wrecked);
  EXPECT_FALSE(g.scene.vehicles[1].wrecked);
}

// A vehicle flies when it is an aircraft in one piece whose underside is clear of the ground:
// a helicopter on the ground, a car or a wrecked helicopter up in the air do not.
TEST(GameMissionWorld, AHelicopterClearOfTheGroundFlies) {
  testruns::testing::FlatGame flat;
  struct Case {
    const char* name;
    const char* kind;
    engine::Vec3 at;
    bool wrecked;
    bool flying;
  };
  const std::vector<Case> cases = {
      {"helicopter up", "helicopter", {0, 30, 0}, false, true},
      {"helicopter down", "helicopter", {20, 0.2f, 0}, false, false},
      {"helicopter just up", "helicopter", {40, 1.0f, 0}, false, true},
      {"car up", "car", {60, 30, 0}, false, false},
      {"wreck up", "helicopter", {80, 30, 0}, true, false},
  };
  for (const Case& c : cases) flat.vehicle(c.name, c.kind, c.at).wrecked = c.wrecked;
  GameMissionWorld world;
  world.bind(flat.game);
  ASSERT_EQ(world.vehicles().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(world.vehicles()[i].flying, cases[i].flying) << cases[i].name;
  world.unbind();
}

TEST(GameMissionWorld, TheGamesQueuesForTheScriptsAreTakenOnBinding) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  g.taken_context = 0x40000007;
  g.cash_taken.push_back({500, 20});
  GameMissionWorld world;
  world.bind(g);
  EXPECT_EQ(world.queues().context_action, 0x40000007u);
  EXPECT_EQ(world.queues().resources,
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{500, 20}}));
  EXPECT_FALSE(g.taken_context);
  EXPECT_TRUE(g.cash_taken.empty());
  world.unbind();

  // The designator's tick: its events are posted, its sounds cued and its designation is her
  // marker; the designation is taken from the game, so it is told once.
  g.designator.events = {"PDA Open", "Satellite Targetting Success"};
  g.designator.sounds = {"ui_SatDes_Circular_Beep"};
  g.designator.designation = player::Designation{"Laser Designator", {4, 5, 6}};
  g.designator.expired = {{0, {7, 8}}, {1, {9, 10}}};
  world.bind(g);
  // Where its strikes landed and where their blasts ended are hit marks of those kinds.
  const auto& marks = world.queues().hit_marks;
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(std::tuple(marks[0].kind, marks[0].x, marks[0].z), std::tuple(0, 7.0f, 8.0f));
  EXPECT_EQ(std::tuple(marks[1].kind, marks[1].x, marks[1].z), std::tuple(1, 9.0f, 10.0f));
  EXPECT_EQ(world.queues().posted_events,
            (std::vector<std::string>{"PDA Open", "Satellite Targetting Success"}));
  EXPECT_EQ(world.queues().sound_cues, std::vector<std::string>{"ui_SatDes_Circular_Beep"});
  ASSERT_TRUE(world.queues().marker);
  EXPECT_EQ(world.queues().marker->name, "Laser Designator");
  EXPECT_EQ(world.queues().marker->at, (Position{4, 5, 6}));
  world.unbind();
  EXPECT_FALSE(g.designator.designation);
  // Once a script step took the marker, the next binding brings no other.
  world.queues().marker.reset();
  world.bind(g);
  EXPECT_FALSE(world.queues().marker);
  world.unbind();

  // The raw clips' events that came due: a voice cue is the clip's line (kind 1), any other a
  // meeting (kind 0); taken, so the game's list does not grow from tick to tick.
  g.timed_events.fired = {{0x30, false, "handshake"}, {1, true, "vo"}};
  world.bind(g);
  const auto& meetings = world.queues().raw_clip_meetings;
  ASSERT_EQ(meetings.size(), 2u);
  EXPECT_EQ(meetings[0].guid, 0x30u);
  EXPECT_EQ(meetings[0].kind, 0);
  EXPECT_EQ(meetings[0].text, "handshake");
  EXPECT_EQ(meetings[1].guid, 1u);
  EXPECT_EQ(meetings[1].kind, 1);
  EXPECT_EQ(meetings[1].text, "vo");
  EXPECT_TRUE(g.timed_events.fired.empty());
  world.unbind();

  // The world step's blasts of the tick are explosions of the blast kind; the props it
  // destroyed are reported by id. Both are taken.
  g.blasts_this_tick = {{1, 2, 3}};
  g.props_destroyed_this_tick = {0x3000, 0x3001};
  world.bind(g);
  ASSERT_EQ(world.queues().explosions.size(), 1u);
  EXPECT_EQ(world.queues().explosions[0].kind, 4);
  EXPECT_EQ(world.queues().explosions[0].at, (Position{1, 2, 3}));
  EXPECT_EQ(world.queues().props_destroyed, (std::vector<Guid>{0x3000, 0x3001}));
  world.unbind();
  EXPECT_TRUE(g.blasts_this_tick.empty());
  EXPECT_TRUE(g.props_destroyed_this_tick.empty());

  // The destroyed props wait for the script step that takes them: the next binding keeps them
  // and adds its own; without a step to take them only the newest 256 stay.
  world.queues().explosions.clear();
  g.props_destroyed_this_tick = {0x3002};
  world.bind(g);
  EXPECT_EQ(world.queues().props_destroyed, (std::vector<Guid>{0x3000, 0x3001, 0x3002}));
  EXPECT_TRUE(world.queues().explosions.empty());
  world.unbind();
  for (std::uint32_t i = 0; i < 300; ++i) g.props_destroyed_this_tick.push_back(0x4000 + i);
  world.bind(g);
  ASSERT_EQ(world.queues().props_destroyed.size(), 256u);
  EXPECT_EQ(world.queues().props_destroyed.front(), 0x4000u + 44);
  EXPECT_EQ(world.queues().props_destroyed.back(), 0x4000u + 299);
  world.unbind();

  // So do the rest the script step takes: the cash she picked up, her marker, the strikes'
  // reports. A tick without a script step loses none of them.
  world.queues() = {};
  g.cash_taken = {{150, 0}};
  g.designator.designation = player::Designation{"Satellite Designator", {5, 7, 9}};
  g.flying.arrivals = {{0x51, {1, 2, 3}}};
  world.bind(g);
  world.unbind();
  g.cash_taken = {{0, 20}};
  world.bind(g);
  EXPECT_EQ(world.queues().resources, (std::vector<std::pair<std::int32_t, std::int32_t>>{{150, 0}, {0, 20}}));
  ASSERT_TRUE(world.queues().marker);
  EXPECT_EQ(world.queues().marker->name, "Satellite Designator");
  EXPECT_EQ(world.queues().marker->at, (Position{5, 7, 9}));
  ASSERT_EQ(world.queues().flyby_reports.size(), 1u);
  EXPECT_EQ(world.queues().flyby_reports[0].guid, 0x51u);
  world.unbind();
}

// What the scripts set on her and the scene reaches the game's own records, and is read back
// from them: the aimed designator, the carbine's reserve, the atmosphere's immediate switch.
TEST(GameMissionWorld, DesignatorCarbineAndAtmosphereSwitchAreTheGames) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  GameMissionWorld world;
  world.bind(g);
  EXPECT_FALSE(world.hero().designator_aim);
  world.hero().designator_aim = true;
  world.hero().designator_laser = true;
  world.scene().atmosphere_immediate = 1;
  world.unbind();
  const auto* d = std::get_if<player::designator::Designating>(&g.designator.state);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->aim, player::DesignatorKind::Laser);
  EXPECT_TRUE(g.atmosphere.immediate);

  world.bind(g);
  EXPECT_TRUE(world.hero().designator_aim);
  EXPECT_TRUE(world.hero().designator_laser);
  EXPECT_EQ(world.scene().atmosphere_immediate, 1);
  world.hero().designator_aim = false;
  world.scene().atmosphere_immediate = 0;
  world.unbind();
  EXPECT_TRUE(std::holds_alternative<player::designator::Idle>(g.designator.state));
  EXPECT_FALSE(g.atmosphere.immediate);

  // The carbine's reserve is her rifle's stored rounds while the rifle is the carbine.
  g.scene.combat.held.name = "Carbine";
  g.scene.combat.rifle_rounds.stored = 31;
  world.bind(g);
  EXPECT_EQ(world.hero().carbine_reserve, 31u);
  world.hero().carbine_reserve = 270;
  world.unbind();
  EXPECT_EQ(g.scene.combat.rifle_rounds.stored, 270u);
  g.scene.combat.held.name = "Shotgun";
  world.bind(g);
  EXPECT_EQ(world.hero().carbine_reserve, 0u);
  world.unbind();
}

// The scripts' loading-screen request is the game's arrival hold both ways: raised (as a jump
// of more than 300 m raises it) the world step holds play until the world has loaded; lowered
// by the scripts it ends. A hold the game raised itself shows to the scripts.
TEST(GameMissionWorld, TheLoadingScreenRequestIsTheGamesArrivalHold) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  GameMissionWorld world;
  world.bind(g);
  EXPECT_FALSE(world.scene().loading_screen);
  world.scene().loading_screen = true;
  world.scene().loading_clock = 0;
  world.unbind();
  ASSERT_TRUE(g.arrival_clock);
  EXPECT_EQ(*g.arrival_clock, 0.0f);

  // The game's clock runs on; a call that leaves the slot alone does not restart it.
  g.arrival_clock = 0.5f;
  world.bind(g);
  EXPECT_TRUE(world.scene().loading_screen);
  EXPECT_EQ(world.scene().loading_clock, 0.5f);
  world.unbind();
  EXPECT_EQ(g.arrival_clock, 0.5f);

  world.bind(g);
  world.scene().loading_screen = false;
  world.unbind();
  EXPECT_FALSE(g.arrival_clock);

  // Raised again on a call where the game had already let it go.
  world.bind(g);
  EXPECT_FALSE(world.scene().loading_screen);
  world.scene().loading_screen = true;
  world.unbind();
  EXPECT_EQ(g.arrival_clock, 0.0f);
}

// A bomb is on its way while a designated strike flies or a round of ordnance falls.
TEST(GameMissionWorld, ABombIsOnItsWayWhileAStrikeOrARoundIsInTheAir) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  GameMissionWorld world;
  world.bind(g);
  EXPECT_FALSE(world.hero().bomb_on_way);
  world.unbind();
  g.designator.inflight.push_back({{1, 2}, 3});
  world.bind(g);
  EXPECT_TRUE(world.hero().bomb_on_way);
  world.unbind();
  g.designator.inflight.clear();
  g.flying.rounds.emplace_back();
  world.bind(g);
  EXPECT_TRUE(world.hero().bomb_on_way);
  world.unbind();
}

// Her thrown smoke markers are combat's flares: the scripts know each by the id they gave it,
// which stays with its flare as the newest is thrown at the back and the oldest burn out from
// the front; each follows its flare's place and age.
TEST(GameMissionWorld, HerThrownMarkersFollowCombatsFlares) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  combat::HeroCombat& c = g.scene.combat;
  GameMissionWorld world;
  auto throw_marker = [&](float x) {
    world.bind(g);
    world.hero().marker_in_hand = true;
    world.unbind();
    ASSERT_TRUE(c.free_flare);
    c.free_flare = false;
    c.flares.push_back({0, {x, 0, 0}, {0, 0, 0}, 0.0f, 0});
    world.bind(g);
  };
  throw_marker(1);
  ASSERT_EQ(world.lists().smoke.size(), 1u);
  EXPECT_FALSE(world.lists().smoke[0].thrown);
  world.lists().smoke[0] = {true, 0x41, {}, 0, false};
  world.unbind();
  for (combat::Flare& f : c.flares) f.age += 2, f.position.y = 5;
  throw_marker(2);
  ASSERT_EQ(world.lists().smoke.size(), 2u);
  EXPECT_EQ(world.lists().smoke[0].id, 0x41u);
  EXPECT_EQ(world.lists().smoke[0].age, 2.0f);
  EXPECT_EQ(world.lists().smoke[0].at, (Position{1, 5, 0}));
  EXPECT_FALSE(world.lists().smoke[1].thrown);
  world.lists().smoke[1] = {true, 0x42, {}, 0, false};
  world.unbind();
  // The first burns out: the second keeps its id.
  c.flares.erase(c.flares.begin());
  world.bind(g);
  ASSERT_EQ(world.lists().smoke.size(), 1u);
  EXPECT_EQ(world.lists().smoke[0].id, 0x42u);
  world.unbind();
  // A third thrown in the tick the second burns out.
  world.bind(g);
  world.hero().marker_in_hand = true;
  world.unbind();
  c.free_flare = false;
  c.flares = {{0, {3, 0, 0}, {0, 0, 0}, 0.0f, 0}};
  world.bind(g);
  ASSERT_EQ(world.lists().smoke.size(), 1u);
  EXPECT_FALSE(world.lists().smoke[0].thrown);
  EXPECT_EQ(world.lists().smoke[0].at, (Position{3, 0, 0}));
  world.unbind();
}

// A one-shot clip for her: the first of the asked clips her set holds plays once on her, and
// its length is the answer; a set without any of them, or no figure, plays nothing.
TEST(GameMissionWorld, AOneShotClipPlaysTheFirstHerSetHolds) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  ASSERT_TRUE(g.scene.hero);
  auto clip = [](std::uint32_t id, float length) {
    engine::AnimClip c;
    c.clip_id = id;
    c.length = length;
    return c;
  };
  scene::Figure f;
  f.clips = std::make_shared<const std::vector<engine::AnimClip>>(std::vector<engine::AnimClip>{
      clip(0x10, 1.0f), clip(0xb448382e, 2.5f), clip(0x005381c4, 1.5f)});
  g.scene.hero->figure = f;
  GameMissionWorld world;
  world.bind(g);
  EXPECT_EQ(world.play_once_clip({0x5ae2cef2, 0x005381c4, 0xb448382e}), 1.5f);
  ASSERT_TRUE(g.scene.hero->figure->player.current);
  EXPECT_EQ(g.scene.hero->figure->player.current->clip, 2u);
  EXPECT_EQ(world.play_once_clip({0x5ae2cef2}), std::nullopt);
  g.scene.hero->figure.reset();
  EXPECT_EQ(world.play_once_clip({0x005381c4}), std::nullopt);
  world.unbind();
}

// The scripts' atmosphere setting is one of the region's own records, found by its name hash,
// and becomes the region's current one; the region's own name is no setting.
TEST(GameMissionWorld, AnAtmosphereSettingIsFoundAmongTheRegionsRecords) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  alpha::game::AtmosphereSet set;
  engine::AtmosphereRegion region;
  region.name = "Harbour Zone";
  region.id = 0x1030;
  region.polygon = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  region.settings = {{assets::hash_name("Default"), {}}, {assets::hash_name("Storm"), {}}};
  set.regions.push_back(region);
  g.atmosphere_set = set;
  GameMissionWorld world;
  world.bind(g);
  EXPECT_FALSE(world.region_has_name(0x1030, "Harbour Zone"));
  EXPECT_FALSE(world.region_has_name(0x1031, "Storm"));
  EXPECT_TRUE(g.atmosphere.overrides.empty());
  EXPECT_TRUE(world.region_has_name(0x1030, "STORM"));
  world.unbind();
  EXPECT_EQ(g.atmosphere.overrides,
            (std::map<std::uint32_t, std::uint32_t>{{0x1030, assets::hash_name("Storm")}}));
  const auto choice =
      engine::select_atmosphere_setting(g.atmosphere, g.atmosphere_set->regions, {0, 0, 0});
  EXPECT_EQ(choice, (engine::RegionChoice{0, 1}));
}

TEST(GameMissionWorld, HerSupportMenuShowsTheScriptsRowsAndAChoiceIsCalledInByItsKey) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  GameMissionWorld world;
  world.bind(g);
  world.set_support_rows(
      {{"laser", "Laser Designator", "Laser", 2}, {"jeep", "Jeep Drop", "Jeep Drop", 1}});
  EXPECT_EQ(g.designator.items, (std::vector<player::SupportItem>{{"Laser Designator", "Laser", 2},
                                                                  {"Jeep Drop", "Jeep Drop", 1}}));
  world.unbind();
  g.designator.requested = "Jeep Drop";
  world.bind(g);
  EXPECT_EQ(world.queues().support_calls, std::vector<std::string>{"jeep"});
  EXPECT_FALSE(g.designator.requested);
  world.unbind();
  world.queues().support_calls.clear();  // as the script step takes them
  g.designator.requested = "Not On The Menu";
  world.bind(g);
  EXPECT_TRUE(world.queues().support_calls.empty());
  world.unbind();
}

TEST(GameMissionWorld, AScriptStepsRequestIsCarriedOutOnTheGame) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  auto session = testing::running_session();
  GameMissionWorld world;
  kq::ScopedLogCapture log;
  ASSERT_TRUE(game::run_snippet(testing::host_of(session), "Object.SetHealth(1, 40)", "test"));
  for (int i = 0; i < 6; ++i) run_mission_session(session, world, g, 1.0f / 60.0f);
  EXPECT_EQ(g.scene.combat.health, 40.0f);
  EXPECT_FALSE(world.bound());
}

TEST(GameMissionWorld, TheEndOfAScenesClipsIsSaidOnce) {
  IslandGame island;
  alpha::game::Game& g = island.game;
  g.timed_events.tracks = {player::RawClipTrack{{}, 1}, player::RawClipTrack{{}, 0x77}};
  auto session = testing::running_session();
  GameMissionWorld world;
  world.bind(g);
  kq::ScopedLogCapture log;
  apply_scene_request(world, testing::host_of(session), session, game::request::Cinematic{false});
  world.unbind();
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"raw-clip: the scene ends; 2 let go of their clips"});
  EXPECT_TRUE(g.timed_events.tracks.empty());
}

}  // namespace
}  // namespace kq::alpha::mission
