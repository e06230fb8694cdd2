#pragma once
// A quantity the mission scripts' `ZuvPmc` table offers through a function ("GetCashQty",
// "GetFuelQty"), read in their Lua state.
#include <optional>
#include <string_view>

#include <lua5.1/lua.hpp>

namespace kq::game::gui {

// Calls `ZuvPmc[name]` with no arguments and gives its first result when that reads as a
// number; any failure (no table, no function, an error, not a number) gives none.
std::optional<double> read_pmc_value(lua_State* L, std::string_view name);

}  // namespace kq::game::gui
