#pragma once
// Names: variables resolved in an activation, members of values, the built-in clip properties
// and target paths.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kq-assets/flash/avm1/interpreter.hpp"

namespace kq::assets::flash::avm1 {

ScriptValue get_variable(Interpreter& in, Player& p, Activation& act, std::string_view name);
// The same without the copy: the value in place (valid until a script runs or the holder
// changes), or `made` holding a value the lookup had to make, or null for undefined.
const ScriptValue* find_variable(Interpreter& in, Player& p, Activation& act, std::string_view name,
                                 ScriptValue& made);
ScriptValue value_get_member(Interpreter& in, Player& p, const ScriptValue& v,
                             std::string_view name);
void value_set_member(Interpreter& in, Player& p, const ScriptValue& target,
                      std::string_view name, ScriptValue v);
// Whether a name is a text field's text, htmlText or autoSize, ASCII case folded.
bool is_text_field_property(std::string_view name);
// Whether a name can be one of the clip properties a set handles: they all begin with "_"
// except a text field's three. Inline: every remembered set on a clip asks it, and most names
// fail the first two checks.
inline bool may_be_clip_property(std::string_view name) {
  if (!name.empty() && name[0] == '_') return true;
  if (name.size() != 4 && name.size() != 8) return false;  // the lengths of the three
  return is_text_field_property(name);
}
// Whether value_set_member of the name on this object is a plain own-property set (no array
// length or element, no clip property): the caller that found the property may then write it
// in place. Inline: every remembered set asks it.
inline bool sets_own_property(const ScriptObject& o, std::string_view name) {
  if (o.kind == ObjectKind::Array) return false;
  return o.kind != ObjectKind::Clip || !may_be_clip_property(name);
}
// Whether get_clip_property can answer the name at all: "_" names, and a text field's own
// names. Asked first on every read through a clip, where most names are neither.
// Inline: a remembered variable of a clip asks it on every read.
inline bool clip_is_text_field(const Player& p, uint32_t index) {
  const DisplayObject* o = p.live(index);
  return o && o->kind == DisplayKind::EditText;
}
inline bool may_read_clip_property(const Player& p, uint32_t index, std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '_') return true;
  return clip_is_text_field(p, index);
}
// Whether a variable of this name is looked up only in the scope chain's objects: no path, no
// "_" name (the special ones and the clip properties), not "this".
bool plain_variable_name(std::string_view name);
OptValue get_clip_property(Interpreter& in, Player& p, uint32_t index, std::string_view name);
std::string clip_path(const Player& p, uint32_t index);
std::optional<std::pair<std::string, std::string>> split_variable_path(std::string_view text);
std::pair<float, float> text_field_origin(const Player& p, const DisplayObject& o);
void fit_text_field(Player& p, uint32_t index, float factor);

// An optional "+" and decimal digits that fit in u32.
std::optional<uint32_t> array_index(std::string_view name);
// Grows or cuts an array to `length`; past the cap it stays unchanged and a line is written.
bool set_array_length(Interpreter& in, ScriptObject& array, uint64_t length);

// Paths.
ScriptValue eval_target_path(Interpreter& in, Player& p, Activation& act, std::string_view path);
std::optional<uint32_t> resolve_target_clip(Interpreter& in, Player& p, Activation& act,
                                            std::string_view path);

}  // namespace kq::assets::flash::avm1
