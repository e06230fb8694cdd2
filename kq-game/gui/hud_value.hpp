#pragma once
// The value handed between the game and the HUD's Lua scripts: a plain tree of owned data that
// can cross a channel and never refers into a Lua state, with its conversions from and into Lua.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-core/text.hpp"

namespace kq::game::gui {

struct HudPair;

struct HudGuid {
  std::uint32_t value = 0;
  friend bool operator==(const HudGuid&, const HudGuid&) = default;
};

// Variants in tag order: Nil, Bool, Number, Text, Guid, Table. A Table keeps its pairs in the
// order they were made; equal keys are not merged.
struct HudValue {
  using Table = std::vector<HudPair>;
  std::variant<std::monostate, bool, double, std::string, HudGuid, Table> v;

  // Defined below HudPair: constructing the variant needs its destructor, and so a complete
  // HudPair (clang requires it where the constructor is written).
  HudValue() = default;
  HudValue(bool b);
  HudValue(double n);
  HudValue(std::string s);
  HudValue(const char* s);
  HudValue(HudGuid g);
  HudValue(Table t);

  bool is_nil() const { return v.index() == 0; }
  std::uint8_t tag() const { return static_cast<std::uint8_t>(v.index()); }
  friend bool operator==(const HudValue&, const HudValue&);
};

struct HudPair {
  HudValue key;
  HudValue value;
  friend bool operator==(const HudPair&, const HudPair&) = default;
};

inline HudValue::HudValue(bool b) : v(b) {}
inline HudValue::HudValue(double n) : v(n) {}
inline HudValue::HudValue(std::string s) : v(std::move(s)) {}
inline HudValue::HudValue(const char* s) : v(std::string(s)) {}
inline HudValue::HudValue(HudGuid g) : v(g) {}
inline HudValue::HudValue(Table t) : v(std::move(t)) {}

inline bool operator==(const HudValue& a, const HudValue& b) { return a.v == b.v; }

// "Nil", "Bool(true)", "Number(3.0)", "Text(\"a\")", "Guid(7)", "Table([(Text(\"n\"), Number(2.0))])".
void debug_fmt(kq::DebugFormatter& f, const HudValue& v);
void debug_fmt(kq::DebugFormatter& f, const HudPair& p);

// Tables nest at most four levels (depths 0 to 3); a deeper table becomes Nil.
inline constexpr std::uint32_t kHudValueMaxDepth = 4;

// The value at `index`; callers start with depth 0. Never fails: what cannot be carried
// (functions, threads, full userdata, tables too deep) is Nil, and a pair holding a Nil key or
// value is left out of its table.
HudValue hud_value_from_lua(lua_State* L, int index, std::uint32_t depth = 0);

// Pushes the value. Fails only when the Lua state does (out of memory, a nil or NaN table key);
// then nothing is pushed and the Lua error's text is returned.
std::expected<void, std::string> hud_value_into_lua(lua_State* L, const HudValue& v);

// Pushes a new event table { EventType = name, uPlayerGuid = guid 1 as light userdata }.
std::expected<void, std::string> new_gui_event(lua_State* L, std::string_view name);

}  // namespace kq::game::gui
