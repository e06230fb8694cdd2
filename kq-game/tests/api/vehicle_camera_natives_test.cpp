/*
 * Runs Lua calls to the Vehicle, Camera, Graphics, Gui and String tables against a fresh host and
 * compares the requests they leave and the values they return. The tests fill the object table
 * first, then hand a list of calls to expect_calls. The list is ordered, since a later call can
 * read what an earlier one changed.
 */
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::ApiCall;

TEST(VehicleNatives, Calls) {
  auto host = testing::make_host();
  auto& c = *host->context;
  c.objects[40] = new_object_record("truck", {});
  // Riders are added as 7, 3, 12, yet the results list 3, 7, 12 and name 3 as the driver: order
  // follows the guid, not insertion. With 'p' the driver is left out.
  for (std::uint32_t g : {7u, 3u, 12u}) {
    c.objects[g] = new_object_record("rider", {});
    c.objects[g].rides = 40;
  }
  c.objects[41] = new_object_record("empty", {});
  // Enter(41, 1) makes guid 1 the driver of 41, which the next entry reads back, and Exit(41, 1)
  // must run before the entry that expects nil.
  const std::vector<ApiCall> calls = {
      {"Vehicle.GetDriver(40), Vehicle.GetDriver(41), Vehicle.GetDriver('40')", {}, "3:guid:3,nil,nil"},
      {"Vehicle.GetRiders(40)", {}, "1:{1=guid:3 2=guid:7 3=guid:12}"},
      {"Vehicle.GetRiders(40, 'p')", {}, "1:{1=guid:7 2=guid:12}"},
      {"Vehicle.GetRiders(40, 'P')", {}, "1:{1=guid:3 2=guid:7 3=guid:12}"},
      {"Vehicle.GetRiders(41, 'p'), Vehicle.GetRiders(-1)", {}, "2:{},{}"},
      {"Vehicle.GetFromRider(7), Vehicle.GetFromRider(40), Vehicle.GetFromRider(99)", {}, "3:guid:40,nil,nil"},
      {"Vehicle.Usable(40)", {"Usable { guid: 40, on: true }"}},
      {"Vehicle.Usable(40, 0)", {"Usable { guid: 40, on: true }"}},
      {"Vehicle.Usable(40, false)", {"Usable { guid: 40, on: false }"}},
      {"Vehicle.Enter(41)", {}, "1:false"},
      {"Vehicle.Enter('0x10', 1)", {}, "1:false"},
      {"Vehicle.Enter(41, 1)", {"EnterVehicle { guid: 1, vehicle: 41, seat: \"\", instant: false }"}, "1:true"},
      {"Vehicle.GetFromRider(1), Vehicle.GetDriver(41)", {}, "2:guid:41,guid:1"},
      {"Vehicle.Enter(41, 99, 'gunner', true)",
       {"EnterVehicle { guid: 99, vehicle: 41, seat: \"gunner\", instant: true }"}, "1:true"},
      {"Vehicle.Exit(41, 1)", {"ExitVehicle(1)"}},
      {"Vehicle.GetFromRider(1)", {}, "1:nil"},
      {"Vehicle.Exit(40, 'x')", {"ExitVehicle(40)"}},
      {"Vehicle.Exit(7)", {"ExitVehicle(7)"}},
      {"Vehicle.Exit()", {}},
      {"Vehicle.Exit('7')", {}},
  };
  testing::expect_calls(*host, calls);
  // Exit(7) must clear the rider's own record as well as leave its request.
  EXPECT_FALSE(c.objects.at(7).seated);
  EXPECT_FALSE(c.objects.at(7).rides);
}

TEST(CameraNatives, Calls) {
  auto host = testing::make_host();
  auto& c = *host->context;
  // GetYaw('7') expects this 1.5, not 0.25: a string isn't read as a guid, so the player
  // character's yaw is used.
  c.objects[1].yaw = 1.5f;
  c.objects[7] = new_object_record("tower", {});
  c.objects[7].yaw = 0.25f;
  const std::vector<ApiCall> calls = {
      {"Camera.GetYaw(), Camera.GetYaw(7), Camera.GetYaw('7'), Camera.GetYaw(99)", {}, "4:1.5,0.25,1.5,0"},
      {"Camera.SetShot(cam, 'Wide', 7)", {}},
      {"Camera.SetShot(cam, 5, 7, 1)", {}},
      {"Camera.SetShot(nil, 'Wide', 7, 1)", {"CameraShot { shot: \"Wide\", base: 7, target: 1 }"}},
      {"Graphics.Atmosphere.ChangeLineRegionSetting(7, 'storm')",
       {"Atmosphere { region: 7, setting: \"storm\" }"}},
      {"Graphics.Atmosphere.ChangeLineRegionSetting(7)", {}},
      {"Graphics.Atmosphere.EnableImmediatelyChangeMode(1)", {}},
      {"Graphics.Atmosphere.EnableImmediatelyChangeMode(true)", {"AtmosphereImmediate(true)"}},
      {"Gui.GetLanguageName()", {}, "1:\"english\""},
      {"String.GetHash(''), String.GetHash('ABC') == String.GetHash('abc')", {}, "2:789356349,true"},
      {"String.GetHash(5)", {}, "0:"},
      {"String.GetHash()", {}, "0:"},
  };
  testing::expect_calls(*host, calls);
  // Object 1 keeps its yaw of 1.5, but with no player character set the answer falls to 0.
  c.player_character.reset();
  testing::expect_calls(*host, {{"Camera.GetYaw()", {}, "1:0"}});
}

}  // namespace
}  // namespace kq::game
