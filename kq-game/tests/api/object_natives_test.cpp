/*
 * Runs the Object script natives against one host seeded with a few records, and compares row by
 * row the commands sent to the game and the values handed back to Lua. Because the rows share that
 * host, a move, a label or a removal made by one row is what later rows read, so their order
 * matters. After the table the test looks into the context for effects that no return value shows,
 * then sets a disguise and asks again.
 */
#include "kq-assets/archive/hash.hpp"
#include "kq-core/text.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

// Guids are cut to whole numbers: GetPosition(1.9) reads object 1 and SetYaw(7.9, 1.5) turns 7,
// while the text '7' finds nothing. Some commands go out even for a guid without a record, as
// Kill(95) does.
TEST(ObjectNatives, Calls) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // Shares its name with 8, so a lookup by name has two candidates; 'depot' and 'DEPOT' both
  // resolve to 7. The two lie 10 apart, and GetDistanceFrom(8, 7, 4) is 10 as well: two numbers
  // are too few for a point, so 7 is read as a guid.
  c.objects[7] = new_object_record("Depot", {10, 0, 0});
  // The SetYaw row replaces this before a row reads it, which is why the later transforms copy 1.5
  // and not 2.
  c.objects[7].yaw = 2;
  c.objects[8] = new_object_record("Depot", {0, 0, 0});
  c.objects[9] = new_object_record("guard_post", {});
  c.objects[11] = new_object_record("crate", {});
  // Riding puts 11 in a seat but gives it no parent: InSeat(11) is true and GetParent(11) is nil.
  c.objects[11].rides = 7;
  // As the hijack host records a vehicle's node points when the game spawns it.
  c.mission.spawned[{7, assets::hash_name("Roof")}] = {{10, 5, 0}, true};
  // A held item is linked both ways, from item to holder and from holder to items. GetParent(12)
  // answers the entry's second value, 0x30000050, which is 805306448 in decimal.
  c.held_items.item_entry[12] = {1, 0x30000050, 0};
  c.held_items.items_of[1] = {12};
  c.objects[12] = new_object_record("rifle", {});
  // Spliced into the Lua code as a decimal number. GetName gives that same number back, unquoted,
  // where an unknown guid such as 99 gives nil.
  const std::string police = kq::format("{}", assets::hash_name("Police"));
  // Invincibility is held per reason. 'a' turns it on and sends a command, 'b' joins silently,
  // dropping 'a' is silent because 'b' still holds, and dropping 'b' sends the off command.
  const std::vector<ApiCall> calls = {
      {"Object.GetPosition(99)", {}, "0:"},
      {"Object.GetYaw(99)", {}, "1:nil"},
      {"Object.GetPosition(1.9)", {}, "3:1,2,3"},
      {"Object.GetPosition(-1)", {}, "0:"},
      {"Object.GetPosition('7')", {}, "0:"},
      {"Object.SetPosition(1, 4, 5)", {}, "0:"},
      {"Object.SetPosition(1, 4, 5, 6)", {"Move { guid: 1, position: [4.0, 5.0, 6.0] }"}},
      {"Object.GetPosition(1)", {}, "3:4,5,6"},
      {"Object.SetPosition(99, 0, 0, 0)", {"Move { guid: 99, position: [0.0, 0.0, 0.0] }"}},
      {"Object.SetYaw(7.9, 1.5)", {"Turn { guid: 7, yaw: 1.5 }"}},
      {"Object.GetYaw(7)", {}, "1:1.5"},
      {"Object.SetYaw(7)", {}},
      {"Object.SetTransformToObject(1, 7, 'Roof')",
       {"Move { guid: 1, position: [10.0, 5.0, 0.0] }", "Turn { guid: 1, yaw: 1.5 }"}},
      {"Object.SetTransformToObject(1, 'DEPOT', 'Chimney')",
       {"Move { guid: 1, position: [10.0, 0.0, 0.0] }", "Turn { guid: 1, yaw: 1.5 }"}},
      {"Object.SetTransformToObject(1, 98)", {}},
      {"Object.SetTransformToObject(97, 8)",
       {"Move { guid: 97, position: [0.0, 0.0, 0.0] }", "Turn { guid: 97, yaw: 0.0 }"}},
      {"Object.GetHibernationDistance('x', 3)", {}, "1:155"},
      {"Object.IsAttached(1)", {}, "1:false"},
      {"Object.IsAlive(1), Object.IsAwake(1), Object.IsAlive(99)", {}, "3:true,true,false"},
      {"Object.GetHealth(1), Object.GetMaxHealth(1), Object.GetHealth(99)", {}, "3:100,100,nil"},
      {"Object.SetHealth(8, 40)", {"SetHealth { guid: 8, health: 40.0 }"}},
      {"Object.SetHealth(8)", {}},
      {"Object.SetInvincible(7, true, 'a')", {"Invincible { guid: 7, on: true }"}},
      {"Object.SetInvincible(7, true, 'b')", {}},
      {"Object.SetInvincible(7, true, 'a')", {}},
      {"Object.SetInvincible(7, false, 'a')", {}},
      {"Object.SetInvincible(7, false, 'b')", {"Invincible { guid: 7, on: false }"}},
      {"Object.SetInvincible(7, 1, 'a')", {}},
      {"Object.SetInvincible(96, true)", {"Invincible { guid: 96, on: true }"}},
      {"Object.SetInvincible(96, false, 'x')", {}},
      {"Object.SetInvincible(96)", {"Invincible { guid: 96, on: false }"}},
      {"Object.Kill(8)", {"Kill(8)"}},
      {"Object.IsAlive(8), Object.GetHealth(8)", {}, "2:false,0"},
      {"Object.Kill(95)", {"Kill(95)"}},
      {"Object.Kill()", {}},
      {"Object.OpenGate('depot')", {"OpenGate(7)"}},
      {"Object.CloseGate(3)", {"CloseGate(3)"}},
      {"Object.OpenGate('nowhere')", {}},
      {"Object.GetParent(12)", {}, "1:guid:805306448"},
      {"Object.GetParent(9)", {}, "1:nil"},
      {"Object.GetParent(11)", {}, "1:nil"},
      {"Object.GetParent(7)", {}, "1:guid:805306368"},
      {"Object.GetParent(8)", {}, "1:guid:805306368"},
      {"Object.GetParent(Object.GetParent(8))", {}, "1:nil"},
      {"Object.GetParent(99)", {}, "1:nil"},
      {"Object.GetDistanceFrom(7, 8)", {}, "1:10"},
      {"Object.GetDistanceFrom(8, 3, 4, 0)", {}, "1:5"},
      {"Object.GetDistanceFrom(8, 7, 4)", {}, "1:10"},
      {"Object.GetDistanceFrom(8, 99)", {}, "1:nil"},
      {"Object.IsPlayerControlled(1), Object.IsPlayerControlled(7)", {}, "2:1,nil"},
      {"Object.AddLabel(7, 'Armed')", {}},
      {"Object.AddLabel(7, 'Armed')", {}},
      {"Object.HasLabel(7, 'ARMED'), Object.HasLabel(7, 5), Object.HasLabel(99, 'x')",
       {},
       "3:true,false,false"},
      {"Object.RemoveLabel(7, 'Armed')", {}},
      {"Object.HasLabel(7, 'Armed')", {}, "1:false"},
      {"Object.GetName(7), Object.GetLocalizedName(7), Object.GetName(99)",
       {},
       "3:\"Depot\",\"Depot\",nil"},
      {"Object.GetName(" + police + "), Object.GetLocalizedName(" + police + ")",
       {},
       "2:" + police + ",nil"},
      {"Object.InSeat(11), Object.InSeat(7)", {}, "2:true,false"},
      {"Object.AttachCargoToWinch(11, 7)", {"Winch { cargo: 11, carrier: Some(7) }"}},
      {"Object.AttachCargoToWinch(11)", {}},
      {"Object.IsWinched(11), Object.IsWinched(7)", {}, "2:true,false"},
      {"Object.DetachCargoFromWinch(11)", {"Winch { cargo: 11, carrier: None }"}},
      {"Object.DetachCargoFromWinch(11)", {}},
      {"Object.SetWinchState(11, true)", {}},
      {"Object.IsDisguised(1)", {}, "1:false"},
      {"Object.Remove(12)", {"Remove(12)"}},
      {"Object.GetParent(12), Object.GetName(12)", {}, "2:nil,nil"},
  };
  testing::expect_calls(*host, calls);
  // Removing the item has to clear both directions of the link. The holder's own list stays, now
  // empty; at() would throw if it were gone.
  EXPECT_TRUE(c.held_items.items_of.at(1).empty());
  EXPECT_FALSE(c.held_items.item_entry.contains(12));
  EXPECT_EQ(c.removed_objects, (std::vector<std::uint32_t>{12}));  // for the game to take
  // IsDisguised(1) was false in the table; with both fields set it turns true for the controlled
  // object and stays false for 7.
  c.controlled_object = 1;
  c.vehicle_disguise = 1;
  testing::expect_calls(*host,
                        {{"Object.IsDisguised(1), Object.IsDisguised(7)", {}, "2:true,false"}});
}

}  // namespace
}  // namespace kq::game
