#pragma once
// The shop as the scripts fill it: the module `Hud.Shop` records their items, callbacks and the
// open flag in the global `__kq_shop`, and `read_shop_items` reads that back for the game.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-core/text.hpp"

namespace kq::game {

struct ShopItem {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> raw_name;
  std::optional<std::string> texture;
  double cash_cost = 0;
  std::int64_t current_stock = 0;
  std::int64_t max_stock = 0;
  bool fuel_tank = false;
  double fuel_quantity = 0;
  bool unlocked = false;
  bool mark_as_new = false;
  friend bool operator==(const ShopItem&, const ShopItem&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const ShopItem& item);

struct ShopState {
  std::vector<ShopItem> items;
  bool open = false;
  friend bool operator==(const ShopState&, const ShopState&) = default;
};

// Runs the shop chunk and stores its module as `Hud.Shop` of the table at `hud_index`.
std::expected<void, std::string> install_shop_module(lua_State* L, int hud_index);

// The shop's items in order and its open flag; a bad entry (an item that is not a table, an
// `items` that is not a table) or a failing read of `__kq_shop` or `open` is the error.
std::expected<ShopState, std::string> read_shop_items(lua_State* L);
// The items, or none when they cannot be read.
std::vector<ShopItem> shop_items_or_empty(lua_State* L);

}  // namespace kq::game
