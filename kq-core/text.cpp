/*
 * Builds text from a pattern and a list of type-erased arguments. vformat walks the pattern and
 * calls each argument's function with the spec after the colon. That function, a template in the
 * header, splits the spec with parse_spec and comes back here for numbers and padding. Plain
 * integers are left to fmt, while floats, text and hex debug values go through parse_width and
 * pad. Bad patterns and specs end in fatal_stop, and no state is kept between calls.
 */
#include "kq-core/text.hpp"

#include <fmt/format.h>

#include <cmath>

#include "kq-core/fatal.hpp"
#include "kq-core/utf8.hpp"

namespace kq {
namespace {

// Appends one code point in escaped form. in_char tells which quote delimits the text, and only
// that one gets a backslash.
void escape_into(std::string& out, char32_t c, bool in_char) {
  switch (c) {
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\\': out += "\\\\"; return;
    case '\0': out += "\\0"; return;
    case '"':
      out += in_char ? "\"" : "\\\"";
      return;
    case '\'':
      out += in_char ? "\\'" : "'";
      return;
    default: break;
  }
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
    return;
  }
  append_utf8(out, c);
}

// Widths count characters, not bytes, so a two-byte "é" takes one place. next_utf8 moves i forward
// itself, which is why the loop has no step.
size_t code_points(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    next_utf8(s, i);
    ++n;
  }
  return n;
}

}  // namespace

std::string quote_string(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) escape_into(out, next_utf8(s, i), false);
  out += "\"";
  return out;
}

std::string quote_char(char32_t c) {
  std::string out = "'";
  escape_into(out, c, true);
  out += "'";
  return out;
}

namespace detail {

// Both functions are declared [[noreturn]], and format_one has no return statement after its
// calls, so they must never come back.
void no_debug_form() { fatal_stop("a value with only a display form was formatted with {:?}"); }
void no_display_form() { fatal_stop("a value with only a debug form was formatted with {}"); }

// Peels the flags off a spec and leaves the rest for the number or width. "#010x?" gives debug,
// hex and alternate, with "010" left over.
Spec parse_spec(std::string_view spec) {
  Spec s;
  std::string_view rest = spec;
  if (!rest.empty() && rest.back() == '?') {
    s.debug = true;
    rest.remove_suffix(1);
    // The x is taken as a flag only before '?'. In a plain "08x" it stays in the spec for fmt.
    if (!rest.empty() && (rest.back() == 'x' || rest.back() == 'X')) {
      s.hex = true;
      rest.remove_suffix(1);
    }
  }
  // '#' marks the alternate form; it stands after any fill, alignment and sign.
  auto hash = rest.find('#');
  // A '#' followed by an alignment is the fill character ("{:#>8}"), not the alternate form.
  if (hash == 0 && rest.size() > 1 && std::string_view("<>^").find(rest[1]) != std::string_view::npos)
    hash = rest.find('#', 1);
  // In a plain spec with a radix letter, such as "#x", the '#' is fmt's own prefix flag and must
  // stay where it is.
  if (hash != std::string_view::npos && (s.debug || rest.find_first_of("xXbo") == std::string_view::npos)) {
    s.alternate = true;
    s.rest = std::string(rest.substr(0, hash)) + std::string(rest.substr(hash + 1));
  } else {
    s.rest = std::string(rest);
  }
  return s;
}

namespace {

// A precision of -1 means none was given, which differs from 0, a request for no decimals.
struct Width {
  char32_t fill = ' ';
  char align = 0;  // '<', '>', '^' or 0 for the default
  bool plus = false;
  bool zero = false;
  int width = 0;
  int precision = -1;
};

// Reads the parts in a fixed order: fill and alignment, plus sign, zero flag, width, precision.
// "+6.1" gives plus, width 6 and precision 1. Any character left over is fatal.
Width parse_width(std::string_view s) {
  Width w;
  size_t i = 0;
  auto is_align = [](char c) { return c == '<' || c == '>' || c == '^'; };
  // The second character is tested first, so that an alignment sign can itself be the fill, as in
  // "<<5".
  if (s.size() >= 2 && is_align(s[1])) {
    w.fill = static_cast<unsigned char>(s[0]);
    w.align = s[1];
    i = 2;
  } else if (!s.empty() && is_align(s[0])) {
    w.align = s[0];
    i = 1;
  }
  if (i < s.size() && s[i] == '+') {
    w.plus = true;
    ++i;
  }
  // The first zero is a flag and not part of the width: "08" means zero padding to width 8.
  if (i < s.size() && s[i] == '0') {
    w.zero = true;
    ++i;
  }
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') w.width = w.width * 10 + (s[i++] - '0');
  if (i < s.size() && s[i] == '.') {
    ++i;
    w.precision = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') w.precision = w.precision * 10 + (s[i++] - '0');
  }
  if (i != s.size()) fatal_stop(fmt::format("unsupported format spec {:?}", std::string(s)));
  return w;
}

// Fills the text up to the width and never shortens it; default_align applies when the spec names
// no alignment.
std::string pad(const Width& w, std::string text, char default_align) {
  size_t n = code_points(text);
  if (w.width <= 0 || n >= static_cast<size_t>(w.width)) return text;
  size_t fill = static_cast<size_t>(w.width) - n;
  // Zeros go between sign and digits: "-5" at "05" needs three and becomes "-0005". An explicit
  // alignment turns this off, and the fill character is used instead.
  if (w.zero && w.align == 0) {
    size_t sign = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    text.insert(sign, fill, '0');
    return text;
  }
  std::string f;
  append_utf8(f, w.fill);
  auto rep = [&](size_t k) {
    std::string r;
    for (size_t j = 0; j < k; ++j) r += f;
    return r;
  };
  char a = w.align ? w.align : default_align;
  if (a == '<') return text + rep(fill);
  if (a == '>') return rep(fill) + text;
  // When the padding is odd, the extra character goes to the right: three are split into one and
  // two.
  return rep(fill / 2) + text + rep(fill - fill / 2);
}

}  // namespace

std::string apply_width(std::string_view spec, std::string text) {
  if (spec.empty()) return text;
  return pad(parse_width(spec), std::move(text), '<');
}

namespace {

// Integers take the spec as it stands, less a precision, which whole numbers ignore ("{:.1}" on
// a count prints the count). A spec fmt cannot take is a programming error, never an exception.
template <class I>
std::string format_whole(std::string_view spec, I v) {
  if (spec.empty()) return fmt::format("{}", v);
  std::string s(spec);
  // Cuts out the dot and its digits, so ">4.2" becomes ">4"; fmt rejects a precision on an
  // integer.
  if (auto dot = s.find('.'); dot != std::string::npos) {
    size_t end = dot + 1;
    while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
    s.erase(dot, end - dot);
  }
  try {
    // The pattern is built at run time, so fmt can report a bad spec only by throwing.
    return fmt::format(fmt::runtime("{:" + s + "}"), v);
  } catch (const fmt::format_error&) {
    fatal_stop(fmt::format("unsupported format spec {:?}", std::string(spec)));
  }
}

}  // namespace

std::string format_integer(std::string_view spec, long long v) { return format_whole(spec, v); }

std::string format_unsigned(std::string_view spec, unsigned long long v) { return format_whole(spec, v); }

namespace {

// A float under a width, sign and precision spec: fixed with a precision, else the display or
// debug form; padded to the right.
std::string float_with_spec(std::string_view spec, double v, bool is_f32, bool debug) {
  Width w = parse_width(spec);
  std::string text;
  if (w.precision >= 0) {
    text = float_fixed(v, w.precision, w.plus);
  } else if (debug) {
    // The value began as a float, so narrowing it back loses nothing and yields the short digits,
    // "0.1" for 0.1f.
    text = is_f32 ? float_debug(static_cast<float>(v)) : float_debug(v);
  } else {
    text = is_f32 ? float_display(static_cast<float>(v)) : float_display(v);
  }
  // float_fixed has already been told about the plus sign, so it is added here only without a
  // precision. signbit also catches -0.0, and v == v is false for NaN.
  if (w.precision < 0 && w.plus && !std::signbit(v) && v == v) text.insert(0, "+");
  return pad(w, std::move(text), '>');
}

}  // namespace

std::string format_float(std::string_view spec, double v, bool is_f32) {
  return float_with_spec(spec, v, is_f32, false);
}

std::string debug_hex(std::string_view spec, bool alternate, unsigned long long v) {
  Width w = parse_width(spec);
  std::string text = fmt::format("{:x}", v);
  if (w.zero && w.align == 0) {
    // "{:#010x?}": the zeros go between "0x" and the digits.
    int digits = w.width - (alternate ? 2 : 0);
    if (digits > static_cast<int>(text.size())) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return alternate ? "0x" + text : text;
  }
  // The prefix goes in before padding so that it counts towards the width.
  if (alternate) text.insert(0, "0x");
  return pad(w, std::move(text), '>');
}

std::string debug_float(std::string_view spec, double v, bool is_f32) {
  return float_with_spec(spec, v, is_f32, true);
}

std::string vformat(std::string_view pattern, std::span<const ArgRef> args) {
  std::string out;
  // Counts only placeholders without an index: "{1} {}" takes argument 1 and then argument 0.
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '}') {
      // A doubled brace prints once, and a single '}' outside a placeholder is copied as it
      // stands.
      if (i + 1 < pattern.size() && pattern[i + 1] == '}') ++i;
      out.push_back('}');
      continue;
    }
    if (c != '{') {
      out.push_back(c);
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out.push_back('{');
      ++i;
      continue;
    }
    auto close = pattern.find('}', i);
    if (close == std::string_view::npos)
      fatal_stop(fmt::format("format pattern without a closing brace: {}", pattern));
    std::string_view inside = pattern.substr(i + 1, close - i - 1);
    auto colon = inside.find(':');
    std::string_view index = inside.substr(0, colon);
    std::string_view spec = colon == std::string_view::npos ? std::string_view() : inside.substr(colon + 1);
    size_t which = next;
    if (!index.empty()) {
      which = 0;
      for (char d : index) {
        if (d < '0' || d > '9') fatal_stop(fmt::format("bad argument index in format pattern: {}", pattern));
        which = which * 10 + static_cast<size_t>(d - '0');
      }
    } else {
      ++next;
    }
    // Checked before the element is read, for both counted and explicit indexes.
    if (which >= args.size())
      fatal_stop(fmt::format("format pattern names more arguments than given: {}", pattern));
    out += args[which].fn(spec, args[which].ptr);
    // Leaves i on the closing brace, and the loop's own step moves past it.
    i = close;
  }
  return out;
}

}  // namespace detail
}  // namespace kq
