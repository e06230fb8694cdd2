/*
 * Installs the GUI functions that Lua scripts call and ties them to one shared GuiRuntime.
 * register_gui_natives creates the runtime and runs fill in a protected call; fill builds the
 * _GuiInternal table from the name table, adds a few functions to the Gui, Player and String
 * globals, and attaches the runtime to the Lua state as its last step. Each lookup of a name that
 * _GuiInternal lacks is recorded and answered with a neutral function, so a script can go on after
 * calling something that has no implementation.
 */
#include "kq-game/gui/gui_natives.hpp"

#include <array>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/gui/native_list.hpp"
#include "kq-game/gui/protected_call.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game::gui {

namespace {

namespace n = natives;

// Maps the names scripts use to their functions. Several names may share one function, as the
// plain and the corrected location do. The array's size is fixed by kGuiNativeCount: an entry too
// many does not compile, while one too few leaves a default entry at the end that fill would still
// register, so the count must change with the list.
constexpr std::array<GuiNativeEntry, kGuiNativeCount> kNatives = {{
    {"CreateWidget", n::create_widget_native},
    {"CreateImageWidget", n::create_image_widget},
    {"CreateTextWidget", n::create_text_widget},
    {"CreateSpriteWidget", n::create_sprite_widget},
    {"CreateFlashWidget", n::create_flash_widget},
    {"CreateMovieWidget", n::create_movie_widget},
    {"DeleteWidget", n::delete_widget_native},
    {"ActivateWidget", n::activate_widget},
    {"SetWidgetVisible", n::set_widget_visible},
    {"GetWidgetVisible", n::get_widget_visible},
    {"SetWidgetSleep", n::set_widget_sleep},
    {"GetWidgetSleep", n::get_widget_sleep},
    {"SetWidgetLocation", n::set_widget_location},
    {"GetWidgetLocation", n::get_widget_location},
    {"SetWidgetCorrectedLocation", n::set_widget_location},
    {"GetWidgetCorrectedLocation", n::get_widget_location},
    {"SetWidgetColor", n::set_widget_color},
    {"GetWidgetColor", n::get_widget_color},
    {"SetWidgetAnchoring", n::set_widget_anchoring},
    {"GetWidgetAnchoring", n::get_widget_anchoring},
    {"CorrectWidgetForResolution", n::correct_widget_for_resolution},
    {"AddWidgetChild", n::add_widget_child},
    {"SetWidgetChild", n::add_widget_child},
    {"RemoveWidgetChild", n::remove_widget_child},
    {"RemoveAllWidgetChildren", n::remove_all_widget_children},
    {"GetWidgetChildren", n::get_widget_children},
    {"PushWidgetToFront", n::push_widget_to_front},
    {"PushWidgetToBack", n::push_widget_to_back},
    {"SetWidgetUpdateCallback", n::set_widget_update_callback},
    {"InterpolateWidget", n::interpolate_widget},
    {"SetImageTexture", n::set_image_texture},
    {"SetSpriteTexture", n::set_image_texture},
    {"SetImageTextureCoordinates", n::set_image_texture_coordinates},
    {"GetImageTextureCoordinates", n::get_image_texture_coordinates},
    {"SetImageRotation", n::set_image_rotation},
    {"GetImageRotation", n::get_image_rotation},
    {"SetImageTiling", n::set_image_tiling},
    {"SetImagePieSliceRender", n::set_image_pie_slice_render},
    {"DisableImagePieSliceRender", n::disable_image_pie_slice_render},
    {"SetImageTextureTransience", n::no_op},
    {"SplitText", n::split_text},
    {"AnimateText", n::animate_text},
    {"HaltTextAnimation", n::no_op},
    {"AnimateSprite", n::animate_sprite},
    {"HaltSpriteAnimation", n::halt_sprite_animation},
    {"SetImageClockAnimation", n::set_image_clock_animation},
    {"SetImageClockCallback", n::no_op},
    {"GetImageClockElapsed", n::get_image_clock_elapsed},
    {"SetWidgetViewport", n::no_op},
    {"SetWidgetIgnoresPause", n::no_op},
    {"SetWidgetFullscreen", n::set_widget_fullscreen},
    {"SetWidgetHighlightable", n::no_op},
    {"SetWidgetUseNewRescale", n::no_op},
    {"SetFlashCallback", n::set_flash_callback},
    {"SetFlashTesselationAllowed", n::no_op},
    {"PlayFlash", n::play_flash},
    {"PauseFlash", n::pause_flash},
    {"RestartFlash", n::restart_flash},
    {"PlayMovie", n::play_movie},
    {"AddPdaMapBlips", n::add_pda_map_blips},
    {"UpdatePdaBlip", n::update_pda_blip},
    {"RemovePdaBlip", n::remove_pda_blip},
    {"SetMovieEndCallback", n::set_movie_end_callback},
    {"PauseMovie", n::no_op},
    {"StopMovie", n::stop_movie},
    {"SetMinimapBorder", n::no_op},
    {"SetMinimapOwner", n::no_op},
    {"SetSpriteTextureSize", n::set_sprite_texture_size},
    {"SetSpriteFrameSize", n::set_sprite_frame_size},
    {"SetSpriteFrame", n::set_sprite_frame},
    {"SetTextText", n::set_text_text},
    {"GetTextText", n::get_text_text},
    {"SetTextFont", n::set_text_font},
    {"SetTextScale", n::set_text_scale},
    {"GetTextScale", n::get_text_scale},
    {"SetTextJustification", n::set_text_justification},
    {"GetTextJustification", n::get_text_justification},
    {"SetTextWrapping", n::set_text_wrapping},
    {"GetTextWidth", n::get_text_width},
    {"GetTextHeight", n::get_text_height},
    {"SetFlashSwfFile", n::set_flash_swf_file},
    {"SendFlashLeftAnalogInput", n::send_flash_left_analog_input},
    {"SendFlashRightAnalogInput", n::send_flash_right_analog_input},
    {"CallFlashScriptFunction", n::call_flash_script_function},
    {"SetMovieFile", n::set_movie_file},
    {"MinimapSetRange", n::minimap_set_range},
    {"MinimapSetPlayerLocation", n::minimap_set_player_location},
    {"MinimapSetRotation", n::minimap_set_rotation},
    {"MinimapSetFocusLocation", n::minimap_set_focus_location},
    {"MinimapUpdate", n::minimap_update},
    {"MinimapAddObjective", n::minimap_add_objective},
    {"MinimapRemoveObjective", n::minimap_remove_objective},
    {"MinimapCreate", n::minimap_create},
}};

// The closure holds a share of the runtime, which therefore lives at least as long as the closure
// does. The name is kept as a bare pointer and must outlive it too; the literals in kNatives do.
NativeBody bind(const std::shared_ptr<GuiRuntime>& rt, GuiNativeFn fn, const char* name) {
  return [rt, fn, name](lua_State* L) -> int { return fn(L, *rt, name); };
}

// The neutral functions that `_GuiInternal` answers for a name it lacks.
NativeBody neutral_for(const std::shared_ptr<GuiRuntime>& rt, std::string_view key) {
  // The prefix decides what a script gets back. A name such as "CreateFoo" makes a real plain
  // widget, so the id returned works with the other natives; "Get" names answer 0, "Is" names
  // false, and the rest return no values.
  if (key.starts_with("Create")) {
    return [rt](lua_State* L) -> int {
      natives::push_id(L, create_widget(*rt, WidgetKind::Widget, ""));
      return native_ok(L, 1);
    };
  }
  if (key.starts_with("Get")) {
    return [](lua_State* L) -> int {
      lua_pushnumber(L, 0);
      return native_ok(L, 1);
    };
  }
  if (key.starts_with("Is")) {
    return [](lua_State* L) -> int {
      lua_pushboolean(L, 0);
      return native_ok(L, 1);
    };
  }
  return [](lua_State* L) -> int { return native_ok(L, 0); };
}

// Serves as the __index function, so argument 1 is the table and argument 2 the missing key. The
// function it builds is not stored in the table, so the next access to the same name comes through
// here again.
NativeBody missing_native_index(std::shared_ptr<GuiRuntime> rt) {
  return [rt](lua_State* L) -> int {
    std::string key = lua_type(L, 2) == LUA_TSTRING ? *read_string(L, 2) : value_text(L, 2);
    rt->missing_natives.insert(key);
    if (auto r = wrap_native(L, neutral_for(rt, key)); !r) return gui_native_fail(L, "_GuiInternal", r.error());
    return native_ok(L, 1);
  };
}

// The global table `name` when it is a plain table; otherwise a new one stored in its place
// (a neutral stub carries a metatable and is replaced).
void push_plain_global(lua_State* L, const char* name) {
  // Leaves exactly one table on the stack, which the caller pops. Raw access is used so that a
  // metatable on the globals cannot run code or supply a value.
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_type(L, -1) == LUA_TTABLE) {
    // When there is no metatable, lua_getmetatable pushes nothing and the table found is already
    // on top, ready to be returned. Otherwise the metatable and then the old value are popped
    // before the new table is made.
    if (!lua_getmetatable(L, -1)) return;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, name);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

// Runs under protect, since the Lua calls here can raise, for example when memory runs out. The
// order matters at the end: an error in any registration returns before the runtime is attached.
std::expected<void, std::string> fill(lua_State* L, const std::shared_ptr<GuiRuntime>& rt) {
  // A fresh table replaces whatever the registry held under this key, so a second registration
  // starts without the earlier callbacks.
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kGuiCallbacksKey);

  lua_newtable(L);
  int table = lua_gettop(L);
  for (const auto& e : kNatives) {
    if (auto r = set_native(L, table, e.name, bind(rt, e.fn, e.name)); !r) return r;
  }
  lua_pushnumber(L, 1);
  lua_setfield(L, table, "nVersion");
  // Lua consults __index just for absent keys, so the natives and nVersion set above are found
  // directly and never reach the fallback.
  lua_newtable(L);
  if (auto r = set_native(L, -1, "__index", missing_native_index(rt)); !r) return r;
  lua_setmetatable(L, table);
  lua_pushliteral(L, "_GuiInternal");
  lua_pushvalue(L, table);
  lua_rawset(L, LUA_GLOBALSINDEX);
  lua_pop(L, 1);

  // From here on functions are added to tables that other code may also fill; an existing plain
  // table keeps its other entries.
  push_plain_global(L, "Gui");
  if (auto r = set_native(L, -1, "GetReticlePosition", [rt](lua_State* L) {
        lua_pushnumber(L, rt->reticle[0]);
        lua_pushnumber(L, rt->reticle[1]);
        return native_ok(L, 2);
      });
      !r) {
    return r;
  }
  if (auto r = set_native(L, -1, "IsXboxController", [rt](lua_State* L) {
        lua_pushboolean(L, rt->xbox_controller ? 1 : 0);
        return native_ok(L, 1);
      });
      !r) {
    return r;
  }
  lua_pop(L, 1);
  push_plain_global(L, "Player");
  if (auto r = set_native(L, -1, "GetCameraXZHeading", [rt](lua_State* L) {
        lua_pushnumber(L, rt->camera_xz_heading);
        return native_ok(L, 1);
      });
      !r) {
    return r;
  }
  lua_pop(L, 1);
  push_plain_global(L, "String");
  if (auto r = set_native(L, -1, "GetHash", [](lua_State* L) {
        // The type test keeps numbers out, which Lua would otherwise be ready to treat as strings;
        // anything but a string gives nil.
        if (lua_type(L, 1) == LUA_TSTRING) lua_pushnumber(L, assets::hash_name(*read_string(L, 1)));
        else lua_pushnil(L);
        return native_ok(L, 1);
      });
      !r) {
    return r;
  }
  lua_pop(L, 1);
  set_gui_runtime(L, rt);
  return {};
}

}  // namespace

std::span<const GuiNativeEntry> gui_native_table() { return kNatives; }

// Puts the native's name in front, so a script sees "SetFlashCallback: " followed by the message.
int gui_native_fail(lua_State* L, std::string_view name, std::string_view message) {
  std::string text(name);
  text += ": ";
  text += message;
  return native_fail(L, text);
}

// Failure can arrive in two ways: an error raised by Lua ends the protected call and comes back in
// outer, while one that fill returns is carried out of the lambda through inner. Both have to be
// checked before the runtime is handed over.
std::expected<std::shared_ptr<GuiRuntime>, std::string> register_gui_natives(lua_State* L) {
  auto rt = std::make_shared<GuiRuntime>();
  StackGuard guard(L);
  std::expected<void, std::string> inner;
  auto outer = protect(L, [&](lua_State* L) -> int {
    inner = fill(L, rt);
    return 0;
  });
  if (!outer) return std::unexpected(outer.error());
  if (!inner) return std::unexpected(inner.error());
  return rt;
}

}  // namespace kq::game::gui
