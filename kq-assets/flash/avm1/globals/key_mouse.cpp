// The Key, Mouse and Stage singletons: key state and the listener lists.
#include <algorithm>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Backs the Key, Mouse and Stage objects with state kept on the interpreter. Key queries read
// in.held_keys and in.last_key, and Key and Mouse each edit a listener list of their own, while
// Stage stores no listeners. Listeners are matched by object identity, and only objects enter the
// lists here, which lets the comparisons call as_object on entries without a check. A listener
// added twice is stored once and keeps its first place.
void add_listener(std::vector<ScriptValue>& list, const ScriptValue& v) {
  if (!v.is_object()) return;
  for (const ScriptValue& e : list)
    if (e.as_object() == v.as_object()) return;
  list.push_back(v);
}

// Returns whether an entry was really removed; a value that is not an object gives false.
bool remove_listener(std::vector<ScriptValue>& list, const ScriptValue& v) {
  if (!v.is_object()) return false;
  return std::erase_if(list, [&](const ScriptValue& e) { return e.as_object() == v.as_object(); }) > 0;
}

// Looks for the code among the keys held now, so several keys can be down at once.
ScriptValue key_is_down(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  int32_t code = int32_argument(arg_number(in, p, args, 0));
  return ScriptValue(std::find(in.held_keys.begin(), in.held_keys.end(), code) != in.held_keys.end());
}
// Reads last_key alone, so the answer does not depend on whether that key is still held.
ScriptValue key_get_code(Interpreter& in, Player&, const ScriptValue&, Args) {
  return ScriptValue(static_cast<double>(in.last_key));
}
ScriptValue key_zero(Interpreter&, Player&, const ScriptValue&, Args) { return ScriptValue(0.0); }
ScriptValue key_false(Interpreter&, Player&, const ScriptValue&, Args) { return ScriptValue(false); }
// Gives script no sign of whether the listener was stored, while key_remove reports its outcome.
ScriptValue key_add(Interpreter& in, Player&, const ScriptValue&, Args args) {
  add_listener(in.key_listeners, arg(args, 0));
  return {};
}
ScriptValue key_remove(Interpreter& in, Player&, const ScriptValue&, Args args) {
  return ScriptValue(remove_listener(in.key_listeners, arg(args, 0)));
}
ScriptValue mouse_add(Interpreter& in, Player&, const ScriptValue&, Args args) {
  add_listener(in.mouse_listeners, arg(args, 0));
  return {};
}
ScriptValue mouse_remove(Interpreter& in, Player&, const ScriptValue&, Args args) {
  return ScriptValue(remove_listener(in.mouse_listeners, arg(args, 0)));
}
ScriptValue nothing(Interpreter&, Player&, const ScriptValue&, Args) { return {}; }
// Reports success whatever is passed, since Stage has no list to search.
ScriptValue stage_remove(Interpreter&, Player&, const ScriptValue&, Args) { return ScriptValue(true); }

constexpr LibraryEntry kKey[] = {
    {"isDown", key_is_down},  {"isToggled", key_false},  {"getCode", key_get_code},
    {"getAscii", key_zero},   {"addListener", key_add},  {"removeListener", key_remove},
};
constexpr LibraryEntry kMouse[] = {
    {"hide", nothing}, {"show", nothing}, {"addListener", mouse_add}, {"removeListener", mouse_remove},
};
constexpr LibraryEntry kStage[] = {{"addListener", nothing}, {"removeListener", stage_remove}};

// Windows virtual-key numbers.
constexpr std::pair<std::string_view, int> kKeyCodes[] = {
    {"LEFT", 37}, {"UP", 38},     {"RIGHT", 39},  {"DOWN", 40},  {"ENTER", 13},
    {"SPACE", 32}, {"ESCAPE", 27}, {"TAB", 9},    {"SHIFT", 16}, {"CONTROL", 17},
};

// Makes an object, fills it from the table and publishes it as a global under the given name.
ScriptValue singleton(Interpreter& in, std::string_view name, std::span<const LibraryEntry> table) {
  ScriptValue o = new_object(in);
  install_natives(in, *o.as_object(), table);
  object_set_property(*in.global, name, o);
  return o;
}

}  // namespace

// Key is built by hand because it carries the key constants as well as natives. Script can then
// call Key.isDown(Key.LEFT), which searches held_keys for 37.
void install_key_mouse_stage(Interpreter& in) {
  ScriptValue key = new_object(in);
  for (const auto& [name, code] : kKeyCodes) object_set_property(*key.as_object(), name, ScriptValue(code));
  install_natives(in, *key.as_object(), kKey);
  object_set_property(*in.global, "Key", key);
  singleton(in, "Mouse", kMouse);
  singleton(in, "Stage", kStage);
}

}  // namespace kq::assets::flash::avm1
