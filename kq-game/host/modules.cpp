/*
 * Runs script chunks as modules, each in an environment table whose missing names fall back to
 * another value, usually the globals. Scripts come in through the prelude's `import`,
 * `dynamic_import` and `inherit`, which call the `__kq_module` native; that native caches
 * environments by lower-case name and notes in the shared state which chunks ran to their end.
 * `run_init_pass` later walks those names, and `run_deferred_callbacks` empties the queue that
 * `dynamic_import` fills. `register_module_natives` has to come before both. `load_module` is a
 * separate way in by key, which neither reads the cache nor records what it loaded.
 */
#include "kq-game/host/modules.hpp"

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

void display_fmt(std::string& out, const ModuleLoadError& e) {
  if (auto* lua = std::get_if<ModuleLuaError>(&e)) {
    out += lua->text;
  } else {
    out += "Lua 5.0 chunks are not run";
  }
}

std::expected<bool, std::string> load_chunk(lua_State* L, const LibraryScript& script,
                                            std::string_view name) {
  std::string chunk_name = "=" + std::string(name);
  // A script without code, or one that cannot be emitted, is not an error here: false lets the
  // caller choose, and `load_module` and the `__kq_module` native answer it differently.
  if (!script.chunk.code) return false;
  auto bytes = script.chunk.code->emit_lua51(chunk_name);
  if (!bytes) return false;
  if (luaL_loadbuffer(L, bytes->data(), bytes->size(), chunk_name.c_str()) != 0) {
    return std::unexpected(pop_error_text(L));
  }
  return true;
}

// Pushes a new module environment whose missing names fall back to the value at `fallback`.
static void push_module_env(lua_State* L, int fallback) {
  // The new tables shift relative indices, so a negative one is made absolute first: with 5 values
  // on the stack, -1 becomes 5. A pseudo-index such as LUA_GLOBALSINDEX would come out as a
  // meaningless slot, which is why callers push the globals and pass -1.
  int abs = fallback < 0 ? lua_gettop(L) + fallback + 1 : fallback;
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "__index");
  lua_pushvalue(L, abs);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_pushliteral(L, "_THIS");
  lua_pushvalue(L, -2);
  lua_rawset(L, -3);
}

std::expected<void, ModuleLoadError> load_module(lua_State* L, const ScriptLibrary& library,
                                                 std::uint32_t key) {
  const LibraryScript* script = script_by_key(library, key);
  if (!script) return std::unexpected(ModuleLuaError{kq::format("no script {:08x}", key)});
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  push_module_env(L, -1);
  // Drops the pushed globals from under the environment, whose metatable still refers to them.
  // `env` is then the slot where the result stays, and cutting back to `env - 1` undoes everything
  // on failure.
  lua_remove(L, -2);
  int env = lua_gettop(L);
  auto loaded = load_chunk(L, *script, kq::format("{:08x}", key));
  if (!loaded) {
    lua_settop(L, env - 1);
    return std::unexpected(ModuleLuaError{loaded.error()});
  }
  if (!*loaded) {
    lua_settop(L, env - 1);
    return std::unexpected(NotLua51{});
  }
  // Sets a copy as the chunk's environment before it runs, so that the globals it defines land in
  // the module. The original stays at `env` as the result once the call has consumed the function.
  lua_pushvalue(L, env);
  lua_setfenv(L, -2);
  if (auto r = pcall(L, 0, 0); !r) {
    lua_settop(L, env - 1);
    return std::unexpected(ModuleLuaError{r.error()});
  }
  return {};
}

namespace {

// `caller_env` counts levels from `getfenv`: 1 is `pcall`, 2 `caller_env`, 3 the import function,
// 4 the script, so another function in between would shift the count. A deferred callback gets its
// `args` up to the first nil and then the module: {1, 2} gives callback(1, 2, m) with `n` = 3.
// `__kq_run_deferred` swaps in a new queue before it calls anything, so callbacks queued meanwhile
// wait for the next run. `inherit` replaces the caller's metatable, so its missing names go to the
// base module first.
constexpr std::string_view kModulePrelude = R"(
local kq_module, kq_note = __kq_module, __kq_note
local G = getfenv(0)
local getfenv, pcall, type, rawset, rawget = getfenv, pcall, type, rawset, rawget
local getmetatable, setmetatable, ipairs, tostring, unpack = getmetatable, setmetatable, ipairs, tostring, unpack

-- Level 4 is the function that called import, dynamic_import or inherit.
local function caller_env()
  local ok, env = pcall(getfenv, 4)
  if ok and type(env) == "table" then return env end
  return G
end

local function bind(env, name)
  local m = kq_module(name)
  rawset(env, name, m)
  return m
end

function import(name)
  return bind(caller_env(), name)
end

__kq_deferred = {}

function dynamic_import(name, callback, args)
  local m = bind(caller_env(), name)
  if type(callback) == "function" then
    if type(args) ~= "table" then args = {} end
    local list, n = {}, 0
    for _, v in ipairs(args) do
      n = n + 1
      list[n] = v
    end
    n = n + 1
    list[n] = m
    list.n = n
    local queue = __kq_deferred
    queue[#queue + 1] = {callback, list}
  end
  return m
end

function __kq_run_deferred()
  local queue = __kq_deferred
  __kq_deferred = {}
  local errors = {}
  for i = 1, #queue do
    local entry = queue[i]
    local ok, err = pcall(entry[1], unpack(entry[2], 1, entry[2].n))
    if not ok then errors[#errors + 1] = tostring(err) end
  end
  return #queue, errors
end

function dynamic_remove(name)
end

-- Whether following `from`'s fallback chain reaches `target`; a chain of 64 links without an
-- end counts as reaching it, so a loop is never made.
local function reaches(from, target)
  local t = from
  for _ = 1, 64 do
    if t == target then return true end
    local mt = getmetatable(t)
    if type(mt) ~= "table" then return false end
    local index = rawget(mt, "__index")
    if type(index) ~= "table" then return false end
    t = index
  end
  return true
end

function inherit(name)
  local env = caller_env()
  local base = bind(env, name)
  if env ~= G and not reaches(base, env) then
    setmetatable(env, {__index = base})
  else
    kq_note("inherit " .. tostring(name) .. " would loop")
  end
  return base
end
)";

// The `__index` of a module that no script answers: the global of the key, else a stub.
NativeBody no_script_member_body(std::string module) {
  return [module = std::move(module)](lua_State* L) -> int {
    // Argument 2 is the key of the `__index` call. For a key that is no string no value is
    // returned, which Lua reads as nil.
    if (lua_type(L, 2) != LUA_TSTRING) return native_ok(L, 0);
    lua_pushvalue(L, 2);
    // The globals' own `__index` may be a script's, and raise.
    if (auto r = get_protected(L, LUA_GLOBALSINDEX); !r) return native_fail(L, r.error());
    // An existing global wins over a stub: member `Foo` of module `Bar` is the global `Foo` if
    // there is one, else a stub named "Bar.Foo".
    if (!lua_isnil(L, -1)) return native_ok(L, 1);
    lua_pop(L, 1);
    make_stub_table(L, module + "." + *read_string(L, 2));
    return native_ok(L, 1);
  };
}

struct ModuleNative {
  LuaRef cache;
  std::shared_ptr<ScriptLibrary> library;
  std::shared_ptr<LuaShared> shared;
  bool module_stubs = true;

  // Answers a name from the cache or builds its environment, records it, publishes it as a global
  // where that is allowed, and then runs the script if one was found.
  int operator()(lua_State* L) const {
    auto name_arg = read_string(L, 1);
    if (!name_arg) return native_fail(L, "module name must be a string");
    const std::string name = *name_arg;
    const std::string lower = kq::ascii_lower(name);
    cache.push(L);
    int cache_index = lua_gettop(L);
    push_string(L, lower);
    lua_rawget(L, cache_index);
    // A hit also covers a module that is still running or whose chunk failed, because the
    // environment is cached before the chunk starts. A failed module is therefore not run again by
    // a second import.
    if (!lua_isnil(L, -1)) return native_ok(L, 1);
    lua_pop(L, 1);

    const LibraryScript* script = nullptr;
    if (auto found = find_script(*library, name)) {
      script = found->script;
      for (const auto& m : shared->loaded_modules) {
        // A script runs under the first name that reached it. If another name finds the same key,
        // it is treated as having no script. The loop must break at once, since its condition
        // reads through `script`.
        if (m.key == script->key && !kq::ascii_iequals(m.name, name)) {
          script = nullptr;
          break;
        }
      }
    }
    shared->loaded_modules.push_back(
        {name, script ? std::optional<std::uint32_t>(script->key) : std::nullopt});

    if (!script && module_stubs) {
      auto made = wrap_native(L, no_script_member_body(name));
      if (!made) return native_fail(L, made.error());
    } else {
      lua_pushvalue(L, LUA_GLOBALSINDEX);
    }
    push_module_env(L, -1);
    lua_remove(L, -2);
    int env = lua_gettop(L);
    push_string(L, lower);
    lua_pushvalue(L, env);
    // Cached before the chunk runs, so circular imports end: if A imports B and B imports A, B
    // gets A's environment as filled so far.
    lua_rawset(L, cache_index);
    push_string(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    // A global that a script has already set under this name is kept; just nil or a stub gives
    // way. The raw read keeps a fallback of the globals themselves from answering.
    bool replace = lua_isnil(L, -1) || is_stub(L, -1);
    lua_pop(L, 1);
    if (replace) {
      push_string(L, name);
      lua_pushvalue(L, env);
      lua_rawset(L, LUA_GLOBALSINDEX);
    }
    if (!script) return native_ok(L, 1);

    auto loaded = load_chunk(L, *script, name);
    if (!loaded) return native_fail(L, loaded.error());
    if (!*loaded) return native_fail(L, kq::format("{}: Lua 5.0 chunk", name));
    lua_pushvalue(L, env);
    lua_setfenv(L, -2);
    if (auto r = pcall(L, 0, 0); !r) return native_fail(L, r.error());
    // Noted after the chunk has finished, so modules it imported stand earlier: A importing B
    // gives B, A, and `run_init_pass` follows that order.
    shared->loaded_names.push_back(name);
    lua_settop(L, env);
    return native_ok(L, 1);
  }
};

}  // namespace

std::expected<void, std::string> register_module_natives(LuaParts& parts,
                                                         std::shared_ptr<ScriptLibrary> library,
                                                         bool module_stubs) {
  lua_State* L = parts.L();
  StackGuard guard(L);
  parts.module_stubs = module_stubs;
  lua_newtable(L);
  ModuleNative native{LuaRef::at(L, parts.state->anchor(), -1), std::move(library), parts.shared,
                      module_stubs};
  lua_pop(L, 1);
  if (auto r = wrap_native(L, native); !r) return r;
  lua_setglobal(L, "__kq_module");
  auto shared = parts.shared;
  // Strings only: a number or anything else notes nothing.
  auto note = [shared](lua_State* L) -> int {
    if (auto text = read_string(L, 1)) shared->notes.push_back("note: " + *text);
    return native_ok(L, 0);
  };
  if (auto r = wrap_native(L, note); !r) return r;
  lua_setglobal(L, "__kq_note");
  // The prelude copies both natives into locals on its first line, so they must be set as globals
  // before it runs.
  if (auto r = load_text_chunk(L, kModulePrelude, "=kq-modules"); !r) return r;
  return pcall(L, 0, 0);
}

std::vector<std::string> run_init_pass(LuaParts& parts) {
  lua_State* L = parts.L();
  std::vector<std::string> failures;
  size_t position = 0;
  for (;;) {
    auto& names = parts.shared->loaded_names;
    if (position >= names.size()) break;
    // The batch is a copy because an `Init` may import modules and so grow the list during the
    // walk. With A and B loaded and A's `Init` importing C, the first batch is A, B and the second
    // is C.
    std::vector<std::string> batch(names.begin() + static_cast<std::ptrdiff_t>(position), names.end());
    position = names.size();
    for (const auto& name : batch) {
      StackGuard guard(L);
      push_string(L, name);
      lua_rawget(L, LUA_GLOBALSINDEX);
      if (lua_type(L, -1) != LUA_TTABLE) continue;
      lua_pushliteral(L, "Init");
      // A raw read, so a module without its own `Init` is skipped instead of running one found
      // through its fallback chain.
      lua_rawget(L, -2);
      if (lua_type(L, -1) != LUA_TFUNCTION) continue;
      if (auto r = pcall(L, 0, 0); !r) failures.push_back("Init of " + name + ": " + r.error());
    }
  }
  return failures;
}

std::expected<DeferredRun, std::string> run_deferred_callbacks(lua_State* L) {
  StackGuard guard(L);
  lua_pushliteral(L, "__kq_run_deferred");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // Without the prelude's function there is nothing to run, and an empty result is given instead
  // of an error.
  if (lua_type(L, -1) != LUA_TFUNCTION) return DeferredRun{};
  if (auto r = pcall(L, 0, 2); !r) return std::unexpected(r.error());
  DeferredRun run;
  // The two results are the number of callbacks run, failed ones included, at -2 and the table of
  // error texts at -1.
  run.count = sat_cast<int>(lua_tonumber(L, -2));
  if (lua_type(L, -1) == LUA_TTABLE) {
    int n = static_cast<int>(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      run.errors.emplace_back(s ? std::string(s, len) : std::string());
      lua_pop(L, 1);
    }
  }
  return run;
}

}  // namespace kq::game
