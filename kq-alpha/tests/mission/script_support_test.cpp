#include "kq-alpha/mission/script_support.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

std::string global_text(game::ScriptHost& host, const char* name) {
  lua_getglobal(host.L(), name);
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
  const std::string key = "a\"b\\c]] os.exit()";
  kq::ScopedLogCapture log;
  restore_resources(s, 100, 5, {{key, 3}, {"plain", 1}});
  EXPECT_EQ(global_text(host, "got"), key + "=3;plain=1;");
  EXPECT_EQ(s.scripts_cash_fuel, (std::pair<float, float>{100, 5}));
  EXPECT_EQ(s.support_refresh, 0u);
}

TEST(ScriptSupport, MedevacAndTheCurrentContract) {
  auto s = testing::running_session();
  auto& host = testing::host_of(s);
  EXPECT_EQ(query_medevac(s), std::nullopt);  // no ZuvPlayer
  ASSERT_TRUE(game::run_snippet(host, R"(ZuvPlayer = { CanMedEvac = function() error("no") end,
                                                   GetMedEvacCost = function() return "lots" end })",
                                "stand-in"));
  EXPECT_EQ(query_medevac(s), (MedevacAnswer{false, 0}));
  ASSERT_TRUE(game::run_snippet(host, R"(ZuvPlayer.CanMedEvac = function() return true end
ZuvPlayer.GetMedEvacCost = function() return 250 end)",
                                "stand-in"));
  EXPECT_EQ(query_medevac(s), (MedevacAnswer{true, 250}));
  EXPECT_EQ(current_mission_id(s), std::nullopt);
  ASSERT_TRUE(game::run_snippet(host, R"(name = "HarbourMission"
ZuvPlayState = { GetCurrentMission = function() return { GetName = function() return name end } end }
SasMissionData = { GetMissionIndexFromId = function(id) return string.len(id) end })",
                                "stand-in"));
  EXPECT_EQ(current_mission_id(s), (CurrentContract{"Harbour", 7}));
  ASSERT_TRUE(game::run_snippet(host, "name = 'MissionHarbour'", "stand-in"));
  EXPECT_EQ(current_mission_id(s), (CurrentContract{"MissionHarbour", 14}));
}

TEST(ScriptSupport, StockingWithoutACallAnswersTrueEvenWhenTheRecruitsFail) {
  auto s = testing::running_session();
  ASSERT_TRUE(game::run_snippet(testing::host_of(s), "ZuvSupportManager = 5", "stand-in"));
  kq::ScopedLogCapture log;
  EXPECT_TRUE(stock_or_call_in_support(s, "crate", false));
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.lines().front().starts_with("mission: could not free the recruits: "))
      << log.lines().front();
  MissionSession idle;
  EXPECT_FALSE(stock_or_call_in_support(idle, "crate", true));
}

TEST(ScriptSupport, UnlockingAllPassesTheFactionAsAValue) {
  auto s = testing::running_session();
  auto& host = testing::host_of(s);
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

}  // namespace
}  // namespace kq::alpha::mission
