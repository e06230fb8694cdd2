// InterpolateWidget and the sprite animation natives: they store the animation's parameters;
// the runtime's tick advances them.
#include "kq-game/gui/gui_natives.hpp"
#include "kq-game/gui/native_list.hpp"
#include "kq-game/host/lua_host.hpp"

namespace kq::game::gui::natives {

// Takes the widget's present rectangle, colour, uv and rotation as the start and the Lua arguments
// as the target. A call made while an earlier interpolation runs therefore starts from wherever
// that one has brought the widget.
int interpolate_widget(lua_State* L, GuiRuntime& rt, std::string_view name) {
  const std::uint32_t id = id_arg(L, 1);
  const GuiWidget* w = find_widget(rt, id);
  if (!w) return native_ok(L, 0);
  Interpolation st;
  st.start_rect = widget_screen_rect(rt, id);
  st.start_colour = w->colour;
  st.start_uv = w->uv;
  st.start_rotation = w->rotation;
  // Absent, negative and NaN durations all become 0, because the comparison below is false for
  // each of them.
  const float duration = number_arg(L, 2).value_or(0);
  st.duration = duration > 0 ? duration : 0;
  const float left = number_arg(L, 3).value_or(st.start_rect[0]);
  const float top = number_arg(L, 4).value_or(st.start_rect[1]);
  auto right = number_arg(L, 5), bottom = number_arg(L, 6);
  if (right && bottom) {
    st.target_rect = {left, top, *right, *bottom};
  } else {
    // Unless both right and bottom are given, the widget keeps its size and just moves. A start of
    // {10, 10, 110, 60} with left 50 and no top gives {50, 10, 150, 60}.
    st.target_rect = {left, top, left + (st.start_rect[2] - st.start_rect[0]),
                      top + (st.start_rect[3] - st.start_rect[1])};
  }
  for (int i = 0; i < 4; ++i) {
    // A negative or absent number leaves that uv component without a target.
    if (auto v = number_arg(L, 7 + i); v && *v >= 0) st.uv_target[i] = *v;
  }
  std::array<std::optional<float>, 4> colour{number_arg(L, 13), number_arg(L, 14), number_arg(L, 15), number_arg(L, 16)};
  if (colour[0] && colour[1] && colour[2] && colour[3]) {
    st.colour_present = true;
    st.colour_target = {*colour[0], *colour[1], *colour[2], *colour[3]};
  }
  if (auto target = number_arg(L, 17)) {
    // The sign of argument 18 forces the direction of the turn. From 350 to 10, d is -340; a
    // positive direction makes it 20, so the target is stored as 370 and not wrapped back to 10.
    float d = *target - st.start_rotation;
    if (auto dir = number_arg(L, 18)) {
      if (d < 0 && *dir > 0) d += 360;
      else if (d > 0 && *dir < 0) d -= 360;
    }
    st.rotation_present = true;
    st.rotation_target = st.start_rotation + d;
  }
  const float elapsed = number_arg(L, 19).value_or(0);
  st.elapsed = elapsed > 0 ? elapsed : 0;

  // Registered before the widget is touched, so a failure here leaves the running interpolation in
  // place.
  auto number = register_callback(rt, L, 11, 12);
  if (!number) return gui_native_fail(L, name, number.error());
  st.completion = *number;
  GuiWidget* target = find_widget(rt, id);
  // The replaced interpolation's completion never runs.
  std::optional<Interpolation> old = std::exchange(target->interpolation, std::move(st));
  if (old && old->completion) {
    if (auto r = remove_callback(L, *old->completion); !r) return gui_native_fail(L, name, r.error());
  }
  return native_ok(L, 0);
}

int animate_sprite(lua_State* L, GuiRuntime& rt, std::string_view) {
  if (GuiWidget* w = find_widget(rt, id_arg(L, 1))) {
    w->sprite_animation = SpriteAnimation{id_arg(L, 2), id_arg(L, 3), number_arg(L, 4).value_or(0), 0, flag_arg(L, 5)};
    w->sprite_frame = w->sprite_animation->first;
  }
  return native_ok(L, 0);
}

int halt_sprite_animation(lua_State* L, GuiRuntime& rt, std::string_view) {
  // The sprite keeps the frame it had reached; just the animation is dropped.
  if (GuiWidget* w = find_widget(rt, id_arg(L, 1))) w->sprite_animation.reset();
  return native_ok(L, 0);
}

}  // namespace kq::game::gui::natives
