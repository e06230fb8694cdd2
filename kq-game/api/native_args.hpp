#pragma once
// The argument and result conventions every API table shares: guids as light userdata or
// non-negative numbers, numbers as 32-bit floats, texts as Lua strings only, and "no values"
// kept apart from one nil.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <lua5.1/lua.hpp>
#include <optional>
#include <string>

#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/api/api_natives.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/object_table.hpp"

namespace kq::game::api {

inline int arg_count(lua_State* L) { return lua_gettop(L); }

inline int no_values(lua_State* L) { return native_ok(L, 0); }
inline int one_nil(lua_State* L) {
  lua_pushnil(L);
  return native_ok(L, 1);
}
inline int one_bool(lua_State* L, bool v) {
  lua_pushboolean(L, v);
  return native_ok(L, 1);
}
inline int one_number(lua_State* L, double v) {
  lua_pushnumber(L, v);
  return native_ok(L, 1);
}
inline int one_guid(lua_State* L, Guid g) {
  push_guid(L, g);
  return native_ok(L, 1);
}
inline int one_guid_or_nil(lua_State* L, std::optional<Guid> g) {
  return g ? one_guid(L, *g) : one_nil(L);
}
inline int one_text(lua_State* L, std::string_view s) {
  push_string(L, s);
  return native_ok(L, 1);
}

// A guid or a name looked up over the object table (`world_guid_by_name`).
inline std::optional<Guid> guid_or_name(lua_State* L, const HostContext& host, int index) {
  if (lua_type(L, index) == LUA_TSTRING) return world_guid_by_name(host, *read_text(L, index));
  return read_guid(L, index);
}

// A template given by name, or by the guid of an object whose name it takes.
inline std::optional<std::string> template_arg(lua_State* L, const HostContext& host, int index) {
  if (lua_type(L, index) == LUA_TSTRING) return read_text(L, index);
  auto g = read_guid(L, index);
  auto it = g ? host.objects.find(*g) : host.objects.end();
  if (it == host.objects.end()) return std::nullopt;
  return it->second.name;
}

// A whole-number count from a number: negative gives 0, truncated, saturating at 4294967295.
inline std::optional<std::uint32_t> read_count(lua_State* L, int index) {
  auto v = read_number(L, index);
  if (!v) return std::nullopt;
  return kq::sat_cast<std::uint32_t>(*v);
}

// A number made a signed 64-bit integer through a 32-bit float (truncated, saturating, NaN 0).
inline std::optional<std::int64_t> read_i64_via_f32(lua_State* L, int index) {
  auto v = read_f32(L, index);
  if (!v) return std::nullopt;
  return kq::sat_cast<std::int64_t>(*v);
}

// A number that places, moves, aims or counts must be finite as the 32-bit float the game
// takes: NaN, the infinities and values past the float's range are refused with the native's
// error, before anything is queued. Gives the first such argument's index among `indices`
// (arguments that are no number are the native's own business), or 0.
inline int first_non_finite(lua_State* L, std::initializer_list<int> indices) {
  for (int i : indices) {
    auto v = read_number(L, i);
    if (v && !std::isfinite(static_cast<float>(*v))) return i;
  }
  return 0;
}
inline int refuse_non_finite(lua_State* L, int index) {
  return native_fail(L, kq::format("bad argument #{} (a finite number expected)", index));
}

// A reference to the Lua value at `index`, kept by the host.
inline LuaRef keep_value(lua_State* L, const HostContext& host, int index) {
  return LuaRef::at(L, host.anchor, index);
}

// Reads the fields of a script's table through Lua (metamethods run). Each read runs under a
// protected call with the host context given back, so a metamethod may call natives, and its
// error comes back as text instead of unwinding through the native. After the first failure
// every read gives nil; the native then fails with that error (`fail`).
class TableReader {
 public:
  TableReader(lua_State* L, HostContext& host, int table);
  // Pushes `table[key]`, or nil once a read has failed.
  void push(const char* name);
  void push(lua_Integer index);
  // The field converted by `read` (one of the `read_*` of the argument conventions).
  template <class F>
  auto field(const char* name, F read) {
    StackGuard guard(L_);
    push(name);
    return read(L_, -1);
  }
  bool failed() const { return error_.has_value(); }
  int fail() const { return native_fail(L_, *error_); }
  // Fails the reader with the native's own error (a field that does not fit).
  void refuse(std::string message) {
    if (!error_) error_ = std::move(message);
  }
  // Takes the first failure of a reader of a nested table as this one's.
  void adopt(const TableReader& inner) {
    if (!error_ && inner.error_) error_ = inner.error_;
  }

 private:
  void finish(std::expected<void, std::string> read);
  lua_State* L_;
  HostContext& host_;
  int table_;
  std::optional<std::string> error_;
};

inline void push_position(lua_State* L, const Position& p) {
  lua_pushnumber(L, p[0]);
  lua_pushnumber(L, p[1]);
  lua_pushnumber(L, p[2]);
}

// A record of the table, or null.
inline ObjectRecord* find_record(HostContext& host, std::optional<Guid> guid) {
  if (!guid) return nullptr;
  auto it = host.objects.find(*guid);
  return it == host.objects.end() ? nullptr : &it->second;
}

}  // namespace kq::game::api
