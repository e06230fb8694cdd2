/*
 * Keeps the shop's state on the Lua side and reads it into C++ on request. `install_shop_module`
 * runs a small chunk that creates the global `__kq_shop` and puts the module's functions into the
 * HUD table as `Shop`; scripts then fill and open the shop through them. `read_shop_items` takes a
 * snapshot of that global, so later changes by scripts appear only in the next read. Fields are
 * read through protected calls, since item tables come from scripts and may have metamethods that
 * raise.
 */
#include "kq-game/shop/shop_module.hpp"

#include "kq-core/numeric.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace {

// Every function takes `self` first, so scripts call them with a colon. `Create` replaces the
// whole state, dropping items and both callbacks, while `Commence` and `Close` only flip `open`
// and keep the items. `AddItemFull` stores the caller's table itself, so a later change to that
// table shows in the next read.
constexpr std::string_view kShopChunk = R"(
local S = {}
local function fresh()
  __kq_shop = { open = false, items = {} }
end
fresh()
function S.Create(self, t) fresh() end
function S.SetCallback(self, t)
  if type(t) == "table" then __kq_shop.fCallback = t.fCallback end
end
-- The close callback comes under the same field name.
function S.SetCloseCallback(self, t)
  if type(t) == "table" then __kq_shop.fClose = t.fCallback end
end
function S.AddItemFull(self, t)
  if type(t) == "table" then table.insert(__kq_shop.items, t) end
end
function S.Commence(self, t) __kq_shop.open = true end
function S.Close(self, t) __kq_shop.open = false end
__kq_hud_shop = S
return S
)";

// Runs as a C function under `pcall` so that an error raised by `__index` is caught there. The
// table is argument 1, and the key on top is replaced by its value.
int get_thunk(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// Pushes `t[key]` of the table at `table` through Lua (metamethods run); a failing read pushes
// nothing and gives its error.
std::expected<void, std::string> read_field(lua_State* L, int table, const char* key) {
  // The function is pushed before `table` is resolved, so a negative index would point one slot
  // off; callers pass absolute ones.
  lua_pushcfunction(L, get_thunk);
  lua_pushvalue(L, table);
  lua_pushstring(L, key);
  return pcall(L, 2, 1);
}

std::optional<std::string> text_field(lua_State* L, int table, const char* key) {
  // A failed read has pushed nothing, so there is nothing to pop. The caller can't tell it from a
  // field that is absent.
  if (!read_field(L, table, key)) return std::nullopt;
  auto v = read_text(L, -1);
  lua_pop(L, 1);
  return v;
}

double number_field(lua_State* L, int table, const char* key) {
  if (!read_field(L, table, key)) return 0;
  double v = read_number(L, -1).value_or(0);
  lua_pop(L, 1);
  return v;
}

bool truth_field(lua_State* L, int table, const char* key) {
  if (!read_field(L, table, key)) return false;
  bool v = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return v;
}

std::string not_a_table(lua_State* L, int index) {
  return kq::format("error converting Lua {} to table", lua_typename(L, lua_type(L, index)));
}

// A bad field falls back to none, 0 or false by its kind and doesn't reject the item. `t` must be
// an absolute index.
ShopItem read_item(lua_State* L, int t) {
  ShopItem item;
  item.id = text_field(L, t, "sId");
  item.name = text_field(L, t, "sName");
  item.description = text_field(L, t, "sDescription");
  item.raw_name = text_field(L, t, "sRawName");
  item.texture = text_field(L, t, "sTexture");
  item.cash_cost = number_field(L, t, "nCashCost");
  // Stock is counted in whole units: 2.7 becomes 2, and a value out of range is clamped.
  item.current_stock = kq::sat_cast<std::int64_t>(number_field(L, t, "nCurrentStock"));
  item.max_stock = kq::sat_cast<std::int64_t>(number_field(L, t, "nMaxStock"));
  item.fuel_quantity = number_field(L, t, "nFuelQuantity");
  item.fuel_tank = truth_field(L, t, "bFuelTank");
  item.unlocked = truth_field(L, t, "bUnlocked");
  item.mark_as_new = truth_field(L, t, "bMarkAsNew");
  return item;
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const ShopItem& item) {
  f.record("ShopItem")
      .field("id", item.id)
      .field("name", item.name)
      .field("description", item.description)
      .field("raw_name", item.raw_name)
      .field("texture", item.texture)
      .field("cash_cost", item.cash_cost)
      .field("current_stock", item.current_stock)
      .field("max_stock", item.max_stock)
      .field("fuel_tank", item.fuel_tank)
      .field("fuel_quantity", item.fuel_quantity)
      .field("unlocked", item.unlocked)
      .field("mark_as_new", item.mark_as_new)
      .finish();
}

std::expected<void, std::string> install_shop_module(lua_State* L, int hud_index) {
  // Made absolute first, because loading the chunk pushes onto the stack and would shift a
  // negative index.
  int hud = hud_index < 0 ? lua_gettop(L) + hud_index + 1 : hud_index;
  if (auto r = load_text_chunk(L, kShopChunk, "=kq-shop"); !r) return r;
  if (auto r = pcall(L, 0, 1); !r) return r;
  // Pops the module table the chunk returned, so success leaves the stack at its former height.
  lua_setfield(L, hud, "Shop");
  return {};
}

std::expected<ShopState, std::string> read_shop_items(lua_State* L) {
  StackGuard guard(L);
  ShopState out;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  if (auto r = read_field(L, lua_gettop(L), "__kq_shop"); !r) return std::unexpected(r.error());
  // Without a shop table the result is a default `ShopState` and not an error.
  if (lua_type(L, -1) != LUA_TTABLE) return out;
  int shop = lua_gettop(L);
  if (auto r = read_field(L, shop, "items"); !r) return std::unexpected(r.error());
  int items = lua_gettop(L);
  if (lua_type(L, items) == LUA_TTABLE) {
    for (int i = 1;; ++i) {
      lua_rawgeti(L, items, i);
      if (lua_isnil(L, -1)) break;
      // One entry that isn't a table fails the whole read, unlike a bad field inside an entry.
      if (lua_type(L, -1) != LUA_TTABLE) return std::unexpected(not_a_table(L, -1));
      out.items.push_back(read_item(L, lua_gettop(L)));
      lua_pop(L, 1);
    }
  } else if (!lua_isnil(L, items)) {
    // Reached only when `items` is neither a table nor nil; nil counts as an empty list.
    return std::unexpected(not_a_table(L, items));
  }
  if (auto r = read_field(L, shop, "open"); !r) return std::unexpected(r.error());
  out.open = lua_toboolean(L, -1) != 0;
  return out;
}

// For callers that need only the items: a failed read gives an empty list and its error text is
// dropped.
std::vector<ShopItem> shop_items_or_empty(lua_State* L) {
  auto shop = read_shop_items(L);
  return shop ? std::move(shop->items) : std::vector<ShopItem>{};
}

}  // namespace kq::game
