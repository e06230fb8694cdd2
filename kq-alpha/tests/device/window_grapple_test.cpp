// The grapple line in the window on the small island: the contract spawns the tilt-rotor 30 m
// ahead of her start (she faces +z), and she presses `use` (E) once the scripts have had ten
// seconds to put it there. With --grapple, or with a contract that allows the grapple itself,
// the hook is fired at the aircraft and the world step reels her in; with neither, nothing is
// fired. E pressed again while she is reeled in lets go of the line, and with the free camera
// up the hook goes along its heading. Five windows at once, each on its own X server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kq-alpha/tests/device/keys_launch.hpp"
#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-render/testing/skip_without_gpu.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kq::alpha::testing;

// The aircraft is spawned at the first second; the game parks it on free ground once it has
// loaded, which the scripts see by its place, and from the fourth second on they put it back
// ahead of her (left where it stands when the game parked it there).
const std::string kAircraftAhead = "\n" + tilt_rotor_put_at(196, 226, false);

kq::assets::testing::SmallIslandOptions island_with(const std::string& contract) {
  kq::assets::testing::SmallIslandOptions island;
  island.bomber = true;
  island.extra_blocks = flag_contract_blocks(contract);
  return island;
}

// E typed 600 ticks in (the scripts' ten seconds, which run no faster than the wall's), then
// the 300 ticks after it for the hook to fly and reel her in.
constexpr const char* kUseKey = "1 focus; wait 600; 1 key KeyE";
// E again a second after the first, with the line hooked and reeling her in: she lets go.
constexpr const char* kUseTwice = "1 focus; wait 600; 1 key KeyE; wait 660; 1 key KeyE";
// The free camera (F4) taken up behind her, facing her way, ten ticks before E.
constexpr const char* kFreeCameraThenUse = "1 focus; wait 590; 1 key F4; wait 600; 1 key KeyE";
constexpr std::uint32_t kTicks = 900;

TEST(WindowGrapple, UseFiresTheHookWithTheSwitchOrTheScriptsAllowingItAndNotWithout) {
  KQ_SKIP_WITHOUT_GPU();
  ASSERT_TRUE(fs::exists("/usr/bin/Xvfb")) << "Xvfb is needed for the window test";
  TempDir dir;
  const std::string allowing = kAircraftAhead +
                               "Player.SetGrappleEnabled(Player.GetLocalPlayer(), true)\n";
  KeysLaunch by_switch(dir.path() / "switch", {"--mission", "--grapple"}, kUseKey, kTicks, "160x120",
                       island_with(kAircraftAhead));
  KeysLaunch by_scripts(dir.path() / "scripts", {"--mission"}, kUseKey, kTicks, "160x120",
                        island_with(allowing));
  KeysLaunch neither(dir.path() / "neither", {"--mission"}, kUseKey, kTicks, "160x120",
                     island_with(kAircraftAhead));
  KeysLaunch letting_go(dir.path() / "letting-go", {"--mission", "--grapple"}, kUseTwice, kTicks,
                        "160x120", island_with(kAircraftAhead));
  // The view does not follow her: the hook goes along the free camera's heading.
  KeysLaunch free_camera(dir.path() / "free-camera", {"--mission", "--grapple"}, kFreeCameraThenUse,
                         kTicks, "160x120", island_with(kAircraftAhead));
  const KeysRun runs[] = {by_switch.finish(), by_scripts.finish(), neither.finish(),
                          letting_go.finish(), free_camera.finish()};
  for (const KeysRun& run : runs) {
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.log.find("error: "), std::string::npos) << run.log;
  }
  std::vector<std::vector<std::string>> fired;
  for (const KeysRun* run : {&runs[0], &runs[1]}) {
    const std::vector<std::string> lines = lines_starting(run->log, "grapple: ");
    ASSERT_GE(lines.size(), 3u) << run->log;
    // The hook is fired at the aircraft, then the world step flies it and reels her in.
    EXPECT_EQ(lines[0], "grapple: hook fired at the V22 (Driver)") << run->log;
    EXPECT_TRUE(lines[1].starts_with("grapple: hooked ")) << run->log;
    EXPECT_TRUE(lines[2].starts_with("grapple: pulled to the entrance in ")) << run->log;
    fired.push_back(lines);
  }
  // She stood still at her start and the aircraft where the scripts put it: the same lines.
  EXPECT_EQ(fired[0], fired[1]);
  EXPECT_EQ(lines_starting(runs[2].log, "grapple: "), std::vector<std::string>{}) << runs[2].log;
  const std::vector<std::string> let_go = lines_starting(runs[3].log, "grapple: ");
  ASSERT_EQ(let_go.size(), 3u) << runs[3].log;
  EXPECT_EQ(let_go[0], fired[0][0]);
  EXPECT_EQ(let_go[1], fired[0][1]);
  EXPECT_EQ(let_go[2], "grapple: she lets go of the line") << runs[3].log;
  const std::vector<std::string> free_lines = lines_starting(runs[4].log, "grapple: ");
  ASSERT_FALSE(free_lines.empty()) << runs[4].log;
  EXPECT_EQ(free_lines[0], "grapple: hook fired at the V22 (Driver)") << runs[4].log;
}

}  // namespace
