#include "kq-alpha/hijack/gui_call_recorder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::hijack {

namespace {

// The list holds at most this many calls, as the chunk below keeps it.
constexpr std::size_t kGuiCallsKept = 64;
// No Lua call passes more values than its C stack holds (LUAI_MAXCSTACK).
constexpr std::int64_t kMostArguments = 8000;

}  // namespace

const std::string_view kGuiCallRecorder = R"lua(
__kq_gui_calls = rawget(_G, "__kq_gui_calls") or {}
local function record(module, method, f)
  local function wrapper(...)
    local n = select("#", ...)
    local call = { module, method, n = n }
    for i = 1, n do
      local v = select(i, ...)
      local t = type(v)
      if t ~= "function" and t ~= "table" then call[i + 2] = v end
    end
    table.insert(__kq_gui_calls, call)
    if #__kq_gui_calls > 64 then table.remove(__kq_gui_calls, 1) end
    if type(f) == "function" then return f(...) end
  end
  if rawget(_G, "__kq_gui_wrapped") == nil then
    __kq_gui_wrapped = setmetatable({}, { __mode = "k" })
  end
  __kq_gui_wrapped[wrapper] = true
  return wrapper
end
local function wrap(module, methods)
  local m = rawget(_G, module)
  if type(m) ~= "table" then
    m = {}
    rawset(_G, module, m)
  end
  local wrapped = rawget(_G, "__kq_gui_wrapped")
  for _, method in ipairs(methods) do
    local f = rawget(m, method)
    if not (f ~= nil and wrapped ~= nil and wrapped[f]) then
      rawset(m, method, record(module, method, f))
      wrapped = rawget(_G, "__kq_gui_wrapped")
    end
  end
end
wrap("ZuvGuiHudActionHijack", { "ShowButton", "HideButton", "ShowFail", "SetDisplayVisible",
                                "SetDisplayButton", "SetDisplayMashAnimation" })
wrap("ZuvGuiManager", { "ToggleHud" })
)lua";

namespace {

GuiValue gui_value(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER:
      return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      return std::string(s, len);
    }
    default:
      return std::monostate{};
  }
}

std::string field_text(lua_State* L, int table, int key) {
  lua_rawgeti(L, table, key);
  std::string out = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return out;
}

// A call's argument count: its `n`, but no more than its highest position that holds a value
// (positions from 3 on; a nil after the last value is no value to pass on).
std::size_t recorded_count(lua_State* L, int call) {
  lua_pushstring(L, "n");
  lua_rawget(L, call);  // raw: a metatable of the script's answers nothing here
  const double n = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
  lua_pop(L, 1);
  const std::int64_t claimed = std::min(kq::sat_cast<std::int64_t>(n), kMostArguments);
  if (claimed <= 0) return 0;
  std::int64_t last = 2;
  lua_pushnil(L);
  while (lua_next(L, call) != 0) {
    lua_pop(L, 1);  // the value; the key stays for the next step
    if (lua_type(L, -1) != LUA_TNUMBER) continue;
    const double key = lua_tonumber(L, -1);
    if (key == std::floor(key) && key > static_cast<double>(last) &&
        key - 2 <= static_cast<double>(claimed))
      last = kq::sat_cast<std::int64_t>(key);
  }
  return static_cast<std::size_t>(last - 2);
}

}  // namespace

std::expected<void, std::string> run_gui_call_recorder(::kq::game::ScriptHost& host) {
  lua_State* L = host.L();
  game::StackGuard guard(L);
  // The drain runs the chunk every frame: it is compiled once per host and kept in the host's
  // registry, under the chunk text's own address.
  void* key = const_cast<char*>(kGuiCallRecorder.data());
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    if (auto loaded = game::load_text_chunk(L, kGuiCallRecorder, kGuiCallRecorderName); !loaded) {
      return std::unexpected(loaded.error());
    }
    lua_pushlightuserdata(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  return game::pcall(L, 0, 0);
}

std::vector<RecordedGuiCall> install_gui_call_recorder(::kq::game::ScriptHost* host) {
  std::vector<RecordedGuiCall> out;
  if (!host) return out;
  if (auto r = run_gui_call_recorder(*host); !r) {
    log_line("hijacks: HUD calls not kept: " + r.error());
  }
  lua_State* L = host->L();
  game::StackGuard guard(L);
  // Raw reads: the globals' fallback must not answer for the list.
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, "__kq_gui_calls");
  lua_rawget(L, -2);
  if (lua_type(L, -1) == LUA_TTABLE) {
    const int calls = lua_gettop(L);
    // Any script can write the list and its calls' `n`: only the newest of what the chunk
    // would keep are read, and no call past the values its table really holds.
    const std::size_t count = lua_objlen(L, calls);
    const std::size_t first = count > kGuiCallsKept ? count - kGuiCallsKept + 1 : 1;
    for (std::size_t i = first; i <= count; ++i) {
      lua_rawgeti(L, calls, static_cast<int>(i));
      if (lua_type(L, -1) == LUA_TTABLE) {
        const int call = lua_gettop(L);
        RecordedGuiCall c{field_text(L, call, 1), field_text(L, call, 2), {}};
        const std::size_t n = recorded_count(L, call);
        for (std::size_t k = 3; k < n + 3; ++k) {
          lua_rawgeti(L, call, static_cast<int>(k));
          c.args.push_back(gui_value(L, -1));
          lua_pop(L, 1);
        }
        out.push_back(std::move(c));
      }
      lua_pop(L, 1);
    }
    // An empty list stays: a frame without calls makes no garbage.
    if (count > 0) {
      lua_pushstring(L, "__kq_gui_calls");
      lua_newtable(L);
      lua_rawset(L, calls - 1);
    }
  }
  return out;
}

}  // namespace kq::alpha::hijack
