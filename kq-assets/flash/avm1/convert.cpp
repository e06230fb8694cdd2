/*
 * Turns script values into booleans, numbers, texts and primitives. Values that are not objects
 * are settled by their tag alone. A plain object is asked through its valueOf or toString, so
 * value_to_number, value_to_string and to_primitive can run script code that changes objects the
 * caller is holding. to_primitive falls back on value_to_string and so never answers with an
 * object, which keeps value_to_number from recursing without end. display_value reads the value
 * without calling script, which suits it to message lines.
 */
#include "kq-assets/flash/avm1/convert.hpp"

#include <unicode/uchar.h>

#include <cmath>
#include <limits>

#include "kq-assets/flash/avm1/members.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Arrays nested deeper than this (an array that holds itself) join as the empty text.
constexpr int kMaxJoinDepth = 64;
// Counts the array joins now running on this thread. value_to_string raises and lowers it around
// each join, so every way out of the join has to pass the decrement.
thread_local int join_depth = 0;

// Reads the digits after 0x, with an optional sign before them, so "0x-10" gives -16. No digits, a
// foreign character or a value out of the signed 64-bit range gives nullopt.
std::optional<double> parse_hex(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Magnitudes up to 2^63 (the most negative value) are collected, then range-checked.
  uint64_t v = 0;
  constexpr uint64_t limit = uint64_t{1} << 63;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    // Tests before multiplying, so `v` can reach 2^63 but never pass it. At v = 2^59 a digit 0 is
    // accepted and gives exactly 2^63, while a digit 1 is refused.
    if (v > (limit - static_cast<uint64_t>(d)) / 16) return std::nullopt;
    v = v * 16 + static_cast<uint64_t>(d);
  }
  // 2^63 itself exists only as a negative number.
  if (!negative && v == limit) return std::nullopt;
  if (negative) return v == limit ? -9223372036854775808.0 : -static_cast<double>(v);
  return static_cast<double>(v);
}

}  // namespace

SharedText shared_text(std::string_view s) { return make_local<const std::string>(s); }

bool to_boolean(const ScriptValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined:
    case ValueTag::Null: return false;
    case ValueTag::Boolean: return v.as_bool();
    // Zero of either sign and NaN are false.
    case ValueTag::Number: return !(v.as_number() == 0 || std::isnan(v.as_number()));
    // Only the length counts, so the texts "0" and "false" are true.
    case ValueTag::String: return !v.as_string().empty();
    case ValueTag::Object: return true;
  }
  return false;
}

// The result is a view into `text` and is valid only as long as the text behind it.
std::string_view trim_white_space(std::string_view text) {
  size_t b = 0;
  while (b < text.size()) {
    size_t i = b;
    char32_t c = next_code_point(text, i);
    if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) break;
    b = i;
  }
  // The end is trimmed backwards by whole UTF-8 sequences: for a no-break space, bytes C2 A0, the
  // step goes from A0 back to C2 before decoding.
  size_t e = text.size();
  while (e > b) {
    // Step back to the start of the last scalar value.
    size_t s = e - 1;
    while (s > b && (static_cast<uint8_t>(text[s]) & 0xC0) == 0x80) --s;
    size_t i = s;
    char32_t c = next_code_point(text.substr(0, e), i);
    // A sequence that does not end exactly at `e` is malformed, and the trimming stops there,
    // leaving it in the text.
    if (i != e || !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) break;
    e = s;
  }
  return text.substr(b, e - b);
}

double parse_script_number(std::string_view text) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  std::string_view t = trim_white_space(text);
  // A text that is empty or all white space is NaN, not 0.
  if (t.empty()) return nan;
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    auto v = parse_hex(t.substr(2));
    return v ? *v : nan;
  }
  auto v = kq::parse_f64(t);
  return v ? *v : nan;
}

double value_to_number(Interpreter& in, Player& p, const ScriptValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined:
    case ValueTag::Null: return std::numeric_limits<double>::quiet_NaN();
    case ValueTag::Boolean: return v.as_bool() ? 1 : 0;
    case ValueTag::Number: return v.as_number();
    case ValueTag::String: return parse_script_number(v.as_string());
    case ValueTag::Object: {
      // An array takes this way too: one holding just 5 becomes the text "5" and then the number
      // 5.
      ScriptValue prim = to_primitive(in, p, v);
      if (prim.is_object()) return std::numeric_limits<double>::quiet_NaN();
      return value_to_number(in, p, prim);
    }
  }
  return 0;
}

std::string format_number(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  // Catches negative zero as well, so no "-0" is ever produced.
  if (x == 0) return "0";
  // Whole numbers below 1e15 fit an int64_t and are printed digit by digit; 1e15 and above take
  // the general float text.
  if (x == std::trunc(x) && std::fabs(x) < 1e15) {
    return std::to_string(static_cast<int64_t>(x));
  }
  return kq::float_display(x);
}

bool append_text(Interpreter& in, std::string& out, std::string_view more) {
  // The sum is taken in 64 bits, so it cannot wrap past the limit check where size_t is narrower.
  const uint64_t length = uint64_t{out.size()} + more.size();
  if (length > kMaxTextLength) {
    in.messages.push_back("text length " + std::to_string(length) + " over the limit of " +
                          std::to_string(kMaxTextLength) + ", left unchanged");
    return false;
  }
  out += more;
  return true;
}

SharedText value_to_string(Interpreter& in, Player& p, const ScriptValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined: return shared_text("undefined");
    case ValueTag::Null: return shared_text("null");
    case ValueTag::Boolean: return shared_text(v.as_bool() ? "true" : "false");
    case ValueTag::Number: return shared_text(format_number(v.as_number()));
    case ValueTag::String: return v.as_text();
    case ValueTag::Object: break;
  }
  const ObjectRef& o = v.as_object();
  switch (o->kind) {
    case ObjectKind::Plain: {
      ScriptValue f = value_get_member(in, p, v, "toString");
      // Only a function written in script is called. With a native toString, or a result that is
      // not a string, the text is "[object Object]".
      if (f.is_object() && f.as_object()->kind == ObjectKind::Function) {
        ScriptValue r = call_script_function(in, p, f, v, {});
        if (r.is_string()) return r.as_text();
      }
      return shared_text("[object Object]");
    }
    case ObjectKind::Array: {
      if (join_depth >= kMaxJoinDepth) return shared_text("");
      ++join_depth;
      std::string out;
      // The elements are copied first: a toString may change the array.
      std::vector<ScriptValue> elements = o->elements;
      for (size_t i = 0; i < elements.size(); ++i) {
        SharedText piece = value_to_string(in, p, elements[i]);
        // The comma travels with its element, so a join stopped by the length limit has no
        // trailing comma. Undefined and null elements are spelled out here: 1, null, 2 gives
        // "1,null,2", where array_join gives "1,,2".
        if (!append_text(in, out, i ? "," + *piece : *piece)) break;
      }
      --join_depth;
      return shared_text(out);
    }
    case ObjectKind::Function:
    case ObjectKind::Native: return shared_text("[type Function]");
    case ObjectKind::Clip: return shared_text(clip_path(p, o->clip));
  }
  return shared_text("");
}

// Calls valueOf on plain objects only. A result that is itself an object is discarded and the
// string form is used.
ScriptValue to_primitive(Interpreter& in, Player& p, const ScriptValue& v) {
  if (!v.is_object()) return v;
  if (v.as_object()->kind == ObjectKind::Plain) {
    ScriptValue f = value_get_member(in, p, v, "valueOf");
    if (f.is_object()) {
      ScriptValue r = call_script_function(in, p, f, v, {});
      if (!r.is_object()) return r;
    }
  }
  return ScriptValue(value_to_string(in, p, v));
}

std::string display_value(const ScriptValue& v) {
  switch (v.tag()) {
    case ValueTag::Undefined: return "undefined";
    case ValueTag::Null: return "null";
    case ValueTag::Boolean: return v.as_bool() ? "true" : "false";
    // Unlike format_number, this goes straight to float_display, so the two may spell one number
    // differently.
    case ValueTag::Number: return kq::float_display(v.as_number());
    case ValueTag::String: return v.as_string();
    case ValueTag::Object: break;
  }
  const ScriptObject& o = *v.as_object();
  switch (o.kind) {
    case ObjectKind::Plain: return "[object Object]";
    case ObjectKind::Array: return "[object Array(" + std::to_string(o.elements.size()) + ")]";
    case ObjectKind::Function: return "[object Function " + o.function->name + "]";
    case ObjectKind::Native: return "[object Function (native)]";
    case ObjectKind::Clip: return "[object MovieClip #" + std::to_string(o.clip) + "]";
  }
  return "";
}

std::string display_arguments(Args args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += display_value(args[i]);
  }
  return out + "]";
}

// Keeps the low 32 bits: 4294967301 gives 5, and 2147483648 gives -2147483648.
int32_t int32_of(double n) {
  if (!std::isfinite(n)) return 0;
  int64_t w = kq::sat_cast<int64_t>(n);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(w)));
}

int32_t int32_argument(double n) { return kq::sat_cast<int32_t>(n); }

}  // namespace kq::assets::flash::avm1
