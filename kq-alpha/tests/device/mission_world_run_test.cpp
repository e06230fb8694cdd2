// The mission run over the real game on the fixture kit's small island, with a contract whose
// scripts use what the game carries out and hands back: a gate of the gatehouse layer opened
// and shut again by the scripts, cash and fuel kept in a stand-in of the scripts' own PMC
// record, and save data holding bytes that are not UTF-8. Self-play walks her to the flag,
// which completes the contract and saves; a second launch starts from that save with
// `--load`, and its scripts read their data, cash and fuel back; a third starts from the same
// save with its cash made NaN, which the scripts never see. Each launch runs twice at once and
// both runs log the same lines.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

// The scripts' PMC record (cash and fuel), their save data and what they read back at a load,
// shown through the outfit line once the scripts run; by the flag the gate opens, and shuts a
// second later.
constexpr const char* kContract = R"(
Tq.LoadLayer('beach')
Tq.LoadLayer('gatehouse')
Marker.AddBlip(32, 'objective')
local cash, fuel = 0, 0
rawset(getfenv(0), 'ZuvPmc', {
  GetCashQty = function() return cash end,
  GetFuelQty = function() return fuel end,
  AddCashQty = function(n) cash = cash + n end,
  AddFuelQty = function(n) fuel = fuel + n end,
  SetSupportQty = function() end,
})
local loaded = nil
function LoadSingleton(t) loaded = t end
function GenerateSaveData() return { note = 'kept\200\255', n = 5 } end
Event.Create('TimerRelative', {1}, function()
  local note = 'none'
  if type(loaded) == 'table' then note = tostring(loaded.note == 'kept\200\255' and loaded.n == 5) end
  Player.SetOutfit(1, 'data ' .. note .. ' cash ' .. tostring(cash) .. ' fuel ' .. tostring(fuel))
  if not loaded then cash, fuel = 1234.5, 7 end
end)
local function check()
  local x, y, z = Object.GetPosition(1)
  if x and (x - 212) * (x - 212) + (z - 200) * (z - 200) < 9 then
    Tq.ContractCompleted()
    Tq.SaveGame('Beach')
    Object.OpenGate(12288)
    Event.Create('TimerRelative', {1}, function() Object.CloseGate(12288) end)
  else
    Event.Create('TimerRelative', {0.5}, check)
  end
end
Event.Create('TimerRelative', {0.5}, check)
)";

std::vector<std::string> run_lines(const std::string& err) {
  return kq::alpha::testing::masked_lines(
      err,
      {"mission: Object.", "mission: the save's", "outfit: ", "game saved to ", "could not save"},
      kq::alpha::testing::mission_wall_clock_masks());
}

bool has(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two runs at once; their lines, which must be alike.
std::vector<std::string> lines_of_two_runs(
    const fs::path& dir, const fs::path& island, const std::vector<std::string>& options,
    std::vector<kq::alpha::testing::PairedRun>* kept = nullptr) {
  const auto runs = run_twice_at_once(
      dir, [&](const std::string& name) { return picture_run_args(island, name, options); });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    seen.push_back(run_lines(run.err));
  }
  EXPECT_EQ(seen[0], seen[1]);
  if (kept) kept->assign(runs.begin(), runs.end());
  return seen[0];
}

TEST(MissionWorldRun, GateShutSaveKeptAndLoadedBackTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.gatehouse = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract);
  kq::assets::testing::write_small_island(dir / "island", island);

  // The new game: the gate opens and shuts, and the save keeps the scripts' data and cash.
  std::vector<kq::alpha::testing::PairedRun> saved;
  const auto first = lines_of_two_runs(dir / "new", dir / "island",
                                       {"--mission", "--autoplay", "--contracts", "1",
                                        "--after-contract", "3", "--mission-seconds", "60"},
                                       &saved);
  EXPECT_TRUE(has(first, "outfit: rosalyn dressed as data none cash 0 fuel 0")) << saved[0].err;
  EXPECT_TRUE(has(first, "(0x3000): opened, its model and collision taken down")) << saved[0].err;
  EXPECT_TRUE(has(first, "mission: Object.CloseGate 0x3000: shut, its model and collision back up"))
      << saved[0].err;
  EXPECT_TRUE(has(first, "(cash 1234.5, scripts' data ")) << saved[0].err;
  EXPECT_FALSE(has(first, "could not save")) << saved[0].err;
  const fs::path save = saved[0].dir / "kq-alpha-beach.toml";
  ASSERT_TRUE(fs::exists(save)) << saved[0].err;

  // A start from that save: the scripts read their data back, then get their cash and fuel.
  const auto loaded =
      lines_of_two_runs(dir / "load", dir / "island",
                        {"--mission", "--mission-seconds", "3", "--load", save.string()});
  EXPECT_TRUE(has(loaded, "outfit: rosalyn dressed as data true cash 1234.5 fuel 7"))
      << loaded.size();

  // The same save with its cash made NaN: refused with a line, the fuel still handed back.
  const std::string text = read_text(save);
  const std::string nan_text =
      std::regex_replace(text, std::regex("cash = [0-9.e+-]+"), "cash = nan");
  ASSERT_NE(nan_text, text);
  const fs::path nan_save = dir / "nan-cash.toml";
  std::ofstream(nan_save, std::ios::binary) << nan_text;
  const auto refused =
      lines_of_two_runs(dir / "nan", dir / "island",
                        {"--mission", "--mission-seconds", "3", "--load", nan_save.string()});
  EXPECT_TRUE(
      has(refused, "mission: the save's cash NaN is not a finite number: the scripts keep 0"))
      << refused.size();
  EXPECT_TRUE(has(refused, "outfit: rosalyn dressed as data true cash 0 fuel 7")) << refused.size();
}

// She is put 404 m away by the scripts, back again, and then the scripts ask for the loading
// screen themselves: each raises the game's arrival hold, under which the loading screen comes
// up, until the world around her has loaded.
constexpr const char* kLoadingContract = R"(
Tq.LoadLayer('beach')
Event.Create('TimerRelative', {1}, function()
  Object.SetPosition(1, 196, 7, 600)
  Event.Create('TimerRelative', {3}, function()
    Object.SetPosition(1, 196, 7, 196)
    Event.Create('TimerRelative', {3}, function() Net.SetLoadingScreen(true) end)
  end)
end)
)";

std::size_t count(const std::vector<std::string>& lines, const std::string& part) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos;
  return n;
}

TEST(MissionWorldRun, FarMovesAndTheScriptsRequestRaiseTheLoadingScreenTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kLoadingContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir / "runs", [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--mission", "--mission-seconds", "12"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    seen.push_back(kq::alpha::testing::masked_lines(run.err, {"loading screen: ", "arrival: "},
                                                    kq::alpha::testing::mission_wall_clock_masks()));
  }
  EXPECT_EQ(seen[0], seen[1]);
  // The jump there, the jump back and the scripts' own request: three holds, each let go.
  EXPECT_EQ(count(seen[0], "loading screen: Start"), 3u) << runs[0].err;
  EXPECT_EQ(count(seen[0], "arrival: loaded after"), 3u) << runs[0].err;
}


// A second after the start the scripts make the sky region's changes immediate and switch it to
// its second setting; a setting it has no record of changes nothing.
constexpr const char* kAtmosphereContract = R"(
Tq.LoadLayer('beach')
Event.Create('TimerRelative', {1}, function()
  Graphics.Atmosphere.EnableImmediatelyChangeMode(true)
  Graphics.Atmosphere.ChangeLineRegionSetting(4288, 'Storm')
  Graphics.Atmosphere.ChangeLineRegionSetting(4288, 'Hail')
end)
)";

TEST(MissionWorldRun, TheScriptsSwitchTheSkyRegionsSettingTwiceAlike) {
  static_assert(kq::assets::testing::small_island::kSkyRegion == 4288);
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.atmosphere_region = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kAtmosphereContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir / "runs", [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--mission", "--mission-seconds", "4"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    seen.push_back(kq::alpha::testing::masked_lines(run.err, {"atmosphere: "},
                                                    kq::alpha::testing::mission_wall_clock_masks()));
  }
  EXPECT_EQ(seen[0], seen[1]);
  // The region's first setting from the start, its second once the scripts chose it.
  ASSERT_EQ(count(seen[0], "atmosphere: region Island Sky record 0 ("), 1u) << runs[0].err;
  ASSERT_EQ(count(seen[0], "atmosphere: region Island Sky record 1 ("), 1u) << runs[0].err;
  EXPECT_EQ(count(seen[0], "atmosphere: no region 000010c0 with a record Hail"), 1u)
      << runs[0].err;
  std::size_t first = 0, second = 0;
  for (std::size_t i = 0; i < seen[0].size(); ++i) {
    if (seen[0][i].find("record 0 (") != std::string::npos) first = i;
    if (seen[0][i].find("record 1 (") != std::string::npos) second = i;
  }
  EXPECT_LT(first, second);
}


// The scripts hand her a smoke marker a second after the start; with a support item asked for,
// the run has her throw it at once. The scripts place their marker object where she threw it,
// and learn where it lies once its fuse has burnt.
constexpr const char* kSmokeContract = R"(
Tq.LoadLayer('beach')
Event.Create('TimerRelative', {1}, function() Airstrike.EquipDesignator(1, 'Smoke Designator') end)
)";

TEST(MissionWorldRun, HerThrownSmokeMarkerReachesTheScriptsTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kSmokeContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir / "runs", [&](const std::string& name) {
    return picture_run_args(dir / "island", name,
                            {"--mission", "--support", "none", "--mission-seconds", "9"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    seen.push_back(kq::alpha::testing::masked_lines(
        run.err, {"mission: the scripts hand her", "mission: she throws her marker", "mission: her marker lies at"},
        kq::alpha::testing::mission_wall_clock_masks()));
  }
  EXPECT_EQ(seen[0], seen[1]);
  ASSERT_EQ(seen[0].size(), 3u) << runs[0].err;
  EXPECT_NE(seen[0][0].find("mission: the scripts hand her a Smoke Designator (thrown: true, aimed: false)"),
            std::string::npos)
      << runs[0].err;
  EXPECT_NE(seen[0][1].find("mission: she throws her marker (0x"), std::string::npos) << runs[0].err;
  EXPECT_NE(seen[0][2].find("mission: her marker lies at ["), std::string::npos) << runs[0].err;
}

}  // namespace
