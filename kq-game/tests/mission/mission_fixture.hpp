#pragma once
// Mission host tests: a real host with the log cleared, and the log lines that hold a text.
#include <string>
#include <string_view>
#include <vector>

#include "kq-game/host/script_host.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game::testing {

inline std::vector<std::string> lines_with(const ScriptHost& host, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& l : host.log) {
    if (l.find(part) != std::string::npos) out.push_back(l);
  }
  return out;
}

// A Lua function global as a held reference.
inline LuaRef global_ref(ScriptHost& host, const char* name) {
  lua_State* L = host.L();
  lua_getglobal(L, name);
  LuaRef r = LuaRef::at(L, host.lua.state->anchor(), -1);
  lua_pop(L, 1);
  return r;
}

}  // namespace kq::game::testing
