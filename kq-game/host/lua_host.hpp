#pragma once
// The host's Lua parts: the state and its weak handle, references to Lua values held from C++,
// the native wrapping through the registry's `kq_wrap`, the neutral stubs and the fallbacks
// that keep the scripts running where the engine API they expect is missing.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include <lua5.1/lua.hpp>

namespace kq::game {

// A handle of the Lua state that never keeps it alive: `L` is cleared before the state closes.
struct LuaAnchor {
  lua_State* L = nullptr;
};

// Owns a Lua state with the standard libraries open.
class LuaState {
 public:
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;
  lua_State* get() const { return L_; }
  const std::shared_ptr<LuaAnchor>& anchor() const { return anchor_; }

 private:
  lua_State* L_;
  std::shared_ptr<LuaAnchor> anchor_;
};

// A Lua value held from C++ (a registry reference shared by its copies). Released when the last
// copy goes, unless the state has closed already.
class LuaRef {
 public:
  LuaRef() = default;
  // References the value at `index` (nil gives an empty reference that pushes nil).
  static LuaRef at(lua_State* L, const std::shared_ptr<LuaAnchor>& anchor, int index);
  void push(lua_State* L) const;
  bool empty() const { return !slot_; }
  int type() const { return slot_ ? slot_->type : LUA_TNIL; }
  bool is_function() const { return type() == LUA_TFUNCTION; }

 private:
  struct Slot {
    std::weak_ptr<LuaAnchor> anchor;
    int ref = LUA_NOREF;
    int type = LUA_TNIL;
    ~Slot();
  };
  std::shared_ptr<const Slot> slot_;
};

// The lists shared between the host and its natives.
struct LuaShared {
  std::vector<std::string> notes;  // stub calls and `__kq_note` texts
  struct LoadedModule {
    std::string name;  // as written
    std::optional<std::uint32_t> key;
  };
  std::vector<LoadedModule> loaded_modules;  // every first request of a module name
  std::vector<std::string> loaded_names;     // modules whose chunk ran without error
  bool stub_args = false;                    // the stub-arguments switch (`KQ_STUB_ARGS`)
};

// The state, the registry's wrap factory (in the state), the shared lists and the flag.
struct LuaParts {
  std::unique_ptr<LuaState> state;
  std::shared_ptr<LuaShared> shared;
  bool module_stubs = true;
  lua_State* L() const { return state->get(); }
};

// Whether `KQ_STUB_ARGS` is present (read once).
bool stub_args_flag();

// A native's body: it reads its arguments and ends with `native_ok` (its results are the top
// values) or `native_fail` (the message). The raw native adds the raw convention's leading true
// or false; the wrapped native hands the results on as they are, so a success costs nothing.
using NativeBody = std::function<int(lua_State*)>;
// What a body that failed returns, with its message on top.
inline constexpr int kNativeFailed = -1;
// Gives the count of results: the `n` values on top.
inline int native_ok(lua_State*, int n) { return n; }
// Pushes the message with every leading "runtime error: " removed and gives `kNativeFailed`.
int native_fail(lua_State* L, std::string_view message);

// Pushes the raw Lua function of a native (its body boxed in a userdata that Lua collects); it
// answers (true, results...) or (false, message).
void push_raw_native(lua_State* L, NativeBody body);
// Makes the native and passes it through the registry's `kq_wrap`; the wrapped function is
// left on the stack.
std::expected<void, std::string> wrap_native(lua_State* L, NativeBody body);
// Makes a wrapped native and stores it as `table[name]` (raw) of the table at `table_index`.
std::expected<void, std::string> set_native(lua_State* L, int table_index, const char* name,
                                            NativeBody body);

// Creates the Lua state with the registry values `kq_wrap` and `kq_stub_meta`.
std::expected<LuaParts, std::string> install_wrap_and_stub_meta();

// Gives the globals table a metatable whose `__index` is the global fallback.
std::expected<void, std::string> install_global_index(LuaParts& parts);

// The 28 host module names, in the order they are walked at set-up.
extern const std::span<const std::string_view> kHostModuleNames;
// Installs the member fallback on each host module table and its table-valued string keys.
std::expected<void, std::string> index_host_modules(LuaParts& parts,
                                                    std::span<const std::string_view> names);
// Installs the member fallback on the table at `index` (only when it has no metatable).
std::expected<void, std::string> install_member_fallback(LuaParts& parts, int index,
                                                         std::string_view dotted_name);

// The neutral value for a missing global's name: kNil for nil, a number, or none (a stub).
struct NeutralValue {
  std::optional<double> number;  // none means nil
};
std::optional<NeutralValue> neutral_value_for_name(std::string_view name);

// Pushes a new stub table named `name`.
void make_stub_table(lua_State* L, std::string_view name);
// Whether the value at `index` is a stub (a table whose `__kq_stub` field is not nil).
bool is_stub(lua_State* L, int index);

// The short text of a stub argument.
std::string value_text(lua_State* L, int index);
// The name of a key's type in stub names: "nil", "boolean", "integer", "number", ...
std::string key_type_name(lua_State* L, int index);

}  // namespace kq::game
