// Script calls that try to crash the host: tables whose reads raise, thousands of arguments and
// lists longer than the stack takes. Each must come back to the script as the native's error
// (or run), and the host must go on updating. Run under the sanitizers, a crash here is a SEGV
// or a leak report rather than a failed expectation.
#include <gtest/gtest.h>

#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/watch_routines.hpp"
#include "kq-game/tests/fixture.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_error_of;
using testing::lua_number;
using testing::run_lua;

constexpr const char* kHostile = R"(
function raising(what)
  return setmetatable({}, {
    __index = function(_, k) error(what .. ' ' .. tostring(k), 0) end,
    __tostring = function() error('tostring raised', 0) end,
  })
end
Bad = raising('index')
local function list(n) local t = {} for i = 1, n do t[i] = i end return t end
Extra, Many, Big = list(5000), list(1000), list(10000)
-- A table whose reads call natives: the native reading it must give the context back.
Calling = setmetatable({}, {__index = function() return Ai.GetRelation(1, 2) end})
Fired = 0
Event.CreatePersistent('Hostile', {}, function(...) Fired = select('#', ...) end)
)";

TEST(HostileCalls, ArgumentReadsAndLongListsComeBackAsErrors) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  run_lua(L, kHostile);
  auto& c = *host->context;
  take_requests(c);
  const auto markers = c.hud.marker_counter;
  struct Case {
    std::string code;
    std::string error;  // empty: the call succeeds
    std::size_t requests = 0;
  };
  const std::vector<Case> cases = {
      {"Ai.Role(Bad)", "test:1: index AIGuid"},
      {"Ai.Role(Bad, unpack(Extra))", "test:1: index AIGuid"},
      {"Ai.Role(Calling, unpack(Extra))", "", 1},
      {"Ai.Deploy(Bad, unpack(Extra))", "test:1: index Vehicle"},
      {"Ai.Goal(Bad)", "test:1: index AIGuid"},
      {"Ai.Goal({AIGuid = 7, Location = Bad}, unpack(Extra))", "test:1: index 1"},
      {"Ai.TestDropZone(Bad, unpack(Extra))", "test:1: index Location"},
      {"Ai.TestDropZone({Location = {1, 2, 3}, Callback = Bad})", ""},
      {"Marker.AddDisc(Bad, unpack(Extra))", "test:1: index x"},
      {"Marker.AddDisc({x = 1, 5, Bad}, 2)", ""},
      {"Tq.LoadLayer('A', print, Bad)", "test:1: index 1"},
      {"Tq.LoadLayer('B', print, setmetatable({}, {__index = function() return 1 end}))",
       "test:1: stack overflow (too many arguments)"},
      {"Tq.LoadLayer('C', print, Big)", "test:1: stack overflow (too many arguments)"},
      {"Event.__kq_fire('Hostile', unpack(Extra))", ""},
      {"Event.__kq_fire('Nobody', unpack(Extra))", ""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(lua_error_of(L, k.code), k.error) << k.code;
    EXPECT_EQ(take_requests(c).size(), k.requests) << k.code;
  }
  EXPECT_EQ(lua_number(L, "return Fired"), 5000);
  // The one disc made ({x = 1, 5, Bad} reads no entry of Bad) took one id.
  EXPECT_EQ(c.hud.marker_counter, markers + 1);
  EXPECT_TRUE(c.pending_layers.empty());
  EXPECT_FALSE(c.in_use);
}

TEST(HostileCalls, PendingCallsSpreadInsideTheirProtectedCall) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  run_lua(L, kHostile);
  run_lua(L, R"(
    Spread = {}
    local function count(key) return function(...) Spread[key] = select('#', ...) end end
    Tq.LoadAsset(nil, nil, count('big'), Big)
    Ai.Deploy({Vehicle = 9, Callback = count('deploy'), CallbackData = Big})
    Tq.LoadAsset(nil, nil, count('many'), Many)
    Ai.Goal({AIGuid = 7, Callback = count('goal'), CallbackData = Big})
    Ai.Goal({AIGuid = 8, Callback = count('goal8'), CallbackData = Many})
    Tq.LoadLayer('Layers_Many', count('layer'), Many)
  )");
  update_host(*host, 0.1);
  std::vector<std::string> asset_errors;
  for (const auto& line : host->log) {
    if (line.find("asset load callback") != std::string::npos) asset_errors.push_back(line);
  }
  const std::vector<std::string> want = {
      "  t=0.1 asset load callback: stack overflow (too many arguments)",
      "  t=0.1 asset load callback: stack overflow (too many arguments)",
  };
  EXPECT_EQ(asset_errors, want);
  EXPECT_EQ(lua_number(L, "return Spread.many"), 1000);
  EXPECT_EQ(run_goal_callbacks(*host, 7),
            std::vector<std::string>{"stack overflow (too many arguments)"});
  EXPECT_TRUE(run_goal_callbacks(*host, 8).empty());
  EXPECT_EQ(lua_number(L, "return Spread.goal8"), 1002);  // the items, the guid and 1
  EXPECT_TRUE(finish_layer_request(*host, "layers_many", true).empty());
  EXPECT_EQ(lua_number(L, "return Spread.layer"), 1003);  // the items, the name, nil, true
  // The strike and deferred-handler calls read their data through Lua.
  run_lua(L, "function count_all(...) return select('#', ...) end");
  auto count_all = testing::global_ref(*host, "count_all");
  for (const char* data : {"Big", "setmetatable({}, {__index = function() return 1 end})"}) {
    run_lua(L, std::string("Data = ") + data);
    StackGuard guard(L);
    auto r = call_with_packed_args(L, count_all, testing::global_ref(*host, "Data"));
    EXPECT_EQ(r.error(), "stack overflow (too many arguments)") << data;
  }
  {
    StackGuard guard(L);
    auto r = call_with_packed_args(L, count_all, testing::global_ref(*host, "Many"));
    ASSERT_TRUE(r);
    EXPECT_EQ(lua_tonumber(L, -1), 1000);
  }
  // The host goes on.
  update_host(*host, 0.1);
  EXPECT_EQ(lua_error_of(L, "Ai.Role({AIGuid = 3})"), "");
}

// A number that would place, move, aim or count is refused when the game's 32-bit float cannot
// hold it (NaN, the infinities, 1e300), before anything is queued.
TEST(HostileCalls, NonFiniteNumbersAreRefused) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  auto& c = *host->context;
  take_requests(c);
  const float fuel = c.objects.at(1).fuel;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Object.SetPosition(5, 0/0, 0, 0)", "test:1: bad argument #2 (a finite number expected)"},
      {"Object.SetPosition(5, 1, 1e300, 0)", "test:1: bad argument #3 (a finite number expected)"},
      {"Object.SetYaw(5, math.huge)", "test:1: bad argument #2 (a finite number expected)"},
      {"Object.SetHealth(5, -math.huge)", "test:1: bad argument #2 (a finite number expected)"},
      {"Player.AddFuel(0/0)", "test:1: bad argument #1 (a finite number expected)"},
      {"Player.SetFuel(0/0)", "test:1: bad argument #1 (a finite number expected)"},
      {"Ai.Deliver(5, 1, 0/0, 3)", "test:1: bad argument #3 (a finite number expected)"},
      {"Ai.Goal({AIGuid = 5, Location = {1, 0/0, 3}})",
       "test:1: bad field Location (finite numbers expected)"},
      {"Ai.Goal({AIGuid = 5, Haste = 0/0})", "test:1: bad field Haste (a finite number expected)"},
      {"Ai.Role({AIGuid = 5, MoveDistance = math.huge})",
       "test:1: bad field MoveDistance (a finite number expected)"},
      {"Tq.Spawn('truck', 1, 2, 3, 0/0)", "test:1: bad argument #5 (a finite number expected)"},
      {"Tq.SpawnFromCamera('truck', math.huge)",
       "test:1: bad argument #2 (a finite number expected)"},
      {"Airstrike.ConeSpawn('shell', 0, 0, 0, 0, 1, 0, 10, 1/0)",
       "test:1: bad argument #9 (a finite number expected)"},
      {"Airstrike.SpawnCarpetBombLine(0, 0, 0, 0/0)",
       "test:1: bad argument #4 (a finite number expected)"},
      {"Camera.Shake(nil, nil, nil, 0/0)", "test:1: bad argument #4 (a finite number expected)"},
      {"Sound.FadeCategoryDown('Music', 0/0)", "test:1: bad argument #2 (a finite number expected)"},
      {"Sound.FadeCategoryUp('Music', math.huge)", "test:1: bad argument #2 (a finite number expected)"},
      {"Sound.PitchCategoryActivate('Music', 1, -1/0)", "test:1: bad argument #3 (a finite number expected)"},
      {"Sound.PitchCategoryDeactivate('Music', 1e300)", "test:1: bad argument #2 (a finite number expected)"},
  };
  for (const auto& [code, error] : cases) {
    EXPECT_EQ(lua_error_of(L, code), error) << code;
    EXPECT_TRUE(take_requests(c).empty()) << code;
  }
  EXPECT_EQ(c.objects.at(1).fuel, fuel);  // AddFuel(NaN) used to empty the tank
  EXPECT_EQ(lua_error_of(L, "Object.SetPosition(5, 1, 2, 3) Player.AddFuel(-1e30)"), "");
  EXPECT_EQ(take_requests(c).size(), 2u);
}

// A native entered while the context is held breaks the host's invariant; the reads above show
// that a script run from a native's reads is not such a case.
TEST(HostileCallsDeathTest, ANativeEnteredWhileTheContextIsHeldStops) {
  EXPECT_DEATH(
      {
        auto host = testing::make_host();
        host->context->in_use = true;
        (void)lua_error_of(host->L(), "Ai.GetRelation(1, 2)");
      },
      "a native entered while another holds the host context");
}

}  // namespace
}  // namespace kq::game
