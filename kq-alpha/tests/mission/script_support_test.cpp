#include "kq-alpha/mission/script_support.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-alpha/mission/session_driver.hpp"
#include "kq-alpha/tests/mission/fake_mission_world.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

std::string global_text(game::ScriptHost& host, const char* name) {
  lua_getglobal(host.L(), name);
  // The text is copied before the pop, since Lua owns it and may free it afterwards. lua_isstring
  // also accepts numbers, so a global holding 2 reads as "2"; a missing global reads as empty
  // text.
  std::string out = lua_isstring(host.L(), -1) ? lua_tostring(host.L(), -1) : "";
  lua_pop(host.L(), 1);
  return out;
}

TEST(ScriptSupport, SavedStockKeysReachTheScriptsAsValues) {
  auto s = testing::running_session();
  auto& host = testing::host_of(s);
  ASSERT_TRUE(game::run_snippet(host, R"(got = ""
ZuvPmc = { GetCashQty = function() return 100 end, GetFuelQty = function() return 5 end,
           SetSupportQty = function(k, n) got = got .. k .. "=" .. n .. ";" end })",
                                "stand-in"));
  // The quote, the backslash and the closing brackets would end a Lua string early if the key were
  // pasted into source text. It has to arrive as a value, character for character.
  const std::string key = "a\"b\\c]] os.exit()";
  kq::ScopedLogCapture log;
  restore_resources(s, 100, 5, {{key, 3}, {"plain", 1}});
  EXPECT_EQ(global_text(host, "got"), key + "=3;plain=1;");
  EXPECT_EQ(s.scripts_cash_fuel, (std::pair<float, float>{100, 5}));
  EXPECT_EQ(s.support_refresh, 0u);
}

// A save's cash or fuel that is no finite number never reaches the scripts: that value is
// refused with a line and the scripts keep theirs; a finite one beside it is still restored.
TEST(ScriptSupport, NonFiniteSavedResourcesAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double cash;
    double fuel;
    const char* given;
    std::vector<std::string> lines;
  };
  // The scripts are given the difference to what they hold, not the saved amount: 150 against
  // their 100 gives cash 50, and 7 against their 5 gives fuel 2.
  const std::vector<Case> cases = {
      {nan,
       7,
       "fuel 2;",
       {"mission: the save's cash NaN is not a finite number: the scripts keep 100"}},
      {150,
       -inf,
       "cash 50;",
       {"mission: the save's fuel -inf is not a finite number: the scripts keep 5"}},
      {inf,
       nan,
       "",
       {"mission: the save's cash inf is not a finite number: the scripts keep 100",
        "mission: the save's fuel NaN is not a finite number: the scripts keep 5"}},
  };
  for (const Case& c : cases) {
    // A new session for each case, so that got and the log start empty.
    auto s = testing::running_session();
    auto& host = testing::host_of(s);
    ASSERT_TRUE(game::run_snippet(host, R"(got = ""
ZuvPmc = { GetCashQty = function() return 100 end, GetFuelQty = function() return 5 end,
           AddCashQty = function(n) got = got .. "cash " .. n .. ";" end,
           AddFuelQty = function(n) got = got .. "fuel " .. n .. ";" end })",
                                  "stand-in"));
    kq::ScopedLogCapture log;
    restore_resources(s, c.cash, c.fuel, {});
    EXPECT_EQ(global_text(host, "got"), c.given) << c.cash << " " << c.fuel;
    EXPECT_EQ(log.lines(), c.lines);
  }
}

TEST(ScriptSupport, MedevacAndTheCurrentContract) {
  auto s = testing::running_session();
  auto& host = testing::host_of(s);
  EXPECT_EQ(query_medevac(s), std::nullopt);  // no ZuvPlayer
  // With the table there, a failing call counts as false and a cost that is no number as 0;
  // nullopt is kept for the table being absent.
  ASSERT_TRUE(game::run_snippet(host, R"(ZuvPlayer = { CanMedEvac = function() error("no") end,
                                                   GetMedEvacCost = function() return "lots" end })",
                                "stand-in"));
  EXPECT_EQ(query_medevac(s), (MedevacAnswer{false, 0}));
  ASSERT_TRUE(game::run_snippet(host, R"(ZuvPlayer.CanMedEvac = function() return true end
ZuvPlayer.GetMedEvacCost = function() return 250 end)",
                                "stand-in"));
  EXPECT_EQ(query_medevac(s), (MedevacAnswer{true, 250}));
  EXPECT_EQ(current_mission_id(s), std::nullopt);
  // The index function answers the length of the id it is given, which shows that it gets the
  // shortened one: Harbour has 7 letters.
  ASSERT_TRUE(game::run_snippet(host, R"(name = "HarbourMission"
ZuvPlayState = { GetCurrentMission = function() return { GetName = function() return name end } end }
SasMissionData = { GetMissionIndexFromId = function(id) return string.len(id) end })",
                                "stand-in"));
  EXPECT_EQ(current_mission_id(s), (CurrentContract{"Harbour", 7}));
  // GetName reads the global when called, so changing it is enough. Mission is cut off at the end
  // of a name and not at its start, which leaves 14 letters.
  ASSERT_TRUE(game::run_snippet(host, "name = 'MissionHarbour'", "stand-in"));
  EXPECT_EQ(current_mission_id(s), (CurrentContract{"MissionHarbour", 14}));
}

TEST(ScriptSupport, StockingWithoutACallAnswersTrueEvenWhenTheRecruitsFail) {
  auto s = testing::running_session();
  // A number in place of the table makes the call for the recruits fail. That costs a log line,
  // not the answer.
  ASSERT_TRUE(game::run_snippet(testing::host_of(s), "ZuvSupportManager = 5", "stand-in"));
  kq::ScopedLogCapture log;
  EXPECT_TRUE(stock_or_call_in_support(s, "crate", false));
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.lines().front().starts_with("mission: could not free the recruits: "))
      << log.lines().front();
  // No script host runs in this session, so there is nothing to stock and the answer is false.
  MissionSession idle;
  EXPECT_FALSE(stock_or_call_in_support(idle, "crate", true));
}

TEST(ScriptSupport, UnlockingAllPassesTheFactionAsAValue) {
  auto s = testing::running_session();
  auto& host = testing::host_of(s);
  // GetAllPotentialShopItems returns two tables: heli and jet are unlocked in their support data,
  // gun goes through UnlockItem. The heli has no tUnlockStatus, so that table must be made first;
  // the jet already has 1 for this faction.
  ASSERT_TRUE(game::run_snippet(host, R"(unlocked = ""
local function yes() end
ZuvSupportData = { SetHeliPilotRecruited = yes, SetJetPilotRecruited = yes, SetMechanicRecruited = yes,
                   tSupportData = { heli = {}, jet = { tUnlockStatus = { ['x"y'] = 1 } } } }
ZuvRewardData = { GetAllPotentialShopItems = function(f) return { heli = true, jet = true }, { gun = true } end }
SasEquipmentData = { UnlockItem = function(k, f) unlocked = k .. "/" .. f end })",
                                "stand-in"));
  kq::ScopedLogCapture log;
  ASSERT_TRUE(unlock_all_shop_items(s, "x\"y", true));
  EXPECT_EQ(global_text(host, "unlocked"), "gun/x\"y");
  ASSERT_TRUE(game::run_snippet(host,
                                R"(heli = ZuvSupportData.tSupportData.heli.tUnlockStatus['x"y']
jet = ZuvSupportData.tSupportData.jet.tUnlockStatus['x"y'])",
                                "read"));
  EXPECT_EQ(global_text(host, "heli"), "2");
  EXPECT_EQ(global_text(host, "jet"), "1");  // an item already set keeps its value
}

TEST(ScriptSupport, TheStepGivesHerMenuTheStockedAndUnlockedItems) {
  auto s = testing::running_session();
  // An item is listed for a stock (laser, 2), a freebie (jeep, 1) or bActive (satbomb, with 0).
  // The tank has none of these and stays out.
  ASSERT_TRUE(game::run_snippet(testing::host_of(s), R"(
ZuvSupportData = { tSupportData = {
  laser = { sName = "Laser Designator", sType = "Airstrike" },
  satbomb = { sName = "Satellite Designator", bActive = true },
  tank = { sName = "Tank Drop" },
  jeep = { sName = "Jeep Drop" } } }
ZuvPmc = { GetSupportQty = function(k) if k == "laser" then return 2 end return 0 end,
           GetFreebieQty = function(k) if k == "jeep" then return 1 end return 0 end,
           GetCashQty = function() return 10 end, GetFuelQty = function() return 3 end })",
                                "stand-in"));
  testing::FakeMissionWorld world;
  kq::ScopedLogCapture log;
  // Six ticks of 1/60 s make the 0.1 s of one script step, and the first step already fills the
  // menu. The rows come sorted by key, and the Airstrike loses the word Designator in its short
  // name.
  for (int i = 0; i < 6; ++i) run_mission_session(s, world, 1.0f / 60.0f);
  ASSERT_TRUE(world.support_rows);
  EXPECT_EQ(
      *world.support_rows,
      (std::vector<SupportRow>{{"jeep", "Jeep Drop", "Jeep Drop", 1},
                               {"laser", "Laser Designator", "Laser", 2},
                               {"satbomb", "Satellite Designator", "Satellite Designator", 0}}));
  EXPECT_EQ(s.scripts_cash_fuel, (std::pair<float, float>{10, 3}));
  // Refreshed again only on the eleventh step.
  world.support_rows.reset();
  for (int i = 0; i < 6 * 10; ++i) run_mission_session(s, world, 1.0f / 60.0f);
  EXPECT_FALSE(world.support_rows);
  for (int i = 0; i < 6; ++i) run_mission_session(s, world, 1.0f / 60.0f);
  EXPECT_TRUE(world.support_rows);
}

}  // namespace
}  // namespace kq::alpha::mission
