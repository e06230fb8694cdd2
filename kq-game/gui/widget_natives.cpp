// The widget natives: each reads its arguments by the lenient forms (a wrong type takes the
// default, an id that names no widget does nothing and gives the neutral result).
#include <algorithm>

#include "kq-game/gui/gui_natives.hpp"
#include "kq-game/gui/native_list.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game::gui::natives {

namespace {

// Shared body of the creation natives: argument 1 is passed on as text, or an empty one if it is
// missing. The new widget starts inactive, so a script has to activate it afterwards.
int create_kind(lua_State* L, GuiRuntime& rt, WidgetKind kind) {
  std::uint32_t id = create_widget(rt, kind, text_arg(L, 1).value_or(""));
  find_widget(rt, id)->inactive = true;
  push_id(L, id);
  return native_ok(L, 1);
}

// Null when the argument names no widget, so callers must test the pointer before they use it.
GuiWidget* widget_at(lua_State* L, GuiRuntime& rt, int index = 1) { return find_widget(rt, id_arg(L, index)); }

// The length of the list is also the number of Lua results, so a getter must give lists of the
// same length for known and unknown ids.
int push_numbers(lua_State* L, std::initializer_list<double> values) {
  for (double v : values) lua_pushnumber(L, v);
  return native_ok(L, static_cast<int>(values.size()));
}

int push_bool(lua_State* L, bool b) {
  lua_pushboolean(L, b ? 1 : 0);
  return native_ok(L, 1);
}

// The flag is written to every widget in the set widget_descendants gives. That lets the getters
// read a single widget's own flag without walking the tree.
void set_flag_down(GuiRuntime& rt, std::uint32_t id, bool GuiWidget::*field, bool value) {
  for (std::uint32_t d : widget_descendants(rt, id)) find_widget(rt, d)->*field = value;
}

// Moves the whole set as one block, in the order widget_descendants lists it. With a draw order of
// 1, 2, 3, 4 and the set 2, 3, the front gives 1, 4, 2, 3 and the back gives 2, 3, 1, 4. The front
// is the end of the list.
void move_in_draw_order(GuiRuntime& rt, std::uint32_t id, bool front) {
  auto set = widget_descendants(rt, id);
  if (set.empty()) return;
  // The old entries go first, so that no id stands in the draw order twice after the insert.
  std::erase_if(rt.draw_order, [&](std::uint32_t d) { return std::find(set.begin(), set.end(), d) != set.end(); });
  if (front) rt.draw_order.insert(rt.draw_order.end(), set.begin(), set.end());
  else rt.draw_order.insert(rt.draw_order.begin(), set.begin(), set.end());
}

}  // namespace

// Lua 5.1 numbers are doubles by default, which hold every 32-bit id exactly.
void push_id(lua_State* L, std::uint32_t id) { lua_pushnumber(L, static_cast<double>(id)); }

int create_widget_native(lua_State* L, GuiRuntime& rt, std::string_view) { return create_kind(L, rt, WidgetKind::Widget); }
int create_image_widget(lua_State* L, GuiRuntime& rt, std::string_view) { return create_kind(L, rt, WidgetKind::Image); }
int create_text_widget(lua_State* L, GuiRuntime& rt, std::string_view) { return create_kind(L, rt, WidgetKind::Text); }
int create_sprite_widget(lua_State* L, GuiRuntime& rt, std::string_view) { return create_kind(L, rt, WidgetKind::Sprite); }
int create_flash_widget(lua_State* L, GuiRuntime& rt, std::string_view) { return create_kind(L, rt, WidgetKind::Flash); }
int create_movie_widget(lua_State* L, GuiRuntime& rt, std::string_view) { return create_kind(L, rt, WidgetKind::Movie); }

int delete_widget_native(lua_State* L, GuiRuntime& rt, std::string_view) {
  delete_widget(rt, id_arg(L, 1));
  return native_ok(L, 0);
}

int activate_widget(lua_State* L, GuiRuntime& rt, std::string_view) {
  // A call without a second argument activates the widget. An explicit nil is not "none" and goes
  // through flag_arg like any other value.
  if (GuiWidget* w = widget_at(L, rt)) w->inactive = lua_isnone(L, 2) ? false : !flag_arg(L, 2);
  return native_ok(L, 0);
}

// Reaches down the tree through set_flag_down, unlike activation and fullscreen, which change one
// widget only.
int set_widget_visible(lua_State* L, GuiRuntime& rt, std::string_view) {
  set_flag_down(rt, id_arg(L, 1), &GuiWidget::visible, flag_arg(L, 2));
  return native_ok(L, 0);
}

int get_widget_visible(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  // An unknown id reads as not visible.
  return push_bool(L, w && w->visible);
}

int set_widget_sleep(lua_State* L, GuiRuntime& rt, std::string_view) {
  set_flag_down(rt, id_arg(L, 1), &GuiWidget::sleeping, flag_arg(L, 2));
  return native_ok(L, 0);
}

int get_widget_sleep(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  return push_bool(L, w && w->sleeping);
}

int set_widget_fullscreen(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) w->fullscreen = flag_arg(L, 2);
  return native_ok(L, 0);
}

int add_widget_child(lua_State* L, GuiRuntime& rt, std::string_view) {
  attach_widget(rt, id_arg(L, 1), id_arg(L, 2));
  return native_ok(L, 0);
}

int remove_widget_child(lua_State* L, GuiRuntime& rt, std::string_view) {
  detach_widget(rt, id_arg(L, 1), id_arg(L, 2));
  return native_ok(L, 0);
}

int remove_all_widget_children(lua_State* L, GuiRuntime& rt, std::string_view) {
  std::uint32_t parent = id_arg(L, 1);
  if (const GuiWidget* w = find_widget(rt, parent)) {
    // A copy, because detaching can change the parent's own list while the loop runs over it.
    const std::vector<std::uint32_t> children = w->children;
    for (std::uint32_t c : children) detach_widget(rt, parent, c);
  }
  return native_ok(L, 0);
}

// Returns two values: an array of child ids counted from 1, and its length. An unknown id gives an
// empty table and 0.
int get_widget_children(lua_State* L, GuiRuntime& rt, std::string_view) {
  std::vector<std::uint32_t> children;
  if (const GuiWidget* w = widget_at(L, rt)) children = w->children;
  lua_createtable(L, static_cast<int>(children.size()), 0);
  for (size_t i = 0; i < children.size(); ++i) {
    push_id(L, children[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  lua_pushnumber(L, static_cast<double>(children.size()));
  return native_ok(L, 2);
}

int push_widget_to_front(lua_State* L, GuiRuntime& rt, std::string_view) {
  move_in_draw_order(rt, id_arg(L, 1), true);
  return native_ok(L, 0);
}

int push_widget_to_back(lua_State* L, GuiRuntime& rt, std::string_view) {
  move_in_draw_order(rt, id_arg(L, 1), false);
  return native_ok(L, 0);
}

// Replaces the per-widget update callback: the old one is removed before the new one is registered
// from arguments 2 and 3. If the registration fails, the widget is left with no update callback.
int set_widget_update_callback(lua_State* L, GuiRuntime& rt, std::string_view name) {
  const std::uint32_t id = id_arg(L, 1);
  if (GuiWidget* w = find_widget(rt, id); w && w->update_callback) {
    const std::uint32_t old = *w->update_callback;
    // Cleared before the removal, so that a failing removal does not leave the widget holding a
    // number already given up.
    w->update_callback.reset();
    if (auto r = remove_callback(L, old); !r) return gui_native_fail(L, name, r.error());
  }
  auto number = register_callback(rt, L, 2, 3);
  if (!number) return gui_native_fail(L, name, number.error());
  if (GuiWidget* w = find_widget(rt, id)) {
    // The registration can succeed without a number, and then the widget simply has no callback.
    w->update_callback = *number;
  } else if (*number) {
    // No widget exists to own the new callback, so it is released at once; otherwise nothing would
    // hold its number.
    if (auto r = remove_callback(L, **number); !r) return gui_native_fail(L, name, r.error());
  }
  return native_ok(L, 0);
}

int set_widget_location(lua_State* L, GuiRuntime& rt, std::string_view) {
  const std::uint32_t id = id_arg(L, 1);
  // The location arguments are interpreted only when the widget exists.
  if (find_widget(rt, id)) place_widget(rt, id, location_from_args(rt, L));
  return native_ok(L, 0);
}

// Gives the computed screen rectangle, not the location as it was set: left, top, right, bottom.
int get_widget_location(lua_State* L, GuiRuntime& rt, std::string_view) {
  const Rect r = widget_screen_rect(rt, id_arg(L, 1));
  return push_numbers(L, {r[0], r[1], r[2], r[3]});
}

// Stores the screen point that the widget's anchors pick out of its present rectangle. A widget
// with a parent is left alone.
int correct_widget_for_resolution(lua_State* L, GuiRuntime& rt, std::string_view) {
  const std::uint32_t id = id_arg(L, 1);
  GuiWidget* w = find_widget(rt, id);
  if (!w || w->parent) return native_ok(L, 0);
  const Rect r = widget_screen_rect(rt, id);
  // Anchor 0 takes the near edge, 1 the middle and any other value the far edge. For the rectangle
  // 100, 50, 300, 150 with anchors 1 and 2, the point is 200, 150.
  const float x = w->h_anchor == 0 ? r[0] : w->h_anchor == 1 ? (r[0] + r[2]) * 0.5f : r[2];
  const float y = w->v_anchor == 0 ? r[1] : w->v_anchor == 1 ? (r[1] + r[3]) * 0.5f : r[3];
  // The point is fixed at the time of the call, so anchors and location should be set before it.
  w->resolution_anchor = std::array<float, 2>{x, y};
  return native_ok(L, 0);
}

int set_widget_anchoring(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) {
    w->h_anchor = parse_alignment(L, 2);
    w->v_anchor = parse_alignment(L, 3);
  }
  return native_ok(L, 0);
}

int get_widget_anchoring(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  if (!w) return push_numbers(L, {-1, -1});
  // The stored anchors 0, 1, 2 are reported as -1, 0, 1. An unknown id therefore reads like a
  // widget with both anchors at 0.
  return push_numbers(L, {w->h_anchor - 1.0, w->v_anchor - 1.0});
}

int set_widget_color(lua_State* L, GuiRuntime& rt, std::string_view) {
  // Arguments 2 to 5 are the components and argument 6 is a flag; an entry left empty means that
  // component is not to change.
  std::array<std::optional<float>, 4> c;
  for (int i = 0; i < 4; ++i) {
    // A negative number or a NaN leaves the component as it is.
    if (auto v = number_arg(L, i + 2); v && *v >= 0) c[i] = *v;
  }
  set_colour_components(rt, id_arg(L, 1), c, flag_arg(L, 6));
  return native_ok(L, 0);
}

int get_widget_color(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  // An unknown id gives 255 for all four components.
  if (!w) return push_numbers(L, {255, 255, 255, 255});
  return push_numbers(L, {w->colour[0], w->colour[1], w->colour[2], w->colour[3]});
}

int set_text_text(lua_State* L, GuiRuntime& rt, std::string_view) {
  // A missing text empties the widget's text instead of keeping the old one.
  if (GuiWidget* w = widget_at(L, rt)) w->text = text_arg(L, 2).value_or("");
  return native_ok(L, 0);
}

int get_text_text(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  // The text comes back as it was set, before the expansion that drawing and splitting apply.
  push_string(L, w ? std::string_view(w->text) : std::string_view());
  return native_ok(L, 1);
}

int set_text_font(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) w->font = text_arg(L, 2).value_or("");
  return native_ok(L, 0);
}

int set_text_scale(lua_State* L, GuiRuntime& rt, std::string_view) {
  // Without a number the scale returns to 1, the same value the getter gives for an unknown id.
  if (GuiWidget* w = widget_at(L, rt)) w->text_scale = number_arg(L, 2).value_or(1.0f);
  return native_ok(L, 0);
}

int get_text_scale(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  return push_numbers(L, {w ? w->text_scale : 1.0});
}

int set_text_justification(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) w->justification = parse_alignment(L, 2);
  return native_ok(L, 0);
}

int get_text_justification(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  const std::uint8_t j = w ? w->justification : 0;
  // 0 is left, 1 center and 2 right; any other stored value also reads as "left".
  lua_pushstring(L, j == 1 ? "center" : j == 2 ? "right" : "left");
  return native_ok(L, 1);
}

int set_text_wrapping(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) w->wrapping = flag_arg(L, 2);
  return native_ok(L, 0);
}

int animate_text(lua_State* L, GuiRuntime& rt, std::string_view) {
  // Only notes that the native was asked for; the arguments are not read and the widget does not
  // change.
  rt.missing_natives.insert("AnimateText (drawn whole)");
  return native_ok(L, 0);
}

int set_image_texture(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) {
    auto t = text_arg(L, 2);
    // An empty name counts as no texture, so a texture set here is never an empty string.
    if (t && !t->empty()) w->texture = std::move(*t);
    else w->texture.reset();
  }
  return native_ok(L, 0);
}

int set_image_texture_coordinates(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) {
    for (int i = 0; i < 4; ++i) {
      // A coordinate that is not given keeps its value: a call with only argument 2 changes uv[0]
      // and leaves the other three.
      if (auto v = number_arg(L, i + 2)) w->uv[i] = *v;
    }
  }
  return native_ok(L, 0);
}

int get_image_texture_coordinates(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  if (!w) return push_numbers(L, {0, 0, 1, 1});
  return push_numbers(L, {w->uv[0], w->uv[1], w->uv[2], w->uv[3]});
}

int set_image_rotation(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) w->rotation = number_arg(L, 2).value_or(0.0f);
  return native_ok(L, 0);
}

int get_image_rotation(lua_State* L, GuiRuntime& rt, std::string_view) {
  const GuiWidget* w = widget_at(L, rt);
  return push_numbers(L, {w ? w->rotation : 0.0});
}

int set_image_tiling(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) {
    auto x = number_arg(L, 2), y = number_arg(L, 3);
    // Both factors must be positive numbers, and a NaN fails the comparison. Anything else turns
    // tiling off, so 2 and 0 clears an earlier setting.
    if (x && y && *x > 0 && *y > 0) w->tiling = std::array<float, 2>{*x, *y};
    else w->tiling.reset();
  }
  return native_ok(L, 0);
}

int set_image_pie_slice_render(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) {
    std::vector<float> values;
    for (int i = 2; i <= lua_gettop(L); ++i) {
      // Arguments that do not read as numbers are skipped and later ones move up: 1, a table, 3 is
      // stored as 1, 3.
      if (auto v = number_arg(L, i)) values.push_back(*v);
    }
    // Stored even when no number was given. An empty list is still a set value; only the disable
    // native clears it.
    w->pie_slice = std::move(values);
  }
  return native_ok(L, 0);
}

int disable_image_pie_slice_render(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) w->pie_slice.reset();
  return native_ok(L, 0);
}

int set_image_clock_animation(lua_State* L, GuiRuntime& rt, std::string_view) {
  rt.missing_natives.insert("SetImageClockAnimation (drawn whole)");
  return native_ok(L, 0);
}

// The clock animation is only noted and never runs, so the elapsed time is constantly 0.
int get_image_clock_elapsed(lua_State* L, GuiRuntime&, std::string_view) { return push_numbers(L, {0}); }

int set_sprite_texture_size(lua_State* L, GuiRuntime& rt, std::string_view) {
  // Each size that is missing becomes 0, so both have to be passed every time.
  if (GuiWidget* w = widget_at(L, rt)) w->sprite_texture_size = {number_arg(L, 2).value_or(0), number_arg(L, 3).value_or(0)};
  return native_ok(L, 0);
}

int set_sprite_frame_size(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) w->sprite_frame_size = {number_arg(L, 2).value_or(0), number_arg(L, 3).value_or(0)};
  return native_ok(L, 0);
}

int set_sprite_frame(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) w->sprite_frame = id_arg(L, 2);
  return native_ok(L, 0);
}

int set_movie_file(lua_State* L, GuiRuntime& rt, std::string_view) {
  // An argument that gives no text clears the file.
  if (GuiWidget* w = widget_at(L, rt)) w->movie_file = text_arg(L, 2);
  return native_ok(L, 0);
}

int play_movie(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = widget_at(L, rt)) {
    w->movie_playing = true;
    // The end callback is queued as soon as the movie is started, not when it would end. Taking it
    // out of the widget makes it fire once: a second play queues nothing until a script sets a new
    // one.
    if (auto cb = std::exchange(w->movie_end_callback, std::nullopt)) rt.pending.push_back({*cb, {}});
  }
  return native_ok(L, 0);
}

int stop_movie(lua_State* L, GuiRuntime& rt, std::string_view) {
  // Leaves an end callback that is still set in place.
  if (GuiWidget* w = widget_at(L, rt)) w->movie_playing = false;
  return native_ok(L, 0);
}

// Registers the new callback before it gives up the old one, so a failed registration leaves the
// widget's present callback untouched. The update callback uses the opposite order.
int set_movie_end_callback(lua_State* L, GuiRuntime& rt, std::string_view name) {
  const std::uint32_t id = id_arg(L, 1);
  auto number = register_callback(rt, L, 2, 3);
  if (!number) return gui_native_fail(L, name, number.error());
  GuiWidget* w = find_widget(rt, id);
  // The one callback nobody will own afterwards. If the widget held 5 and the new number is 9, the
  // widget gets 9 and 5 is dropped; with no such widget, 9 itself is dropped.
  std::optional<std::uint32_t> drop;
  if (w) drop = std::exchange(w->movie_end_callback, *number);
  else drop = *number;
  if (drop) {
    if (auto r = remove_callback(L, *drop); !r) return gui_native_fail(L, name, r.error());
  }
  return native_ok(L, 0);
}

// Accepts any arguments and returns nothing to the script.
int no_op(lua_State* L, GuiRuntime&, std::string_view) { return native_ok(L, 0); }

}  // namespace kq::game::gui::natives
