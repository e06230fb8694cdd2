#pragma once
// The conversions every caller shares: to boolean, number, string and primitive, and the text
// of a value in message lines.
#include <cmath>
#include <string>
#include <string_view>

#include "kq-assets/flash/avm1/interpreter.hpp"

namespace kq::assets::flash::avm1 {

bool to_boolean(const ScriptValue& v);
double value_to_number(Interpreter& in, Player& p, const ScriptValue& v);
SharedText value_to_string(Interpreter& in, Player& p, const ScriptValue& v);

// Appends `more` to a text a script is building, unless the result would pass
// kMaxTextLength: then the text is left unchanged, the message line "text length N over the
// limit of 16777216, left unchanged" is written, and the answer is false.
bool append_text(Interpreter& in, std::string& out, std::string_view more);
ScriptValue to_primitive(Interpreter& in, Player& p, const ScriptValue& v);
std::string format_number(double x);
std::string display_value(const ScriptValue& v);
// "[" + display_value of each joined by ", " + "]".
std::string display_arguments(Args args);

// The string-to-number grammar: trimmed of White_Space, hexadecimal after 0x, else decimal.
double parse_script_number(std::string_view text);
// Removes characters with the White_Space property from both ends.
std::string_view trim_white_space(std::string_view text);

// Counts and integers the actions and natives take from numbers.
// Inline: every call and array action counts its values with it.
inline uint32_t count_of(double n) {
  if (std::isnan(n) || n < 0) return 0;
  if (n > 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(n);
}
// ToInt32 of the bit operators: wraps modulo 2^32 (infinities and NaN give 0).
int32_t int32_of(double n);
// The natives' integer arguments (depths, key codes, timer ids): truncated toward zero and held
// to -2147483648..2147483647, NaN giving 0. Never wrapped: a depth of 3e9 is the top depth.
int32_t int32_argument(double n);

SharedText shared_text(std::string_view s);

}  // namespace kq::assets::flash::avm1
