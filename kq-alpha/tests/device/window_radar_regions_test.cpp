// The window's radar draws the regions the GUI scripts hand it: on the small island the HUD's
// scripts make the radar and list the harbour zone (the island's one `LineRegion`) among its
// regions, and the HUD resolves the entry against the zone as the island's layers place it.
// Two windows at once log the same lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq-alpha/tests/device/keys_launch.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/text.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

// The HUD's scripts read the module without booting it: their GUI makes the radar and keeps
// it in the widget index under the radar's name, with one region entry, for the object whose
// guid the module's `region` holds; her position keeps the radar drawn.
constexpr const char* kRadarModule = R"(
rawset(getfenv(0), 'ZuvGuiInterface', {_GetWidgetsForPlayers = function() return {} end})
local base = {WidgetIdIndex = {}}
rawset(getfenv(0), 'ZuvGuiBase', base)
rawset(getfenv(0), 'ZuvGuiManager', {CreateGui = function()
  local radar = _GuiInternal.MinimapCreate(80, 60, 30)
  base.WidgetIdIndex[radar] = {
    BasicData = {name = 'MinimapFlash'},
    CustomData = {tRegions = {{uGuid = Sys.StringToGuid(region), sColor = '0xff8000', nAlpha = 40}}},
  }
  Event.CreatePersistent('GuiMinimapUpdate', {}, function(x, y, z) _GuiInternal.MinimapUpdate(radar, 0, 0, x, y, z) end)
end})
function Init() end
)";

TEST(WindowRadarRegions, TheScriptsRegionOfTheHarbourZoneReachesTheRadarTwiceAlike) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  const std::string region = kq::format("local region = '{:#x}'\n", kq::assets::testing::small_island::kZone);
  island.extra_blocks = {script_module(region + kRadarModule)};
  const std::vector<std::string> options{"--spawn", "200,200", "--mission"};
  KeysLaunch first(dir.path() / "a", options, "1 focus", 600, "160x120", island);
  KeysLaunch second(dir.path() / "b", options, "1 focus", 600, "160x120", island);
  std::vector<std::vector<std::string>> seen;
  for (KeysLaunch* launch : {&first, &second}) {
    const KeysRun run = launch->finish();
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
    const std::string hud = read_file(launch->dir() / "kq-alpha-hud.log");
    const auto zones = lines_starting(hud, "radar zones: ");
    EXPECT_EQ(zones, (std::vector<std::string>{"radar zones: 1"})) << hud;
    seen.push_back(zones);
  }
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
