#pragma once
// A piece of C++ run under a protected Lua call, so that a failure of the Lua state inside it
// (out of memory, a failing store, a script's metamethod) comes back as text instead of
// unwinding through the caller.
#include <expected>
#include <functional>
#include <string>

#include <lua5.1/lua.hpp>

namespace kq::game::gui {

// `body` sees the `nargs` values on top of the stack as its arguments 1..nargs and returns the
// count of its results; `nresults` of them are left on the stack when it succeeds.
std::expected<void, std::string> protect(lua_State* L, const std::function<int(lua_State*)>& body, int nargs = 0,
                                         int nresults = 0);

}  // namespace kq::game::gui
