// The `Tq` layer natives: each queues a `Layer` request and keeps the script's callback until
// the game reports the layer operation done.
#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/mission/mission_data.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::game {

namespace {

NativeBody layer_op_body(std::shared_ptr<HostContext> host, std::weak_ptr<LuaAnchor> anchor_w,
                         std::uint8_t op) {
  return [host, anchor_w, op](lua_State* L) -> int {
    auto name_arg = read_string(L, 1);
    if (!name_arg) {
      lua_pushboolean(L, 0);
      return native_ok(L, 1);
    }
    auto anchor = anchor_w.lock();
    std::string name = kq::ascii_lower(*name_arg);
    PendingLayerCall call;
    call.name = name;
    call.op = op;
    int top = lua_gettop(L);
    for (int i = 2; i <= top; ++i) {
      if (lua_type(L, i) != LUA_TFUNCTION) continue;
      call.callback = LuaRef::at(L, anchor, i);
      // Ordinary reads: a metamethod of the table runs, and its error fails the call before
      // anything is queued. A list longer than a call can take (an `__index` may never answer
      // nil) fails as well: its callback could never be called.
      if (i + 1 <= top && lua_type(L, i + 1) == LUA_TTABLE) {
        for (lua_Integer k = 1;; ++k) {
          if (k > LUAI_MAXCSTACK) return native_fail(L, "stack overflow (too many arguments)");
          if (auto r = get_index_protected(L, i + 1, k); !r) return native_fail(L, r.error());
          if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
          }
          call.args.push_back(LuaRef::at(L, anchor, -1));
          lua_pop(L, 1);
        }
      }
      break;
    }
    push_string(L, name);
    call.args.push_back(LuaRef::at(L, anchor, -1));
    lua_pop(L, 1);
    HostBorrow held(*host);
    host->pending_layers.push_back(std::move(call));
    push_request(*host, request::Layer{static_cast<LayerOp>(op), name});
    lua_pushboolean(L, 1);
    return native_ok(L, 1);
  };
}

int always(lua_State* L, bool value) {
  lua_pushboolean(L, value);
  return native_ok(L, 1);
}

}  // namespace

std::expected<void, std::string> register_layer_natives(LuaParts& parts,
                                                        std::shared_ptr<HostContext> host) {
  lua_State* L = parts.L();
  StackGuard guard(L);
  // Read raw: outside Lua a missing global must not run the globals' fallback.
  lua_pushliteral(L, "Tq");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_type(L, -1) != LUA_TTABLE || is_stub(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushliteral(L, "Tq");
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  int tq = lua_gettop(L);
  std::weak_ptr<LuaAnchor> anchor = parts.state->anchor();
  if (auto r = set_native(L, tq, "LoadLayer", layer_op_body(host, anchor, 0)); !r) return r;
  if (auto r = set_native(L, tq, "UnloadLayer", layer_op_body(host, anchor, 1)); !r) return r;
  if (auto r = set_native(L, tq, "ReloadLayer", layer_op_body(host, anchor, 2)); !r) return r;
  if (auto r = set_native(L, tq, "AssetExists", [](lua_State* L) { return always(L, true); }); !r) return r;
  auto is_static = [](lua_State* L) {
    auto name = read_string(L, 1);
    return always(L, name && is_static_layer_name(*name));
  };
  if (auto r = set_native(L, tq, "IsStaticLayer", is_static); !r) return r;
  if (auto r = wrap_native(L, [](lua_State* L) { return always(L, false); }); !r) return r;
  lua_pushvalue(L, -1);
  lua_setfield(L, tq, "GetUnloadingStaticLayers");
  lua_setfield(L, tq, "UnloadingStaticLayers");
  return {};
}

std::vector<std::string> finish_layer_request(ScriptHost& host, std::string_view name, bool success) {
  std::string key = kq::ascii_lower(name);
  std::vector<PendingLayerCall> completed;
  {
    auto& pending = host.context->pending_layers;
    std::vector<PendingLayerCall> rest;
    for (auto& call : pending) (call.name == key ? completed : rest).push_back(std::move(call));
    pending = std::move(rest);
    if (success) {
      for (const auto& call : completed) {
        if (call.op == 1) host.context->loaded_layers.erase(key);
        else host.context->loaded_layers.insert(key);
      }
    }
  }
  std::vector<std::string> errors;
  lua_State* L = host.L();
  for (const auto& call : completed) {
    if (!call.callback.is_function()) continue;
    StackGuard guard(L);
    // The script chose the list's length: past what the stack takes, this callback fails alone.
    if (auto room = check_stack(L, call.args.size() + 3, "too many arguments"); !room) {
      errors.push_back(room.error());
      continue;
    }
    call.callback.push(L);
    for (const auto& a : call.args) a.push(L);
    lua_pushnil(L);
    lua_pushboolean(L, success);
    if (auto r = pcall(L, static_cast<int>(call.args.size()) + 2, 0); !r) errors.push_back(r.error());
  }
  return errors;
}

}  // namespace kq::game
