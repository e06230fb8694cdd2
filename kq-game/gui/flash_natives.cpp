// The natives of Flash widgets, the minimap and the PDA map's blips: they only record requests
// in the widget; the HUD thread drains the calls and passes the movies' FSCommands back.
#include <algorithm>
#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/gui/gui_natives.hpp"
#include "kq-game/gui/native_list.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game::gui::natives {

namespace {

// A call gives at most as many arguments as a Flash action stack holds; a table whose largest
// key is far beyond its entries would otherwise make a list of that many Undefined values.
constexpr lua_Number kMaxFlashCallArgs = 65536;

// Puts the widget in the state of a freshly loaded movie. Calls meant for the old one are dropped,
// and the stored blips must go too, or update_pda_blip would take an unchanged blip as already
// known and not send it.
void reset_movie(GuiWidget& w) {
  ++w.swf_load_count;
  w.flash_calls.clear();
  w.pda_blips.clear();
}

// The blip's values in the table's traversal order.
std::vector<FlashArg> blip_args(lua_State* L, int index) {
  std::vector<FlashArg> out;
  // Made absolute because the pushes below shift relative indices: with 5 values on the stack, -1
  // becomes 5 and still names the table after the key is pushed.
  int abs = index < 0 ? lua_gettop(L) + index + 1 : index;
  lua_pushnil(L);
  while (lua_next(L, abs) != 0) {
    out.push_back(flash_arg_from_lua(L, -1));
    lua_pop(L, 1);
  }
  return out;
}

std::string describe_blip(lua_State* L, int index) {
  int abs = index < 0 ? lua_gettop(L) + index + 1 : index;
  std::vector<std::string> pairs;
  lua_pushnil(L);
  while (lua_next(L, abs) != 0) {
    pairs.push_back(value_text(L, -2) + "=" + value_text(L, -1));
    lua_pop(L, 1);
  }
  // Lua's traversal order is unspecified, so the pairs are sorted to give equal blips equal
  // descriptions.
  std::sort(pairs.begin(), pairs.end());
  std::string out = "{";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ' ';
    out += pairs[i];
  }
  return out + "}";
}

}  // namespace

// Without a text at argument 2 the widget is left with no file, and the movie state is reset all
// the same. The callback is queued straight away, whether or not the widget was found, and does
// not wait for a load.
int set_flash_swf_file(lua_State* L, GuiRuntime& rt, std::string_view name) {
  if (GuiWidget* w = find_widget(rt, id_arg(L, 1))) {
    w->swf_file = text_arg(L, 2);
    reset_movie(*w);
  }
  auto number = register_callback(rt, L, 3, 4);
  if (!number) return gui_native_fail(L, name, number.error());
  if (*number) rt.pending.push_back({**number, {}});
  return native_ok(L, 0);
}

int restart_flash(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = find_widget(rt, id_arg(L, 1))) reset_movie(*w);
  return native_ok(L, 0);
}

int play_flash(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = find_widget(rt, id_arg(L, 1))) w->flash_paused = false;
  return native_ok(L, 0);
}

int pause_flash(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = find_widget(rt, id_arg(L, 1))) w->flash_paused = true;
  return native_ok(L, 0);
}

// Sets, replaces or, when no function is given, removes the callback for one FSCommand. At most
// one callback number becomes surplus on the way: the one replaced or removed, or the new one when
// the widget does not exist.
int set_flash_callback(lua_State* L, GuiRuntime& rt, std::string_view name) {
  const std::uint32_t id = id_arg(L, 1);
  auto command = text_arg(L, 2);
  if (!command) return native_ok(L, 0);
  auto number = register_callback(rt, L, 3, 4);
  if (!number) return gui_native_fail(L, name, number.error());
  std::optional<std::uint32_t> drop;
  if (GuiWidget* w = find_widget(rt, id)) {
    auto it = w->fscommand_callbacks.find(*command);
    if (it != w->fscommand_callbacks.end()) drop = it->second;
    if (*number) w->fscommand_callbacks.insert_or_assign(*command, **number);
    else if (it != w->fscommand_callbacks.end()) w->fscommand_callbacks.erase(it);
  } else {
    drop = *number;
  }
  // Released after the map has been changed, so the map never holds the number of a callback that
  // is already gone.
  if (drop) {
    if (auto r = remove_callback(L, *drop); !r) return gui_native_fail(L, name, r.error());
  }
  return native_ok(L, 0);
}

// A single table as the third argument is spread into the call's arguments; in any other case
// everything from argument 3 on is passed as it stands, tables included.
int call_flash_script_function(lua_State* L, GuiRuntime& rt, std::string_view) {
  FlashCall call{text_arg(L, 2).value_or(""), {}};
  if (lua_gettop(L) == 3 && lua_type(L, 3) == LUA_TTABLE) {
    // The length is the largest positive whole key, not Lua's length operator, so holes keep their
    // place: {[1]="a", [3]=true} gives three arguments, the second made from nil.
    lua_Number n = 0;
    lua_pushnil(L);
    while (lua_next(L, 3) != 0) {
      // Checks the type first because lua_tonumber would also accept a string key such as "5".
      if (lua_type(L, -2) == LUA_TNUMBER) {
        lua_Number k = lua_tonumber(L, -2);
        if (k > n && std::floor(k) == k) n = k;
      }
      lua_pop(L, 1);
    }
    // The cap must come before the cast to int: an infinite key passes the whole-number test
    // above, and its conversion would be undefined.
    n = std::min(n, kMaxFlashCallArgs);
    for (int k = 1; k <= static_cast<int>(n); ++k) {
      lua_rawgeti(L, 3, k);
      call.args.push_back(flash_arg_from_lua(L, -1));
      lua_pop(L, 1);
    }
  } else {
    for (int i = 3; i <= lua_gettop(L); ++i) call.args.push_back(flash_arg_from_lua(L, i));
  }
  // Looked up last; for an unknown widget the assembled call is simply discarded.
  if (GuiWidget* w = find_widget(rt, id_arg(L, 1))) w->flash_calls.push_back(std::move(call));
  return native_ok(L, 0);
}

int send_flash_left_analog_input(lua_State* L, GuiRuntime& rt, std::string_view) {
  queue_flash_call(rt, L, "leftAnalog");
  return native_ok(L, 0);
}

int send_flash_right_analog_input(lua_State* L, GuiRuntime& rt, std::string_view) {
  queue_flash_call(rt, L, "rightAnalog");
  return native_ok(L, 0);
}

int minimap_create(lua_State* L, GuiRuntime& rt, std::string_view) {
  const std::uint32_t id = create_widget(rt, WidgetKind::Minimap, "");
  // The first three arguments are a centre and a half size: 100, 80 and 20 give the rectangle {80,
  // 60, 120, 100}.
  const float x = number_arg(L, 1).value_or(0), y = number_arg(L, 2).value_or(0), r = number_arg(L, 3).value_or(0);
  place_widget(rt, id, {x - r, y - r, x + r, y + r});
  GuiWidget* w = find_widget(rt, id);
  w->h_anchor = parse_alignment(L, 7);
  w->v_anchor = parse_alignment(L, 8);
  std::vector<std::string> list;
  for (int i = 1; i <= lua_gettop(L); ++i) list.push_back(flash_text_from_lua(L, i));
  w->minimap_list = std::move(list);
  push_id(L, id);
  return native_ok(L, 1);
}

// Defines natives that differ only in the method name they hand on.
#define KQ_MINIMAP_METHOD(fn, method)                          \
  int fn(lua_State* L, GuiRuntime& rt, std::string_view) {     \
    call_movie_method(rt, L, method);                          \
    return native_ok(L, 0);                                    \
  }
// MinimapSetRange and MinimapUpdate are also the keys that minimap_item in draw_list.cpp looks up,
// so a change of spelling has to be made in both places.
KQ_MINIMAP_METHOD(minimap_set_range, "MinimapSetRange")
KQ_MINIMAP_METHOD(minimap_set_player_location, "MinimapSetPlayerLocation")
KQ_MINIMAP_METHOD(minimap_set_rotation, "MinimapSetRotation")
KQ_MINIMAP_METHOD(minimap_set_focus_location, "MinimapSetFocusLocation")
KQ_MINIMAP_METHOD(minimap_update, "MinimapUpdate")
KQ_MINIMAP_METHOD(minimap_add_objective, "MinimapAddObjective")
KQ_MINIMAP_METHOD(minimap_remove_objective, "MinimapRemoveObjective")
#undef KQ_MINIMAP_METHOD

int add_pda_map_blips(lua_State* L, GuiRuntime& rt, std::string_view) {
  // Goes through the list twice: first to describe the blips for the log line, then to record
  // them. Entries that are not tables are passed over both times.
  const bool has_list = lua_gettop(L) >= 2 && lua_type(L, 2) == LUA_TTABLE;
  std::vector<std::string> descriptions;
  if (has_list) {
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {
      if (lua_type(L, -1) == LUA_TTABLE) descriptions.push_back(describe_blip(L, -1));
      lua_pop(L, 1);
    }
  }
  // Written before the widget is looked up, so a call for an unknown widget leaves its line as
  // well.
  rt.errors.push_back(kq::format("AddPdaMapBlips({}): {} blips {}", id_arg(L, 1), descriptions.size(),
                                 kq::join_texts(descriptions, " ")));
  GuiWidget* w = lua_gettop(L) >= 2 ? find_widget(rt, id_arg(L, 1)) : nullptr;
  if (!w || !has_list) return native_ok(L, 0);
  lua_pushnil(L);
  while (lua_next(L, 2) != 0) {
    if (lua_type(L, -1) == LUA_TTABLE) {
      auto args = blip_args(L, -1);
      // A blip is remembered under its first traversed value when that is a string; without one it
      // is still sent but not stored. The map gets a copy here because args is moved into the call
      // just below.
      if (!args.empty() && std::holds_alternative<std::string>(args.front()))
        w->pda_blips.insert_or_assign(std::get<std::string>(args.front()), args);
      w->flash_calls.push_back({"AddBlip", std::move(args)});
    }
    lua_pop(L, 1);
  }
  return native_ok(L, 0);
}

// Sends an update only when the blip differs from the one stored under the same key, so a script
// may call this repeatedly without filling the queue. Blips whose first value is not a string
// share the empty key and are compared with one another.
int update_pda_blip(lua_State* L, GuiRuntime& rt, std::string_view) {
  GuiWidget* w = lua_gettop(L) >= 2 ? find_widget(rt, id_arg(L, 1)) : nullptr;
  if (!w || lua_type(L, 2) != LUA_TTABLE) return native_ok(L, 0);
  auto args = blip_args(L, 2);
  std::string key;
  if (!args.empty() && std::holds_alternative<std::string>(args.front())) key = std::get<std::string>(args.front());
  auto it = w->pda_blips.find(key);
  if (it != w->pda_blips.end() && it->second == args) return native_ok(L, 0);
  w->pda_blips.insert_or_assign(key, args);
  w->flash_calls.push_back({"UpdateBlip", std::move(args)});
  return native_ok(L, 0);
}

int remove_pda_blip(lua_State* L, GuiRuntime& rt, std::string_view) {
  GuiWidget* w = lua_gettop(L) >= 2 ? find_widget(rt, id_arg(L, 1)) : nullptr;
  if (!w) return native_ok(L, 0);
  // Forgetting the blip lets a later update with the same values be sent again. The removal
  // request is queued even for a key that was not stored.
  if (lua_type(L, 2) == LUA_TSTRING) w->pda_blips.erase(*read_string(L, 2));
  w->flash_calls.push_back({"RemoveBlip", {flash_arg_from_lua(L, 2)}});
  return native_ok(L, 0);
}

}  // namespace kq::game::gui::natives
