/*
 * Carries game events into the Lua scripts and brings back answers. Most calls push their values
 * as arguments to a fixed snippet, run through run_bool_chunk when the error or result is needed
 * here, or through run_logged when a log line is enough. Strikes call stored Lua functions and
 * deliveries run goal callbacks instead. State the scripts may read, such as a record's position
 * or a designator's owner, is updated before the call, and several functions then call
 * run_requests so that what the scripts queued is dealt with at once.
 */
#include "kq-game/mission/host_hooks.hpp"

#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/object_table.hpp"
#include "kq-game/log_prefix.hpp"
#include "kq-game/mission/watch_routines.hpp"

namespace kq::game {

namespace {

using PushArgs = std::function<int(lua_State*)>;

// Runs a chunk for its first result read as a boolean (nil and false are false).
std::expected<bool, std::string> run_bool_chunk(ScriptHost& host, std::string_view code,
                                                std::string_view chunk_name, const PushArgs& push_args) {
  lua_State* L = host.L();
  StackGuard guard(L);
  if (auto r = load_text_chunk(L, code, chunk_name); !r) return std::unexpected(r.error());
  // push_args leaves its values above the loaded chunk and returns how many it pushed; a wrong
  // number would make the call take the wrong stack slot as its function. An empty push_args means
  // no arguments.
  if (auto r = pcall(L, push_args ? push_args(L) : 0, 1); !r) return std::unexpected(r.error());
  return lua_toboolean(L, -1) != 0;
}

void run_logged(ScriptHost& host, std::string_view code, std::string_view label, const PushArgs& push_args = {}) {
  if (auto r = run_snippet(host, code, label, push_args); !r) {
    host.log.push_back(kq::format("  {}: {}", label, join_lines(kq::display(r.error()))));
  }
}

// The shop's own fClose goes first. The global is then read again, because that call may have
// closed or replaced the shop, and ZuvShop.Close runs only if it still says open.
constexpr std::string_view kCloseShop = R"(
local shop = __kq_shop
if type(shop) == "table" and shop.open == true and type(shop.fClose) == "function" then shop.fClose() end
shop = __kq_shop
if shop ~= nil and shop.open == true then ZuvShop.Close() end
)";

// Builds a small vendor table with the two methods defined here and passes it to ZuvShop.Open.
// rawset bypasses metamethods on Hud, and the answer comes from the shop's open flag, not from
// what Open returns.
constexpr std::string_view kOpenShop = R"(
__kq_faction = ...
rawset(Hud, "Shop", __kq_hud_shop)
local vendor = {}
function vendor:GetFaction() return __kq_faction end
function vendor:HasCustomVehicleShop() return false end
ZuvShop.Open(vendor)
return __kq_shop.open == true
)";

// The main table wins over the freebie table when both hold the key. The entry's oSupport serves
// as a pattern: a new object is created from it and given its name and costs, and Commence is
// called on the new one. Only an explicit false from Commence counts as refusal, so nil means
// success.
constexpr std::string_view kCallInSupport = R"(
__kq_key, __kq_owner = ...
local item = ZuvSupportData.tSupportData[__kq_key] or (ZuvSupportData.tFreebieData or {})[__kq_key]
if not item or not item.oSupport then return false end
local s = item.oSupport
if type(s.uOwner) ~= "userdata" then s:SetOwner(__kq_owner) end
local o = s:Create(s.uOwner)
o:SetSupportName(s:GetSupportName())
o:SetFuelCost(s:GetFuelCost())
o:SetCashCost(s:GetCashCost())
return o:Commence() ~= false
)";

constexpr std::string_view kStockSupport = R"(
local key, count, cash, fuel = ...
ZuvPmc.AddSupportQty(key, count) ZuvPmc.AddCashQty(cash) ZuvPmc.AddFuelQty(fuel)
)";

// Zero amounts make no call, so cash 0 and fuel 50 touch only the fuel. The reason goes with the
// cash alone.
constexpr std::string_view kGiveResources = R"(
local cash, fuel, reason = ...
if cash ~= 0 then ZuvPmc.AddCashQty(cash, nil, reason) end
if fuel ~= 0 then ZuvPmc.AddFuelQty(fuel) end
)";

// Takes both functions from the module before running Init. Only an exact true from StartHijack
// counts; a missing module or a nil result gives false.
constexpr std::string_view kStartHijack = R"(
local key, a, b, c = ...
local t = Scripts[key]
if type(t) ~= "table" then return false end
local start, init = t.StartHijack, t.Init
if start == nil then return false end
if type(init) == "function" then init() end
return start(a, b, "d", c) == true
)";

constexpr std::string_view kSupportManager = R"(
local method, guid, value = ...
ZuvSupportManager[method](guid, value)
)";

void call_support_manager(ScriptHost& host, std::string_view method, std::uint32_t guid, std::uint32_t value) {
  auto r = run_bool_chunk(host, kSupportManager, "=support manager", [&](lua_State* L) {
    push_string(L, method);
    push_guid(L, guid);
    push_guid(L, value);
    return 3;
  });
  // The snippet returns nothing, so r holds false on success; only the error case means anything.
  if (!r) host.log.push_back(kq::format("  support manager {}: {}", method, script_error_line(r.error())));
  run_requests(host, kq::format("t={:.1}, designator {}", host.clock, method));
}

void move_record(ScriptHost& host, std::uint32_t guid, Position position) {
  if (auto it = host.context->objects.find(guid); it != host.context->objects.end()) it->second.position = position;
}

void strike_arrived(ScriptHost& host, std::vector<StrikeCallback>& list, std::string_view label,
                    std::uint32_t guid, Position position) {
  move_record(host, guid, position);
  std::vector<StrikeCallback> taken, rest;
  // Matching entries leave the list before a callback runs, so each fires once and a callback that
  // adds a strike can't disturb the loop over taken.
  for (auto& s : list) (s.guid == guid ? taken : rest).push_back(std::move(s));
  list = std::move(rest);
  lua_State* L = host.L();
  for (const auto& s : taken) {
    StackGuard guard(L);
    auto r = call_with_packed_args(L, s.function, s.data.type() == LUA_TTABLE ? s.data : LuaRef{});
    if (!r) host.log.push_back(kq::format("  {}: {}", label, script_error_line(r.error())));
  }
  run_requests(host, kq::format("t={:.1}, {}", host.clock, label));
}

}  // namespace

std::string script_error_line(std::string_view lua_error) {
  return join_lines(std::string(kScriptPrefix) + std::string(lua_error));
}

void notify_hero_died(ScriptHost& host) {
  host.log.push_back(kq::format("  t={:.1} player died", host.clock));
  run_logged(host, "Hero.OnDeath(Player.GetCharacter(1))", "hero died");
}

void close_script_shop(ScriptHost& host) { run_logged(host, kCloseShop, "close shop"); }

bool open_script_shop(ScriptHost& host, std::string_view faction) {
  auto r = run_bool_chunk(host, kOpenShop, "=open shop", [&](lua_State* L) {
    push_string(L, faction);
    return 1;
  });
  if (!r) host.log.push_back("  open shop: " + script_error_line(r.error()));
  run_requests(host, kq::format("t={:.1}, shop {}", host.clock, faction));
  return r.value_or(false);
}

bool call_in_support(ScriptHost& host, std::string_view key) {
  const auto owner = host.context->mission.player_owner;
  auto r = run_bool_chunk(host, kCallInSupport, "=call in support", [&](lua_State* L) {
    push_string(L, key);
    if (owner) push_guid(L, *owner);
    else lua_pushnil(L);
    return 2;
  });
  if (!r) host.log.push_back(kq::format("  call in {}: {}", key, script_error_line(r.error())));
  const bool called = r.value_or(false);
  host.log.push_back(kq::format("t={:.1} support {} called in: {}", host.clock, key, called));
  run_requests(host, kq::format("t={:.1}, support {}", host.clock, key));
  return called;
}

void stock_support(ScriptHost& host, std::string_view key, std::int32_t count, double cash, double fuel) {
  run_logged(host, kStockSupport, "stock support", [&](lua_State* L) {
    push_string(L, key);
    lua_pushinteger(L, count);
    lua_pushnumber(L, cash);
    lua_pushnumber(L, fuel);
    return 4;
  });
}

void give_resources(ScriptHost& host, double cash, double fuel, std::string_view reason) {
  run_logged(host, kGiveResources, "give resources", [&](lua_State* L) {
    lua_pushnumber(L, cash);
    lua_pushnumber(L, fuel);
    push_string(L, reason);
    return 3;
  });
}

bool start_hijack_script(ScriptHost& host, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t id) {
  auto r = run_bool_chunk(host, kStartHijack, "=hijack", [&](lua_State* L) {
    // The Scripts key is the id as eight lowercase hex digits: 0x1a2b becomes 00001a2b.
    push_string(L, kq::format("{:08x}", id));
    push_guid(L, a);
    push_guid(L, b);
    push_guid(L, c);
    return 4;
  });
  if (!r) host.log.push_back(kq::format("  hijack {:08x}: {}", id, script_error_line(r.error())));
  run_requests(host, "hijack");
  return r.value_or(false);
}

std::uint32_t designator_activated(ScriptHost& host, std::uint32_t owner, std::string_view name, Position position) {
  auto& c = *host.context;
  const std::uint32_t guid = take_spawn_guid(c);
  insert_script_object(c, guid, new_object_record(std::string(name), position));
  // Record and owner are in place before OnActivate, so the handler and later timer calls can find
  // them.
  c.designator_owners[guid] = owner;
  call_support_manager(host, "OnActivate", guid, owner);
  return guid;
}

void designator_timer(ScriptHost& host, std::uint32_t guid, Position position) {
  move_record(host, guid, position);
  const auto& owners = host.context->designator_owners;
  // A guid without a recorded owner gets no OnTimer call, though its record, if there is one, has
  // already moved.
  if (auto it = owners.find(guid); it != owners.end()) call_support_manager(host, "OnTimer", guid, it->second);
}

void flyby_arrived(ScriptHost& host, std::uint32_t guid, Position position) {
  strike_arrived(host, host.context->flyby_callbacks, "flyby arrived", guid, position);
}

void ordnance_burst(ScriptHost& host, std::uint32_t guid, Position position) {
  strike_arrived(host, host.context->ordnance_callbacks, "ordnance burst", guid, position);
}

void delivery_arrived(ScriptHost& host, std::uint32_t guid, std::string_view goal) {
  host.log.push_back(kq::format("t={:.1} {:#x} arrived at {}", host.clock, guid, goal));
  for (const auto& e : run_goal_callbacks(host, guid)) host.log.push_back("  goal callback: " + script_error_line(e));
  run_requests(host, kq::format("t={:.1}, delivered", host.clock));
}

}  // namespace kq::game
