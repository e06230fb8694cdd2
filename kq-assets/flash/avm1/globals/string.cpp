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

}  // namespace

// String used as a function: converts its first argument and ignores this.
ScriptValue string_native(Interpreter& in, Player& p, const ScriptValue&, Args args) {
  return ScriptValue(value_to_string(in, p, arg(args, 0)));
}

namespace {

// A text split into characters: the byte offset of each, then the end.
struct Chars {
  std::string text;
  // Holds one entry more than there are characters: "aé" has offsets 0, 1 and 3, so n() is 2.
  // chars_of pushes the end even for empty text; without that entry n() would wrap around.
  std::vector<size_t> at;
  size_t n() const { return at.size() - 1; }
  // Takes character positions, not bytes. An empty or reversed range gives empty text, and
  // otherwise to must not exceed n().
  std::string sub(size_t from, size_t to) const {
    if (to <= from) return {};
    return text.substr(at[from], at[to] - at[from]);
  }
};

// Walks the text once, relying on next_code_point to move pos forward; the methods below can then
// turn a character position into a byte offset directly.
Chars chars_of(std::string text) {
  Chars c{std::move(text), {}};
  size_t pos = 0;
  while (pos < c.text.size()) {
    c.at.push_back(pos);
    next_code_point(c.text, pos);
  }
  c.at.push_back(c.text.size());
  return c;
}

Chars this_chars(Interpreter& in, Player& p, const ScriptValue& self) {
  return chars_of(*value_to_string(in, p, self));
}

// Turns a script position into 0..n, counting negative values from the end. With n = 5, -2 gives
// 3, -9 gives 0, 2.7 gives 2, 9 gives 5 and NaN gives 0. The range is checked as a double because
// casting an out-of-range value to size_t is undefined.
size_t relative_index(double x, size_t n) {
  if (std::isnan(x)) return 0;
  double t = std::trunc(x);
  if (t < 0) return t + static_cast<double>(n) < 0 ? 0 : static_cast<size_t>(t + static_cast<double>(n));
  return t > static_cast<double>(n) ? n : static_cast<size_t>(t);
}

// Compares bytes from a character boundary. Near the end fewer bytes are left than the search
// needs, and the comparison then fails without reading past the text. p may equal n().
bool matches_at(const Chars& c, size_t p, const std::string& search) {
  return c.text.compare(c.at[p], search.size(), search) == 0;
}

ScriptValue string_char_code_at(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  Chars c = this_chars(in, p, self);
  uint32_t i = count_of(arg_number(in, p, args, 0));
  // A position past the last character gives NaN, not 0.
  if (i >= c.n()) return ScriptValue(std::nan(""));
  // A copy, because next_code_point advances the position it is given.
  size_t pos = c.at[i];
  return ScriptValue(static_cast<double>(next_code_point(c.text, pos)));
}

// Searches by character position, so the result counts characters: "l" in "héllo" gives 2 although
// its byte offset is 3. An empty search text matches at the start position, as long as that is not
// past the end.
ScriptValue string_index_of(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  Chars c = this_chars(in, p, self);
  Chars s = chars_of(*value_to_string(in, p, arg(args, 0)));
  size_t start = args.size() >= 2 ? count_of(value_to_number(in, p, args[1])) : 0;
  size_t n = c.n(), m = s.n();
  // Guards the unsigned subtraction, which would wrap when the search text is the longer one.
  size_t last = m > n ? 0 : n - m;
  if (m > n) return ScriptValue(-1.0);
  for (size_t q = start; q <= last; ++q)
    if (matches_at(c, q, s.text)) return ScriptValue(static_cast<double>(q));
  return ScriptValue(-1.0);
}

ScriptValue string_last_index_of(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  Chars c = this_chars(in, p, self);
  Chars s = chars_of(*value_to_string(in, p, arg(args, 0)));
  size_t n = c.n(), m = s.n();
  if (m > n) return ScriptValue(-1.0);
  // Counts down from n - m to 0; testing before the decrement lets q reach 0 without wrapping. For
  // "ab" in "abab" it starts at 2 and hits there.
  for (size_t q = n - m + 1; q-- > 0;)
    if (matches_at(c, q, s.text)) return ScriptValue(static_cast<double>(q));
  return ScriptValue(-1.0);
}

// Both ends are clamped to the length and put in order, so "hello" with (4, 1) gives characters 1
// to 3, "ell". An end that is missing or undefined means the end of the text.
ScriptValue string_substring(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  Chars c = this_chars(in, p, self);
  size_t n = c.n();
  double x = arg_number(in, p, args, 0);
  size_t a = std::isnan(x) ? 0 : std::min<size_t>(count_of(x), n);
  size_t b = n;
  if (args.size() >= 2 && !args[1].is_undefined()) {
    double y = value_to_number(in, p, args[1]);
    b = std::isnan(y) ? 0 : std::min<size_t>(count_of(y), n);
  }
  if (a > b) std::swap(a, b);
  return ScriptValue::text(c.sub(a, b));
}

// The second argument is a length, and a negative start counts from the end: "hello" with (-3, 2)
// starts at 2, ends at 4 and gives "ll".
ScriptValue string_substr(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  Chars c = this_chars(in, p, self);
  size_t n = c.n();
  if (args.empty()) return ScriptValue::text(c.text);
  size_t s = args[0].is_undefined() ? 0 : relative_index(value_to_number(in, p, args[0]), n);
  if (args.size() == 1) return ScriptValue::text(c.sub(s, n));
  // Added in 64 bits, so a huge length cannot wrap before it is cut to n.
  uint64_t e = std::min<uint64_t>(s + uint64_t{count_of(value_to_number(in, p, args[1]))}, n);
  return ScriptValue::text(c.sub(s, static_cast<size_t>(e)));
}

// Both ends may count from the end: "hello" with (1, -1) gives "ell". Unlike substring, reversed
// ends are not swapped but give empty text.
ScriptValue string_slice(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  Chars c = this_chars(in, p, self);
  size_t n = c.n();
  size_t s = args.empty() || args[0].is_undefined() ? 0 : relative_index(value_to_number(in, p, args[0]), n);
  size_t e = n;
  if (args.size() >= 2 && !args[1].is_undefined()) {
    double y = value_to_number(in, p, args[1]);
    // relative_index would turn NaN into 0; returning here gives the same empty text directly.
    if (std::isnan(y)) return ScriptValue::text("");
    e = relative_index(y, n);
  }
  return ScriptValue::text(c.sub(s, e));
}

// Without a separator the result is an array holding the whole text.
ScriptValue string_split(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::string text = *value_to_string(in, p, self);
  std::vector<ScriptValue> parts;
  if (args.empty() || args[0].is_undefined()) return new_array(in, {ScriptValue::text(text)});
  std::string sep = *value_to_string(in, p, args[0]);
  // Needs its own branch: in the loop below an empty separator would match at from each time and
  // never advance. Here it splits into characters.
  if (sep.empty()) {
    Chars c = chars_of(text);
    for (size_t i = 0; i < c.n(); ++i) parts.push_back(ScriptValue::text(c.sub(i, i + 1)));
    return new_array(in, std::move(parts));
  }
  size_t from = 0;
  // A byte search is enough, since in valid UTF-8 a separator cannot match in the middle of a
  // character.
  while (true) {
    size_t at = text.find(sep, from);
    if (at == std::string::npos) break;
    parts.push_back(ScriptValue::text(text.substr(from, at - from)));
    from = at + sep.size();
  }
  // The rest is added even when empty: "a,,b" gives "a", "" and "b", and a trailing separator
  // gives a final empty piece.
  parts.push_back(ScriptValue::text(text.substr(from)));
  return new_array(in, std::move(parts));
}

ScriptValue string_concat(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  std::string out = *value_to_string(in, p, self);
  for (const ScriptValue& a : args) {
    // When append_text refuses a piece, joining stops and the text gathered so far is returned.
    if (!append_text(in, out, *value_to_string(in, p, a))) break;
  }
  return ScriptValue::text(std::move(out));
}

}  // namespace

// Full case mapping (ß to SS, final sigma) through ICU, in the root locale.
std::string map_case(const std::string& s, bool upper) {
  // ICU works in UTF-16, so the text is converted there and back. The mapping can change the
  // length, so offsets into the old text do not hold for the result.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
  if (upper) u.toUpper(icu::Locale::getRoot());
  else u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

namespace {

ScriptValue string_to_upper(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  return ScriptValue::text(map_case(*value_to_string(in, p, self), true));
}

ScriptValue string_to_lower(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  return ScriptValue::text(map_case(*value_to_string(in, p, self), false));
}

ScriptValue string_char_at(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  SharedText s = value_to_string(in, p, self);
  double i = arg_number(in, p, args, 0);
  // Checked before count_of, so a negative position gives empty text whatever count_of makes of
  // it.
  if (std::isnan(i) || i < 0) return ScriptValue::text("");
  return ScriptValue::text(char_substring(*s, count_of(i), 1));
}

ScriptValue string_to_string(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  return ScriptValue(value_to_string(in, p, self));
}

constexpr LibraryEntry kStringMethods[] = {
    {"toString", string_to_string},
    {"valueOf", string_to_string},
    {"toUpperCase", string_to_upper},
    {"toLowerCase", string_to_lower},
    {"charAt", string_char_at},
    {"charCodeAt", string_char_code_at},
    {"indexOf", string_index_of},
    {"lastIndexOf", string_last_index_of},
    {"substring", string_substring},
    {"substr", string_substr},
    {"slice", string_slice},
    {"split", string_split},
    {"concat", string_concat},
};

}  // namespace

void install_string_prototype(Interpreter& in) {
  install_natives(in, *in.string_prototype, kStringMethods);
}

}  // namespace kq::assets::flash::avm1
