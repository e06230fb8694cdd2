#include "kq-alpha/hijack/gui_call_recorder.hpp"

#include "kq-core/log.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::hijack {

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
    const int count = static_cast<int>(lua_objlen(L, calls));
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, calls, i);
      if (lua_type(L, -1) == LUA_TTABLE) {
        const int call = lua_gettop(L);
        RecordedGuiCall c{field_text(L, call, 1), field_text(L, call, 2), {}};
        lua_getfield(L, call, "n");
        const double n = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
        lua_pop(L, 1);
        for (int k = 3; k <= n + 2; ++k) {
          lua_rawgeti(L, call, k);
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
