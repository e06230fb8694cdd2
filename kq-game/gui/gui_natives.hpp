#pragma once
// The GUI scripts' `_GuiInternal` table: 93 names over the widget runtime's natives, in the order
// of one static table, with the table's fallback for names it lacks, the four functions added
// to `Gui`, `Player` and `String`, and the runtime left in the state's application data.
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <lua5.1/lua.hpp>

#include "kq-game/gui/gui_runtime.hpp"

namespace kq::game::gui {

// A GUI native: reads its arguments from the stack (1 is the first), writes its effect into the
// runtime and pushes its results in the raw convention (`native_ok`); a failure of the Lua state
// goes through `native_fail` with the native's name in front.
using GuiNativeFn = int (*)(lua_State* L, GuiRuntime& rt, std::string_view name);

struct GuiNativeEntry {
  const char* name;
  GuiNativeFn fn;
};

// The names in table order, each with its native.
std::span<const GuiNativeEntry> gui_native_table();
inline constexpr std::size_t kGuiNativeCount = 93;

// Makes a runtime for the state, fills `_GuiInternal` and the four functions, and leaves the
// runtime in the application data. The first Lua failure ends it and is returned.
std::expected<std::shared_ptr<GuiRuntime>, std::string> register_gui_natives(lua_State* L);

// The failure of a native: "Name: message".
int gui_native_fail(lua_State* L, std::string_view name, std::string_view message);

}  // namespace kq::game::gui
