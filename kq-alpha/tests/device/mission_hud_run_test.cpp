// The mission run's HUD steps on the fixture kit's small island, through the program: a
// contract whose scripts fade the screen to black and back at the start, complete once she
// stands by a flag 24 m off and then keep a dialog box open for 8 s. The loading-screen trace
// follows the fade, the late HUD writes its log beside the picture, the dialog keys are
// pressed 3 s and 5 s into the box, and the faction check puts her by the island's radio
// (where she stands), tallies and pictures the scene with the late HUD. Two runs log the same lines (wall-clock
// seconds masked) and write the same pictures; the two are run at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::read_all;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

constexpr const char* kContract = R"(
Tq.LoadLayer('beach')
Marker.AddBlip(32, 'objective')
FadeFixture = {_oFadeFlash = {CustomData = {}}, _bCurrentlyFadingIn = true}
-- The game's fade module is a global table, as every module the scripts import by name is; this
-- script's own globals are its module's.
rawset(getfenv(0), 'FadeFixture', FadeFixture)
function FadeFixture._CompleteFadeFlashLoad() end
function FadeFixture._FadeUpdate() end
function FadeFixture._FinishFadeFromBlack() end
function FadeFixture._FinishFadeToBlack()
  FadeFixture._bCurrentlyFadingIn = false
  FadeFixture._bCurrentlyFadedIn = true
end
Event.Create('TimerRelative', {3}, function()
  FadeFixture._bCurrentlyFadedIn = false
  __kq_fade.out = 0
end)
local function check()
  local x, y, z = Object.GetPosition(1)
  if x and (x - 224) * (x - 224) + (z - 200) * (z - 200) < 9 then
    Tq.ContractCompleted()
    __kq_hud_callbacks = __kq_hud_callbacks or {}
    __kq_hud_callbacks[5] = {dialog = true, fCallback = function() end}
    Event.Create('TimerRelative', {8}, function() __kq_hud_callbacks[5] = nil end)
  else
    Event.Create('TimerRelative', {0.5}, check)
  end
end
Event.Create('TimerRelative', {0.5}, check)
)";

std::vector<std::string> run_lines(const std::string& err) {
  return kq::alpha::testing::masked_lines(
      err, {"mission", "autoplay", "loading screen: ", "dialog-check: ", "faction-check: ", "after contract"},
      kq::alpha::testing::mission_wall_clock_masks());
}

// The trace's lines: an event and the run's time. The picture run reads its loading picture
// after the mission run and logs a "loading screen: " line of its own.
std::vector<std::string> trace_lines(const std::vector<std::string>& lines) {
  static const std::regex event(R"(^loading screen: (Start \{.*\}|Hint\([0-9]+\)|FadeOut) at -?[0-9]+\.[0-9] s$)");
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (std::regex_match(l, event)) out.push_back(l);
  return out;
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

TEST(MissionRunHud, TheTraceTheLateHudTheDialogKeysAndTheFactionCheckTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract, {224, 0, 200});
  kq::assets::testing::write_small_island(dir / "island", island);

  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture,
                            {"--mission", "--autoplay", "--contracts", "1", "--after-contract", "72",
                             "--mission-seconds", "120", "--dialog-keys", "down,accept", "--visit-faction",
                             "Radio"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    const std::string name = fs::path(run.picture).stem().string();
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run_lines(run.err);
    const auto trace = trace_lines(lines);
    ASSERT_EQ(trace.size(), 3u) << run.err;
    EXPECT_TRUE(trace[0].starts_with("loading screen: Start { covered: false } at ")) << trace[0];
    EXPECT_TRUE(trace[1].starts_with("loading screen: Hint(0) at ")) << trace[1];
    EXPECT_TRUE(trace[2].starts_with("loading screen: FadeOut at ")) << trace[2];
    EXPECT_EQ(matching(lines, "autoplay: contract 1 completed after ").size(), 1u) << run.err;
    EXPECT_TRUE(fs::exists(run.dir / (name + "-late-hud.log"))) << run.err;

    const auto dialog = matching(lines, "dialog-check: ");
    ASSERT_EQ(dialog.size(), 3u) << run.err;
    EXPECT_TRUE(dialog[0].ends_with(" s into the box, she presses down")) << dialog[0];
    EXPECT_TRUE(dialog[1].ends_with(" s into the box, she presses accept")) << dialog[1];
    EXPECT_TRUE(dialog[2].starts_with("dialog-check: the box closed after 8.")) << dialog[2];

    const auto faction = matching(lines, "faction-check: ");
    ASSERT_FALSE(faction.empty()) << run.err;
    EXPECT_TRUE(faction[0].starts_with("faction-check: Radio: put 10 m from radio 0x")) << faction[0];
    // Put beside the radio she stands on the sand (at 7 m) from then on, not below it.
    static const std::regex her_at(R"(^after contract: [0-9.]+ s, she is at \[[-0-9.]+, ([-0-9.]+), )");
    const auto put = std::find(lines.begin(), lines.end(), faction[0]);
    std::size_t after_put = 0;
    for (auto l = put; l != lines.end(); ++l) {
      std::smatch m;
      if (!std::regex_search(*l, m, her_at)) continue;
      ++after_put;
      EXPECT_NEAR(std::stof(m[1]), 7.0f, 0.5f) << *l;
    }
    EXPECT_GE(after_put, 3u) << run.err;
    EXPECT_GE(matching(faction, " of Radio within 120 m, ").size(), 8u) << run.err;
    EXPECT_TRUE(fs::exists(run.dir / (name + "-faction40.ppm"))) << run.err;
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(read_all(runs[0].dir / "first-faction40.ppm"), read_all(runs[1].dir / "second-faction40.ppm"));
  EXPECT_EQ(read_all(runs[0].dir / "first.ppm"), read_all(runs[1].dir / "second.ppm"));
}

}  // namespace
