#include "kq-game/host/lua_host.hpp"

#include <cmath>
#include <exception>
#include <new>

#include "kq-core/env.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace {

constexpr const char* kNativeBoxMeta = "kq_native_box";

int open_libs(lua_State* L) {
  luaL_openlibs(L);
  return 0;
}

// A Lua error outside every protected call: Lua would end the process at once with no word
// of it, so it stops through the fatal path, which names the error and writes the crash log.
int on_panic(lua_State* L) {
  const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
  fatal_stop(kq::format("script host: a Lua error outside any protected call: {}",
                        message ? std::string_view(message) : std::string_view("(not a text)")));
}

// Returns a factory that wraps a raw native: the wrapper passes the raw results by a tail call
// to a checker that raises the message at the caller's level. Lua 5.1 counts the tail call as
// a level of its own, so the calling script line is level 3 from the checker. The chunk's
// argument turns a native boxed by this host into one C function that checks the body's outcome
// itself (one C call per script call instead of two Lua calls and a C call); any other raw
// function gets the Lua pair. The one difference: a native reached by a tail call (`return
// f(x)`) raises at that line, where the Lua pair's lost frame gave no position.
constexpr std::string_view kWrapChunk = R"(
local error, select, checked = error, select, ...
local function check(ok, ...)
  if ok ~= nil and ok ~= false then return ... end
  error((...), 3)
end
return function(raw)
  return checked(raw) or function(...) return check(raw(...)) end
end
)";

constexpr std::string_view kStubArithmeticChunk = R"(
local type, rawget = type, rawget
local function n(v) if type(v) == "number" then return v end return 0 end
local function s(v)
  if type(v) == "table" then
    local name = rawget(v, "__kq_stub")
    if name == nil then return "" end
    return name
  end
  return v
end
return {
  __add = function(a, b) return n(a) + n(b) end,
  __sub = function(a, b) return n(a) - n(b) end,
  __mul = function(a, b) return n(a) * n(b) end,
  __div = function(a, b) return n(a) / n(b) end,
  __mod = function(a, b) return n(a) % n(b) end,
  __pow = function(a, b) return n(a) ^ n(b) end,
  __unm = function() return 0 end,
  __concat = function(a, b) return s(a) .. s(b) end,
  __lt = function() return false end,
  __le = function() return true end,
}
)";

// The raw native: the body's outcome in the raw convention, (true, results...) or
// (false, message).
int native_trampoline(lua_State* L) {
  auto* body = static_cast<NativeBody*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = (*body)(L);
  bool ok = n != kNativeFailed;
  if (!ok) n = 1;  // the message on top
  luaL_checkstack(L, 1, "native results");
  lua_pushboolean(L, ok);
  lua_insert(L, -(n + 1));
  return n + 1;
}

// The wrapped native of a body boxed here: the results as they are, or the message raised with
// the calling line's position, as `error(message, 2)` in a Lua wrapper gives it.
int checked_native(lua_State* L) {
  auto* body = static_cast<NativeBody*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = (*body)(L);
  if (n != kNativeFailed) return n;
  luaL_where(L, 1);
  lua_insert(L, -2);
  lua_concat(L, 2);
  return lua_error(L);
}

// `checked(raw)` in the wrap chunk: the checked function over a raw native's box, or nil for a
// function this host did not box.
int checked_of(lua_State* L) {
  if (lua_tocfunction(L, 1) != native_trampoline || !lua_getupvalue(L, 1, 1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushcclosure(L, checked_native, 1);
  return 1;
}

int native_box_gc(lua_State* L) {
  auto* body = static_cast<NativeBody*>(lua_touserdata(L, 1));
  if (body) body->~NativeBody();
  return 0;
}

std::string raw_stub_name(lua_State* L, int index) {
  int abs = index < 0 ? lua_gettop(L) + index + 1 : index;
  if (lua_type(L, abs) != LUA_TTABLE) return {};
  lua_pushliteral(L, "__kq_stub");
  lua_rawget(L, abs);
  std::string out;
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    out.assign(s, len);
  }
  lua_pop(L, 1);
  return out;
}

// The stub's own name. A stub whose name a script removed or replaced cannot answer.
std::optional<std::string> own_stub_name(lua_State* L, int index, std::string& error) {
  lua_pushliteral(L, "__kq_stub");
  lua_rawget(L, index);
  std::optional<std::string> name = read_string(L, -1);
  if (!name) error = kq::format("error converting Lua {} to string", lua_typename(L, lua_type(L, -1)));
  lua_pop(L, 1);
  return name;
}

std::string args_text(lua_State* L, int first) {
  std::string out;
  int top = lua_gettop(L);
  for (int i = first; i <= top; ++i) {
    if (i > first) out += ", ";
    out += value_text(L, i);
  }
  return out;
}

// The stub `__index`: a new stub named by the stub's name, "." and the key, stored in the stub
// so that the next read of the key finds it directly.
int stub_index_body(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) return native_ok(L, 0);
  std::string error;
  auto own = own_stub_name(L, 1, error);
  if (!own) return native_fail(L, error);
  const std::string& name = *own;
  std::string key;
  if (lua_type(L, 2) == LUA_TSTRING) {
    key = *read_string(L, 2);
  } else if (lua_gettop(L) < 2) {
    key = "nil";
  } else {
    key = "[" + key_type_name(L, 2) + "]";
  }
  make_stub_table(L, name + "." + key);
  // Lua refuses nil and NaN as keys; such a read gets its stub without keeping it.
  bool storable = !lua_isnoneornil(L, 2) &&
                  !(lua_type(L, 2) == LUA_TNUMBER && std::isnan(lua_tonumber(L, 2)));
  if (storable) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
  }
  return native_ok(L, 1);
}

NativeBody stub_call_body(std::shared_ptr<LuaShared> shared) {
  return [shared](lua_State* L) -> int {
    std::string error;
    auto own = own_stub_name(L, 1, error);
    if (!own) return native_fail(L, error);
    std::string name = *own;  // as recorded: a method call shows "Parent:member"
    int first_arg = 2;
    if (lua_gettop(L) >= 2 && is_stub(L, 2)) {
      std::string parent = raw_stub_name(L, 2);
      if (own->size() > parent.size() + 1 && own->starts_with(parent) && (*own)[parent.size()] == '.') {
        name = parent + ":" + own->substr(parent.size() + 1);
        first_arg = 3;
      }
    }
    if (shared->stub_args) {
      shared->notes.push_back(name + "(" + args_text(L, first_arg) + ")");
    } else {
      shared->notes.push_back(name);
    }
    make_stub_table(L, *own + "()");
    return native_ok(L, 1);
  };
}

bool only_small_letters(std::string_view s) {
  for (char c : s) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

int global_fallback_body(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return native_ok(L, 1);
  }
  std::string name = *read_string(L, 2);
  if (name.starts_with("_") || only_small_letters(name)) {
    lua_pushnil(L);
    return native_ok(L, 1);
  }
  auto neutral = neutral_value_for_name(name);
  if (neutral) {
    if (!neutral->number) {
      lua_pushnil(L);
      return native_ok(L, 1);
    }
    lua_pushnumber(L, *neutral->number);
  } else {
    make_stub_table(L, name);
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return native_ok(L, 1);
}

NativeBody member_stub_body(std::shared_ptr<LuaShared> shared, std::string name, bool get_all) {
  return [shared, name = std::move(name), get_all](lua_State* L) -> int {
    if (shared->stub_args) {
      shared->notes.push_back(name + "(" + args_text(L, 1) + ")");
    } else {
      shared->notes.push_back(name);
    }
    if (get_all) {
      lua_newtable(L);
      return native_ok(L, 1);
    }
    return native_ok(L, 0);
  };
}

NativeBody member_fallback_body(std::shared_ptr<LuaShared> shared, std::string dotted) {
  return [shared, dotted = std::move(dotted)](lua_State* L) -> int {
    if (lua_type(L, 2) != LUA_TSTRING) return native_ok(L, 0);
    std::string key = *read_string(L, 2);
    auto made = wrap_native(L, member_stub_body(shared, dotted + "." + key, key.starts_with("GetAll")));
    if (!made) return native_fail(L, made.error());
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -2);
    lua_rawset(L, 1);
    return native_ok(L, 1);
  };
}

}  // namespace

LuaState::LuaState() : L_(luaL_newstate()), anchor_(std::make_shared<LuaAnchor>()) {
  if (!L_) fatal_stop("script host: no memory for a Lua state");
  lua_atpanic(L_, on_panic);
  anchor_->L = L_;
  if (lua_cpcall(L_, open_libs, nullptr) != 0) lua_pop(L_, 1);
}

LuaState::~LuaState() {
  // References released while the state closes must not touch it.
  anchor_->L = nullptr;
  lua_close(L_);
}

LuaRef LuaRef::at(lua_State* L, const std::shared_ptr<LuaAnchor>& anchor, int index) {
  LuaRef out;
  if (lua_isnoneornil(L, index)) return out;
  auto slot = std::make_shared<Slot>();
  slot->type = lua_type(L, index);
  lua_pushvalue(L, index);
  slot->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  slot->anchor = anchor;
  out.slot_ = std::move(slot);
  return out;
}

void LuaRef::push(lua_State* L) const {
  if (!slot_) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
}

LuaRef::Slot::~Slot() {
  // While a Lua error unwinds, the state is not to be touched; the slot is left to the registry.
  if (std::uncaught_exceptions() > 0) return;
  if (auto a = anchor.lock(); a && a->L) luaL_unref(a->L, LUA_REGISTRYINDEX, ref);
}

bool stub_args_flag() {
  static const bool on = env_switch("KQ_STUB_ARGS").has_value();
  return on;
}

int native_fail(lua_State* L, std::string_view message) {
  push_string(L, strip_runtime_error(message));
  return kNativeFailed;
}

void push_raw_native(lua_State* L, NativeBody body) {
  void* mem = lua_newuserdata(L, sizeof(NativeBody));
  new (mem) NativeBody(std::move(body));
  if (luaL_newmetatable(L, kNativeBoxMeta)) {
    lua_pushcfunction(L, native_box_gc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, native_trampoline, 1);
}

std::expected<void, std::string> wrap_native(lua_State* L, NativeBody body) {
  lua_getfield(L, LUA_REGISTRYINDEX, "kq_wrap");
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return std::unexpected(std::string("the registry holds no kq_wrap"));
  }
  push_raw_native(L, std::move(body));
  return pcall(L, 1, 1);
}

std::expected<void, std::string> set_native(lua_State* L, int table_index, const char* name,
                                            NativeBody body) {
  int abs = table_index < 0 ? lua_gettop(L) + table_index + 1 : table_index;
  auto made = wrap_native(L, std::move(body));
  if (!made) return made;
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_rawset(L, abs);
  return {};
}

std::expected<LuaParts, std::string> install_wrap_and_stub_meta() {
  LuaParts parts;
  parts.state = std::make_unique<LuaState>();
  parts.shared = std::make_shared<LuaShared>();
  parts.shared->stub_args = stub_args_flag();
  lua_State* L = parts.L();
  StackGuard guard(L);

  if (auto r = load_text_chunk(L, kWrapChunk, "=kq-wrap"); !r) return std::unexpected(r.error());
  lua_pushcfunction(L, checked_of);
  if (auto r = pcall(L, 1, 1); !r) return std::unexpected(r.error());
  lua_setfield(L, LUA_REGISTRYINDEX, "kq_wrap");

  lua_newtable(L);
  int meta = lua_gettop(L);
  if (auto r = set_native(L, meta, "__index", stub_index_body); !r) return std::unexpected(r.error());
  if (auto r = set_native(L, meta, "__call", stub_call_body(parts.shared)); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = load_text_chunk(L, kStubArithmeticChunk, "=kq-stub-arithmetic"); !r) {
    return std::unexpected(r.error());
  }
  if (auto r = pcall(L, 0, 1); !r) return std::unexpected(r.error());
  if (lua_type(L, -1) != LUA_TTABLE) return std::unexpected(std::string("kq-stub-arithmetic gave no table"));
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, meta);
  }
  lua_pop(L, 1);
  lua_pushvalue(L, meta);
  lua_setfield(L, LUA_REGISTRYINDEX, "kq_stub_meta");
  return parts;
}

std::expected<void, std::string> install_global_index(LuaParts& parts) {
  lua_State* L = parts.L();
  StackGuard guard(L);
  lua_newtable(L);
  if (auto r = set_native(L, -1, "__index", global_fallback_body); !r) return r;
  lua_setmetatable(L, LUA_GLOBALSINDEX);
  return {};
}

namespace {
// Plain data, never destroyed: a loader thread may still set up a host while the process exits.
constexpr std::string_view kHostModuleNameList[] = {
    "Ai",     "Airstrike", "Camera", "Controller", "Debug", "Event",        "Graphics",
    "Gui",    "Hud",       "Human",  "Marker",     "Math",  "Munitions",    "Net",
    "Object", "ObjectFilter", "ObjectState", "Pda", "Tq",   "Player",       "Report",
    "Sound",  "String",    "Sys",    "Table",      "Vehicle", "VO",         "Weapon"};
}  // namespace
const std::span<const std::string_view> kHostModuleNames = kHostModuleNameList;

std::expected<void, std::string> install_member_fallback(LuaParts& parts, int index,
                                                         std::string_view dotted_name) {
  lua_State* L = parts.L();
  int abs = index < 0 ? lua_gettop(L) + index + 1 : index;
  if (lua_getmetatable(L, abs)) {
    lua_pop(L, 1);
    return {};
  }
  lua_newtable(L);
  if (auto r = set_native(L, -1, "__index", member_fallback_body(parts.shared, std::string(dotted_name)));
      !r) {
    lua_pop(L, 1);
    return r;
  }
  lua_setmetatable(L, abs);
  return {};
}

std::expected<void, std::string> index_host_modules(LuaParts& parts,
                                                    std::span<const std::string_view> names) {
  lua_State* L = parts.L();
  StackGuard guard(L);
  for (auto name : names) {
    push_string(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pop(L, 1);
      continue;
    }
    int module = lua_gettop(L);
    std::vector<std::string> keys;
    lua_pushnil(L);
    while (lua_next(L, module) != 0) {
      if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
        keys.push_back(*read_string(L, -2));
      }
      lua_pop(L, 1);
    }
    for (const auto& key : keys) {
      push_string(L, key);
      lua_rawget(L, module);
      auto r = install_member_fallback(parts, -1, std::string(name) + "." + key);
      lua_pop(L, 1);
      if (!r) return r;
    }
    if (auto r = install_member_fallback(parts, module, name); !r) return r;
    lua_pop(L, 1);
  }
  return {};
}

static bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
static bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
static bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<NeutralValue> neutral_value_for_name(std::string_view name) {
  if (name.size() < 2) return std::nullopt;
  if (name.size() >= 3 && name[0] == 'g' && is_lower(name[1]) && is_upper(name[2])) {
    return NeutralValue{};
  }
  if (name.size() == 9 && is_upper(name[0]) && is_lower(name[1]) && is_lower(name[2]) &&
      (name.substr(3, 3) == "Job" || name.substr(3, 3) == "Con") && is_digit(name[6]) &&
      is_digit(name[7]) && is_digit(name[8])) {
    return NeutralValue{};
  }
  if (is_upper(name[1])) {
    if (name == "nScreenHeight") return NeutralValue{900.0};
    if (name == "nScreenWidth") return NeutralValue{1600.0};
    if (std::string_view("bnostu").find(name[0]) != std::string_view::npos) return NeutralValue{};
  }
  return std::nullopt;
}

void make_stub_table(lua_State* L, std::string_view name) {
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "__kq_stub");
  push_string(L, name);
  lua_rawset(L, -3);
  lua_getfield(L, LUA_REGISTRYINDEX, "kq_stub_meta");
  lua_setmetatable(L, -2);
}

bool is_stub(lua_State* L, int index) {
  int abs = index < 0 ? lua_gettop(L) + index + 1 : index;
  if (lua_type(L, abs) != LUA_TTABLE) return false;
  lua_pushliteral(L, "__kq_stub");
  lua_rawget(L, abs);
  bool stub = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return stub;
}

std::string key_type_name(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return "boolean";
    case LUA_TLIGHTUSERDATA: return "lightuserdata";
    case LUA_TNUMBER: return is_lua_integer(lua_tonumber(L, index)) ? "integer" : "number";
    case LUA_TSTRING: return "string";
    case LUA_TTABLE: return "table";
    case LUA_TFUNCTION: return "function";
    case LUA_TTHREAD: return "thread";
    case LUA_TUSERDATA: return "userdata";
    default: return "other";
  }
}

// The first `n` characters of UTF-8 text (a broken sequence counts byte by byte).
static std::string_view first_chars(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > s.size()) len = 1;
    i += len;
    ++count;
  }
  return s.substr(0, i);
}

std::string value_text(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TLIGHTUSERDATA: return "lightuserdata";
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      if (is_lua_integer(v)) return kq::format("{}", static_cast<long long>(v));
      return kq::format("{:.2}", v);
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      return quote_string(first_chars(std::string_view(s, len), 40));
    }
    case LUA_TTABLE: {
      int abs = index < 0 ? lua_gettop(L) + index + 1 : index;
      lua_pushliteral(L, "__kq_stub");
      lua_rawget(L, abs);
      std::string out = "{}";
      if (lua_type(L, -1) == LUA_TSTRING) out = *read_string(L, -1);
      lua_pop(L, 1);
      return out;
    }
    case LUA_TFUNCTION: return "function";
    case LUA_TTHREAD: return "thread";
    case LUA_TUSERDATA: return "userdata";
    default: return "other";
  }
}

}  // namespace kq::game
