/*
 * Drives the Player script natives through Lua snippets and checks three things: the commands
 * sent, the values returned and the state left in the host context. The first test runs a long
 * table on one host, so fuel, disguise and the controlled object carry over from row to row. The
 * others isolate what such a table would blur: how switches read their argument, what remains
 * without a player character, and how the fuel tank behaves with an unusable capacity.
 */
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

// Number arguments are cut to whole numbers and text is not converted: IsLocal(1.99) is true,
// IsLocal(0.5) and IsLocal('1') are false, and AddFuel('5') does nothing.
TEST(PlayerNatives, Calls) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // Leaves room for 10 below the default capacity of 100, so AddFuel(30) stops at 100 although the
  // command still carries 30. Later, with capacity 40, an empty tank given 60 ends at 40.
  // SetFuel(500) is not bounded and reads back as 500.
  c.objects[1].fuel = 90;
  // Once Vehicle.Enter puts the character in here, GetControlledObject answers 50 instead of 1.
  c.objects[50] = new_object_record("jeep", {});
  // SetVehicleDisguise takes its switch from the first argument: 1 and true turn it on, 0 turns it
  // off, and a character guid there leaves it off even with true behind it. SetHealthClamp sends a
  // command only on a change, so calling it twice with true sends one, whereas SetInputEnabled
  // repeats its command.
  const std::vector<ApiCall> calls = {
      // A call that answers nothing gives one nil before another call (Lua adjusts it).
      {"Player.AddBoundary(1, 7), Player.AddBoundary(1, 7), Player.AddBoundary(1, 8)", {}, "2:nil,nil"},
      {"Player.RemoveBoundary(1, 7)", {}},
      {"Player.AddBoundary(1, '9')", {}},
      {"Player.SetOutBoundary(1, true), Player.SetOutBoundary(1, 1)", {}, "1:nil"},
      {"Player.SetCinematicMode(p, 1, true)", {"Cinematic(true)"}},
      {"Player.SetCinematicMode(p, 1, false, true)", {"Cinematic(false)"}},
      {"Player.SetCinematicMode(p), Player.SetCinematicMode(false)", {}, "1:nil"},
      {"Player.InCinematicMode()", {}, "1:false"},
      {"Player.SetHealthClamp(p, true), Player.SetHealthClamp(p, true)", {"HealthClamp(true)"}, "1:nil"},
      {"Player.SetHealthClamp(p)", {"HealthClamp(false)"}},
      {"Player.SetHealthClamp(p, 'yes')", {}},
      {"Player.SetInputEnabled(p, false), Player.SetInputEnabled(p), Player.SetInputEnabled(p, true)",
       {"InputEnabled(false)", "InputEnabled(true)", "InputEnabled(true)"}, "2:nil,nil"},
      {"Player.GetPlayerStart(9)", {}, "1:\"PlayerLocation_Start\""},
      {"Player.GetCash(), Player.SetCash('5'), Player.GetCash()", {}, "3:0,nil,0"},
      {"Player.SetCash(12.5), Player.GetCash()", {}, "2:nil,12.5"},
      {"Player.GetFuelCapacity()", {}, "1:100"},
      {"Player.AddFuel(30)", {"AddFuel(30.0)"}},
      {"Player.GetFuel()", {}, "1:100"},
      {"Player.AddFuel(-250)", {"AddFuel(-250.0)"}},
      {"Player.GetFuel()", {}, "1:0"},
      {"Player.AddFuel('5')", {}},
      {"Player.SetFuelCapacity(40), Player.AddFuel(60), Player.GetFuel()", {"AddFuel(60.0)"},
       "3:nil,nil,40"},
      {"Player.SetFuel(500), Player.GetFuel(), Player.GetFuelCapacity()", {}, "3:nil,500,40"},
      {"Player.SetProfileCostume(3), Player.GetProfileCostume()", {}, "2:nil,3"},
      {"Player.SetOutfit(1, 'suit')", {"Outfit { guid: 1, model: \"suit\" }"}},
      {"Player.SetOutfit(1)", {}},
      {"Player.GetControlledObject(), Player.GetControlledObject(77)", {}, "2:guid:1,guid:77"},
      {"Vehicle.Enter(50, 1)", {"EnterVehicle { guid: 1, vehicle: 50, seat: \"\", instant: false }"}, "1:true"},
      {"Player.GetControlledObject(), Player.GetControlledObject('x')", {}, "2:guid:50,guid:50"},
      {"Player.SetVehicleDisguise(1), Player.GetVehicleDisguise()", {}, "2:nil,true"},
      {"Player.SetVehicleDisguise(0), Player.GetVehicleDisguise()", {}, "2:nil,false"},
      {"Player.SetVehicleDisguise(true), Player.GetVehicleDisguise()", {}, "2:nil,true"},
      {"Player.SetVehicleDisguise(Player.GetCharacter(), true), Player.GetVehicleDisguise()", {}, "2:nil,false"},
      {"Player.GetVehicleDisguiseState()", {}, "1:nil"},
      {"Player.GetMaximumPlayers(), Player.GetLocalPlayer(), Player.GetPrimaryPlayer()", {}, "3:1,1,1"},
      {"Player.CreatePlayer(0), Player.CreatePlayer(1), Player.CreatePlayer('0')", {}, "3:guid:1,nil,nil"},
      {"Player.GetLocalCharacter(), Player.GetAnyCharacter(5), Player.GetPrimaryCharacter(), Player.GetCharacter()",
       {}, "4:guid:1,guid:1,guid:1,guid:1"},
      {"Player.GetSecondaryCharacter(), Player.GetSecondaryPlayer()", {}, "2:nil,nil"},
      {"Player.GetAllCharacters(), Player.GetAllPlayers(), Player.GetCurrentPlayers()", {},
       "3:{1=guid:1},{1=1},{1=1}"},
      {"Player.IsLocal(1), Player.IsLocal(1.99), Player.IsLocal(2), Player.IsLocal('1'), "
       "Player.IsLocal(Player.GetCharacter()), Player.IsLocal(0.5)",
       {}, "6:true,true,false,false,true,false"},
      {"Player.SetGrappleEnabled(p, 0)", {}},
  };
  testing::expect_calls(*host, calls);
  // Boundary 7 was added twice and removed once, yet none is left; '9' was text and never joined.
  EXPECT_EQ(c.boundaries, (std::vector<std::uint32_t>{8}));
  // The second SetOutBoundary call passed 1, which is not true and so switched the flag back off.
  EXPECT_FALSE(c.out_of_area);
  EXPECT_TRUE(c.player.grapple);
}

// The two switches read their argument differently. Grapple follows Lua truth, so 0 turns it on
// and nil or a missing argument turns it off; survival mode wants a real true, so 1 leaves it off.
TEST(PlayerNatives, SwitchesAndDefaults) {
  struct Case {
    const char* code;
    bool grapple;
    bool survival;
  };
  const Case cases[] = {
      {"Player.SetGrappleEnabled(p, 0) Player.SetSurvivalMode(p, true)", true, true},
      {"Player.SetGrappleEnabled(p, true) Player.SetGrappleEnabled(p, nil) Player.SetSurvivalMode(p, 1)", false, false},
      {"Player.SetGrappleEnabled(p, 'x') Player.SetGrappleEnabled(p)", false, false},
      {"Player.SetGrappleEnabled(p, false)", false, false},
  };
  for (const auto& k : cases) {
    // A fresh host per row lets the last two rows, which never touch survival mode, see its
    // default of off.
    auto host = testing::make_host();
    testing::run_lua(host->L(), k.code);
    EXPECT_EQ(host->context->player.grapple, k.grapple) << k.code;
    EXPECT_EQ(host->context->player.survival, k.survival) << k.code;
  }
}

// The game keeps the disguise state; the scripts' switch turned off forgets it.
TEST(PlayerNatives, DisguiseStateAndNoCharacter) {
  auto host = testing::make_host();
  auto& c = *host->context;
  c.vehicle_disguise = 1;
  const std::vector<ApiCall> with_state = {
      {"Player.GetVehicleDisguiseState()", {}, "1:true"},
      {"Player.SetVehicleDisguise(false), Player.GetVehicleDisguiseState()", {}, "2:nil,nil"},
  };
  testing::expect_calls(*host, with_state);
  // Takes away the character but not its object record. GetFuel now answers 0 and GetAllCharacters
  // an empty table, while AddFuel still sends its command.
  c.player_character.reset();
  const std::vector<ApiCall> without = {
      {"Player.GetFuel(), Player.GetCharacter(), Player.CreatePlayer(0)", {}, "3:0,nil,nil"},
      {"Player.AddFuel(30)", {"AddFuel(30.0)"}},
      {"Player.GetControlledObject(), Player.GetAllCharacters()", {}, "2:nil,{}"},
  };
  testing::expect_calls(*host, without);
  // Read from the record directly, since GetFuel no longer reaches it without a character.
  EXPECT_EQ(c.objects.at(1).fuel, 100);
}

// A capacity below 0 bounds the tank at 0 rather than turning the clamp over; one that is no
// finite number is refused and leaves the tank as it was.
TEST(PlayerNatives, AddFuelWithABrokenCapacity) {
  auto host = testing::make_host();
  testing::run_lua(host->L(), "Player.SetFuelCapacity(-5) Player.AddFuel(10)");
  EXPECT_EQ(host->context->objects.at(1).fuel, 0);
  // Not a number and infinity, the two kinds of value that a check for a finite number has to
  // catch.
  for (const char* capacity : {"0/0", "math.huge"}) {
    auto fresh = testing::make_host();
    EXPECT_EQ(testing::lua_error_of(fresh->L(), std::string("Player.SetFuelCapacity(") + capacity + ")"),
              "test:1: bad argument #1 (a finite number expected)")
        << capacity;
    testing::run_lua(fresh->L(), "Player.AddFuel(10)");
    EXPECT_EQ(fresh->context->objects.at(1).fuel, 100) << capacity;
    // The capacity is optional and stays unset after the refusal, so the default of 100 is what
    // still bounds AddFuel.
    EXPECT_FALSE(fresh->context->player.fuel_capacity) << capacity;
  }
}

}  // namespace
}  // namespace kq::game
