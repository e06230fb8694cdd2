#pragma once
// The built-in library: the global names, the constructors and their prototypes' methods.
// Each class lives in its own file under globals/ with a table of {name, function, flags}.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kq-assets/flash/avm1/interpreter.hpp"

namespace kq::assets::flash::avm1 {

// Flags of a table entry.
inline constexpr uint8_t kNative = 0;          // a native function object
inline constexpr uint8_t kConstructor = 1;     // also gets a "prototype" object

struct LibraryEntry {
  std::string_view name;
  NativeFn function;
  uint8_t flags = kNative;
};

// Adds each entry of the table to `target` as a native function object, in table order.
void install_natives(Interpreter& in, ScriptObject& target, std::span<const LibraryEntry> table);
void install_library(Interpreter& in);

// Argument helpers: the argument, or undefined / NaN when missing.
const ScriptValue& arg(Args args, size_t i);
double arg_number(Interpreter& in, Player& p, Args args, size_t i);

// Full Unicode case mapping (special casings and the final sigma included).
std::string map_case(const std::string& s, bool upper);

// Natives several classes share.
ScriptValue native_undefined(Interpreter& in, Player& p, const ScriptValue& self, Args args);
ScriptValue native_zero(Interpreter& in, Player& p, const ScriptValue& self, Args args);
ScriptValue native_false(Interpreter& in, Player& p, const ScriptValue& self, Args args);
ScriptValue native_new_object(Interpreter& in, Player& p, const ScriptValue& self, Args args);
// String's native: the text of argument 0 (also escape and unescape).
ScriptValue string_native(Interpreter& in, Player& p, const ScriptValue& self, Args args);
ScriptValue array_construct(Interpreter& in, Player& p, const ScriptValue& self, Args args);
ScriptValue color_construct(Interpreter& in, Player& p, const ScriptValue& self, Args args);
// Sets `prototype` on the constructor and `constructor` on the prototype.
void link_constructor(const ScriptValue& ctor, const ObjectRef& prototype);

// The installation steps, each class in its own file under globals/.
void install_object_prototype(Interpreter& in);
void install_function_prototype(Interpreter& in);
void install_number_boolean(Interpreter& in);
void install_global_functions(Interpreter& in);
void install_math_object(Interpreter& in);
void install_bitmap_data(Interpreter& in);
void install_key_mouse_stage(Interpreter& in);
void install_array_prototype(Interpreter& in);
void install_string_prototype(Interpreter& in);
void install_movie_clip_prototype(Interpreter& in);
// The MovieClip drawing API's entries, installed among the MovieClip methods.
std::span<const LibraryEntry> drawing_methods();

}  // namespace kq::assets::flash::avm1
