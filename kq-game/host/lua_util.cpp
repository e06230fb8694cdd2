/*
 * Helpers that carry values and errors between Lua's stack and C++, with a few text functions
 * beside them. The readers test the exact Lua type before converting, so a wrong type comes back
 * as an empty optional and not as a Lua error. Calls and table reads that may run Lua code go
 * through `pcall`, which turns a raised error into an `std::unexpected` text by way of
 * `pop_error_text`. The protected reads and `pcall_spread` first arrange function and arguments on
 * the stack, then let a small C function do the work inside the protected call.
 */
#include "kq-game/host/lua_util.hpp"

#include <climits>
#include <cmath>
#include <cstring>

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-core/utf8.hpp"

namespace kq::game {

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && kq::ascii_iequals(s.substr(0, prefix.size()), prefix);
}

std::string strip_runtime_error(std::string_view message) {
  // The prefix can be nested, so it is removed repeatedly: "runtime error: runtime error: x" gives
  // "x".
  constexpr std::string_view prefix = "runtime error: ";
  while (message.starts_with(prefix)) message.remove_prefix(prefix.size());
  return std::string(message);
}

std::string join_lines(std::string_view text) {
  std::string out;
  size_t start = 0;
  bool first = true;
  // `<=` lets a final newline yield one last empty line: "a\r\nb\n" becomes "a | b | ". Empty text
  // gives an empty string.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!first) out += " | ";
    out += line;
    first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trim_ascii(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

static bool ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool matches_identifier(std::string_view text, std::string_view name) {
  if (name.empty()) return false;
  size_t pos = 0;
  while ((pos = text.find(name, pos)) != std::string_view::npos) {
    bool before = pos > 0 && ident_char(text[pos - 1]);
    size_t end = pos + name.size();
    bool after = end < text.size() && ident_char(text[end]);
    if (!before && !after) return true;
    // Advancing by one character, not by the name's length, also tries overlapping matches. For
    // "id", "grid id" fails at 2 because of the "r" before it, then matches at 5.
    ++pos;
  }
  return false;
}

// Takes exactly one value off the stack. The text is copied before the pop, since Lua may collect
// the string afterwards.
std::string pop_error_text(lua_State* L) {
  std::string out;
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    out.assign(s, len);
  } else {
    out = std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
  }
  lua_pop(L, 1);
  return strip_runtime_error(out);
}

// The function and its arguments are consumed either way. Success leaves the results on the stack,
// failure leaves nothing of the call.
std::expected<void, std::string> pcall(lua_State* L, int nargs, int nresults) {
  if (lua_pcall(L, nargs, nresults, 0) != 0) return std::unexpected(pop_error_text(L));
  return {};
}

std::expected<void, std::string> load_text_chunk(lua_State* L, std::string_view code,
                                                 std::string_view chunk_name) {
  // Precompiled Lua starts with the signature's first byte, and `luaL_loadbuffer` would accept it,
  // so it is refused beforehand. A chunk name "=init" is reported as "init".
  if (!code.empty() && code.front() == LUA_SIGNATURE[0]) {
    return std::unexpected(std::string(chunk_name.substr(chunk_name.starts_with("=") ? 1 : 0)) +
                           ": binary chunks are not loaded here");
  }
  std::string name(chunk_name);
  if (luaL_loadbuffer(L, code.data(), code.size(), name.c_str()) != 0) {
    return std::unexpected(pop_error_text(L));
  }
  return {};
}

bool is_lua_integer(double v) {
  // The range is that of a signed 32-bit integer: 3.0 passes, while 3.5, 2147483648 and infinity
  // do not.
  return std::isfinite(v) && std::trunc(v) == v && v >= -2147483648.0 && v <= 2147483647.0;
}

std::optional<Guid> read_guid(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TLIGHTUSERDATA: {
      auto value = reinterpret_cast<std::uintptr_t>(lua_touserdata(L, index));
      // A pointer wider than 32 bits is clamped to the maximum, not cut to its low bits, which
      // could equal another guid.
      if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
      return static_cast<Guid>(value);
    }
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      if (std::isnan(v) || v < 0) return std::nullopt;
      return sat_cast<std::uint32_t>(v);
    }
    default:
      return std::nullopt;
  }
}

void push_guid(lua_State* L, Guid guid) {
  // Guid 0 becomes a null light userdata, which is not nil and counts as true in Lua; `read_guid`
  // gives 0 back.
  lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<std::uintptr_t>(guid)));
}

std::optional<std::string> read_string(lua_State* L, int index) {
  // `lua_tolstring` would turn a number into a string in place, which can upset a `lua_next` walk
  // over keys, so only real strings go on.
  if (lua_type(L, index) != LUA_TSTRING) return std::nullopt;
  size_t len = 0;
  const char* s = lua_tolstring(L, index, &len);
  return std::string(s, len);
}

std::string lua_debug_form(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING:
      return "String(" + kq::quote_string(*read_text(L, index)) + ")";
    case LUA_TNIL:
      return "Nil";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) ? "Boolean(true)" : "Boolean(false)";
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      if (is_lua_integer(v)) return kq::format("Integer({})", static_cast<std::int64_t>(v));
      return kq::format("Number({:?})", v);
    }
    case LUA_TLIGHTUSERDATA:
      return kq::format("LightUserData({:#x})",
                        reinterpret_cast<std::uintptr_t>(lua_touserdata(L, index)));
    case LUA_TTABLE:
      return "Table";
    case LUA_TFUNCTION:
      return "Function";
    case LUA_TTHREAD:
      return "Thread";
    default:
      return "UserData";
  }
}

namespace {

// The protected halves below are plain C-like functions with nothing to destroy: a Lua error
// raised in them is caught by the protected call that runs them.
int get_thunk(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// (function, value, extra...) → function(items of value..., extra...).
int spread_thunk(lua_State* L) {
  int top = lua_gettop(L);
  int nextra = top - 2;
  int n = 0;
  if (!lua_checkstack(L, 1)) return luaL_error(L, "stack overflow (too many arguments)");
  lua_pushvalue(L, 1);
  if (lua_type(L, 2) == LUA_TTABLE) {
    for (;;) {
      if (!lua_checkstack(L, 2)) return luaL_error(L, "stack overflow (too many arguments)");
      // The raw read skips metamethods, and the first nil ends the list: {1, nil, 3} passes only
      // 1.
      lua_rawgeti(L, 2, n + 1);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      ++n;
    }
  } else if (!lua_isnil(L, 2)) {
    lua_pushvalue(L, 2);
    n = 1;
  }
  if (!lua_checkstack(L, nextra + 1)) return luaL_error(L, "stack overflow (too many arguments)");
  for (int i = 0; i < nextra; ++i) lua_pushvalue(L, 3 + i);
  // With f, {10, 20} and "x", n is 2 and nextra is 1, so this calls f(10, 20, "x"). A nil value
  // adds no argument.
  lua_call(L, n + nextra, 0);
  return 0;
}

}  // namespace

std::expected<void, std::string> check_stack(lua_State* L, std::size_t n, std::string_view what) {
  // The bound is tested before the cast, as a larger count would not fit the `int` that Lua takes.
  if (n < static_cast<std::size_t>(INT_MAX) && lua_checkstack(L, static_cast<int>(n))) return {};
  return std::unexpected("stack overflow (" + std::string(what) + ")");
}

namespace {
// An index that stays valid while values are pushed (pseudo-indices stay as they are).
int absolute(lua_State* L, int index) {
  // With five values on the stack, -2 becomes 4.
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}
}  // namespace

// Expects the key on top and consumes it: success puts the value in its place, failure leaves
// nothing.
std::expected<void, std::string> get_protected(lua_State* L, int index) {
  int t = absolute(L, index);
  if (!lua_checkstack(L, 3)) {
    lua_pop(L, 1);
    return std::unexpected(std::string("stack overflow (reading a field)"));
  }
  lua_pushcfunction(L, get_thunk);
  lua_pushvalue(L, t);
  lua_pushvalue(L, -3);
  // The stack is now key, thunk, table, key; removing the lower key leaves just the call.
  lua_remove(L, -4);
  return pcall(L, 2, 1);
}

std::expected<void, std::string> get_field_protected(lua_State* L, int index, const char* name) {
  // Resolved before the push, because a relative index would then point one slot off.
  int t = absolute(L, index);
  if (!lua_checkstack(L, 1))
    return std::unexpected(std::string("stack overflow (reading a field)"));
  lua_pushstring(L, name);
  return get_protected(L, t);
}

std::expected<void, std::string> get_index_protected(lua_State* L, int index, lua_Integer i) {
  int t = absolute(L, index);
  if (!lua_checkstack(L, 1))
    return std::unexpected(std::string("stack overflow (reading a field)"));
  lua_pushinteger(L, i);
  return get_protected(L, t);
}

std::expected<void, std::string> pcall_spread(lua_State* L, int nextra) {
  // With a top of 5 and two extras, the function is at 2, the value at 3 and the extras at 4 and
  // 5.
  int base = lua_gettop(L) - nextra - 1;  // the function's index
  if (!lua_checkstack(L, 1)) {
    // Drops the function and all its arguments, so the stack ends as it does after a failed
    // `pcall`.
    lua_settop(L, base - 1);
    return std::unexpected(std::string("stack overflow (too many arguments)"));
  }
  lua_pushcfunction(L, spread_thunk);
  lua_insert(L, base);
  // The original function and the value are arguments of the thunk too, hence the two added to
  // `nextra`.
  return pcall(L, nextra + 2, 0);
}

std::optional<std::string> read_text(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TSTRING) return std::nullopt;
  size_t len = 0;
  const char* s = lua_tolstring(L, index, &len);
  // Unlike `read_string`, which returns the bytes unchanged, this passes them through
  // `lossy_utf8`.
  return kq::lossy_utf8(std::string_view(s, len));
}

std::optional<float> read_f32(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
  return static_cast<float>(lua_tonumber(L, index));
}

std::optional<double> read_number(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
  return lua_tonumber(L, index);
}

}  // namespace kq::game
