#include "kq-assets/flash/avm1/library.hpp"

#include <limits>

#include "kq-assets/flash/avm1/convert.hpp"

namespace kq::assets::flash::avm1 {

const ScriptValue& arg(Args args, size_t i) {
  static const ScriptValue undefined;
  return i < args.size() ? args[i] : undefined;
}

double arg_number(Interpreter& in, Player& p, Args args, size_t i) {
  if (i >= args.size()) return std::numeric_limits<double>::quiet_NaN();
  return value_to_number(in, p, args[i]);
}

void install_natives(Interpreter& in, ScriptObject& target, std::span<const LibraryEntry> table) {
  for (const LibraryEntry& e : table) {
    ScriptValue f = new_native_function(in, NativeFunction{e.name, e.function});
    if (e.flags & kConstructor)
      object_set_property(*f.as_object(), "prototype", new_object(in));
    object_set_property(target, e.name, std::move(f));
  }
}

void install_library(Interpreter& in) {
  install_object_class(in);
  install_global_functions(in);
  install_array_class(in);
  install_string_class(in);
  install_math_object(in);
  install_color_class(in);
  install_movie_clip_class(in);
  install_key_mouse_stage(in);
  install_bitmap_data(in);
}

}  // namespace kq::assets::flash::avm1
