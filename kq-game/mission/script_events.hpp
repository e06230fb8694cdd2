#pragma once
// Firing a named script event from the game's own state into a Lua state, through the
// scripts' `Event.__kq_fire`.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <lua5.1/lua.hpp>

namespace kq::game {

// Pushes an event's arguments and gives their count.
using PushEventArgs = std::function<int(lua_State*)>;

// The binding layer's text for a Lua value that is not of the kind asked for:
// "error converting Lua nil to table", with a reason in brackets when given.
std::string lua_conversion_error(lua_State* L, int index, std::string_view to, std::string_view why = {});

// Calls `Event.__kq_fire(name, args...)` and gives the number of handlers it ran. No `Event`
// (nil) or no `__kq_fire` function reaches no handler: 0. An `Event` that is not a table, a
// handler that raises, and an answer that is missing, not a number or negative are errors.
std::expected<std::size_t, std::string> fire_script_event(lua_State* L, std::string_view name,
                                                          const PushEventArgs& push_args = {});

}  // namespace kq::game
