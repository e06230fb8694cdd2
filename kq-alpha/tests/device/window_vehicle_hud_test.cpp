// The window's HUD knows the vehicle she sits in by its kind: a contract on the small island
// seats her in the beach layer's car. The HUD's scripts read
// the same module without booting it and make their GUI: a health handler that asks what she
// rides (the HUD's vehicle stand-in) and whether it is labelled a car, and writes a line each
// time the answer changes. Two windows at once log the same lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq-alpha/tests/device/keys_launch.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

constexpr const char* kModule = R"(
rawset(getfenv(0), 'ZuvGuiInterface', {_GetWidgetsForPlayers = function() return {} end})
local said
local function say(text)
  if text ~= said then
    said = text
    Debug.Printf('gui: ', text)
  end
end
rawset(getfenv(0), 'ZuvGuiManager', {CreateGui = function()
  Event.CreatePersistent('GuiHealthUpdate', {}, function(health, most, in_vehicle)
    if not in_vehicle then return say('she is on foot') end
    local v = Vehicle.GetFromRider(Player.GetLocalPlayer())
    if v == nil then return say('she rides nothing the HUD knows') end
    if Object.HasLabel(v, 'Car') then return say('she rides a car') end
    say('she rides something that is not a car')
  end)
end})
function Init()
  Tq.LoadLayer('beach')
  Vehicle.Enter(33, 1, 'seat_driver', true)
  Object.SetPosition(33, 212, 7, 204)
end
)";

TEST(WindowVehicleHud, TheHudsScriptsKnowTheCarSheRidesByItsLabelTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.car_traffic = true;  // the car template is a car
  island.extra_blocks = {placed_layer_block("data\\beach_P1_Q1.block", {{0x20, "Beach Flag", {212, 7, 200}},
                                                                        {0x21, "civ_veh_car", {212, 7, 190}}}),
                         script_module(kModule)};
  const std::vector<std::string> options{"--spawn", "200,200", "--mission"};
  // 40 s of the game's clock: the car comes in on its loader's time, which the window does not
  // wait for and a busy machine draws out over many ticks.
  KeysLaunch first(dir.path() / "a", options, "1 focus", 2400, "160x120", island);
  KeysLaunch second(dir.path() / "b", options, "1 focus", 2400, "160x120", island);
  std::vector<std::vector<std::string>> seen;
  for (KeysLaunch* launch : {&first, &second}) {
    const KeysRun run = launch->finish();
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("mission: she is seated in civ_veh_car (0x21)"), std::string::npos) << run.log;
    const std::string hud = read_file(launch->dir() / "kq-alpha-hud.log");
    const auto gui = lines_starting(hud, "  print gui: ");
    EXPECT_EQ(gui, (std::vector<std::string>{"  print gui: she is on foot", "  print gui: she rides a car"}))
        << hud << read_file(launch->dir() / "kq-alpha-mission.log");
    seen.push_back(gui);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
