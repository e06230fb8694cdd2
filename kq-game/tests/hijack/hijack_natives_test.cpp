/*
 * Runs the hijack natives from Lua against a host with a few hand-made objects and compares the
 * commands they issue and the values they return. The calls of one list go to the same host in
 * order, so a row may depend on what earlier rows changed. The flow test follows one hero through
 * starting, aborting and completing a hijack, and the last test registers the natives over globals
 * of various kinds.
 */
#include "kq-assets/archive/hash.hpp"
#include "kq-game/api/api_natives.hpp"
#include "kq-game/hijack/hijack_natives.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;
using testing::lua_string;
using testing::run_lua;

TEST(HijackNatives, Calls) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // Object 7 is the vehicle, 8 the thing to attach and 9 a person riding in 7. Guids 99 and 40
  // have no record on purpose: 99 shows what happens with an unknown object, and 40 is known only
  // as a flying vehicle.
  c.objects[7] = new_object_record("jeep", {10, 0, 5});
  c.objects[8] = new_object_record("crate", {0, 1, 0});
  c.objects[9] = new_object_record("driver", {});
  c.objects[9].rides = 7;
  // As the hijack host records a vehicle's node points when the game spawns it.
  c.mission.spawned[{7, assets::hash_name("Roof")}] = {{10, 3, 5}, true};
  c.flying_vehicles = {40};
  // Each row holds the Lua expressions, the commands expected and, where given, the number of
  // results and their values. Order matters: GetFromRider(9) is nil because the row before made 9
  // leave its seat. Guids given as text are refused without a command. Switches take only a real
  // true, so 1 and 'yes' count as off. A fractional guid is cut, 8.9 to 8.
  const std::vector<ApiCall> calls = {
      {"Controller.RPad_Up, Controller.RPad_Right, Controller.LStick_Left, Controller.LStick_Down", {},
       "4:5,8,9,12"},
      {"Human.SetState(9, 'walk', 'Wave')", {"Hijack(State { guid: 9, state: \"walk\", action: \"Wave\" })"}},
      {"Human.SetState(9, 'walk', 'IDLE')", {"Hijack(State { guid: 9, state: \"walk\", action: \"IDLE\" })"}},
      {"Human.SetState(9, 'walk')", {}},
      {"Human.SetState('0x9', 'walk', 'run')", {}},
      {"Human.ForceExitSeatNoSnap(9)", {"ExitVehicle(9)"}},
      {"Vehicle.GetFromRider(9)", {}, "1:nil"},
      {"Human.ForceExitSeatNoSnap('x')", {}},
      {"Human.Knockdown(9)", {"Hijack(Knockdown { guid: 9, seconds: 0.0 })"}},
      {"Human.Knockdown(9, 1.5)", {"Hijack(Knockdown { guid: 9, seconds: 1.5 })"}},
      {"Object.PlayAnimation(9, 'clip')",
       {"Hijack(PlayAnimation { guid: 9, clip: \"clip\", channel: \"\", looped: false, blend: 0.0 })"}},
      {"Object.PlayAnimation(9, 'clip', 1, 'upper', 0.25)",
       {"Hijack(PlayAnimation { guid: 9, clip: \"clip\", channel: \"upper\", looped: false, blend: 0.25 })"}},
      {"Object.PlayAnimation(9, 'clip', true, 5)",
       {"Hijack(PlayAnimation { guid: 9, clip: \"clip\", channel: \"\", looped: true, blend: 0.0 })"}},
      {"Object.PlayAnimation(9, 5)", {}},
      {"Object.StopAnimationChannel(9)", {"Hijack(StopAnimation { guid: 9, channel: \"\" })"}},
      {"Object.Attach(7, 'Roof')", {}, "2:nil,nil"},
      {"Object.Attach(7, 5, 8)", {}, "2:nil,nil"},
      {"Object.Attach(7, 'Roof', 99)", {}, "2:false,nil"},
      {"Object.Attach(99, 'Roof', 8)", {}, "2:false,nil"},
      {"Object.Attach(7, 'Roof', 8)",
       {"Spawn { guid: 1073741825, what: \"crate\", position: [10.0, 0.0, 5.0], yaw: 0.0 }",
        "Hijack(Attach { parent: 7, bone: \"Roof\", prop: 1073741825 })"},
       "2:true,guid:1073741825"},
      {"Object.Detach(7)", {}},
      {"Object.Detach(7, 8.9)", {"Hijack(Detach { parent: 7, prop: 8 })"}},
      {"Object.DisablePhysics(8), Object.EnablePhysics(8)",
       {"Hijack(Physics { guid: 8, on: false })", "Hijack(Physics { guid: 8, on: true })"}, "1:nil"},
      {"Object.EnablePhysics(-1), Object.EnablePhysics('8')", {}, "1:nil"},
      {"Object.SetVisible(8)", {"Hijack(Visible { guid: 8, on: false })"}},
      {"Object.SetVisible(8, true)", {"Hijack(Visible { guid: 8, on: true })"}},
      {"Object.SetVisible(99, 1)", {"Hijack(Visible { guid: 99, on: false })"}},
      {"Object.GetHardpointPosition(7, 'ROOF')", {}, "3:10,3,5"},
      {"Object.GetHardpointPosition(7, 'Door')", {}, "3:10,0,5"},
      {"Object.GetHardpointPosition(99, 'Roof')", {}, "0:"},
      {"Object.GetHardpointPosition(7)", {}, "0:"},
      {"Player.GetCamera()", {}, "1:guid:805306113"},
      {"Ai.Enable(9, true), Ai.Enable(9, 'yes')",
       {"Hijack(Ai { guid: 9, on: true })", "Hijack(Ai { guid: 9, on: false })"}, "1:nil"},
      {"Vehicle.EnableTurret(7, 'gun', true)", {"Hijack(Turret { guid: 7, turret: \"gun\", on: true })"}},
      {"Vehicle.EnableTurret(7)", {}},
      {"Vehicle.IsFlying(40), Vehicle.IsFlying(7), Vehicle.IsFlying('40')", {}, "3:true,false,false"},
      {"Vehicle.IsHijackRemote(1), Vehicle.SetHijackSuccess(1), Vehicle.SetHijackState(1)", {}, "2:false,nil"},
      {"Tq.Rumble(1, 0.5)", {"Hijack(Rumble { guid: 1, seconds: 0.5 })"}},
      {"Camera.Shake()", {"Hijack(CameraShake { amplitude: 0.0, seconds: 0.0 })"}},
      {"Camera.Shake(9, 9, 9, 2)", {"Hijack(CameraShake { amplitude: 2.0, seconds: 0.0 })"}},
      {"Camera.Shake(nil, nil, nil, 'a', 3)", {"Hijack(CameraShake { amplitude: 0.0, seconds: 3.0 })"}},
      {"Graphics.Atmosphere.IsInterpolating(1, 2)", {}, "1:false"},
      // Not wrapped: a plain function without the native's boxed body.
      {"debug.getinfo(Graphics.Atmosphere.IsInterpolating, 'u').nups", {}, "1:0"},
  };
  // Attach does not move object 8: it spawns another crate under a new guid at the parent's
  // position, 10,0,5, and attaches that one. GetHardpointPosition ignores case in the name, falls
  // back to the object's own position for an unknown point, and returns nothing at all for an
  // unknown object.
  testing::expect_calls(*host, calls);
  // 'Wave' was set on 9 early in the list, yet no action may stay recorded for it once the calls
  // are through.
  EXPECT_FALSE(c.human_actions.contains(9));
  EXPECT_FALSE(c.objects.at(8).hidden);  // shown again after it was hidden
  // The attached copy has a record of its own, which carries the name of the object it was made
  // from.
  EXPECT_EQ(c.objects.at(1073741825).name, "crate");
}

TEST(HijackNatives, HijackFlow) {
  auto host = testing::make_host();
  auto& c = *host->context;
  c.objects[7] = new_object_record("jeep", {});
  // Completing with no hijack under way still issues its command but seats nobody. A start without
  // a vehicle does nothing, and a second start replaces the first, so the vehicle is 7 and not 6.
  // HijackAbort leaves the hijack pending: completing after it still puts the hero in 7.
  // HijackAbortDone does drop it, so the last completion changes nothing and the hero stays in 7
  // although 6 was started.
  const std::vector<ApiCall> calls = {
      {"Vehicle.HijackComplete(1)", {"Hijack(Completed { hero: 1 })"}},
      {"Vehicle.GetFromRider(1)", {}, "1:nil"},
      {"Vehicle.HijackStart(1, 3)", {}},
      {"Vehicle.HijackStart(1, 3, 6)", {"Hijack(Started { hero: 1, driver: 3, vehicle: 6 })"}},
      {"Vehicle.HijackStart(1, 3, 7)", {"Hijack(Started { hero: 1, driver: 3, vehicle: 7 })"}},
      {"Vehicle.HijackAbort(1)", {"Hijack(Aborted { hero: 1 })"}},
      {"Vehicle.HijackComplete(1)", {"Hijack(Completed { hero: 1 })"}},
      {"Vehicle.GetFromRider(1)", {}, "1:guid:7"},
      {"Vehicle.HijackStart(1, 3, 6)", {"Hijack(Started { hero: 1, driver: 3, vehicle: 6 })"}},
      {"Vehicle.HijackAbortDone(1)", {"Hijack(AbortDone { hero: 1 })"}},
      {"Vehicle.HijackComplete(1)", {"Hijack(Completed { hero: 1 })"}},
      {"Vehicle.GetFromRider(1)", {}, "1:guid:7"},
  };
  testing::expect_calls(*host, calls);
  // Nothing may stay pending at the end, or a later completion could seat the hero in an old
  // vehicle.
  EXPECT_FALSE(c.active_hijack);
}

TEST(HijackNatives, RegistrationOverTheGlobalsItFinds) {
  struct Case {
    const char* before;
    const char* check;
    const char* want;
  };
  // Graphics is treated apart from the others: a number there is left alone, and the natives below
  // it are not added. If Graphics is a table without Atmosphere, a stub table that carries its own
  // full name is put in, and IsInterpolating works on it. An Atmosphere that is a number is
  // replaced.
  const Case cases[] = {
      // Tables found are kept with their entries; anything else is replaced by a table.
      {"Player = { Mine = 1 }", "return Player.Mine .. type(Player.GetCamera)", "1function"},
      {"Controller = 5", "return Controller.LStick_Up", "11"},
      {"Graphics = 5", "return type(Graphics)", "number"},
      {"Graphics = {}", "return rawget(Graphics.Atmosphere, '__kq_stub') .. tostring(Graphics.Atmosphere.IsInterpolating())",
       "Graphics.Atmospherefalse"},
      {"Graphics = { Atmosphere = 3 }", "return type(Graphics.Atmosphere.IsInterpolating)", "function"},
  };
  for (const auto& k : cases) {
    // Every case gets a new Lua state, because the globals it sets would otherwise be found by the
    // next one.
    auto parts = install_wrap_and_stub_meta();
    ASSERT_TRUE(parts);
    ASSERT_TRUE(install_global_index(*parts));
    auto context = std::make_shared<HostContext>();
    ASSERT_TRUE(register_natives(*parts, context));
    // This has to run between the two registrations: after register_natives, so that its globals
    // are not overwritten by it, and before the hijack natives, which are to find them.
    run_lua(parts->L(), k.before);
    ASSERT_TRUE(register_hijack_natives(*parts, context)) << k.before;
    EXPECT_EQ(lua_string(parts->L(), k.check), k.want) << k.before;
  }
}

}  // namespace
}  // namespace kq::game
