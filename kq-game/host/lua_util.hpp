#pragma once
// Small helpers over the Lua 5.1 C API shared by the script host's parts.
#include <cstdint>
#include <exception>
#include <expected>
#include <lua5.1/lua.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kq::game {

using Guid = std::uint32_t;

// Restores the stack top when it goes out of scope. The linked Lua raises its errors as C++
// exceptions; while one unwinds, the state's frames are not yet restored (the top is relative
// to the frame that raised), so the guard leaves the stack to the protected call that catches.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L)
      : L_(L), top_(lua_gettop(L)), unwinding_(std::uncaught_exceptions()) {}
  ~StackGuard() {
    if (std::uncaught_exceptions() == unwinding_) lua_settop(L_, top_);
  }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  lua_State* L_;
  int top_;
  int unwinding_;
};

// Whether `s` begins with `prefix`, A-Z and a-z taken as the same.
bool starts_with_ci(std::string_view s, std::string_view prefix);

// Removes every leading "runtime error: " (the prefix may repeat).
std::string strip_runtime_error(std::string_view message);
// Joins the lines of an error text with " | " so that a log entry stays on one line.
std::string join_lines(std::string_view text);
// Trims ASCII blanks (space, tab, CR, LF) at both ends.
std::string_view trim_ascii(std::string_view s);

// Whether `text` holds `name` as a whole identifier: not preceded or followed by a letter,
// digit or underscore.
bool matches_identifier(std::string_view text, std::string_view name);

// The error value on top of the stack as text (a non-string error shows its type), popped.
std::string pop_error_text(lua_State* L);

// Calls the function below `nargs` arguments under a protected call. On failure the error text
// (with "runtime error: " prefixes removed) is returned and nothing is left on the stack.
std::expected<void, std::string> pcall(lua_State* L, int nargs, int nresults);

// Loads a text chunk under `chunk_name` ("=label"), refusing binary chunks.
std::expected<void, std::string> load_text_chunk(lua_State* L, std::string_view code,
                                                 std::string_view chunk_name);

// A whole number within the 32-bit signed range.
bool is_lua_integer(double v);

// Reads a guid in the accepted forms: a light userdata (its pointer value), or a number that
// is not negative (clamped to 4294967295, truncated). NaN and negative numbers are refused.
std::optional<Guid> read_guid(lua_State* L, int index);
// Pushes a guid as the light userdata the scripts see.
void push_guid(lua_State* L, Guid guid);

// The value as a Lua string when it is one (numbers are not converted).
std::optional<std::string> read_string(lua_State* L, int index);
// A number of the value when it is a number.
std::optional<double> read_number(lua_State* L, int index);
// The text of a native's argument: a Lua string only, its bytes read as UTF-8 with invalid
// sequences replaced.
std::optional<std::string> read_text(lua_State* L, int index);
// A number argument as the 32-bit float the natives work in.
std::optional<float> read_f32(lua_State* L, int index);

// Reads `t[key]` of the value at `index` through Lua (metamethods run) under a protected call:
// the key on top is replaced by the value. On failure the key is popped and the error text
// given, so a script's raising `__index` never unwinds through the caller's frames.
std::expected<void, std::string> get_protected(lua_State* L, int index);
// As `get_protected` with a field name or an array index as the key.
std::expected<void, std::string> get_field_protected(lua_State* L, int index, const char* name);
std::expected<void, std::string> get_index_protected(lua_State* L, int index, lua_Integer i);

// Calls the function below `value` and `nextra` more values under a protected call. The
// arguments are spread from `value`: a table gives its array items t[1], t[2], ... up to the
// first nil (raw reads), nil gives none, any other value is the one argument; the `nextra`
// values follow. The spreading itself runs protected, so a list longer than the stack takes
// fails as that call's error. The function and its values are popped either way.
std::expected<void, std::string> pcall_spread(lua_State* L, int nextra);

// Makes room for `n` more values, or gives the stack's error text for the native to fail with.
std::expected<void, std::string> check_stack(lua_State* L, std::size_t n, std::string_view what);

// The binding layer's debug form of a value: "Nil", "Boolean(true)", "Integer(1)",
// "Number(1.5)", "String(\"a\")", "LightUserData(0x5)", "Table", "Function", "Thread",
// "UserData".
std::string lua_debug_form(lua_State* L, int index);

// Pushes a Lua string from bytes.
inline void push_string(lua_State* L, std::string_view s) {
  lua_pushlstring(L, s.data(), s.size());
}

}  // namespace kq::game
