#pragma once
// The support items the scripts define, read into plain records sorted by key.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <lua5.1/lua.hpp>

namespace kq::game {

struct SupportItem {
  double cash_cost = 0;
  double fuel_cost = 0;
  std::int64_t support_qty = 0;
  std::int64_t freebie_qty = 0;
  std::string key;
  std::string kind;
  std::string name;
  std::string description;
  std::string icon;
  std::string module_name;
  std::string designation_type;
  std::string delivery_vehicle;
  std::string cargo_to_deliver;
  bool active = false;
};

std::expected<std::vector<SupportItem>, std::string> read_support_items(lua_State* L);

}  // namespace kq::game
