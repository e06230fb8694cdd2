/*
 * Declares the functions behind the GUI's script calls, grouped by what they work on, plus a
 * helper that pushes ids. They share one signature, so a single table can hold pointers to all the
 * natives. Each gets the Lua state, the GUI runtime and a name from its caller instead of looking
 * them up through globals. Ids go to Lua as numbers; with Lua's usual double, every 32-bit id is
 * held exactly, so it comes back unchanged.
 */
#pragma once
// The natives behind `_GuiInternal`, by group; the table that binds them is in gui_natives.cpp.
#include <string_view>

#include <lua5.1/lua.hpp>

#include "kq-game/gui/gui_runtime.hpp"

namespace kq::game::gui::natives {

// The two extra parameters mean a native is not a lua_CFunction and cannot be registered with Lua
// directly: a function of Lua's own type has to supply the runtime and the name. The name is a
// view, so a native that keeps it after returning must copy it. The macro leaves out the
// semicolon, which each use adds, and is undefined after the list so that it does not reach the
// files that include this header. A change to the signature here changes all the declarations at
// once, and the definitions and the binding table must follow.
#define KQ_GUI_NATIVE(n) int n(lua_State* L, GuiRuntime& rt, std::string_view name)
// Widgets: creating, arranging, placement, appearance, texts, images, sprites, movies.
KQ_GUI_NATIVE(create_widget_native);
KQ_GUI_NATIVE(create_image_widget);
KQ_GUI_NATIVE(create_text_widget);
KQ_GUI_NATIVE(create_sprite_widget);
KQ_GUI_NATIVE(create_flash_widget);
KQ_GUI_NATIVE(create_movie_widget);
KQ_GUI_NATIVE(delete_widget_native);
KQ_GUI_NATIVE(activate_widget);
KQ_GUI_NATIVE(set_widget_visible);
KQ_GUI_NATIVE(get_widget_visible);
KQ_GUI_NATIVE(set_widget_sleep);
KQ_GUI_NATIVE(get_widget_sleep);
KQ_GUI_NATIVE(set_widget_location);
KQ_GUI_NATIVE(get_widget_location);
KQ_GUI_NATIVE(set_widget_color);
KQ_GUI_NATIVE(get_widget_color);
KQ_GUI_NATIVE(set_widget_anchoring);
KQ_GUI_NATIVE(get_widget_anchoring);
KQ_GUI_NATIVE(correct_widget_for_resolution);
KQ_GUI_NATIVE(add_widget_child);
KQ_GUI_NATIVE(remove_widget_child);
KQ_GUI_NATIVE(remove_all_widget_children);
KQ_GUI_NATIVE(get_widget_children);
KQ_GUI_NATIVE(push_widget_to_front);
KQ_GUI_NATIVE(push_widget_to_back);
KQ_GUI_NATIVE(set_widget_update_callback);
KQ_GUI_NATIVE(set_widget_fullscreen);
KQ_GUI_NATIVE(set_image_texture);
KQ_GUI_NATIVE(set_image_texture_coordinates);
KQ_GUI_NATIVE(get_image_texture_coordinates);
KQ_GUI_NATIVE(set_image_rotation);
KQ_GUI_NATIVE(get_image_rotation);
KQ_GUI_NATIVE(set_image_tiling);
KQ_GUI_NATIVE(set_image_pie_slice_render);
KQ_GUI_NATIVE(disable_image_pie_slice_render);
KQ_GUI_NATIVE(set_image_clock_animation);
KQ_GUI_NATIVE(get_image_clock_elapsed);
KQ_GUI_NATIVE(animate_text);
KQ_GUI_NATIVE(set_sprite_texture_size);
KQ_GUI_NATIVE(set_sprite_frame_size);
KQ_GUI_NATIVE(set_sprite_frame);
KQ_GUI_NATIVE(set_text_text);
KQ_GUI_NATIVE(get_text_text);
KQ_GUI_NATIVE(set_text_font);
KQ_GUI_NATIVE(set_text_scale);
KQ_GUI_NATIVE(get_text_scale);
KQ_GUI_NATIVE(set_text_justification);
KQ_GUI_NATIVE(get_text_justification);
KQ_GUI_NATIVE(set_text_wrapping);
KQ_GUI_NATIVE(set_movie_file);
KQ_GUI_NATIVE(play_movie);
KQ_GUI_NATIVE(stop_movie);
KQ_GUI_NATIVE(set_movie_end_callback);
KQ_GUI_NATIVE(no_op);
// Text measurement and splitting.
KQ_GUI_NATIVE(get_text_width);
KQ_GUI_NATIVE(get_text_height);
KQ_GUI_NATIVE(split_text);
// Flash widgets.
KQ_GUI_NATIVE(set_flash_swf_file);
KQ_GUI_NATIVE(restart_flash);
KQ_GUI_NATIVE(play_flash);
KQ_GUI_NATIVE(pause_flash);
KQ_GUI_NATIVE(set_flash_callback);
KQ_GUI_NATIVE(call_flash_script_function);
KQ_GUI_NATIVE(send_flash_left_analog_input);
KQ_GUI_NATIVE(send_flash_right_analog_input);
// The minimap.
KQ_GUI_NATIVE(minimap_create);
KQ_GUI_NATIVE(minimap_set_range);
KQ_GUI_NATIVE(minimap_set_player_location);
KQ_GUI_NATIVE(minimap_set_rotation);
KQ_GUI_NATIVE(minimap_set_focus_location);
KQ_GUI_NATIVE(minimap_update);
KQ_GUI_NATIVE(minimap_add_objective);
KQ_GUI_NATIVE(minimap_remove_objective);
// PDA map blips.
KQ_GUI_NATIVE(add_pda_map_blips);
KQ_GUI_NATIVE(update_pda_blip);
KQ_GUI_NATIVE(remove_pda_blip);
// Interpolation and sprite animation.
KQ_GUI_NATIVE(interpolate_widget);
KQ_GUI_NATIVE(animate_sprite);
KQ_GUI_NATIVE(halt_sprite_animation);
#undef KQ_GUI_NATIVE

// Pushes an id: Lua 5.1 has one number type, so every id is a number.
void push_id(lua_State* L, std::uint32_t id);

}  // namespace kq::game::gui::natives
