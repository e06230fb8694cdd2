/*
 * Checks the Lua snippet that the host runs over the scripts' HUD and dialog modules, and the
 * values it reads back from them. The snippet wraps module functions so that each call is numbered
 * and kept in __kq_hud_calls, with its callback held apart in __kq_hud_callbacks under the same
 * number. It also restores support entries. The stub modules must be in place before it runs, and
 * running it twice must change nothing, since modules can load late and saves can carry its
 * results.
 */
#include "kq-game/mission/mission_glue.hpp"

#include <gtest/gtest.h>

#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_number;
using testing::lua_string;
using testing::make_host;
using testing::run_lua;

// The scripts' HUD and dialog modules as far as the glue reaches them.
constexpr const char* kModules = R"(
hud_said = {}
Hud.Fanfare = { Commence = function(self, t) hud_said[#hud_said + 1] = 'fanfare' return 'shown' end }
Hud.MessageBox = { AddMessage = function(self, t) return 'engine id' end }
Hud.Radar = { AddLineRegion = function(self, t) hud_said[#hud_said + 1] = 'add' return 'added' end }
Object.GetName = function(g) return 'region_a' end
ZuvGui = { SendEvent = function(t) return 'sent' end }
ZuvGuiDialogBox = { DisplayDialogBox = function() return 'theirs' end, Close = function() end }
ZuvGuiNumericBox = { DisplayNumericBox = function() return 'theirs' end, Close = function() end }
)";

TEST(MissionGlue, HudCallsAreRecorded) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, kModules);
  run_mission_glue(*host);
  EXPECT_TRUE(host->log.empty()) << host->log.front();
  EXPECT_EQ(lua_string(L, "return Hud.Fanfare:Commence({ sText = 'x', fCallback = function() end, t = { { { { 1 } } } } })"),
            "shown");
  // The number of the call is remembered as the waiting fanfare. It is pending only while its
  // callback is still held: once entry 1 is removed, the answer is no value although __kq_fanfare
  // was not touched.
  EXPECT_EQ(lua_number(L, "return __kq_fanfare"), 1);
  EXPECT_EQ(pending_fanfare_callback(*host), 1);
  run_lua(L, "__kq_hud_callbacks[1] = nil");
  EXPECT_EQ(pending_fanfare_callback(*host), std::nullopt);
  // The record is a plain copy: the function becomes nil with a true callback mark in its place,
  // and nesting is cut, so the fourth table inside t is missing.
  EXPECT_EQ(lua_string(L, "local c = __kq_hud_calls[1] return c.group .. c.method .. tostring(c.data.fCallback) "
                          ".. tostring(c.data.t[1][1][1]) .. tostring(c.callback)"),
            "FanfareCommencenilniltrue");
  // AddMessage answers the number the HUD knows, whatever the module gave.
  EXPECT_EQ(lua_number(L, "return Hud.MessageBox:AddMessage({}).__kq_seq"), 2);
  // The 65th call drops the first; the numbers keep counting.
  run_lua(L, "for i = 1, 63 do Hud.MessageBox:AddMessage('m') end");
  // One fanfare, one message and 63 more make 65 calls. With 64 kept, the list starts at number 2
  // and ends at 65, so a position in it is not a call number.
  EXPECT_EQ(lua_number(L, "return #__kq_hud_calls"), 64);
  EXPECT_EQ(lua_number(L, "return __kq_hud_calls[1].seq"), 2);
  EXPECT_EQ(lua_number(L, "return __kq_hud_calls[64].seq"), 65);

  run_lua(L, "Hud.Radar:AddLineRegion({ uGuid = 5, nRed = 1, bInvert = 0 })");
  // Regions are kept under the object's name, here the stub's region_a. In Lua 0 counts as true,
  // so bInvert = 0 is stored as true.
  EXPECT_EQ(lua_string(L, "local r = __kq_radar_regions.region_a return r.nRed .. tostring(r.bInvert)"), "1true");
  // The stub radar has no RemoveLineRegion, so the glue has to supply one for this call to work at
  // all.
  run_lua(L, "Hud.Radar:RemoveLineRegion({ uGuid = 5 })");
  EXPECT_EQ(lua_string(L, "return tostring(__kq_radar_regions.region_a)"), "nil");

  // The wrapper notes the trespass state, turning 1 into true, and still returns the module's own
  // answer, sent.
  EXPECT_EQ(lua_string(L, "return ZuvGui.SendEvent({ EventType = 'TrespassStateChange', bTrespassing = 1, sFaction = 'Oil' })"
                          " .. tostring(__kq_trespass.bTrespassing) .. __kq_trespass.sFaction"),
            "senttrueOil");
}

TEST(MissionGlue, DialogBoxesAreWrappedOnce) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, kModules);
  run_mission_glue(*host);
  run_lua(L, R"(
answers = {}
box = ZuvGuiDialogBox.DisplayDialogBox(nil, 'Title', { 'yes', {}, 'no' }, 2, function(i) answers[#answers + 1] = i end, {}, print)
)");
  // The option that is not text is kept as an empty string, so the later options keep their
  // positions and an answered index still fits. The function print at the end is recorded as nil.
  EXPECT_EQ(lua_string(L, "local c = __kq_hud_calls[#__kq_hud_calls] return c.method .. c.data.sTitle .. "
                          "table.concat(c.data.tOptions, ',') .. c.data.nDefault .. tostring(c.data.tRest[1])"),
            "DisplayTitleyes,,no2nil");
  // The box answers a function for a name it was never given, so scripts can call methods on it as
  // on a real box.
  EXPECT_EQ(lua_string(L, "return type(box.Whatever)"), "function");
  const double seq = lua_number(L, "return box.__kq_dialog");
  run_lua(L, "ZuvGuiDialogBox.Close(box)");
  // Close records the number of the Display call it ends, which ties the two records together, and
  // also drops the callback held under that number.
  EXPECT_EQ(lua_string(L, "local c = __kq_hud_calls[#__kq_hud_calls] return c.method .. c.data.nBox"),
            "Close" + std::to_string(static_cast<int>(seq)));
  EXPECT_EQ(lua_string(L, "return tostring(__kq_hud_callbacks[box.__kq_dialog])"), "nil");

  // Running the snippet again, or the per-tick rewrap, wraps nothing twice.
  run_lua(L, "first = ZuvGuiDialogBox.DisplayDialogBox");
  run_mission_glue(*host);
  rewrap_dialogs(*host);
  // Comparing the function itself shows that there was no second layer; a double wrap would record
  // each call twice.
  EXPECT_EQ(lua_string(L, "return tostring(first == ZuvGuiDialogBox.DisplayDialogBox)"), "true");
  // A module loaded later is wrapped by the rewrap.
  run_lua(L, "ZuvGui.DisplayNumericBox = function() return 'theirs' end");
  rewrap_dialogs(*host);
  // The module's own function returns a string, so a table as the answer proves that the wrapper
  // replied.
  EXPECT_EQ(lua_string(L, "return type(ZuvGui.DisplayNumericBox(nil))"), "table");

  // A numeric box answered below 0 cancels with -1 - v.
  run_lua(L, R"(
got = {}
local box = ZuvGuiNumericBox.DisplayNumericBox(nil, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
  function(...) got[#got + 1] = 'ok ' .. table.concat({...}, ',') end, { 'a' },
  function(...) got[#got + 1] = 'cancel ' .. table.concat({...}, ',') end, { 'b' }, 'extra')
local entry = __kq_hud_callbacks[box.__kq_dialog]
entry.fCallback(-6)
entry.fCallback(3)
rest = __kq_hud_calls[#__kq_hud_calls].data
)");
  // Each callback gets its own stored arguments first and the value last. For -6 the value is -1 -
  // (-6) = 5, so cancel hears b and 5; 3 is not below 0 and goes to the ok side with a.
  EXPECT_EQ(lua_string(L, "return table.concat(got, ' | ')"), "cancel b,5 | ok a,3");
  // The string joins 10 arguments, 1 further value, that value extra, and the tenth argument 10.
  // The counts are stored beside the tables, since a Lua table's length is unreliable once it
  // holds nils.
  EXPECT_EQ(lua_string(L, "return rest.nArgs .. rest.nRest .. rest.tRest[1] .. rest.tArgs[10]"), "101extra10");
}

TEST(MissionGlue, RestoredSupportRunsOnce) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, R"(
ZuvSupportData = { tSupportData = { coilgun = { sName = 'theirs' } }, zuvsupportcopterdelivery = {} }
zuvcratedelivery = {}
ZuvRewardData = { _tRewards = {}, gtAllSupport = {} }
)");
  run_mission_glue(*host);
  // Missing entries are added, but one the scripts already have is left alone: coilgun keeps the
  // name theirs.
  EXPECT_EQ(lua_string(L, "local d = ZuvSupportData.tSupportData return d.v22osprey.sName .. d.v22osprey.nMaxStock .. "
                          "d.v22osprey.oSupport.sDeliveryVehicle .. d.dlc50cal.sName .. d.coilgun.sName .. "
                          "d.cheatrpg.oSupport.sCargoToDeliver"),
            "V-22 Osprey99V22 (Delivery).50 Cal cratetheirsSupply Drop (Cheat RPG)");
  // Joined in order: 2 for Oil, 2 for All, no unlock table for cheatrpg, 5 items in the
  // __kq_restored reward, and gtAllSupport cleared to nil.
  EXPECT_EQ(lua_string(L, "local d = ZuvSupportData.tSupportData return d.v22osprey.tUnlockStatus.Oil .. "
                          "d.dlcm1a1.tUnlockStatus.All .. tostring(d.cheatrpg.tUnlockStatus) .. "
                          "#ZuvRewardData._tRewards.__kq_restored.tSupport .. tostring(ZuvRewardData.gtAllSupport)"),
            "22nil5nil");
  // A loaded save that carries the mark keeps its unlock states.
  run_lua(L, "ZuvSupportData.tSupportData.v22osprey.tUnlockStatus = { Oil = 1 }");
  run_mission_glue(*host);
  // A second full pass would have set Oil back to 2.
  EXPECT_EQ(lua_number(L, "return ZuvSupportData.tSupportData.v22osprey.tUnlockStatus.Oil"), 1);
}

TEST(MissionGlue, EvaluatedSnippets) {
  auto host = make_host();
  lua_State* L = host->L();
  // Before the modules exist both queries have to answer with nothing rather than raise.
  EXPECT_EQ(evaluate_spawn_point(*host), std::nullopt);
  EXPECT_TRUE(evaluate_attitudes(*host).empty());
  run_lua(L, R"(
ZuvPlayer = { _tSpawnLocations = { 'dock', 'hill' } }
ZuvFactionManager = { GetAttitudeLabel = function(f, to)
  if f == 'Chi' then error('no label') end
  if f == 'Oil' then return { sLabel = 'Hostile' } end
  return f .. '>' .. to
end }
)");
  // The first name in the list is the spawn point; hill is ignored.
  EXPECT_EQ(evaluate_spawn_point(*host), "dock");
  // Each faction is asked about Pmc in a call of its own, so the error for Chi leaves out only
  // Chi. Oil answers a table, from which sLabel is taken; the rest answer plain strings such as
  // Gur>Pmc.
  EXPECT_EQ(evaluate_attitudes(*host), (std::map<std::string, std::string>{
                                           {"All", "All>Pmc"}, {"Gur", "Gur>Pmc"}, {"Oil", "Hostile"},
                                           {"Pir", "Pir>Pmc"}, {"Vza", "Vza>Pmc"}}));
}

}  // namespace
}  // namespace kq::game
