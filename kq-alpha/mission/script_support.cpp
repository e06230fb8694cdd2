/*
 * Turns menu, shop, medevac and save actions into small Lua chunks and host calls, and brings the
 * scripts' answers back as plain rows. Functions that touch the scripts ask for the running host
 * first and give up when there is none. Stocking, buying and restoring also renew the session's
 * cash and fuel or zero its support_refresh. Script errors end in the log or in a returned text
 * and do not stop the caller.
 */
#include "kq-alpha/mission/script_support.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/mission/mission_helpers.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/host_services.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/host_hooks.hpp"
#include "kq-game/mission/host_queries.hpp"
#include "kq-game/shop/shop_module.hpp"

namespace kq::alpha::mission {
namespace {

// Only keys already in the table are set, as Lua does not allow new ones while `pairs` walks it;
// with no table the loop does nothing. A missing manager raises an error, which free_recruits
// hands back as text.
constexpr std::string_view kFreeRecruits = R"lua(local m = ZuvSupportManager
for k in pairs(m._tRecruitStates or {}) do m._tRecruitStates[k] = true end
)lua";

// Gives nil only when there is no ZuvPlayer table, otherwise a strict boolean and a number, so
// query_medevac can tell "no answer" from "not possible". The inner pcalls turn a raising
// CanMedEvac into false and a raising GetMedEvacCost into 0 instead of losing the whole query.
constexpr std::string_view kMedevac = R"lua(local p = rawget(_G, 'ZuvPlayer')
if type(p) ~= 'table' then return nil end
local ok, can = pcall(p.CanMedEvac)
local okc, cost = pcall(p.GetMedEvacCost)
return ok and can == true, okc and tonumber(cost) or 0
)lua";

// The faction arrives as the chunk's argument.
constexpr std::string_view kUnlockAll = R"lua(function __kq_unlock_all(f)
  ZuvSupportData.SetHeliPilotRecruited(true)
  ZuvSupportData.SetJetPilotRecruited(true)
  ZuvSupportData.SetMechanicRecruited(true)
  local support, equipment = ZuvRewardData.GetAllPotentialShopItems(f)
  local seen = ZuvSupportData._knUnlockStatusViewed
  if seen == nil then seen = 2 end
  for key in pairs(support or {}) do
    local item = ZuvSupportData.tSupportData[key]
    if item then
      if item.tUnlockStatus == nil then item.tUnlockStatus = {} end
      if item.tUnlockStatus[f] == nil then item.tUnlockStatus[f] = seen end
    end
  end
  for key in pairs(equipment or {}) do SasEquipmentData.UnlockItem(key, f) end
end
__kq_unlock_all(...)
)lua";

// The key and the count arrive as the chunk's arguments.
constexpr std::string_view kRestoreStock =
    "local key, count = ...\nZuvPmc.SetSupportQty(key, count)\n";

// The id is the mission's name without a trailing "Mission": "Abc001Mission" becomes "Abc001", and
// a name without that ending stays whole. With no current mission the chunk gives nil.
constexpr std::string_view kCurrentContract = R"lua(local ps = rawget(_G, "ZuvPlayState")
local data = rawget(_G, "SasMissionData")
if type(ps) ~= "table" or type(data) ~= "table" then return nil end
local m = ps.GetCurrentMission and ps.GetCurrentMission()
if type(m) ~= "table" or type(m.GetName) ~= "function" then return nil end
local id = string.gsub(m:GetName(), "Mission$", "")
local index = data.GetMissionIndexFromId and data.GetMissionIndexFromId(id)
if type(index) ~= "number" then return nil end
return id, index
)lua";

std::string error_text(const game::ScriptSetupError& e) { return kq::display(e); }

std::vector<ShopRow> shop_rows(MissionSession& s, game::ScriptHost& host) {
  std::vector<ShopRow> out;
  for (const game::ShopItem& item : game::shop_items_or_empty(host.L())) {
    out.push_back({item.id, format_objectives_text(s, item.name.value_or("")),
                   format_objectives_text(s, item.description.value_or("")), item.cash_cost,
                   item.current_stock, item.max_stock, item.unlocked});
  }
  return out;
}

// Reads cash and fuel from the scripts as doubles, not from the session's floats, which cannot
// hold every whole number above 16777216: 16777217 would come back as 16777216. Call it after the
// purchase or unlock, since the rows show the shop at this moment.
ShopResult shop_result(MissionSession& s, game::ScriptHost& host, bool bought) {
  const auto [cash, fuel] = game::script_cash_and_fuel(host);
  return ShopResult{shop_rows(s, host), cash, fuel, bought};
}

void refresh_cash_fuel(MissionSession& s, game::ScriptHost& host) {
  const auto [cash, fuel] = game::script_cash_and_fuel(host);
  s.scripts_cash_fuel = std::pair{static_cast<float>(cash), static_cast<float>(fuel)};
  s.support_refresh = 0;
}

}  // namespace

std::vector<SupportMenuRow> support_menu_items(MissionSession& session) {
  std::vector<SupportMenuRow> out;
  game::ScriptHost* host = running_host(session);
  if (!host) return out;
  for (const game::SupportItem& item : game::script_support_items(*host)) {
    // A support_qty of 3 and a freebie_qty of 2 show as 5. The sum is made in 64 bits and clamped
    // before the cast, so -1 shows as 0 instead of wrapping to 4294967295.
    const std::int64_t stock = item.support_qty + item.freebie_qty;
    out.push_back({item.key, item.kind == "Airstrike", format_objectives_text(session, item.name),
                   static_cast<std::uint32_t>(std::clamp<std::int64_t>(stock, 0, 0xFFFFFFFF)),
                   names_thrown_designator(item.designation_type)});
  }
  return out;
}

std::optional<std::string> free_recruits(MissionSession& session) {
  game::ScriptHost* host = running_host(session);
  if (!host) return "the scripts do not run";
  if (auto freed = game::run_snippet(*host, kFreeRecruits, "free recruits"); !freed)
    return error_text(freed.error());
  return std::nullopt;
}

std::vector<SupportCatalogueEntry> support_catalogue_entries(MissionSession& session) {
  std::vector<SupportCatalogueEntry> out;
  game::ScriptHost* host = running_host(session);
  if (!host) return out;
  for (const game::SupportItem& item : game::script_support_items(*host))
    out.push_back({item.key, format_objectives_text(session, item.name), item.kind});
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return std::tie(a.kind, a.name) < std::tie(b.kind, b.name);
  });
  return out;
}

// A failure to free the recruits is logged and the item is stocked all the same. Without call_in
// the answer is true whenever the scripts run; with it, the answer is the call's own.
bool stock_or_call_in_support(MissionSession& session, std::string_view key, bool call_in) {
  game::ScriptHost* host = running_host(session);
  if (!host) return false;
  if (auto error = free_recruits(session))
    log_line(kq::format("mission: could not free the recruits: {}", *error));
  game::stock_support(*host, key, 1, 0, 0);
  const bool answer = call_in ? game::call_in_support(*host, key) : true;
  flush_host_log(session);
  session.support_refresh = 0;
  return answer;
}

std::optional<MedevacAnswer> query_medevac(MissionSession& session) {
  game::ScriptHost* host = running_host(session);
  if (!host) return std::nullopt;
  lua_State* L = host->L();
  game::StackGuard guard(L);
  // The call asks for exactly two results and Lua fills missing ones with nil, so the slots -2 and
  // -1 exist even when the chunk returns a single nil.
  if (!game::load_text_chunk(L, kMedevac, "=medevac query") || !game::pcall(L, 0, 2))
    return std::nullopt;
  if (lua_isnil(L, -2)) return std::nullopt;
  MedevacAnswer out{lua_toboolean(L, -2) != 0, 0};
  // A cost that is not a whole number, such as 2500.5, leaves the cost at 0 and still reports
  // whether the medevac is possible.
  if (lua_type(L, -1) == LUA_TNUMBER && game::is_lua_integer(lua_tonumber(L, -1)))
    out.cost = static_cast<std::int64_t>(lua_tonumber(L, -1));
  return out;
}

void call_medevac(MissionSession& session) {
  game::ScriptHost* host = running_host(session);
  if (!host) return;
  auto ran = game::run_snippet(*host, "ZuvPlayer.MedEvac()", "medevac");
  const std::string line =
      ran ? "medevac: ZuvPlayer.MedEvac() ran" : "medevac: " + error_text(ran.error());
  log_line("mission: " + line);
  write_mission_log_line(session, line);
}

std::optional<ShopResult> buy_shop_item(MissionSession& session, std::string_view key) {
  game::ScriptHost* host = running_host(session);
  if (!host) return std::nullopt;
  const bool bought = game::buy_through_shop(*host, key, 1);
  // Has to come before the log line, which reads scripts_cash_fuel without checking that it holds
  // a value.
  refresh_cash_fuel(session, *host);
  log_line(
      kq::format("shop: {} bought: {}; cash {:.0}", key, bought, session.scripts_cash_fuel->first));
  flush_host_log(session);
  // The host is looked up again after the flush. If it no longer runs, the caller gets nothing
  // although the purchase was already attempted.
  host = running_host(session);
  if (!host) return std::nullopt;
  return shop_result(session, *host, bought);
}

std::optional<ShopResult> unlock_all_shop_items(MissionSession& session, std::string_view faction,
                                                bool unlock) {
  game::ScriptHost* host = running_host(session);
  if (!host) return std::nullopt;
  if (unlock) {
    auto ran = game::run_snippet(*host, kUnlockAll, "unlock all", [&](lua_State* L) {
      game::push_string(L, faction);
      return 1;
    });
    if (!ran)
      log_line(kq::format("mission: could not unlock the shop: {}", error_text(ran.error())));
  }
  game::open_script_shop(*host, faction);
  flush_host_log(session);
  return shop_result(session, *host, false);
}

void restore_resources(MissionSession& session, double cash, double fuel,
                       const std::vector<std::pair<std::string, std::int64_t>>& stock) {
  game::ScriptHost* host = running_host(session);
  if (!host) return;
  const auto [present_cash, present_fuel] = game::script_cash_and_fuel(*host);
  // A save file is outside data: a NaN or an infinity would reach the scripts' sums and stay
  // there, so such a value is refused and the scripts keep what they have.
  auto kept = [&](std::string_view what, double saved, double present) {
    if (std::isfinite(saved)) return saved;
    log_line(kq::format("mission: the save's {} {} is not a finite number: the scripts keep {}",
                        what, saved, present));
    return present;
  };
  // A refused value is replaced by the present one, so the difference given below is 0. Otherwise
  // the difference leads to the saved amount: saved 5000 over present 1200 gives 3800, saved 1000
  // over 1200 takes 200 away.
  cash = kept("cash", cash, present_cash);
  fuel = kept("fuel", fuel, present_fuel);
  game::give_resources(*host, cash - present_cash, fuel - present_fuel, "[Generic.Pickups]");
  for (const auto& [key, count] : stock) {
    // Each entry runs as its own snippet, so one key the scripts refuse does not keep the others
    // from being restored.
    auto ran = game::run_snippet(*host, kRestoreStock, "restore stock", [&](lua_State* L) {
      game::push_string(L, key);
      lua_pushnumber(L, static_cast<lua_Number>(count));
      return 2;
    });
    if (!ran)
      log_line(kq::format("mission: could not restore {}: {}", key, error_text(ran.error())));
  }
  refresh_cash_fuel(session, *host);
}

std::optional<CurrentContract> current_mission_id(MissionSession& session) {
  game::ScriptHost* host = running_host(session);
  if (!host) return std::nullopt;
  lua_State* L = host->L();
  game::StackGuard guard(L);
  if (!game::load_text_chunk(L, kCurrentContract, "=current contract") || !game::pcall(L, 0, 2))
    return std::nullopt;
  auto id = game::read_string(L, -2);
  if (!id || lua_type(L, -1) != LUA_TNUMBER || !game::is_lua_integer(lua_tonumber(L, -1)))
    return std::nullopt;
  return CurrentContract{*id, static_cast<std::int64_t>(lua_tonumber(L, -1))};
}

std::vector<ObjectiveMarker> objectives_with_current_mission(MissionSession& session) {
  std::vector<ObjectiveMarker> list = visible_objective_texts(session);
  std::erase_if(list, [](const ObjectiveMarker& m) { return m.label.starts_with("HUD_"); });
  const auto contract = current_mission_id(session);
  if (!contract) return list;
  // A marker may refer to its contract by number or by id text; the id is compared without regard
  // to ASCII case. A marker with another kind of reference names no contract.
  auto names = [&](const ObjectiveMarker& m) {
    if (const auto* n = std::get_if<std::int64_t>(&m.reference)) return *n == contract->index;
    if (const auto* t = std::get_if<std::string>(&m.reference))
      return ascii_iequals(*t, contract->id);
    return false;
  };
  // The list is narrowed only if a marker of the current contract is alive or labelled "verify";
  // otherwise the whole list goes back. Once narrowed, it also keeps that contract's markers that
  // are not alive.
  const bool asked = std::any_of(list.begin(), list.end(), [&](const ObjectiveMarker& m) {
    return (m.alive || m.label == "verify") && names(m);
  });
  if (!asked) return list;
  std::erase_if(list, [&](const ObjectiveMarker& m) { return !names(m); });
  return list;
}

void run_harness_snippet(MissionSession& session, std::string_view code) {
  game::ScriptHost* host = running_host(session);
  if (!host) return;
  if (auto ran = game::run_snippet(*host, code, "harness"); !ran)
    log_line(kq::format("mission: harness code failed: {}", error_text(ran.error())));
}

}  // namespace kq::alpha::mission
