/*
 * Tests the Tq natives for pursuits, object searches, name lookup and spawning, asset callbacks,
 * context actions, saves and landing zones. Each test seeds a host, runs its table from top to
 * bottom, and lets later rows depend on what earlier ones stored, such as a pursuit level or the
 * next spawn guid. Asset callbacks take a longer path: they are queued by the call and their
 * results are read after a host update. Factions and objects are passed around as guids, which
 * scripts obtain by name.
 */
#include "kq-assets/archive/hash.hpp"
#include "kq-game/mission/mission_data.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

TEST(TqNatives, Pursuit) {
  auto host = testing::make_host();
  // The pursuit natives want this guid; the text 'allied' and the number 1 are ignored.
  testing::run_lua(host->L(), "allied = Tq.GetGuidByName('Allied')");
  // Levels are held between 1 and 3: 0 becomes 1, 7.5 becomes 3, and an absent or not-a-number
  // level counts as 1. Two times serve the three levels; with 30 and 90 set, level 2 gets 30
  // seconds and level 3 gets 90. A custom pursuit keeps the current level, raising 0 to 1, and
  // without a positive time it has no limit.
  const std::vector<ApiCall> calls = {
      {"allied", {}, "1:guid:805306368"},
      {"Tq.SetPursuit(allied, 0)", {"Pursuit { faction: \"allied\", seconds: Some(120.0) }"}},
      {"Tq.GetPursuitState()", {}, "1:{Faction=guid:805306368 Level=1}"},
      {"Tq.SetPursuit(allied, 7.5)", {"Pursuit { faction: \"allied\", seconds: Some(300.0) }"}},
      {"Tq.GetPursuitState().Level", {}, "1:3"},
      {"Tq.SetPursuit(allied)", {"Pursuit { faction: \"allied\", seconds: Some(120.0) }"}},
      {"Tq.SetPursuit(allied, 0/0)", {"Pursuit { faction: \"allied\", seconds: Some(120.0) }"}},
      {"Tq.SetPursuit(1, 2)", {}},
      {"Tq.SetPursuit('allied', 2)", {}},
      {"Tq.SetPursuitLevelTimes(30)", {}},
      {"Tq.SetPursuit(allied, 2)", {"Pursuit { faction: \"allied\", seconds: Some(120.0) }"}},
      {"Tq.SetPursuitLevelTimes(30, 90)", {}},
      {"Tq.SetPursuit(allied, 2)", {"Pursuit { faction: \"allied\", seconds: Some(30.0) }"}},
      {"Tq.SetPursuit(allied, 3)", {"Pursuit { faction: \"allied\", seconds: Some(90.0) }"}},
      {"Tq.LockPursuit(allied, 3)", {"Pursuit { faction: \"allied\", seconds: None }"}},
      {"Tq.SetPursuit(allied, 2)", {"Pursuit { faction: \"allied\", seconds: Some(30.0) }"}},
      {"Tq.SetCustomPursuit(allied, -5)", {"Pursuit { faction: \"allied\", seconds: None }"}},
      {"Tq.GetPursuitState().Level", {}, "1:2"},
      {"Tq.SetCustomPursuit(allied, 12)", {"Pursuit { faction: \"allied\", seconds: Some(12.0) }"}},
      {"Tq.SetCustomPursuit(5)", {}},
      {"Tq.ClearPursuitLock()", {"PursuitClear"}},
      {"Tq.GetPursuitState()", {}, "1:{Level=0}"},
      {"Tq.SetCustomPursuit(allied)", {"Pursuit { faction: \"allied\", seconds: None }"}},
      {"Tq.GetPursuitState().Level", {}, "1:1"},
      {"Tq.ClearCustomPursuit(1, 2)", {"PursuitClear"}},
      {"Tq.SetPursuitSeconds(5)", {}},
  };
  testing::expect_calls(*host, calls);
  // SetPursuitSeconds(5) and the call with a single time have left this pair alone.
  EXPECT_EQ(host->context->pursuit.level_times, (std::pair{30.0f, 90.0f}));
}

// A collector picks by label, by distance and by optional faction names. Hidden objects are passed
// over, and results come back in ascending guid order.
TEST(TqNatives, FastCollectors) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // Puts the kinds in as name hashes, the form in which a record can hold labels beside plain
  // text.
  auto put = [&](Guid g, const char* name, Position p, std::vector<const char*> kinds, bool hidden = false) {
    c.objects[g] = new_object_record(name, p);
    for (auto k : kinds) c.objects[g].label_hashes.push_back(assets::hash_name(k));
    c.objects[g].hidden = hidden;
  };
  put(40, "Allied Soldier", {3, 4, 0}, {"soldier"});  // exactly at radius 5
  // Lower case 'vehicle' hashes like 'Vehicle', so this counts as a ground vehicle as well as a
  // tank.
  put(30, "China Tank", {1, 0, 0}, {"Tank", "vehicle"});
  // Labelled a vehicle too, but the plane label takes it out of the ground search and into the
  // flying one.
  put(20, "VZ Plane", {0, 0, 1}, {"Vehicle", "Plane"});
  put(10, "Pirate Boat", {0, 1, 0}, {"Vehicle"});
  put(50, "Allied Hidden", {0, 0, 0}, {"Human"}, true);
  // Just past the radius of 5, while the soldier at distance 5 is still inside.
  put(60, "Allied Far", {0, 0, 5.01f}, {"Human"});
  c.objects[70] = new_object_record("oc bunker", {});
  // Given as plain text instead of a hash, and found by the building search all the same.
  c.objects[70].labels = {"Structure"};
  c.objects[80] = new_object_record("Police Van", {});
  c.objects[80].faction_hash = assets::hash_name("Police");
  c.objects[80].label_hashes = {assets::hash_name("Vehicle")};
  // Faction names may be split by || or given as further arguments; blanks and case do not matter,
  // and the empty parts of 'allied||' match nothing. Names that are not recognised, as in
  // 'nobody', put no filter in place, so the three vehicles all return.
  const std::vector<ApiCall> calls = {
      {"Tq.FastCollectHumans(0, 0, 0, 5)", {}, "1:{1=guid:40}"},
      {"Tq.FastCollectGroundVehicles(0, 0, 0, 5)", {}, "1:{1=guid:10 2=guid:30 3=guid:80}"},
      {"Tq.FastCollectFlying(0, 0, 0, 5)", {}, "1:{1=guid:20}"},
      {"Tq.FastCollectTanks(0, 0, 0, 5)", {}, "1:{1=guid:30}"},
      {"Tq.FastCollectHelicopters(0, 0, 0, 5)", {}, "1:{}"},
      {"Tq.FastCollectBuildings(0, 0, 0, 1)", {}, "1:{1=guid:70}"},
      {"Tq.FastCollectGroundVehicles(0, 0, 0, 5, 'allied||', ' china')", {}, "1:{1=guid:30}"},
      {"Tq.FastCollectGroundVehicles(0, 0, 0, 5, 'Pirate||Police')", {}, "1:{1=guid:10 2=guid:80}"},
      {"Tq.FastCollectGroundVehicles(0, 0, 0, 5, 'nobody', 7)", {}, "1:{1=guid:10 2=guid:30 3=guid:80}"},
      {"Tq.FastCollectBuildings(0, 0, 0, 1, 'OC')", {}, "1:{1=guid:70}"},
      {"Tq.FastCollectHumans(0, 0, 0)", {}, "1:{}"},
      {"Tq.FastCollectHumans(0, 0, 0, 'x')", {}, "1:{}"},
  };
  testing::expect_calls(*host, calls);
}

TEST(TqNatives, NamesRegionsAndSpawns) {
  auto host = testing::make_host();
  auto& c = *host->context;
  c.objects[5] = new_object_record("Ridge", {10, 0, 20});
  // A quarter turn, which makes forward point along +x. It lets the rows tell a rotated offset
  // from one that is merely added.
  c.objects[5].yaw = 1.5707964f;
  // Points are relative to the object and turn with it. (1, 0) lands at x 10, z 19 and (0, 2) at x
  // 12, z 20; the native returns the x values and the z values as two lists.
  c.boundary_polygons[5] = {{1, 0}, {0, 2}};
  c.names["hangar_b"] = 66;
  c.objects[2] = new_object_record("Jeep", {0, 0, 0});
  // Spawn guids count up from 1073741825, and a refused spawn uses none: Spawn(99, ...) fails
  // between 1073741826 and 1073741827. Spawning by guid 2 takes that object's name, Jeep. A
  // repeated lookup of 'Depot' gives the same guid again.
  const std::vector<ApiCall> calls = {
      {"Tq.GetGuidByName('RIDGE')", {}, "1:guid:5"},
      {"Tq.GetGuidByName('Hangar_B')", {}, "1:guid:66"},
      {"Tq.GetGuidByName('Depot')", {}, "1:guid:805306368"},
      {"Tq.GetGuidByName('Depot')", {}, "1:guid:805306368"},
      {"Tq.GetGuidByName('no_such')", {}, "1:nil"},
      {"Tq.GetGuidByName('lower')", {}, "1:nil"},
      {"Tq.GetGuidByName(5)", {}, "1:nil"},
      {"Tq.GetLineRegionPoints('Ridge')", {}, "2:{1=10 2=12},{1=19 2=20}"},
      {"Tq.GetLineRegionPoints(2)", {}, "2:{},{}"},
      {"Tq.Spawn()", {}, "1:nil"},
      {"Tq.Spawn('Crate', 1, 2)",
       {"Spawn { guid: 1073741825, what: \"Crate\", position: [1.0, 2.0, 0.0], yaw: 0.0 }"},
       "1:guid:1073741825"},
      {"Tq.Spawn(2, 0, 0, 0, 'x')",
       {"Spawn { guid: 1073741826, what: \"Jeep\", position: [0.0, 0.0, 0.0], yaw: 0.0 }"},
       "1:guid:1073741826"},
      {"Tq.Spawn(99, 0, 0, 0)", {}, "1:nil"},
      {"Tq.Spawn(true)", {}, "1:nil"},
      {"Tq.FindPointFromCamera(5, 1)", {}, "1:nil"},
      {"Tq.SpawnFromCamera('Crate')", {}, "1:nil"},
      {"Tq.SpawnFromCamera('Crate', 4, nil, nil, 5)",
       {"Spawn { guid: 1073741827, what: \"Crate\", position: [14.0, 0.0, 20.0], yaw: 1.5707964 }"},
       "1:guid:1073741827"},
  };
  testing::expect_calls(*host, calls);
  // Until now the camera natives gave nil unless a guid was passed to start from. With 5
  // controlled, a point 5 ahead and 1 up is (15, 1, 20), and the -1 in the last row falls back to
  // this object.
  c.controlled_object = 5;
  testing::expect_calls(*host, {{"Tq.FindPointFromCamera(5, 1)", {}, "3:15,1,20"},
                                {"Tq.SpawnFromCamera('Crate', 4, nil, nil, -1)",
                                 {"Spawn { guid: 1073741828, what: \"Crate\", position: [14.0, 0.0, 20.0], yaw: 1.5707964 }"},
                                 "1:guid:1073741828"}});
}

TEST(TqNatives, CallbacksActionsSavesAndZones) {
  // The table is keyed by the number that starts the name, for the player asked for. 71 and 77
  // both have key 7 and the later one wins; '4_lz_playerone', with a single digit, is skipped.
  // Player 3 gets an empty table although a zone bears that name.
  MissionScripts m = testing::mission();
  m.layers["layers_a"] = {LayerObject{.id = 1, .guid = 71, .name = "07_lz_playerone"},
                          LayerObject{.id = 2, .guid = 73, .name = "03_north_lz_playertwo"},
                          LayerObject{.id = 3, .guid = 74, .name = "-3_LLZ_PlayerOne"},
                          LayerObject{.id = 4, .guid = 75, .name = "04_lz_playerthree"},
                          LayerObject{.id = 5, .guid = 76, .name = "4_lz_playerone"},
                          LayerObject{.id = 6, .guid = 77, .name = "07_other_lz_playerone"}};
  auto host = testing::make_host({}, std::move(m));
  auto& c = *host->context;
  // f records its arguments as one text. bad raises with level 0, so its message carries no
  // position.
  testing::run_lua(host->L(), "got = {} f = function(...) got[#got + 1] = table.concat({...}, ' ') end "
                              "bad = function() error('no', 0) end");
  const std::vector<ApiCall> calls = {
      {"Tq.GetAllLandingZones()", {}, "1:{-3=guid:74 7=guid:77}"},
      {"Tq.GetAllLandingZones(2.9)", {}, "1:{3=guid:73}"},
      {"Tq.GetAllLandingZones(3)", {}, "1:{}"},
      {"Tq.LoadAsset(1, 2, f, {7, 'a', nil, 9})", {}},
      {"Tq.LoadAsset(1, 2, f, 'one')", {}},
      {"Tq.LoadAsset(1, 2, bad)", {}},
      {"Tq.LoadAsset(1, 2, f)", {}},
      {"Tq.LoadAsset(1, 2, 'f')", {}},
      {"Tq.AddContextAction(5, 'Open', -1)", {}},
      {"Tq.AddContextAction(6, 'Talk', 3)", {}},
      {"Tq.AddContextAction(6, 'Shout')", {}},
      {"Tq.AddContextAction(7)", {}},
      {"Tq.RemoveContextAction(5)", {}},
      {"Tq.SaveGame('slot1')", {"Save { slot: \"slot1\" }"}},
      {"Tq.SaveGame(3)", {"Save { slot: \"\" }"}},
      {"Tq.LoadIsRetry()", {}, "1:false"},
      {"Tq.LoadGame()", {"Notify(\"Tq.LoadGame\")"}, "1:false"},
      {"Tq.UnloadAsset('x')", {}},
  };
  testing::expect_calls(*host, calls);
  EXPECT_EQ(c.offered_actions.size(), 1u);
  // The second action on object 6 replaced the first, and without a radius it got 2.
  EXPECT_EQ(c.offered_actions.at(6).text, "Shout");
  EXPECT_EQ(c.offered_actions.at(6).radius, 2.0f);
  // Runs the queued callbacks, as the time in the log line below shows.
  update_host(*host, 0.1);
  // Arguments from a table stop at the first nil, so 9 is not passed; a plain value is passed
  // alone, and no value gives the empty text after the last bar. The failing callback did not hold
  // up the one behind it.
  EXPECT_EQ(testing::lua_string(host->L(), "return table.concat(got, '|')"), "7 a|one|");
  EXPECT_EQ(host->log[0], "  t=0.1 asset load callback: no");
  // LoadGame notifies either way, but answers true only once there is saved data.
  c.saved = "x";
  testing::expect_calls(*host, {{"Tq.LoadGame()", {"Notify(\"Tq.LoadGame\")"}, "1:true"}});
}

}  // namespace
}  // namespace kq::game
