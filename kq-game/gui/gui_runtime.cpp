/*
 * Keeps the widgets in a map by id and the scripts' callbacks in a registry table by number, so
 * that both sides refer to each other through plain integers. Natives change the store between
 * ticks: they create, attach, place and colour widgets, or queue Flash calls that
 * drain_flash_calls later moves out. tick_gui_runtime then advances sprites and interpolations,
 * gathers the callbacks that are due, and runs them through invoke_callback once the loops over
 * the widgets are over. A widget's place on the canvas is worked out on demand from its stored
 * rectangle and its parents' movement, so place_widget, attach_widget and detach_widget must keep
 * rect and parent_origin in step.
 */
#include "kq-game/gui/gui_runtime.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <functional>
#include <new>

#include "kq-core/ascii.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/utf8.hpp"
#include "kq-game/gui/protected_call.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game::gui {

namespace {

// Both names live in the registry: the first holds the userdata with the runtime, the second the
// metatable by which gui_runtime_of recognises that userdata.
constexpr const char* kRuntimeKey = "kq_gui_runtime";
constexpr const char* kRuntimeBoxMeta = "kq_gui_runtime_box";

using RuntimeBox = std::shared_ptr<GuiRuntime>;

// Runs as the box's __gc. It destroys just the shared_ptr inside the userdata, giving up one share
// of the runtime; the memory block belongs to Lua, which frees it itself.
int runtime_box_gc(lua_State* L) {
  auto* box = static_cast<RuntimeBox*>(lua_touserdata(L, 1));
  if (box) box->~RuntimeBox();
  return 0;
}

// Pushes the callbacks table, making it when the registry has none.
void push_callbacks(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kGuiCallbacksKey);
  if (lua_type(L, -1) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  // lua_setfield pops the value it stores, so a second reference is pushed first and the table
  // stays on top for the caller.
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kGuiCallbacksKey);
}

// Looks up the {function, owner} entry, pushes the function, the owner if there is one, then
// whatever push_args adds, and returns the results as values independent of the stack. push_args
// must return the number of values it pushed, because that count goes into the call. A number
// without an entry, such as a removed callback, gives an empty list and no error.
std::expected<std::vector<HudValue>, std::string> invoke_with(lua_State* L, std::uint32_t number,
                                                              const std::function<int(lua_State*)>& push_args) {
  StackGuard guard(L);
  lua_getfield(L, LUA_REGISTRYINDEX, kGuiCallbacksKey);
  if (lua_type(L, -1) != LUA_TTABLE) return std::vector<HudValue>{};
  lua_rawgeti(L, -1, static_cast<int>(number));
  if (lua_type(L, -1) != LUA_TTABLE) return std::vector<HudValue>{};
  int entry = lua_gettop(L);
  // The call removes the function and its arguments and leaves the results in their place, so they
  // start at base + 1 whatever their number.
  int base = lua_gettop(L);
  lua_rawgeti(L, entry, 1);
  int nargs = 0;
  lua_rawgeti(L, entry, 2);
  if (lua_type(L, -1) == LUA_TTABLE) {
    nargs = 1;
  } else {
    // Without an owner the nil must go, or it would reach the function as its first argument.
    lua_pop(L, 1);
  }
  nargs += push_args(L);
  if (auto r = pcall(L, nargs, LUA_MULTRET); !r) return std::unexpected(r.error());
  std::vector<HudValue> out;
  for (int i = base + 1; i <= lua_gettop(L); ++i) out.push_back(hud_value_from_lua(L, i));
  return out;
}

// Picks the frame from the total elapsed time, so a long tick skips frames and does not slow the
// animation. With first 2, last 5 and duration 1, the count is 4; at 0.5 elapsed the step is 2 and
// the frame 4. When first is above last the offset is subtracted: 5 down to 2 gives frame 3 at the
// same step.
void step_sprite(GuiWidget& w, float dt) {
  auto& a = *w.sprite_animation;
  a.elapsed += dt;
  // In 64 bits: the frames 0 to 4294967295 make 4294967296 steps, which a u32 wraps to 0.
  const std::uint64_t span = a.last >= a.first ? std::uint64_t{a.last} - a.first : std::uint64_t{a.first} - a.last;
  const std::uint64_t count = span + 1;
  // This value stands when the duration is zero or negative: a looping animation then shows its
  // first frame, since count % count is 0, and a single run goes straight to its last frame and
  // ends.
  std::uint64_t step = count;
  if (a.duration > 0) {
    step = kq::sat_cast<std::uint32_t>(std::floor(a.elapsed / a.duration * static_cast<float>(count)));
  }
  if (a.looping) {
    const auto off = static_cast<std::uint32_t>(step % count);
    w.sprite_frame = a.last >= a.first ? a.first + off : a.first - off;
    return;
  }
  // At the end the step reaches count, one past the last offset, so it is capped to span. In the
  // example of four frames, step 4 becomes offset 3, frame 5, and the animation is dropped below
  // while that frame stays.
  const auto off = static_cast<std::uint32_t>(std::min(span, step));
  w.sprite_frame = a.last >= a.first ? a.first + off : a.first - off;
  if (step >= count) w.sprite_animation.reset();
}

float blend(float start, float target, float t) { return (target - start) * t + start; }

// Advances the widget's interpolation; gives the completion callback when it finished.
std::optional<std::uint32_t> step_interpolation(GuiRuntime& rt, std::uint32_t id, float dt, bool& finished) {
  // The caller must have checked that the widget exists and has an interpolation, as both are used
  // here without a test. The state is moved out of the widget and put back just when time remains.
  GuiWidget* w = find_widget(rt, id);
  Interpolation st = std::move(*w->interpolation);
  w->interpolation.reset();
  st.elapsed += dt;
  // A duration of zero or less leaves t at 1, so the targets are reached in the first step and the
  // division is not made.
  float t = 1;
  if (st.duration > 0 && st.elapsed / st.duration < 1) t = st.elapsed / st.duration;
  Rect r;
  for (int i = 0; i < 4; ++i) r[i] = blend(st.start_rect[i], st.target_rect[i], t);
  // The blended rectangle is in canvas coordinates; place_widget also renews the parent origin, so
  // a parent that moves during the interpolation does not shift the widget a second time.
  place_widget(rt, id, r);
  if (st.colour_present) {
    std::array<std::optional<float>, 4> c;
    for (int i = 0; i < 4; ++i) c[i] = blend(st.start_colour[i], st.colour_target[i], t);
    // The colour goes to the descendants too, whereas the texture coordinates and rotation below
    // change this widget alone.
    set_colour_components(rt, id, c, true);
  }
  w = find_widget(rt, id);
  for (int i = 0; i < 4; ++i) {
    if (st.uv_target[i]) w->uv[i] = blend(st.start_uv[i], *st.uv_target[i], t);
  }
  if (st.rotation_present) w->rotation = st.start_rotation + (st.rotation_target - st.start_rotation) * t;
  finished = t >= 1;
  if (!finished) {
    w->interpolation = std::move(st);
    return std::nullopt;
  }
  return st.completion;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

std::string_view widget_kind_name(WidgetKind k) {
  switch (k) {
    case WidgetKind::Widget: return "Widget";
    case WidgetKind::Image: return "Image";
    case WidgetKind::Text: return "Text";
    case WidgetKind::Sprite: return "Sprite";
    case WidgetKind::Flash: return "Flash";
    case WidgetKind::Minimap: return "Minimap";
    case WidgetKind::Movie: return "Movie";
  }
  return "Widget";
}

void debug_fmt(kq::DebugFormatter& f, WidgetKind k) { f.unit(widget_kind_name(k)); }

void debug_fmt(kq::DebugFormatter& f, const FlashArg& a) {
  switch (a.index()) {
    case 0: f.unit("Undefined"); break;
    case 1: f.tuple("Bool").field(std::get<bool>(a)).finish(); break;
    case 2: f.tuple("Number").field(std::get<double>(a)).finish(); break;
    default: f.tuple("String").field(std::get<std::string>(a)).finish(); break;
  }
}

// The type is tested with lua_type, not lua_isnumber, so a string such as "12" is not taken as a
// number and gives 0. number_arg is strict in the same way.
std::uint32_t id_arg(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) return 0;
  return kq::sat_cast<std::uint32_t>(static_cast<double>(lua_tonumber(L, index)));
}

std::optional<float> number_arg(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
  return static_cast<float>(lua_tonumber(L, index));
}

bool flag_arg(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

std::string number_text(double v) {
  // -0 is a whole number that is not negative.
  if (v == 0) return "0";
  return kq::float_display(v);
}

// Numbers are formatted through number_text; lua_tolstring would use Lua's own format and turn the
// stack slot itself into a string.
std::optional<std::string> text_arg(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: return number_text(lua_tonumber(L, index));
    case LUA_TSTRING: return *read_string(L, index);
    default: return std::nullopt;
  }
}

std::uint8_t parse_alignment(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      if (v < 0) return 0;
      if (v > 0) return 2;
      return 1;  // zero, and NaN
    }
    case LUA_TSTRING: {
      std::string s = kq::ascii_lower(*read_string(L, index));
      // Matches parts of words, ignoring ASCII case, so "Center", "centre" and "middle" all give
      // 1. This test comes first, so a text with both "center" and "right" gives 1.
      if (contains(s, "cent") || contains(s, "mid")) return 1;
      if (contains(s, "right") || contains(s, "bottom")) return 2;
      return 0;
    }
    default: return 0;
  }
}

std::uint32_t create_widget(GuiRuntime& rt, WidgetKind kind, std::string name) {
  // The counter is raised before use, so the first widget is 1 and 0 stays free for what id_arg
  // gives on a bad argument. Deleting a widget does not lower the counter.
  std::uint32_t id = ++rt.last_widget_id;
  GuiWidget w;
  w.kind = kind;
  w.name = std::move(name);
  rt.widgets.insert_or_assign(id, std::move(w));
  rt.draw_order.push_back(id);
  return id;
}

GuiWidget* find_widget(GuiRuntime& rt, std::uint32_t id) {
  auto it = rt.widgets.find(id);
  return it == rt.widgets.end() ? nullptr : &it->second;
}

const GuiWidget* find_widget(const GuiRuntime& rt, std::uint32_t id) {
  auto it = rt.widgets.find(id);
  return it == rt.widgets.end() ? nullptr : &it->second;
}

// A child's rect holds the canvas position it was last placed at, and parent_origin the parent's
// screen rectangle at that moment. The parent's shift since then is added to the child. With
// origin left and top 80, 40 and the parent now at 100, 50, the shift is 20, 10, and a child at
// {90, 60, 110, 80} shows at {110, 70, 130, 90}. Only the parent's left and top count, so resizing
// it to the right or downwards moves no child.
Rect widget_screen_rect(const GuiRuntime& rt, std::uint32_t id) {
  // Walked without recursion, so a long parent chain cannot exhaust the stack; the sums are
  // taken from the top down, in the order the recursive definition gives. Short chains, the
  // usual case, stay in a buffer on the stack.
  const GuiWidget* w = find_widget(rt, id);
  if (!w) return {0, 0, 0, 0};
  std::array<const GuiWidget*, 16> near_chain;
  std::vector<const GuiWidget*> far_chain;
  size_t n = 0;
  auto push = [&](const GuiWidget* x) {
    if (n < near_chain.size()) near_chain[n] = x;
    else far_chain.push_back(x);
    ++n;
  };
  auto at = [&](size_t i) { return i < near_chain.size() ? near_chain[i] : far_chain[i - near_chain.size()]; };
  for (;;) {
    push(w);
    // A widget without a parent or a recorded origin ends the chain and its rect is taken as it
    // stands; the same holds when the parent's id is no longer in the store.
    if (!w->parent || !w->parent_origin) break;
    const GuiWidget* p = find_widget(rt, *w->parent);
    // A chain longer than the number of widgets must contain a loop, so the walk stops there.
    // attach_widget refuses to make loops; this bound keeps the walk finite regardless.
    if (!p || n > rt.widgets.size()) break;
    w = p;
  }
  Rect screen = at(n - 1)->rect;
  // The topmost widget, at n - 1, is already in screen, so the loop starts at n - 2 and works down
  // to the widget asked for at 0.
  for (size_t i = n - 1; i-- > 0;) {
    const GuiWidget& c = *at(i);
    const float dx = screen[0] - (*c.parent_origin)[0];
    const float dy = screen[1] - (*c.parent_origin)[1];
    screen = {c.rect[0] + dx, c.rect[1] + dy, c.rect[2] + dx, c.rect[3] + dy};
  }
  return screen;
}

std::vector<std::uint32_t> widget_descendants(const GuiRuntime& rt, std::uint32_t id) {
  std::vector<std::uint32_t> out;
  if (!find_widget(rt, id)) return out;
  std::set<std::uint32_t> seen{id};
  out.push_back(id);
  // The result doubles as the queue: children are appended while it is being walked, hence the
  // index, since push_back may invalidate iterators. The seen set also ends the walk if the lists
  // form a loop.
  for (size_t i = 0; i < out.size(); ++i) {
    const GuiWidget* w = find_widget(rt, out[i]);
    for (std::uint32_t c : w->children) {
      if (!find_widget(rt, c) || !seen.insert(c).second) continue;
      out.push_back(c);
    }
  }
  return out;
}

Rect location_from_args(const GuiRuntime& rt, lua_State* L) {
  const Rect cur = widget_screen_rect(rt, id_arg(L, 1));
  const float left = number_arg(L, 2).value_or(cur[0]);
  const float top = number_arg(L, 3).value_or(cur[1]);
  auto right = number_arg(L, 4);
  auto bottom = number_arg(L, 5);
  // A new size needs both right and bottom; if one is missing the other is ignored and the current
  // size is kept. From {10, 20, 110, 70}, left 50 and top 30 alone give {50, 30, 150, 80}.
  if (right && bottom) return {left, top, *right, *bottom};
  return {left, top, left + cur[2] - cur[0], top + cur[3] - cur[1]};
}

// Recording the parent's current screen rectangle makes the shift zero at this moment, so the
// widget shows exactly at canvas_rect and follows the parent from there. The widget's own children
// keep their origins and so move along with it.
void place_widget(GuiRuntime& rt, std::uint32_t id, const Rect& canvas_rect) {
  GuiWidget* w = find_widget(rt, id);
  if (!w) return;
  std::optional<Rect> origin;
  if (w->parent && find_widget(rt, *w->parent)) origin = widget_screen_rect(rt, *w->parent);
  w->parent_origin = origin;
  w->rect = canvas_rect;
}

void attach_widget(GuiRuntime& rt, std::uint32_t parent, std::uint32_t child) {
  if (parent == child || !find_widget(rt, parent) || !find_widget(rt, child)) return;
  // A parent found among the child's descendants would close a loop, so the request is dropped
  // without effect.
  auto below = widget_descendants(rt, child);
  if (std::find(below.begin(), below.end(), parent) != below.end()) return;
  // Taken before any link changes, because it depends on the old parent. Written back below with
  // the new parent's present rectangle as origin, it keeps the child where it was on the canvas.
  const Rect screen = widget_screen_rect(rt, child);
  GuiWidget* c = find_widget(rt, child);
  if (c->parent) {
    if (GuiWidget* old = find_widget(rt, *c->parent)) std::erase(old->children, child);
  }
  GuiWidget* p = find_widget(rt, parent);
  // Attaching again to the same parent moves the child to the end of the list, as it was erased
  // just above. The search prevents a second entry when the list already held the child without
  // the child naming this parent.
  if (std::find(p->children.begin(), p->children.end(), child) == p->children.end()) p->children.push_back(child);
  c->parent = parent;
  c->parent_origin = widget_screen_rect(rt, parent);
  c->rect = screen;
}

void detach_widget(GuiRuntime& rt, std::uint32_t parent, std::uint32_t child) {
  GuiWidget* p = find_widget(rt, parent);
  if (!p) return;
  const Rect screen = widget_screen_rect(rt, child);
  std::erase(p->children, child);
  GuiWidget* c = find_widget(rt, child);
  // A child that names another parent is merely struck from this list and keeps its link and
  // position.
  if (c && c->parent == parent) {
    c->parent.reset();
    c->parent_origin.reset();
    c->rect = screen;
  }
}

void delete_widget(GuiRuntime& rt, std::uint32_t id) {
  auto it = rt.widgets.find(id);
  if (it == rt.widgets.end()) return;
  // Moved out before the erase, since the parent and children links are still needed once the
  // entry is gone.
  GuiWidget w = std::move(it->second);
  rt.widgets.erase(it);
  if (w.parent) {
    if (GuiWidget* p = find_widget(rt, *w.parent)) std::erase(p->children, id);
  }
  // Children are not deleted with their parent. They lose the link and the origin together, and
  // their stored rect then counts as the canvas position.
  for (std::uint32_t c : w.children) {
    if (GuiWidget* cw = find_widget(rt, c); cw && cw->parent == id) {
      cw->parent.reset();
      cw->parent_origin.reset();
    }
  }
  std::erase(rt.draw_order, id);
}

// An empty component leaves that channel as it is, so a caller can change alpha alone. Unknown ids
// are skipped.
void set_colour_components(GuiRuntime& rt, std::uint32_t id,
                           const std::array<std::optional<float>, 4>& components, bool recursive) {
  std::vector<std::uint32_t> ids = recursive ? widget_descendants(rt, id) : std::vector<std::uint32_t>{id};
  for (std::uint32_t i : ids) {
    GuiWidget* w = find_widget(rt, i);
    if (!w) continue;
    for (int k = 0; k < 4; ++k) {
      if (components[k]) w->colour[k] = *components[k];
    }
  }
}

std::expected<std::optional<std::uint32_t>, std::string> register_callback(GuiRuntime& rt, lua_State* L,
                                                                           int fn_index, int owner_index) {
  if (lua_type(L, fn_index) != LUA_TFUNCTION) return std::optional<std::uint32_t>{};
  // Negative indices count from the top and would point elsewhere after the pushes below, so they
  // are made absolute first.
  int fn = fn_index < 0 ? lua_gettop(L) + fn_index + 1 : fn_index;
  int owner = owner_index < 0 ? lua_gettop(L) + owner_index + 1 : owner_index;
  const bool has_owner = lua_type(L, owner) == LUA_TTABLE;
  // Numbers are handed out in rising order and a removed one is not used again by this runtime, so
  // a stale number finds no entry. A number is spent even when storing then fails.
  const std::uint32_t number = ++rt.last_callback;
  StackGuard guard(L);
  lua_pushvalue(L, fn);
  if (has_owner) lua_pushvalue(L, owner);
  else lua_pushnil(L);
  // The table work can raise a Lua error, for instance when memory runs out, so it runs protected
  // with the function as argument 1 and the owner or nil as argument 2. The entry's references
  // keep both from being collected until remove_callback clears it.
  auto r = protect(L, [number](lua_State* L) -> int {
    push_callbacks(L);
    lua_createtable(L, 2, 0);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, 1);
    if (lua_type(L, 2) == LUA_TTABLE) {
      lua_pushvalue(L, 2);
      lua_rawseti(L, -2, 2);
    }
    lua_rawseti(L, -2, static_cast<int>(number));
    return 0;
  }, 2);
  if (!r) return std::unexpected(r.error());
  return std::optional<std::uint32_t>{number};
}

std::expected<std::vector<HudValue>, std::string> invoke_callback(lua_State* L, std::uint32_t number,
                                                                  const std::vector<double>& args) {
  return invoke_with(L, number, [&args](lua_State* L) {
    // Pushing does not grow the Lua stack, so room is requested first; the cap keeps the size_t
    // within what the int parameter can hold.
    luaL_checkstack(L, static_cast<int>(std::min<size_t>(args.size() + 1, INT_MAX)),
                    "callback arguments");
    for (double a : args) lua_pushnumber(L, a);
    return static_cast<int>(args.size());
  });
}

std::expected<void, std::string> remove_callback(lua_State* L, std::uint32_t number) {
  StackGuard guard(L);
  auto r = protect(L, [number](lua_State* L) -> int {
    lua_getfield(L, LUA_REGISTRYINDEX, kGuiCallbacksKey);
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    lua_pushnil(L);
    lua_rawseti(L, -2, static_cast<int>(number));
    return 0;
  });
  if (!r) return std::unexpected(r.error());
  return {};
}

std::expected<std::vector<HudValue>, std::string> dispatch_flash_callback(GuiRuntime& rt, lua_State* L,
                                                                          std::uint32_t id,
                                                                          std::string_view command,
                                                                          std::string_view argument) {
  const GuiWidget* w = find_widget(rt, id);
  if (!w) return std::vector<HudValue>{};
  auto it = w->fscommand_callbacks.find(std::string(command));
  if (it == w->fscommand_callbacks.end()) return std::vector<HudValue>{};
  // The number is copied out before the call, because the script may delete this widget or change
  // its bindings while it runs. The binding stays registered, so the command can be raised again.
  const std::uint32_t number = it->second;
  std::string arg(argument);
  return invoke_with(L, number, [&arg](lua_State* L) {
    push_string(L, arg);
    return 1;
  });
}

// Types without a Flash counterpart here, such as nil and tables, become undefined and still hold
// their place in the argument list.
FlashArg flash_arg_from_lua(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN: return lua_toboolean(L, index) != 0;
    case LUA_TNUMBER: return static_cast<double>(lua_tonumber(L, index));
    case LUA_TSTRING: return kq::lossy_utf8(*read_string(L, index));
    default: return FlashUndefined{};
  }
}

std::string flash_text_from_lua(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
    case LUA_TNONE: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER: return number_text(lua_tonumber(L, index));
    case LUA_TSTRING: return kq::lossy_utf8(*read_string(L, index));
    case LUA_TLIGHTUSERDATA: return "<lightuserdata>";
    case LUA_TTABLE: return "<table>";
    case LUA_TFUNCTION: return "<function>";
    case LUA_TTHREAD: return "<thread>";
    case LUA_TUSERDATA: return "<userdata>";
    default: return "<other>";
  }
}

void call_movie_method(GuiRuntime& rt, lua_State* L, std::string_view method) {
  GuiWidget* w = find_widget(rt, id_arg(L, 1));
  if (!w) return;
  std::vector<std::string> args;
  for (int i = 2; i <= lua_gettop(L); ++i) args.push_back(flash_text_from_lua(L, i));
  // One entry is kept per method name, so a later call replaces the arguments of an earlier one
  // that is still waiting. queue_flash_call, by contrast, keeps repeated calls in order.
  w->pending_movie_methods.insert_or_assign(std::string(method), std::move(args));
}

void queue_flash_call(GuiRuntime& rt, lua_State* L, std::string_view method) {
  GuiWidget* w = find_widget(rt, id_arg(L, 1));
  if (!w) return;
  FlashCall call{std::string(method), {}};
  for (int i = 2; i <= std::min(3, lua_gettop(L)); ++i) call.args.push_back(flash_arg_from_lua(L, i));
  w->flash_calls.push_back(std::move(call));
}

std::vector<DrainedFlashCall> drain_flash_calls(GuiRuntime& rt) {
  std::vector<DrainedFlashCall> out;
  // Calls come out by rising widget id and, within a widget, in the order queued; the order
  // between different widgets is not kept.
  for (auto& [id, w] : rt.widgets) {
    for (auto& c : w.flash_calls) out.push_back({std::move(c.method), id, std::move(c.args)});
    w.flash_calls.clear();
  }
  return out;
}

void replay_pda_blips(GuiRuntime& rt, std::uint32_t id) {
  GuiWidget* w = find_widget(rt, id);
  if (!w) return;
  // The stored arguments are copied, not moved, so the blips can be replayed again. They are
  // queued in the order of their keys.
  for (const auto& [key, args] : w->pda_blips) w->flash_calls.push_back({"UpdateBlip", args});
}

std::map<std::uint32_t, std::string> widget_names_by_id(lua_State* L) {
  std::map<std::uint32_t, std::string> out;
  StackGuard guard(L);
  // Read raw so that a missing global does not become one of the host's neutral stubs; the
  // fields may run the scripts' metamethods, so the walk is protected.
  (void)protect(L, [&out](lua_State* L) -> int {
    lua_pushliteral(L, "ZuvGuiBase");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    lua_getfield(L, -1, "WidgetIdIndex");
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    int index = lua_gettop(L);
    lua_pushnil(L);
    // lua_next needs the previous key on top at each round, so the pops below must balance every
    // push. The key is read with lua_tonumber, which leaves it unchanged; converting a key to a
    // string in place would confuse the traversal.
    while (lua_next(L, index) != 0) {
      if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TTABLE) {
        lua_getfield(L, -1, "BasicData");
        if (lua_type(L, -1) == LUA_TTABLE) {
          lua_getfield(L, -1, "name");
          int t = lua_type(L, -1);
          if (t == LUA_TSTRING || t == LUA_TNUMBER) {
            std::string name = t == LUA_TSTRING ? *read_string(L, -1) : number_text(lua_tonumber(L, -1));
            // With the name on top, BasicData is at -2, the widget's table at -3 and the key at
            // -4.
            out[kq::sat_cast<std::uint32_t>(static_cast<double>(lua_tonumber(L, -4)))] = std::move(name);
          }
          lua_pop(L, 1);
        }
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    return 0;
  });
  // If the walk fails part way, the names gathered up to then are still returned.
  return out;
}

std::shared_ptr<GuiRuntime> gui_runtime_of(lua_State* L) {
  StackGuard guard(L);
  lua_getfield(L, LUA_REGISTRYINDEX, kRuntimeKey);
  if (lua_type(L, -1) != LUA_TUSERDATA || !lua_getmetatable(L, -1)) return nullptr;
  luaL_getmetatable(L, kRuntimeBoxMeta);
  // The metatable is compared before the cast, so a foreign userdata under the key gives null. The
  // returned shared_ptr is a new share, which keeps the runtime alive for the caller even if the
  // registry's box is replaced meanwhile.
  if (!lua_rawequal(L, -1, -2)) return nullptr;
  return *static_cast<RuntimeBox*>(lua_touserdata(L, -3));
}

void set_gui_runtime(lua_State* L, std::shared_ptr<GuiRuntime> rt) {
  StackGuard guard(L);
  void* mem = lua_newuserdata(L, sizeof(RuntimeBox));
  // The box is built before it receives the metatable, so __gc cannot run on raw memory. The box
  // replaced at the end lets go of its runtime when Lua collects it, not at once.
  new (mem) RuntimeBox(std::move(rt));
  if (luaL_newmetatable(L, kRuntimeBoxMeta)) {
    lua_pushcfunction(L, runtime_box_gc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kRuntimeKey);
}

void register_font(GuiRuntime& rt, std::string_view name, std::shared_ptr<const assets::Font> font) {
  // Names are lower-cased here and in find_font, so lookup ignores ASCII case. A second font under
  // the same name replaces the first, and a pointer from find_font stays valid only while someone
  // holds that font.
  rt.fonts.insert_or_assign(kq::ascii_lower(name), std::move(font));
}

const assets::Font* find_font(const GuiRuntime& rt, std::string_view name) {
  auto it = rt.fonts.find(kq::ascii_lower(name));
  return it == rt.fonts.end() ? nullptr : it->second.get();
}

void tick_gui_runtime(lua_State* L, double dt) {
  auto rt = gui_runtime_of(L);
  if (!rt) return;
  const float fdt = static_cast<float>(dt);
  // The list is taken out whole, so invocations queued by callbacks during this tick wait for the
  // next one. The run order is these, then finished interpolations, then update callbacks.
  std::vector<PendingInvocation> calls = std::exchange(rt->pending, {});

  for (auto& [id, w] : rt->widgets) {
    if (w.sprite_animation) step_sprite(w, fdt);
  }

  std::vector<std::uint32_t> ids;
  ids.reserve(rt->widgets.size());
  for (const auto& [id, w] : rt->widgets) ids.push_back(id);
  for (std::uint32_t id : ids) {
    const GuiWidget* w = find_widget(*rt, id);
    if (!w || !w->interpolation) continue;
    bool finished = false;
    // A finished interpolation's callback joins the list already taken, so it runs in this tick.
    if (auto cb = step_interpolation(*rt, id, fdt, finished); finished && cb) calls.push_back({*cb, {}});
  }

  for (const auto& [id, w] : rt->widgets) {
    // The sleeping flag is read before any callback runs, so a widget put to sleep by a callback
    // in this tick still gets its update call. The script receives dt as a double, not the
    // narrowed value.
    if (w.update_callback && !w.sleeping) calls.push_back({*w.update_callback, {dt}});
  }

  std::vector<std::string> errors;
  for (const auto& call : calls) {
    if (auto r = invoke_callback(L, call.callback, call.args); !r) errors.push_back("gui callback: " + r.error());
    // Calls without arguments are one-shot, such as interpolation completions, and their entry is
    // cleared even when they failed. Update callbacks carry dt, so they stay registered for the
    // next tick.
    if (call.args.empty()) (void)remove_callback(L, call.callback);
  }

  {
    StackGuard guard(L);
    auto r = protect(L, [](lua_State* L) -> int {
      lua_pushliteral(L, "ZuvGuiBase");
      lua_rawget(L, LUA_GLOBALSINDEX);
      if (lua_type(L, -1) != LUA_TTABLE) return 0;
      lua_getfield(L, -1, "Run");
      if (lua_isnil(L, -1)) return 0;
      lua_call(L, 0, 0);
      return 0;
    });
    // Failures are collected, not returned, so one bad callback stops neither the others nor Run.
    if (!r) errors.push_back("ZuvGuiBase.Run: " + r.error());
  }

  rt->errors.insert(rt->errors.end(), errors.begin(), errors.end());
}

}  // namespace kq::game::gui
