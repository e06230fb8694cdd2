/*
 * Turns pointer and key input from the host into calls of script handlers. The interpreter holds
 * the state between calls: pointer position, hovered and pressed button, last key and held keys.
 * Each pointer event is first broadcast to clips and mouse listeners, then the hovered button is
 * worked out again, and only then do press and release handlers fire, so they see what the
 * broadcast changed. Key events go to key listeners only. Pending loads are serviced after a
 * broadcast or a single clip event, not between the handlers of one broadcast.
 */
#include "kq-assets/flash/avm1/input.hpp"

#include <algorithm>

#include "kq-assets/flash/avm1/bounds.hpp"
#include "kq-assets/flash/avm1/members.hpp"

namespace kq::assets::flash::avm1 {

namespace {

constexpr const char* kButtonEvents[] = {"onRollOver", "onRollOut", "onPress", "onRelease",
                                         "onReleaseOutside"};

// Each handler call starts its own host stretch, so one must not be begun by the callers.
void call_handler(ScriptedPlayer& sp, const ScriptValue& f, const ScriptValue& self) {
  begin_host_stretch(*sp.interpreter);
  call_script_function(*sp.interpreter, sp.player, f, self, {});
}

// A clip without a script object has no handlers, and a member that is not an object is treated as
// absent.
OptValue own_handler(const Interpreter& in, uint32_t index, const char* name) {
  auto it = in.clip_objects.find(index);
  if (it == in.clip_objects.end()) return std::nullopt;
  OptValue v = object_get_property(*it->second, name);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

void fire_clip_event(ScriptedPlayer& sp, uint32_t index, const char* name) {
  OptValue h = own_handler(*sp.interpreter, index, name);
  if (!h) return;
  call_handler(sp, *h, ScriptValue(sp.interpreter->clip_objects[index]));
  service_loads(sp);
}

// Clips come first, then listeners. Each clip's handler is looked up just before its call, so a
// handler removed by an earlier one no longer runs.
void broadcast_clip_event(ScriptedPlayer& sp, const char* name) {
  Interpreter& in = *sp.interpreter;
  for (uint32_t index : all_display_objects(sp.player))
    if (OptValue h = own_handler(in, index, name)) call_handler(sp, *h, ScriptValue(in.clip_objects[index]));
  // Copied, because a handler may add or remove listeners during the loop.
  std::vector<ScriptValue> listeners = in.mouse_listeners;
  for (const ScriptValue& l : listeners) {
    ScriptValue f = value_get_member(in, sp.player, l, name);
    if (!f.is_undefined()) call_handler(sp, f, l);
  }
  service_loads(sp);
}

void broadcast_key_event(ScriptedPlayer& sp, const char* name) {
  Interpreter& in = *sp.interpreter;
  std::vector<ScriptValue> listeners = in.key_listeners;
  for (const ScriptValue& l : listeners) {
    ScriptValue f = value_get_member(in, sp.player, l, name);
    if (!f.is_undefined()) call_handler(sp, f, l);
  }
  service_loads(sp);
}

// True only if the object and all its ancestors are visible. A freed slot, a bad index or a loop
// of parents counts as hidden.
bool shown_along_chain(const Player& p, uint32_t index) {
  uint32_t cur = index;
  for (size_t steps = 0; steps <= p.objects.size(); ++steps) {
    if (cur >= p.objects.size()) return false;
    const DisplayObject& o = p.objects[cur];
    if (o.link == LinkKind::Free || !o.visible) return false;
    if (o.link != LinkKind::Child) return true;
    cur = o.parent;
  }
  return false;
}

void update_rollover(ScriptedPlayer& sp) {
  Interpreter& in = *sp.interpreter;
  auto h = player_update_rollover(sp, in.pointer[0], in.pointer[1]);
  if (h) {
    if (in.hovered_button == h) return;
    if (auto old = in.hovered_button) {
      // Cleared before the handler runs, so script called from onRollOut finds no hovered button.
      // The old button's onRollOut comes before the new one's onRollOver.
      in.hovered_button.reset();
      fire_clip_event(sp, *old, "onRollOut");
    }
    in.hovered_button = h;
    fire_clip_event(sp, *h, "onRollOver");
  } else if (auto old = in.hovered_button) {
    in.hovered_button.reset();
    fire_clip_event(sp, *old, "onRollOut");
  }
}

}  // namespace

bool has_button_handlers(const Interpreter& in, uint32_t index) {
  for (const char* e : kButtonEvents)
    if (own_handler(in, index, e)) return true;
  return false;
}

// Only finds the button under the point; the hover state is changed by update_rollover. Searching
// backwards lets the last listed object win where buttons overlap.
std::optional<uint32_t> player_update_rollover(ScriptedPlayer& sp, float x, float y) {
  std::vector<uint32_t> all = all_display_objects(sp.player);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!has_button_handlers(*sp.interpreter, *it) || !shown_along_chain(sp.player, *it)) continue;
    if (hit_test_point(sp.player, *it, x, y, true)) return *it;
  }
  return std::nullopt;
}

void player_mouse_move(ScriptedPlayer& sp, float x, float y) {
  Interpreter& in = *sp.interpreter;
  // A report without movement fires no events.
  if (x == in.pointer[0] && y == in.pointer[1]) return;
  in.pointer[0] = x;
  in.pointer[1] = y;
  broadcast_clip_event(sp, "onMouseMove");
  update_rollover(sp);
}

void player_mouse_down(ScriptedPlayer& sp) {
  broadcast_clip_event(sp, "onMouseDown");
  update_rollover(sp);
  Interpreter& in = *sp.interpreter;
  if (auto h = in.hovered_button) {
    // Uses the hover state just refreshed, and is stored before onPress runs, for player_mouse_up
    // to compare with.
    in.pressed_button = h;
    fire_clip_event(sp, *h, "onPress");
  }
}

void player_mouse_up(ScriptedPlayer& sp) {
  broadcast_clip_event(sp, "onMouseUp");
  update_rollover(sp);
  Interpreter& in = *sp.interpreter;
  if (auto pressed = in.pressed_button) {
    // Cleared first, so the press is over by the time its handler runs. Pressing button 4 and
    // releasing over it gives onRelease; releasing over button 7, or over none, gives
    // onReleaseOutside to button 4.
    in.pressed_button.reset();
    fire_clip_event(sp, *pressed, in.hovered_button == pressed ? "onRelease" : "onReleaseOutside");
  }
}

void player_key_down(ScriptedPlayer& sp, int32_t code) {
  Interpreter& in = *sp.interpreter;
  in.last_key = code;
  // Each code is held once, but a repeated key down is still broadcast.
  if (std::find(in.held_keys.begin(), in.held_keys.end(), code) == in.held_keys.end())
    in.held_keys.push_back(code);
  broadcast_key_event(sp, "onKeyDown");
}

void player_key_up(ScriptedPlayer& sp, int32_t code) {
  Interpreter& in = *sp.interpreter;
  in.last_key = code;
  std::erase(in.held_keys, code);
  broadcast_key_event(sp, "onKeyUp");
}

// Hidden buttons are listed too, with their visibility as a flag.
std::vector<ButtonRegion> button_regions(ScriptedPlayer& sp) {
  std::vector<ButtonRegion> out;
  for (uint32_t index : all_display_objects(sp.player)) {
    if (!has_button_handlers(*sp.interpreter, index)) continue;
    out.push_back({clip_path(sp.player, index), shown_along_chain(sp.player, index),
                   clip_bounds(sp.player, index)});
  }
  return out;
}

}  // namespace kq::assets::flash::avm1
