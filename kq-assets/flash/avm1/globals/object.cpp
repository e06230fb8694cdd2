// Object and Function: the constructors and the methods of their prototypes.
#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Only a plain object gets the fixed text; arrays, functions and values that are not objects take
// the general conversion.
ScriptValue object_to_string(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  if (self.is_object() && self.as_object()->kind == ObjectKind::Plain)
    return ScriptValue::text("[object Object]");
  return ScriptValue(value_to_string(in, p, self));
}

ScriptValue object_value_of(Interpreter&, Player&, const ScriptValue& self, Args) { return self; }

// Tests presence, not content, so a property that holds undefined still counts. A self that is not
// an object gives false.
ScriptValue object_has_own_property(Interpreter& in, Player& p, const ScriptValue& self,
                                    Args args) {
  if (!self.is_object()) return ScriptValue(false);
  SharedText name = value_to_string(in, p, arg(args, 0));
  return ScriptValue(object_get_property(*self.as_object(), *name).has_value());
}

ScriptValue function_call(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  ScriptValue this_arg = arg(args, 0);
  // The check is needed because subspan(1) on an empty span is undefined. f.call(o, 1, 2) passes 1
  // and 2 on, with o as this.
  Args rest = args.empty() ? Args{} : args.subspan(1);
  return call_script_function(in, p, self, this_arg, rest);
}

// Like call, but the arguments come from an array. Anything else as second argument means a call
// with no arguments.
ScriptValue function_apply(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::vector<ScriptValue> list;
  const ScriptValue& a = arg(args, 1);
  // Copied, so the called function can change the array without disturbing its own arguments.
  if (a.is_object() && a.as_object()->kind == ObjectKind::Array) list = a.as_object()->elements;
  return call_script_function(in, p, self, arg(args, 0), list);
}

constexpr LibraryEntry kObjectMethods[] = {
    {"toString", object_to_string},
    {"valueOf", object_value_of},
    {"hasOwnProperty", object_has_own_property},
    {"addProperty", native_false},
    {"watch", native_false},
};
constexpr LibraryEntry kFunctionMethods[] = {
    {"call", function_call},
    {"apply", function_apply},
};

}  // namespace

// The prototype object must already exist, as it is dereferenced here.
void install_object_prototype(Interpreter& in) {
  install_natives(in, *in.object_prototype, kObjectMethods);
}

void install_function_prototype(Interpreter& in) {
  install_natives(in, *in.function_prototype, kFunctionMethods);
}

}  // namespace kq::assets::flash::avm1
