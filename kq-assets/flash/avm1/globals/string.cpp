// The String constructor and the methods of String.prototype, counted in characters.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/avm1/text_services.hpp"
#include "kq-assets/flash/utf8.hpp"

namespace kq::assets::flash::avm1 {

namespace {

ScriptValue string_construct(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  if (args.empty()) return ScriptValue::text("");
  return ScriptValue(value_to_string(in, p, args[0]));
}

// Full case mapping (ß to SS, final sigma) through ICU, in the root locale.
std::string map_case(const std::string& s, bool upper) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  if (upper) u.toUpper(icu::Locale::getRoot());
  else u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

ScriptValue string_to_upper(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  return ScriptValue::text(map_case(*value_to_string(in, p, self), true));
}

ScriptValue string_to_lower(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  return ScriptValue::text(map_case(*value_to_string(in, p, self), false));
}

ScriptValue string_char_at(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  SharedText s = value_to_string(in, p, self);
  double i = arg_number(in, p, args, 0);
  if (std::isnan(i)) i = 0;
  if (i < 0) return ScriptValue::text("");
  return ScriptValue::text(char_substring(*s, count_of(i), 1));
}

ScriptValue string_to_string(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  return ScriptValue(value_to_string(in, p, self));
}

constexpr LibraryEntry kStringMethods[] = {
    {"toUpperCase", string_to_upper},
    {"toLowerCase", string_to_lower},
    {"charAt", string_char_at},
    {"toString", string_to_string},
    {"valueOf", string_to_string},
};

}  // namespace

void install_string_class(Interpreter& in) {
  install_natives(in, *in.string_prototype, kStringMethods);
  ScriptValue ctor = new_native_function(in, NativeFunction{"String", string_construct});
  object_set_property(*ctor.as_object(), "prototype", ScriptValue(in.string_prototype));
  object_set_property(*in.global, "String", std::move(ctor));
}

}  // namespace kq::assets::flash::avm1
