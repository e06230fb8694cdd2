#include "kq-game/mission/support_catalogue.hpp"

#include <algorithm>
#include <set>

#include "kq-core/numeric.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace {

std::string text_field(lua_State* L, int table, const char* name) {
  lua_getfield(L, table, name);
  std::string out = read_string(L, -1).value_or("");
  lua_pop(L, 1);
  return out;
}

double number_field(lua_State* L, int table, const char* name) {
  lua_getfield(L, table, name);
  double out = read_number(L, -1).value_or(0);
  lua_pop(L, 1);
  return out;
}

std::int64_t quantity(lua_State* L, int pmc, const char* fn, const std::string& key) {
  if (pmc == 0) return 0;
  StackGuard guard(L);
  lua_getfield(L, pmc, fn);
  if (lua_type(L, -1) != LUA_TFUNCTION) return 0;
  push_string(L, key);
  if (!pcall(L, 1, 1)) return 0;
  if (auto n = read_number(L, -1)) return sat_cast<std::int64_t>(*n);
  return 0;
}

int read_all(lua_State* L) {
  auto* out = static_cast<std::vector<SupportItem>*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_getglobal(L, "ZuvSupportData");
  if (lua_type(L, 1) != LUA_TTABLE) return 0;
  lua_getglobal(L, "ZuvPmc");
  int pmc = lua_type(L, 2) == LUA_TTABLE ? 2 : 0;
  std::set<std::string> seen;
  for (const char* catalogue : {"tSupportData", "tFreebieData"}) {
    lua_getfield(L, 1, catalogue);
    int t = lua_gettop(L);
    if (lua_type(L, t) == LUA_TTABLE) {
      lua_pushnil(L);
      while (lua_next(L, t) != 0) {
        int kt = lua_type(L, -2);
        if ((kt != LUA_TSTRING && kt != LUA_TNUMBER) || lua_type(L, -1) != LUA_TTABLE) {
          lua_pop(L, 2);
          break;
        }
        lua_pushvalue(L, -2);
        std::string key = lua_tostring(L, -1);
        lua_pop(L, 1);
        int item = lua_gettop(L);
        if (seen.insert(key).second) {
          SupportItem s;
          s.key = key;
          s.cash_cost = number_field(L, item, "nCashCost");
          s.fuel_cost = number_field(L, item, "nFuelCost");
          s.kind = text_field(L, item, "sType");
          s.name = text_field(L, item, "sName");
          s.description = text_field(L, item, "sDescription");
          s.icon = text_field(L, item, "sIcon");
          lua_getfield(L, item, "bActive");
          s.active = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
          lua_pop(L, 1);
          lua_getfield(L, item, "oSupport");
          if (lua_type(L, -1) == LUA_TTABLE) {
            int support = lua_gettop(L);
            s.module_name = text_field(L, support, "sModuleName");
            s.delivery_vehicle = text_field(L, support, "sDeliveryVehicle");
            s.cargo_to_deliver = text_field(L, support, "sCargoToDeliver");
            lua_getfield(L, support, "oDesignator");
            if (lua_type(L, -1) == LUA_TTABLE) {
              s.designation_type = text_field(L, lua_gettop(L), "sDesignationType");
            }
            lua_pop(L, 1);
          }
          lua_pop(L, 1);
          s.support_qty = quantity(L, pmc, "GetSupportQty", key);
          s.freebie_qty = quantity(L, pmc, "GetFreebieQty", key);
          out->push_back(std::move(s));
        }
        lua_pop(L, 1);
      }
    }
    lua_settop(L, 2);
  }
  return 0;
}

}  // namespace

std::expected<std::vector<SupportItem>, std::string> read_support_items(lua_State* L) {
  std::vector<SupportItem> items;
  if (lua_cpcall(L, read_all, &items) != 0) return std::unexpected(pop_error_text(L));
  std::sort(items.begin(), items.end(), [](const SupportItem& a, const SupportItem& b) { return a.key < b.key; });
  return items;
}

}  // namespace kq::game
