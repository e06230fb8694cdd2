#pragma once
// Module loading: chunks run as modules in environments of their own that fall back to the
// globals, the `__kq_module` and `__kq_note` natives, the module prelude with `import`,
// `dynamic_import`, `inherit` and `dynamic_remove`, the Init pass and the deferred callbacks.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kq-core/text.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/host/script_library.hpp"

namespace kq::game {

struct ModuleLuaError {
  std::string text;
};
struct NotLua51 {};
using ModuleLoadError = std::variant<ModuleLuaError, NotLua51>;
void display_fmt(std::string& out, const ModuleLoadError& e);

// Pushes the loaded (not yet run) function of a script chunk named "=" + name. Gives false,
// pushing nothing, when the chunk is not a Lua 5.1 chunk.
std::expected<bool, std::string> load_chunk(lua_State* L, const LibraryScript& script,
                                            std::string_view name);

// Runs the module of the first script with `key` in an environment of its own and pushes the
// environment.
std::expected<void, ModuleLoadError> load_module(lua_State* L, const ScriptLibrary& library,
                                                 std::uint32_t key);

// Registers `__kq_module` and `__kq_note` and runs the module prelude "=kq-modules".
std::expected<void, std::string> register_module_natives(LuaParts& parts,
                                                         std::shared_ptr<ScriptLibrary> library,
                                                         bool module_stubs);

// Calls `Init()` of every module loaded (also those loaded by an `Init`), once each; gives the
// failure texts.
std::vector<std::string> run_init_pass(LuaParts& parts);

struct DeferredRun {
  int count = 0;
  std::vector<std::string> errors;
};
std::expected<DeferredRun, std::string> run_deferred_callbacks(lua_State* L);

}  // namespace kq::game
