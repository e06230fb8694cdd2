#pragma once
// The registration the native API tables plug into: each native is a function of the Lua state
// and the host context, boxed with the context and passed through `kq_wrap`.
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kq-game/host/host_context.hpp"
#include "kq-game/host/lua_host.hpp"

namespace kq::game {

// A native's body over the host context, ending with `native_ok` or `native_fail` as every
// `NativeBody` does. The context is borrowed for the call; a native that calls back into Lua
// must not keep references into it across the call.
using ApiNative = int (*)(lua_State* L, HostContext& host);

struct NativeEntry {
  const char* name;
  ApiNative native;
};

// Pushes the table at a dotted path of globals ("Graphics.Atmosphere"), making the tables that
// are missing (a value that is not a table is replaced).
void push_module_table(lua_State* L, std::string_view dotted);

// Registers the whole native API into a host's Lua state, table by table in the fixed order,
// with the prelude chunks and the GUI and layer natives; the first Lua error ends it.
std::expected<void, std::string> register_natives(LuaParts& parts, std::shared_ptr<HostContext> host);

// Sets each native into the table at the dotted path, in order.
std::expected<void, std::string> register_native_table(LuaParts& parts, std::shared_ptr<HostContext> host,
                                                       std::string_view dotted,
                                                       std::span<const NativeEntry> natives);

}  // namespace kq::game
