/*
 * Fills the global object that scripts see with native functions, constructors and their prototype
 * links. install_library drives the sequence: it wraps a C++ function as a script value, links it
 * to its prototype where it has one, and then stores it under its global name. install_natives
 * does the same kind of work from a table, and the small natives here serve as ready-made function
 * bodies.
 */
#include "kq-assets/flash/avm1/library.hpp"

#include <limits>

#include "kq-assets/flash/avm1/convert.hpp"

namespace kq::assets::flash::avm1 {

// A missing argument yields a reference to one shared undefined value, so callers need no bounds
// check. For an argument that is present, the reference points into args and lasts no longer than
// its storage.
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
    // The flag is tested as a bit. The prototype has to be attached here because f is moved into
    // the target on the next statement.
    if (e.flags & kConstructor)
      object_set_property(*f.as_object(), "prototype", new_object(in));
    object_set_property(target, e.name, std::move(f));
  }
}

ScriptValue native_undefined(Interpreter&, Player&, const ScriptValue&, Args) { return {}; }
ScriptValue native_zero(Interpreter&, Player&, const ScriptValue&, Args) { return ScriptValue(0.0); }
ScriptValue native_false(Interpreter&, Player&, const ScriptValue&, Args) { return ScriptValue(false); }
ScriptValue native_new_object(Interpreter& in, Player&, const ScriptValue&, Args) {
  return new_object(in);
}

// A ctor that is not an object leaves both sides untouched, while prototype must not be null.
void link_constructor(const ScriptValue& ctor, const ObjectRef& prototype) {
  if (!ctor.is_object()) return;
  object_set_property(*ctor.as_object(), "prototype", ScriptValue(prototype));
  object_set_property(*prototype, "constructor", ctor);
}

namespace {

ScriptValue native(Interpreter& in, std::string_view name, NativeFn fn) {
  return new_native_function(in, NativeFunction{name, fn});
}

}  // namespace

// The order of these steps is the key order scripts see when they enumerate.
void install_library(Interpreter& in) {
  install_object_prototype(in);
  install_function_prototype(in);
  ScriptObject& g = *in.global;
  ScriptValue object = native(in, "Object", native_new_object);
  link_constructor(object, in.object_prototype);
  object_set_property(g, "Object", object);
  ScriptValue array = native(in, "Array", array_construct);
  link_constructor(array, in.array_prototype);
  object_set_property(g, "Array", array);
  ScriptValue string = native(in, "String", string_native);
  link_constructor(string, in.string_prototype);
  object_set_property(g, "String", string);
  install_number_boolean(in);
  ScriptValue movie_clip = native(in, "MovieClip", native_undefined);
  link_constructor(movie_clip, in.movieclip_prototype);
  object_set_property(g, "MovieClip", movie_clip);
  // TextField and MovieClip get the same constructor value, so TextField.prototype is also the
  // movie clip prototype.
  object_set_property(g, "TextField", movie_clip);
  object_set_property(g, "TextFormat", native(in, "TextFormat", native_new_object));
  object_set_property(g, "Color", native(in, "Color", color_construct));
  install_global_functions(in);
  install_math_object(in);
  install_bitmap_data(in);
  install_key_mouse_stage(in);
  install_array_prototype(in);
  install_string_prototype(in);
  install_movie_clip_prototype(in);
}

}  // namespace kq::assets::flash::avm1
