/*
 * Runs script requests one at a time against a fake world and checks what they change and what
 * they log. A request goes through Scene::apply, which hands back the placed flag and the log
 * lines, while the world's call list shows the work asked of the game. State stays in the Scene
 * between requests, so the order within a test matters: many expectations are about a second,
 * identical request doing nothing. Seats have a further path over several ticks, where a request
 * is held in the session's watches and carried out later by carry_out_held_seat.
 */
#include "kq-alpha/mission/scene_requests.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/mission/fake_mission_world.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

namespace r = game::request;
using testing::FakeMissionWorld;

// A session whose one layer, town, has two objects, and a world with her at the origin and two
// vehicles: the Jeep 0x500 at index 0 with body 7, and the Boat 0x501 with no body.
struct Scene {
  MissionSession session =
      testing::running_session({{"town",
                                 {game::LayerObject{.id = 0x20, .guid = 0x20, .name = "Barrel"},
                                  game::LayerObject{.id = 0x21, .guid = 0x21, .name = "Gate"}}}});
  FakeMissionWorld world;
  Scene() {
    world.her.present = true;
    world.vehicle_list = {VehicleRecord{0x500, 7, "Jeep", "car", false},
                          VehicleRecord{0x501, std::nullopt, "Boat", "boat"}};
  }
  std::pair<bool, std::vector<std::string>> apply(const game::ScriptRequest& q) {
    kq::ScopedLogCapture log;
    // Cleared for each request, so an expectation on calls covers the last request alone, and an
    // empty list means that it asked nothing of the world.
    world.calls.clear();
    const bool placed = apply_scene_request(world, testing::host_of(session), session, q);
    return {placed, log.lines()};
  }
};

TEST(SceneRequest, HerMovesRaiseTheLoadingScreenOnlyBeyond300Metres) {
  // She starts at the origin, so x is the distance of the move. The limit itself does not count:
  // 300.0 leaves the screen down and 300.1 raises it. Both moves end her hold and her seat.
  for (const auto& [x, loading] :
       std::vector<std::pair<float, bool>>{{300.0f, false}, {300.1f, true}}) {
    Scene s;
    s.world.her.hold = true;
    s.world.her.seat_state = 1;
    EXPECT_EQ(s.apply(r::Move{1, {x, 0, 0}}).second, std::vector<std::string>{});
    EXPECT_EQ(s.world.slots.loading_screen, loading) << x;
    EXPECT_EQ(s.world.her.position, (Position{x, 0, 0}));
    EXPECT_FALSE(s.world.her.hold);
    EXPECT_EQ(s.world.her.seat_state, 0);
  }
}

TEST(SceneRequest, VehiclesLoseTheirBodiesAndSeatWaitsEnd) {
  Scene s;
  s.world.her.seat_state = 1;
  // Index 0 is the Jeep, so with seat_state 1 she sits in 0x500.
  s.world.her.vehicle_index = 0;
  // A move of the vehicle she sits in to the deep takes its body out and leaves her be.
  EXPECT_EQ(s.apply(r::Move{0x500, {5, -1000, 5}}).second, std::vector<std::string>{});
  // The call names the vehicle's index 0, not its body, which was 7.
  EXPECT_EQ(s.world.calls, std::vector<std::string>{"remove body 0"});
  EXPECT_FALSE(s.world.vehicle_list[0].body);
  EXPECT_EQ(s.world.her.position, (Position{0, 0, 0}));
  // Seated in it above the deep: she waits to be seated again.
  s.world.vehicle_list[0].body = 8;
  EXPECT_EQ(s.apply(r::Move{0x500, {5, 10, 5}}).second,
            std::vector<std::string>{"mission: the scripts moved 0x500 with her in it: she waits "
                                     "at [5.0, 10.0, 5.0] to be seated again"});
  EXPECT_EQ(s.session.watches.pending_seat, 0x500u);
  // The move starts the full wait; removing the same vehicle cuts what is left of it to a single
  // tick instead of letting her wait for something that is gone.
  EXPECT_EQ(s.session.watches.seat_wait, kSeatWaitTicks);
  s.apply(r::Remove{0x500});
  EXPECT_EQ(s.session.watches.seat_wait, 1u);
  // her.vehicle_index is a position in this list, so erasing a record would shift the ones after
  // it.
  EXPECT_EQ(s.world.vehicle_list.size(), 2u);  // the record stays
  s.apply(r::Remove{1});
  EXPECT_EQ(s.world.calls, std::vector<std::string>{});
}

// A move flags the object's host record as moved by the scripts, which the driver places a
// vehicle anew from, also one not yet in play; her own record is left alone.
TEST(SceneRequest, AMoveFlagsTheHostRecordAsMoved) {
  Scene s;
  auto& objects = testing::host_of(s.session).context->objects;
  // A fresh record under a guid that is not in the world's vehicle list: the flag must be set even
  // though there is no vehicle to move yet.
  objects[0x21] = game::new_object_record("civ_veh_car", Position{0, 0, 0});
  s.apply(r::Move{0x21, {5, 0, 5}});
  EXPECT_TRUE(objects[0x21].changed);
  // The check comes first because objects[1] would itself create a record for her if the host has
  // none.
  if (objects.contains(1)) {
    objects[1].changed = false;
    s.apply(r::Move{1, {5, 0, 5}});
    EXPECT_FALSE(objects[1].changed);
  }
  // The handler has to look the guid up without inserting; an indexing access would leave an empty
  // record behind for 0x999.
  s.apply(r::Move{0x999, {5, 0, 5}});  // no record: nothing made
  EXPECT_FALSE(objects.contains(0x999));
}

TEST(SceneRequest, KillWrecksTheVehicleAndBreaksTheProp) {
  Scene s;
  // The same guid now stands for a vehicle and a prop, so one Kill has to reach both; the prop's
  // line tells a first break from a repeated one.
  s.world.props[0x500] = {1, 1, 1};
  EXPECT_EQ(s.apply(r::Kill{0x500}).second,
            std::vector<std::string>{"mission: the scripts killed prop 0x500: broken"});
  EXPECT_TRUE(s.world.vehicle_list[0].wrecked);
  EXPECT_EQ(s.apply(r::Kill{0x500}).second,
            std::vector<std::string>{"mission: the scripts killed prop 0x500: already broken"});
}

TEST(SceneRequest, LayersLoadUnloadAndReload) {
  Scene s;
  s.world.loaded_layers.emplace();
  // With the floor at 0 and her at 0.2 she counts as standing on it, so the unload below has
  // nothing to say about her. At 2.5 the reload reports the gap before it loads.
  s.world.ground = Position{0, 0, 0};
  s.world.her.position = {0, 0.2f, 0};
  const auto town = assets::hash_name("town");
  EXPECT_EQ(s.apply(r::Layer{game::LayerOp::Load, "town"}).second,
            std::vector<std::string>{"layer town: 2 models put up"});
  EXPECT_TRUE(s.world.loaded_layers->contains(town));
  EXPECT_EQ(s.apply(r::Layer{game::LayerOp::Unload, "town"}).second, std::vector<std::string>{});
  EXPECT_EQ(s.world.calls, std::vector<std::string>{"remove 2 props"});
  EXPECT_FALSE(s.world.loaded_layers->contains(town));
  // A reload unloads, then loads, with the lines of both.
  s.world.her.position = {0, 2.5f, 0};
  EXPECT_EQ(s.apply(r::Layer{game::LayerOp::Reload, "town"}).second,
            (std::vector<std::string>{
                "layer town: she is 2.50 m over her floor, which stays: she comes down on it",
                "layer town: 2 models put up"}));
  // The order matters: the old props go before the new ones are named and placed, otherwise the
  // reload would take out what it had just put up.
  EXPECT_EQ(s.world.calls,
            (std::vector<std::string>{"remove 2 props", "name 2 props town", "place 2 props"}));
  EXPECT_TRUE(s.world.loaded_layers->contains(town));
  // The floor under her goes with the layer.
  s.world.ground.reset();
  s.world.ground = std::nullopt;
  // A layer name the host does not have is passed over without a line.
  EXPECT_EQ(s.apply(r::Layer{game::LayerOp::Unload, "nowhere"}).second, std::vector<std::string>{});
}

TEST(SceneRequest, GoalsSendHerOnceAndPathsSayWhyTheyAreNotDriven) {
  Scene s;
  testing::add_object(s.session, 0x600, "Flag", {10, 0, 10});
  // The goal's own position is the origin, yet she is sent to (10, 0, 10): the place comes from
  // the target object's record.
  const r::Goal move_to{1, "MoveTo", Position{0, 0, 0}, 0x600, std::nullopt};
  EXPECT_EQ(
      s.apply(move_to).second,
      std::vector<std::string>{"mission: the scripts send her to 0x600 at [10.0, 0.0, 10.0]"});
  // The scripts may repeat a goal; the same one again does not send her anew or print a second
  // line.
  EXPECT_EQ(s.apply(move_to).second, std::vector<std::string>{});
  EXPECT_EQ(s.apply(r::Goal{1, "moveto", Position{0, 0, 0}, 0x601, std::nullopt}).second,
            std::vector<std::string>{});
  // At this point 0x700 has no record and 0x601 no path, hence vehicle None and 0 points.
  EXPECT_EQ(s.apply(r::Goal{0x700, "PathMove", Position{0, 0, 0}, 0x601, std::nullopt}).second,
            std::vector<std::string>{
                "mission: PathMove for 0x700 along 0x601 not driven (vehicle None, 0 points)"});
  testing::add_object(s.session, 0x700, "Driver");
  // The vehicle to drive is found through what the driver's record rides in, so the route goes to
  // 0x1f and not to 0x700.
  testing::host_of(s.session).context->objects[0x700].rides = 0x1f;
  s.session.paths[0x601] = {{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(s.apply(r::Goal{0x700, "PathMove", Position{0, 0, 0}, 0x601, 2.0f}).second,
            std::vector<std::string>{
                "mission: 0x700 drives 0x1f along path 0x601 (2 points, haste Some(2.0)): "
                "Vec3(1.0, 2.0, 3.0) to Vec3(4.0, 5.0, 6.0)"});
  EXPECT_EQ(s.world.calls, std::vector<std::string>{"route 0x1f 2 points at 2"});
}

TEST(SceneRequest, SmallCommandsPrintOnlyWhenTheyChangeSomething) {
  Scene s;
  testing::add_object(s.session, 0x21, "Gate");
  // Drop takes the people in state 5 to state 4, with or without a guid, which gives the lines
  // Some(9) and None. The third person is in state 4 already and must come through unchanged.
  s.world.people_list = {PersonRecord{.guid = 9, .carried = true, .state = 5},
                         PersonRecord{.state = 5}, PersonRecord{.guid = 11, .state = 4}};
  // One Scene serves the whole table, so a row depends on those before it: Weapons true is silent
  // at first, but prints once the row between has put them away.
  const std::vector<std::pair<game::ScriptRequest, std::vector<std::string>>> cases = {
      {r::Weapons{1, true}, {}},
      {r::Weapons{1, false}, {"mission: her weapons put away"}},
      {r::Weapons{1, true}, {"mission: her weapons back in her hands"}},
      {r::Usable{0x500, false}, {"mission: vehicle 0x500 kept from to her"}},
      {r::Usable{0x500, false}, {}},
      {r::Usable{0x500, true}, {"mission: vehicle 0x500 usable again to her"}},
      {r::Pursuit{"Martians", std::nullopt}, {"mission: a pursuit by Martians, not an army here"}},
      {r::Drop{77}, {"mission: 0x4d puts down Some(9)", "mission: 0x4d puts down None"}},
      {r::Drop{77}, {}},
      {r::DoAction{1, "VerifyCamera"}, {"mission: she plays VerifyCamera (2.0 s)"}},
      {r::DoAction{5, "wave"}, {"mission: 0x5 plays wave"}},
      {r::RawClip{5, "missing"},
       {"raw-clip: 0x5 cannot play missing: not in the archive (missing)"}},
      {r::RawClip{5, "dance"}, {"raw-clip: 0x5 plays dance (1.25 s)"}},
      {r::Atmosphere{0x1f, "fog"}, {"atmosphere: no region 0000001f with a record fog"}},
      {r::CameraShot{"OverRight", 1, 2}, {"mission: camera shot OverRight from 0x1 to 0x2"}},
      {r::Cinematic{true}, {}},
      {r::Cinematic{false}, {"mission: the scene ends; the camera is hers again"}},
      {r::Cinematic{false}, {}},
      {r::OpenGate{0x21}, {"mission: Object.OpenGate Gate (0x21): no model of it up to open"}},
      {r::CloseGate{0x21},
       {"mission: Object.CloseGate 0x21: already shut, or not a layer's model here"}},
  };
  for (const auto& [q, lines] : cases) EXPECT_EQ(s.apply(q).second, lines) << kq::debug(q);
  EXPECT_EQ(s.world.people_list[0].state, 4);
  EXPECT_FALSE(s.world.people_list[0].carried);
  EXPECT_EQ(s.world.people_list[2].state, 4);
  // The two DoAction rows leave a timed action, hers with the 2.0 s of its clip; the raw clips
  // leave none, not even the one that plays.
  EXPECT_EQ(s.world.slots.timed_actions,
            (std::vector<TimedAction>{{"VerifyCamera", 1, 2.0f}, {"wave", 5, 0.0f}}));
}

TEST(SceneRequest, EnterVehicleSeatsHerOrWaitsOrPlacesHer) {
  Scene s;
  // The flag answered tells whether she was put down at a place. Taking a seat in a vehicle that
  // is there answers false.
  EXPECT_FALSE(s.apply(r::EnterVehicle{1, 0x500, "driver", false}).first);
  EXPECT_EQ(s.world.her.seat_state, 1);
  EXPECT_TRUE(s.world.slots.vehicles_placed);
  // A vehicle still to be loaded: she waits at its place.
  s.world.templates = std::vector<VehicleTemplateEntry>{{"car", "vz_jeep", 3}};
  testing::add_object(s.session, 0x502, "Jeep", {7, 0, 7});
  auto [placed, lines] = s.apply(r::EnterVehicle{1, 0x502, "driver", false});
  EXPECT_FALSE(placed);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "mission: she waits at [7.0, 0.0, 7.0] for 0x502 to load, to be seated"});
  EXPECT_EQ(s.session.watches.pending_seat, 0x502u);
  // An object that stands for no vehicle: she is put there, and the driver opens its ashore watch.
  testing::add_object(s.session, 0x503, "Bench", {400, 0, 0});
  EXPECT_TRUE(s.apply(r::EnterVehicle{1, 0x503, "", false}).first);
  EXPECT_TRUE(s.world.slots.loading_screen);
  // The boat has no body: the host lookup finds nothing of that guid.
  EXPECT_FALSE(s.apply(r::EnterVehicle{1, 0x501, "", false}).first);
}

// Before the game has its vehicle templates, whether an object stands for one is not known yet:
// her seat is held, then carried out once they come in, or as it stands when the wait runs out.
TEST(SceneRequest, HerSeatWaitsForTheGamesVehicleTemplates) {
  // Leaves the Scene with a held seat. That differs from pending_seat: held means it is not yet
  // known whether 0x502 is a vehicle, pending means that it is one and has still to load. Until
  // that is settled she is not moved.
  const auto held = [](Scene& s) {
    testing::add_object(s.session, 0x502, "Jeep", {7, 0, 7});
    auto [placed, lines] = s.apply(r::EnterVehicle{1, 0x502, "driver", false});
    EXPECT_FALSE(placed);
    EXPECT_EQ(lines, std::vector<std::string>{"mission: the game's vehicle templates are not in yet: her seat "
                                              "in 0x502 waits for them"});
    EXPECT_FALSE(s.session.watches.pending_seat);
    EXPECT_EQ(s.world.her.position, (Position{0, 0, 0}));
  };
  const auto tick = [](Scene& s) {
    return carry_out_held_seat(s.world, testing::host_of(s.session), s.session);
  };
  {
    Scene s;
    held(s);
    EXPECT_FALSE(tick(s));
    EXPECT_TRUE(s.session.watches.held_seat);
    s.world.templates = std::vector<VehicleTemplateEntry>{{"car", "vz_jeep", 3}};
    kq::ScopedLogCapture log;
    // False although the held seat is used up: it turned into a pending one, and she was not
    // placed for good.
    EXPECT_FALSE(tick(s));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "mission: she waits at [7.0, 0.0, 7.0] for 0x502 to load, to be seated"});
    EXPECT_EQ(s.session.watches.pending_seat, 0x502u);
    EXPECT_FALSE(s.session.watches.held_seat);
    EXPECT_FALSE(tick(s));
  }
  {
    // The templates never come: at the end of the wait the object stands for none.
    Scene s;
    held(s);
    // Ticks 1 to kSeatWaitTicks - 1 change nothing; the one after the loop is the last of the wait
    // and places her at the object.
    for (std::uint32_t i = 1; i < kSeatWaitTicks; ++i) ASSERT_FALSE(tick(s)) << i;
    EXPECT_TRUE(tick(s));
    EXPECT_EQ(s.world.her.position, (Position{7, 0, 7}));
    EXPECT_FALSE(s.session.watches.held_seat);
  }
  {
    // Getting out drops the held seat.
    Scene s;
    held(s);
    s.apply(r::ExitVehicle{1});
    // The templates come in after she got out. A held seat left over would now become a pending
    // one and pull her back to the vehicle.
    s.world.templates = std::vector<VehicleTemplateEntry>{{"car", "vz_jeep", 3}};
    EXPECT_FALSE(tick(s));
    EXPECT_FALSE(s.session.watches.pending_seat);
  }
}

}  // namespace
}  // namespace kq::alpha::mission
