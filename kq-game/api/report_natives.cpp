// The `Report` table: the contract's report callback, closing reports, and the infractions
// recorded against an object.
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

int init(lua_State* L, HostContext& host) {
  if (lua_type(L, 1) != LUA_TTABLE) return no_values(L);
  // The field is read through Lua before the context is touched: a metamethod may run natives
  // of its own. A read that fails clears the callback.
  LuaRef callback;
  {
    StackGuard guard(L);
    TableReader t(L, host, 1);
    t.push("Callback");
    if (!t.failed() && lua_type(L, -1) == LUA_TFUNCTION) callback = keep_value(L, host, -1);
  }
  host.report_callback = std::move(callback);
  return no_values(L);
}

int finish(lua_State* L, HostContext& host, bool completed) {
  auto g = read_guid(L, 1);
  if (!g) return no_values(L);
  if (host.open_reports.erase(*g) > 0) host.finished_reports.emplace_back(*g, completed);
  return no_values(L);
}

int failed(lua_State* L, HostContext& host) { return finish(L, host, false); }
int completed(lua_State* L, HostContext& host) { return finish(L, host, true); }

int get_infractions(lua_State* L, HostContext& host) {
  Guid g = read_guid(L, 1).value_or(0);
  if (auto r = list_infractions(host.infractions, L, g); !r) return native_fail(L, r.error());
  return native_ok(L, 1);
}

constexpr NativeEntry kReport[] = {
    {"Init", init},
    {"Failed", failed},
    {"Completed", completed},
    {"GetInfractions", get_infractions},
    {"SetDelay", shared_nothing},
};

}  // namespace

std::span<const NativeEntry> report_natives() { return kReport; }

}  // namespace kq::game::api
