/*
 * Checks the `Ai` natives by running script expressions in a host and comparing the requests they
 * queue and the values they return. The rows of a table share one host and run in order, so a
 * later row can read what an earlier one stored. After a table has run, the tests look into the
 * host context for state that leaves no request, such as relations, multipliers and pending
 * callbacks. The last test uses a metatable to change the world while an argument table is being
 * read.
 */
#include "kq-assets/archive/hash.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

// A relation is found with its two sides in either order and in either case. Setting it without a
// value stores 0, and a pair that was never set also reads as 0.
TEST(AiNatives, RelationsFactionsAndMultipliers) {
  auto host = testing::make_host();
  auto& c = *host->context;
  c.objects[4] = new_object_record("Guerrilla Rifleman", {});
  c.objects[5] = new_object_record("Police Car", {});
  c.objects[6] = new_object_record("anything", {});
  // The name "anything" gives no faction, so the hash alone decides for record 6, and the guid
  // returned is that hash. Record 4 has just a name and gets the guid of the object "Guerilla"
  // instead.
  c.objects[6].faction_hash = assets::hash_name("Police");
  const std::string police = std::to_string(assets::hash_name("Police"));
  const std::vector<ApiCall> calls = {
      {"Ai.SetRelation('Allied', 3, 0.5)"},
      {"Ai.GetRelation(3, 'ALLIED'), Ai.GetRelation('allied', 3)", {}, "2:0.5,0.5"},
      {"Ai.GetRelation(3.5, 'allied'), Ai.GetRelation('x', 'y')", {}, "2:0,0"},
      {"Ai.SetRelation(-2, 'b')"},
      {"Ai.GetRelation(-2, 'B')", {}, "1:0"},
      {"Ai.SetRelation(1.5, 'b', 4)"},
      {"Ai.GetFactionGuid(4), Ai.GetFactionGuid(4)", {}, "2:guid:805306368,guid:805306368"},
      {"Object.GetName(Ai.GetFactionGuid(4))", {}, "1:\"Guerilla\""},
      {"Ai.GetFactionGuid(5), Ai.GetFactionGuid(99), Ai.GetFactionGuid()", {}, "3:nil,nil,nil"},
      {"Ai.GetFactionGuid(6)", {}, "1:guid:" + police},
      {"Ai.SetInfractionMultiplier(4, 2.5)"},
      {"Ai.SetInfractionMultiplier(99, 2.5)"},
      {"Ai.SetInfractionMultiplier(5, 'x')"},
  };
  testing::expect_calls(*host, calls);
  // The two entries are 3 with allied and -2 with b; the call with the fractional 1.5 stored
  // nothing.
  EXPECT_EQ(c.relations.size(), 2u);
  EXPECT_EQ(c.relations.at({"-2", "b"}), 0.0f);
  // Multipliers are kept under the lower-case object name, not the guid. Neither the unknown guid
  // 99 nor the non-numeric value for object 5 leaves an entry.
  EXPECT_EQ(c.infractions.multiplier_by_name, (std::map<std::string, float>{{"guerrilla rifleman", 2.5f}}));
}

TEST(AiNatives, Orders) {
  auto host = testing::make_host();
  auto& c = *host->context;
  c.objects[20] = new_object_record("truck", {10, 0, 0});
  // The riders are added out of guid order. With Role 'Passenger' the lowest guid, 9, keeps its
  // seat, while 12 and 30 get out in ascending order.
  for (Guid g : {12u, 9u, 30u}) {
    c.objects[g] = new_object_record("rider", {});
    c.objects[g].rides = 20;
    c.objects[g].seated = true;
  }
  testing::run_lua(host->L(), "cb = function(...) got = {...} end");
  // The riders who leave are set on a circle of radius 4 around the truck at (10, 0, 0), 0.7
  // radians apart: 12 lands at z = 4, and 30 at x = 10 + 4 sin 0.7 = 12.576871, z = 4 cos 0.7 =
  // 3.0593688. For `Ai.Role`, 4 is also the distance used when MoveDistance is absent, and 'guard'
  // drops the target.
  const std::vector<ApiCall> calls = {
      {"Ai.Role({AIGuid = 3, Role = 'FOLLOW', Target = 4})", {"Follow { guid: 3, target: Some(4), near: 4.0 }"},
       "1:true"},
      {"Ai.Role({AIGuid = 3, Role = 'guard', Target = 4, MoveDistance = 9})",
       {"Follow { guid: 3, target: None, near: 9.0 }"}, "1:true"},
      {"Ai.Role({Role = 'follow'})", {}, "0:"},
      {"Ai.Role(3)", {}, "0:"},
      {"Ai.Deploy({Vehicle = 20, Role = 'Passenger'})",
       {"ExitVehicle(12)", "Move { guid: 12, position: [10.0, 0.0, 4.0] }", "ExitVehicle(30)",
        "Move { guid: 30, position: [12.576871, 0.0, 3.0593688] }"}},
      {"Object.InSeat(9), Object.InSeat(12), Object.InSeat(30)", {}, "3:true,false,false"},
      {"Ai.Deploy({Vehicle = 21, Callback = cb, CallbackData = {'d'}})"},
      {"Ai.Deliver(7, 1, 2)", {"Goal { guid: 7, goal: \"Deliver\", location: None, target: None, haste: None }"}},
      {"Ai.Deliver(7, 1, 2, 3)",
       {"Goal { guid: 7, goal: \"Deliver\", location: Some([1.0, 2.0, 3.0]), target: None, haste: None }"}},
      {"Ai.Deliver('x', 1, 2, 3)"},
      {"Ai.Goal({AIGuid = 7, Goal = 'Patrol', Location = {1, 2, 3}, Target = 8, Haste = 2, Callback = cb})",
       {"Goal { guid: 7, goal: \"Patrol\", location: Some([1.0, 2.0, 3.0]), target: Some(8), haste: Some(2.0) }"}},
      {"Ai.Goal({AIGuid = 7, Location = {1, 2}, Callback = cb, CallbackData = {7, 'a'}})",
       {"Goal { guid: 7, goal: \"\", location: None, target: None, haste: None }"}},
      {"Ai.TestDropZone({Location = {1, 2}, Callback = cb})", {}, "1:false"},
      {"Ai.TestDropZone({Location = {1, 2, 3}})", {}, "1:false"},
      {"Ai.TestDropZone(5)", {}, "1:false"},
      {"Ai.TestDropZone({Location = {4, 5, 6}, Callback = cb})", {}, "1:true"},
  };
  testing::expect_calls(*host, calls);
  ASSERT_EQ(c.goal_callbacks.size(), 1u);  // the second goal replaced the first's callback
  // The leading newline puts the call on the script's second line, which is why the message starts
  // with "test:2:".
  EXPECT_EQ(testing::lua_error_of(host->L(), "\nAi.Goal({AIGuid = 7, Callback = cb, CallbackData = 5})"),
            "test:2: error converting Lua number to table");
  // The failing call has already dropped the callback held for guid 7, yet it queues no goal
  // request.
  EXPECT_TRUE(c.goal_callbacks.empty());
  EXPECT_TRUE(take_requests(c).empty());
  testing::run_lua(host->L(), "Ai.Goal({AIGuid = 7, Callback = cb, CallbackData = {7, 'a'}})");
  // The callback receives its CallbackData first, then the guid as a userdata and a final 1, hence
  // "7 a 7 1".
  run_goal_callbacks(*host, 7);
  EXPECT_EQ(testing::lua_string(host->L(), "return table.concat({tostring(got[1]), got[2], Sys.GuidToString(got[3]), got[4]}, ' ')"),
            "7 a 7 1");
  update_host(*host, 0.1);  // the deploy callback with its data, then the drop zone
  // Both callbacks write `got`, so what remains is from the drop zone: true and its location.
  EXPECT_EQ(testing::lua_string(host->L(), "return table.concat({tostring(got[1]), got[2], got[3], got[4]}, ' ')"),
            "true 4 5 6");
}

TEST(AiNatives, FieldsAreReadBeforeTheContextChanges) {
  auto host = testing::make_host();
  auto& c = *host->context;
  c.objects[20] = new_object_record("truck", {});
  c.objects[12] = new_object_record("rider", {});
  c.objects[12].rides = 20;
  // Reading Role moves the truck and spawns objects: the natives meet those changes only
  // after every field is read.
  testing::run_lua(host->L(), R"(
    meta = {__index = function(t, k)
      if k == 'Role' then
        Object.SetPosition(20, 5, 0, 0)
        Tq.Spawn('Crate', 0, 0, 0)
        return 'follow'
      end
      if k == 'Vehicle' or k == 'AIGuid' then return 20 end
      if k == 'Goal' then Object.Remove(12) return 'Go' end
    end}
    Ai.Deploy(setmetatable({}, meta))
    Ai.Role(setmetatable({}, meta))
    Ai.Goal(setmetatable({}, meta))
  )");
  std::vector<std::string> texts;
  for (const auto& r : take_requests(c)) texts.push_back(kq::debug(r));
  // Each Role read queues its Move and Spawn ahead of the native's own requests. Rider 12 is
  // therefore placed at x = 5, beside the truck's new position, and Remove(12) precedes the Goal
  // whose field read caused it.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Move { guid: 20, position: [5.0, 0.0, 0.0] }",
                       "Spawn { guid: 1073741825, what: \"Crate\", position: [0.0, 0.0, 0.0], yaw: 0.0 }",
                       "ExitVehicle(12)",
                       "Move { guid: 12, position: [5.0, 0.0, 4.0] }",
                       "Move { guid: 20, position: [5.0, 0.0, 0.0] }",
                       "Spawn { guid: 1073741826, what: \"Crate\", position: [0.0, 0.0, 0.0], yaw: 0.0 }",
                       "Follow { guid: 20, target: None, near: 4.0 }",
                       "Remove(12)",
                       "Goal { guid: 20, goal: \"Go\", location: None, target: None, haste: None }",
                   }));
}

}  // namespace
}  // namespace kq::game
