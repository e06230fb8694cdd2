// Closures over their own state: the global `ASSERT`, which records a failed check without
// stopping the script, and the three contract notices of `Tq`, each over its own full name.
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

std::expected<void, std::string> register_contract_notices(LuaParts& parts,
                                                           std::shared_ptr<HostContext> host) {
  lua_State* L = parts.L();
  StackGuard guard(L);
  push_module_table(L, "Tq");
  int tq = lua_gettop(L);
  for (const char* name : {"ContractActivated", "ContractCompleted", "ContractCancelled"}) {
    std::string full = std::string("Tq.") + name;
    auto body = [host, full](lua_State* L) -> int {
      HostBorrow held(*host);
      push_request(*host, request::Notify{full});
      return no_values(L);
    };
    if (auto r = set_native(L, tq, name, body); !r) return r;
  }
  return {};
}

std::expected<void, std::string> register_assert(LuaParts& parts, std::shared_ptr<HostContext> host) {
  lua_State* L = parts.L();
  auto body = [host](lua_State* L) -> int {
    HostBorrow held(*host);
    if (arg_count(L) == 0 || !lua_toboolean(L, 1))
      host->prints.push_back("ASSERT failed: " + read_text(L, 2).value_or(""));
    return no_values(L);
  };
  if (auto r = wrap_native(L, body); !r) return r;
  lua_setfield(L, LUA_GLOBALSINDEX, "ASSERT");
  return {};
}

}  // namespace kq::game::api
