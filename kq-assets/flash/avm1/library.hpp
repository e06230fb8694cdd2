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

// The classes (globals/*.cpp).
void install_global_functions(Interpreter& in);
void install_object_class(Interpreter& in);
void install_array_class(Interpreter& in);
void install_string_class(Interpreter& in);
void install_math_object(Interpreter& in);
void install_color_class(Interpreter& in);
void install_movie_clip_class(Interpreter& in);
void install_key_mouse_stage(Interpreter& in);
void install_bitmap_data(Interpreter& in);

}  // namespace kq::assets::flash::avm1
