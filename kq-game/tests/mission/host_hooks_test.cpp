/*
 * Drives the calls by which the host runs the scripts' own functions: her death, the shop,
 * support, hijacks, designators, flybys and deliveries. Each test replaces the script modules with
 * Lua stubs that append what they were given to the global list said, then compares that list, the
 * host log and the context tables. Script errors are expected to end as one log line under the
 * name of the hook, never to reach the caller. The log grows through a test, so it is cleared
 * before checks that count lines.
 */
#include "kq-game/mission/host_hooks.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "kq-game/host/object_table.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::lines_with;
using testing::lua_string;
using testing::make_host;
using testing::run_lua;

// Empties the list as it reads it, so each check sees only the calls made since the check before.
// A script must have set said to a table first, or the concat fails.
std::string said(lua_State* L) { return lua_string(L, "local s = table.concat(said, ' | ') said = {} return s"); }

TEST(HostHooks, HerDeathAndTheShop) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, R"(
said = {}
Hero = { OnDeath = function(who) said[#said + 1] = 'died ' .. tostring(who) end }
Player = { GetCharacter = function(n) return n end }
ZuvShop = {
  Open = function(vendor)
    said[#said + 1] = 'open ' .. vendor:GetFaction() .. ' ' .. tostring(vendor:HasCustomVehicleShop())
    __kq_shop = { open = vendor:GetFaction() ~= 'Closed', fClose = function() said[#said + 1] = 'fClose' end }
    Tq.LoadLayer('shop_layer')
  end,
  Close = function() said[#said + 1] = 'ZuvShop.Close' end,
}
__kq_hud_shop = { marker = true }
)");
  host->clock = 2.0;
  notify_hero_died(*host);
  EXPECT_EQ(host->log.front(), "  t=2.0 player died");
  EXPECT_EQ(said(L), "died 1");

  // The vendor given to Open is made by the host: it must answer GetFaction with the name passed
  // here, and HasCustomVehicleShop, which gives false.
  EXPECT_TRUE(open_script_shop(*host, "Pmc"));
  EXPECT_EQ(said(L), "open Pmc false");
  // The marker was put only on __kq_hud_shop, so reading it through Hud.Shop shows that the
  // scripts reach that same table once a shop has been opened.
  EXPECT_EQ(lua_string(L, "return tostring(Hud.Shop.marker)"), "true");
  EXPECT_FALSE(lines_with(*host, "t=2.0, shop Pmc").empty());  // its requests ran under that label
  // The result follows __kq_shop.open as the script leaves it, not whether Open ran: for Closed
  // the stub ran and set it to false.
  EXPECT_FALSE(open_script_shop(*host, "Closed"));
  close_script_shop(*host);  // a closed shop: nothing to close
  EXPECT_EQ(said(L), "open Closed false");
  // fClose leaves the shop open, so the scripts' own Close runs too.
  run_lua(L, "__kq_shop = { open = true, fClose = function() said[#said + 1] = 'fClose' end }");
  close_script_shop(*host);
  EXPECT_EQ(said(L), "fClose | ZuvShop.Close");
  run_lua(L, "__kq_shop = { open = true, fClose = function() __kq_shop.open = false said[#said + 1] = 'fClose' end }");
  // Here fClose clears the open flag itself, so ZuvShop.Close is not called a second time on a
  // shop already shut.
  close_script_shop(*host);
  EXPECT_EQ(said(L), "fClose");

  host->log.clear();
  // Numbers in place of the modules make every lookup inside them fail. Each hook must catch that,
  // log one line and, where it has a result, return false.
  run_lua(L, "Hero = 5 ZuvShop = 5");
  notify_hero_died(*host);
  EXPECT_EQ(lines_with(*host, "hero died:").size(), 1u);
  EXPECT_FALSE(open_script_shop(*host, "Pmc"));
  ASSERT_EQ(lines_with(*host, "open shop:").size(), 1u);
  EXPECT_TRUE(lines_with(*host, "open shop:")[0].starts_with("  open shop: script: ")) << lines_with(*host, "open shop:")[0];
}

// Stub support data with an entry in each of the two tables, one whose Commence answers false, and
// one without oSupport. Commence also asks for a layer, so a call leaves a request for the host to
// run. AddSupportQty prints its key with %q, which shows quotes and control characters exactly.
constexpr const char* kSupport = R"(
said = {}
local function support(name)
  local s = { name = name }
  function s:SetOwner(o) self.uOwner = o said[#said + 1] = 'owner ' .. type(o) end
  function s:GetSupportName() return self.name end
  function s:GetFuelCost() return 3 end
  function s:GetCashCost() return 4 end
  function s:Create(owner)
    local o = {}
    function o:SetSupportName(n) said[#said + 1] = 'name ' .. n end
    function o:SetFuelCost(n) end
    function o:SetCashCost(n) end
    function o:Commence() Tq.LoadLayer('strike') return name ~= 'refused' end
    return o
  end
  return s
end
ZuvSupportData = {
  tSupportData = { strike = { oSupport = support('strike') }, refused = { oSupport = support('refused') },
                   bare = {} },
  tFreebieData = { gift = { oSupport = support('gift') } },
}
ZuvPmc = {
  AddSupportQty = function(key, n) said[#said + 1] = string.format('support %q %s', key, tostring(n)) end,
  AddCashQty = function(n, _, why) said[#said + 1] = 'cash ' .. tostring(n) .. ' ' .. tostring(why) end,
  AddFuelQty = function(n) said[#said + 1] = 'fuel ' .. tostring(n) end,
}
)";

TEST(HostHooks, CallingInAndStockingSupport) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, kSupport);
  host->clock = 1.0;
  struct Case {
    const char* key;
    bool called;
    const char* said;
  };
  // No player owner is set yet, which is why SetOwner gets nil in each case that has a support
  // object. The gift key is found only in tFreebieData, so the second table must be searched too.
  const std::vector<Case> cases = {
      {"strike", true, "owner nil | name strike"},
      {"refused", false, "owner nil | name refused"},
      {"gift", true, "owner nil | name gift"},
      {"bare", false, ""},     // no support object
      {"nowhere", false, ""},  // in neither table: no error line
  };
  for (const auto& c : cases) {
    host->log.clear();
    EXPECT_EQ(call_in_support(*host, c.key), c.called) << c.key;
    EXPECT_EQ(said(L), c.said) << c.key;
    // One result line is expected for every key, failures included: for refused it reads "t=1.0
    // support refused called in: false".
    EXPECT_EQ(lines_with(*host, "called in"),
              (std::vector<std::string>{kq::format("t=1.0 support {} called in: {}", c.key, c.called)}));
    // The trailing space matters: the error prefix "call in " does not match the "called in" line
    // that is expected above.
    EXPECT_TRUE(lines_with(*host, "call in ").empty()) << c.key;
  }
  // With an owner set, SetOwner receives a guid as userdata in place of nil.
  host->context->mission.player_owner = 9;
  run_lua(L, "ZuvSupportData.tSupportData.strike.oSupport.uOwner = nil");
  EXPECT_TRUE(call_in_support(*host, "strike"));
  EXPECT_EQ(said(L), "owner userdata | name strike");
  run_lua(L, "ZuvSupportData = 5");
  host->log.clear();
  EXPECT_FALSE(call_in_support(*host, "strike"));
  EXPECT_EQ(lines_with(*host, "  call in strike: script: ").size(), 1u);

  // Values travel as arguments: a key with a quote, a backslash and a newline, a NaN.
  const std::string key = "a\"b\\c\nd";
  stock_support(*host, key, 3, 500.0, std::nan(""));
  // The stub's %q writes the quote as \", doubles the backslash and puts a backslash before the
  // newline, so the key arrived unchanged. The cash reason is nil because stocking gives none.
  EXPECT_EQ(said(L), "support \"a\\\"b\\\\c\\\nd\" 3 | cash 500 nil | fuel nan");
  EXPECT_TRUE(lines_with(*host, "stock support:").empty());
  // Amounts of 0 are skipped one by one: 0 and 0 call nothing, 25 and 0 call only AddCashQty. The
  // NaN above is not equal to 0 and was passed on.
  give_resources(*host, 0, 0, "nothing");
  EXPECT_EQ(said(L), "");
  give_resources(*host, 25, 0, "it's \"done\"");
  EXPECT_EQ(said(L), "cash 25 it's \"done\"");
  run_lua(L, "ZuvPmc = 5");
  give_resources(*host, 0, 2, "x");
  EXPECT_EQ(lines_with(*host, "  give resources: script: ").size(), 1u);
}

TEST(HostHooks, HijackScripts) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, R"(
said = {}
Scripts = Scripts or {}
Scripts['0000002a'] = {
  Init = function() said[#said + 1] = 'init' end,
  StartHijack = function(a, b, how, c)
    said[#said + 1] = type(a) .. ' ' .. how .. ' ' .. type(c)
    Tq.LoadLayer('hijack_layer')
    return true
  end,
}
Scripts['0000002b'] = { StartHijack = function() return 1 end }
Scripts['0000002c'] = { StartHijack = function() error('stuck', 0) end }
)");
  // The script is found by its number as eight lower-case hex digits, so 0x2a leads to
  // Scripts['0000002a'].
  EXPECT_TRUE(start_hijack_script(*host, 1, 2, 3, 0x2a));
  // Init runs before StartHijack. The first and last arguments arrive as userdata guids, the third
  // as a plain string.
  EXPECT_EQ(said(L), "init | userdata d userdata");
  EXPECT_EQ(lines_with(*host, "hijack (").size(), 1u);  // the requests ran under "hijack"
  EXPECT_FALSE(start_hijack_script(*host, 1, 2, 3, 0x2b));  // only boolean true counts
  host->log.clear();
  // A number without a script is an ordinary outcome: false, and no log line.
  EXPECT_FALSE(start_hijack_script(*host, 1, 2, 3, 0x99));
  EXPECT_TRUE(host->log.empty());
  EXPECT_FALSE(start_hijack_script(*host, 1, 2, 3, 0x2c));
  // The stub raises at level 0, so Lua adds no source position and the whole line can be compared.
  EXPECT_EQ(host->log, (std::vector<std::string>{"  hijack 0000002c: script: stuck"}));
}

TEST(HostHooks, DesignatorsStrikesAndDeliveries) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, R"(
said = {}
ZuvSupportManager = {
  OnActivate = function(g, owner) said[#said + 1] = 'activate ' .. type(g) .. ' ' .. type(owner) end,
  OnTimer = function(g, owner) error('late', 0) end,
}
)");
  auto& c = *host->context;
  // Activation makes an object record for the designator under a fresh guid and remembers guid 1
  // as its owner. The timer call later needs that owner to know whom to pass.
  const std::uint32_t first = designator_activated(*host, 1, "Smoke Grenade Projectile", {1, 2, 3});
  const std::uint32_t second = designator_activated(*host, 1, "spot", {4, 5, 6});
  EXPECT_EQ(second, first + 1);
  // A spawn after them takes the next guid of the same counter.
  EXPECT_EQ(take_spawn_guid(c), second + 1);
  EXPECT_EQ(c.objects.at(first).name, "Smoke Grenade Projectile");
  EXPECT_EQ(c.designator_owners.at(second), 1u);
  EXPECT_EQ(said(L), "activate userdata userdata | activate userdata userdata");
  host->log.clear();
  // The position is written before OnTimer runs, so it stays at 7, 7, 7 although the script fails.
  designator_timer(*host, first, {7, 7, 7});
  EXPECT_EQ(c.objects.at(first).position, (Position{7, 7, 7}));
  EXPECT_EQ(lines_with(*host, "support manager"), (std::vector<std::string>{"  support manager OnTimer: script: late"}));
  host->log.clear();
  designator_timer(*host, 5555, {0, 0, 0});  // no owner: no call
  EXPECT_TRUE(lines_with(*host, "support manager").empty());

  run_lua(L, "function hit(...) said[#said + 1] = table.concat({...}, ',') end function bad() error('miss', 0) end");
  c.objects[70] = new_object_record("bomber", {});
  // Each entry holds the function, a table of arguments and the guid it waits for. Three wait for
  // 70 and one for 71; an empty reference means a call without arguments.
  c.flyby_callbacks.push_back({testing::global_ref(*host, "hit"), {}, 70});
  c.flyby_callbacks.push_back({testing::global_ref(*host, "hit"), {}, 71});
  run_lua(L, "args = {'x', 'y'}");
  c.flyby_callbacks.push_back({testing::global_ref(*host, "bad"), {}, 70});
  c.flyby_callbacks.push_back({testing::global_ref(*host, "hit"), testing::global_ref(*host, "args"), 70});
  host->log.clear();
  flyby_arrived(*host, 70, {9, 9, 9});
  // The first hit gets no arguments and adds an empty string, the last gets x and y. The failing
  // callback between them does not stop the one after it.
  EXPECT_EQ(said(L), " | x,y");
  EXPECT_EQ(lines_with(*host, "flyby arrived:"), (std::vector<std::string>{"  flyby arrived: script: miss"}));
  // Every callback waiting for 70 is used up, the failed one too; only the one for 71 remains.
  ASSERT_EQ(c.flyby_callbacks.size(), 1u);
  EXPECT_EQ(c.flyby_callbacks[0].guid, 71u);
  EXPECT_EQ(c.objects.at(70).position, (Position{9, 9, 9}));
  ordnance_burst(*host, 70, {1, 1, 1});  // no callbacks: only the move
  EXPECT_EQ(c.objects.at(70).position, (Position{1, 1, 1}));

  host->clock = 3.0;
  host->log.clear();
  c.goal_callbacks.push_back({testing::global_ref(*host, "bad"), 70, {}});
  delivery_arrived(*host, 70, "HeliLand");
  // The arrival line comes before any callback output and shows the guid in hex: 70 is 0x46.
  EXPECT_EQ(host->log[0], "t=3.0 0x46 arrived at HeliLand");
  EXPECT_EQ(lines_with(*host, "goal callback:"), (std::vector<std::string>{"  goal callback: script: miss"}));
}

}  // namespace
}  // namespace kq::game
