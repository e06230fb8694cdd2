#include "kq-alpha/settings/toml_read.hpp"

#include <cmath>
#include <limits>

#include "kq-core/ascii.hpp"
#include "kq-core/uint128.hpp"

namespace kq::alpha {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of a parser position (line and column from 1, column in characters).
size_t offset_of(std::string_view text, uint32_t line, uint32_t column) {
  size_t pos = 0;
  for (uint32_t l = 1; l < line && pos < text.size(); ++l) {
    const size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) return text.size();
    pos = nl + 1;
  }
  for (uint32_t c = 1; c < column && pos < text.size() && text[pos] != '\n'; ++c) {
    ++pos;
    while (pos < text.size() && is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
  }
  return pos;
}

size_t count_chars(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if (!is_continuation(c)) ++n;
  return n;
}

TomlRegion region_from(const toml::source_region& s) {
  return {s.begin.line, s.begin.column, s.end.line, s.end.column};
}

// Integers past 64 bits. The parser holds 64-bit integers only and refuses a longer one as a
// syntax error, where the readers give a range error ("invalid value: integer `…`, expected
// u32"), and the save and catalogue readers skip it under an unknown key. Each such integer is
// replaced in the parsed text by a hexadecimal zero of the same width, so that every place
// stays where it was, and its own text is kept in the document's source path, which every
// node of the document shares: a list of "line:column text" entries after a marker.
constexpr std::string_view kBigIntegerMarker = "kq-big-integers\n";
// A bound on the parses one document may take.
constexpr int kMaxBigIntegers = 64;

bool is_integer_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '+' || c == '-';
}

// An integer past 64 bits, within the 128-bit signed range: its sign and size.
struct BigInteger {
  bool negative = false;
  kq::U128 magnitude;

  template <class F>
  F to_floating() const {
    const F m = magnitude.to_floating<F>();
    return negative ? -m : m;
  }
};

// The value of an integer's TOML text within the 128-bit signed range, or none.
std::optional<BigInteger> big_integer_value(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  unsigned base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'o' || t[1] == 'b')) {
    base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : 2;
    t.remove_prefix(2);
  }
  const kq::U128 limit = (kq::U128(1) << 127) - (negative ? 0 : 1);
  kq::U128 v = 0;
  bool any = false;
  for (char c : t) {
    if (c == '_') continue;
    if (!ascii_is_hex_digit(c)) return std::nullopt;
    const unsigned d = static_cast<unsigned>(ascii_is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    if (d >= base) return std::nullopt;
    if (v > (limit - d).divmod(base).first) return std::nullopt;
    v = v * base + d;
    any = true;
  }
  if (!any) return std::nullopt;
  return BigInteger{negative && v, v};
}

std::string int128_text(const BigInteger& v) {
  if (!v.magnitude) return "0";
  kq::U128 m = v.magnitude;
  std::string out;
  while (m) {
    auto [q, digit] = m.divmod(10);
    out.insert(out.begin(), static_cast<char>('0' + digit));
    m = q;
  }
  return v.negative ? "-" + out : out;
}

// The value of a node that stands for an integer past 64 bits.
std::optional<BigInteger> big_integer_of(const toml::node& n) {
  if (!n.is_integer()) return std::nullopt;
  const auto& path = n.source().path;
  if (!path || !path->starts_with(kBigIntegerMarker)) return std::nullopt;
  const std::string key = kq::format("\n{}:{} ", n.source().begin.line, n.source().begin.column);
  const std::string_view list = std::string_view(*path).substr(kBigIntegerMarker.size() - 1);
  const size_t at = list.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view text = list.substr(at + key.size());
  text = text.substr(0, text.find('\n'));
  return big_integer_value(text);
}

}  // namespace

void TomlReadError::attach_document(std::string text) {
  document = std::move(text);
  has_document = true;
  if (region && region->begin_line > 0) {
    const size_t b = offset_of(document, region->begin_line, region->begin_column);
    size_t e = offset_of(document, region->end_line, region->end_column);
    if (e < b) e = b;
    span = std::make_pair(b, e);
  }
}

std::string TomlReadError::report() const {
  if (!span || !has_document) {
    std::string out = message;
    if (!key_path.empty()) {
      out += kq::format("\nin `{}`", kq::join_texts(key_path, "."));
    }
    return out;
  }
  const size_t start = std::min(span->first, document.size());
  size_t line_start = 0;
  if (start > 0) {
    const size_t nl = document.rfind('\n', start - 1);
    if (nl != std::string::npos) line_start = nl + 1;
  }
  size_t line_no = 1;
  for (size_t i = 0; i < line_start; ++i)
    if (document[i] == '\n') ++line_no;
  size_t line_end = document.find('\n', line_start);
  if (line_end == std::string::npos) line_end = document.size();
  std::string_view line(document.data() + line_start, line_end - line_start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t column =
      count_chars(std::string_view(document.data() + line_start, start - line_start)) +
      1;
  const size_t span_end = std::min({span->second, line_end, line_start + line.size()});
  size_t carets = span_end > start ? count_chars(std::string_view(document.data() + start,
                                                                  span_end - start))
                                   : 0;
  if (carets == 0) carets = 1;
  const std::string blanks(std::to_string(line_no).size() + 1, ' ');
  std::string out = kq::format("TOML parse error at line {}, column {}\n", line_no, column);
  out += blanks + "|\n";
  out += kq::format("{} | {}\n", line_no, line);
  out += blanks + "|" + std::string(column, ' ') + std::string(carets, '^') + "\n";
  out += message;
  return out;
}

void display_fmt(std::string& out, const TomlReadError& e) { out += e.report(); }

void debug_fmt(DebugFormatter& f, const TomlReadError& e) {
  f.record("TomlReadError")
      .field("message", e.message)
      .field("span", e.span)
      .field("key_path", e.key_path)
      .finish();
}

namespace {

// The TOML library reads a character outside ASCII safely only inside a string or a comment:
// elsewhere (a bare value, a key, after a string's escaping backslash) it asks a whitespace
// table that has no answer for most such characters and runs into undefined behaviour. Those
// places take no such character in any file this program writes, so the text is refused first.
//
// A table header whose bracket is followed by no name (a line end, the text's end, a comment)
// stops the library on an assertion of its own, so it is refused here too, as is a closing
// brace where an array waits for its next value (after its bracket or a comma), which the
// library hands to its value reader unchecked. So is a date followed by a time that is not
// one: the library takes "YYYY-MM-DD" and a 'T', 't' or space as a date-time and reads the
// time's first digit, and after a space its second, without looking.
struct UnsafeText {
  TomlRegion at;
  const char* message;
};
constexpr const char* kWideOutsideString = "a character outside ASCII may stand only inside a string or a comment";
constexpr const char* kHeaderWithoutName = "a table header's name must follow its bracket";
constexpr const char* kBraceForValue = "an array's value or its closing bracket must stand here, not a brace";

constexpr const char* kBrokenDateTime = "a date-time's time must follow its date as HH:MM";

bool ends_value(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == ']' || c == '}' ||
         c == ',' || c == '#';
}

// Where, from a bare value's first character at `i`, the time the library would read without
// looking is missing: an offset into the value, or nothing when the value is no such date.
std::optional<size_t> broken_date_time(std::string_view text, size_t i) {
  const auto digit_at = [&](size_t at) { return at < text.size() && ascii_is_digit(text[at]); };
  const auto char_at = [&](size_t at) { return at < text.size() ? text[at] : '\0'; };
  // "YYYY-MM-DDT" exactly: the date is read character by character before the time.
  if (digit_at(i) && digit_at(i + 1) && digit_at(i + 2) && digit_at(i + 3) && char_at(i + 4) == '-' &&
      digit_at(i + 5) && digit_at(i + 6) && char_at(i + 7) == '-' && digit_at(i + 8) && digit_at(i + 9) &&
      (char_at(i + 10) == 'T' || char_at(i + 10) == 't') && !digit_at(i + 11))
    return 11;
  // Ten characters with minus signs fifth and eighth (underscores are passed over; the library
  // looks only at the signs and a few letters), a space, then one digit alone. Nothing valid
  // has a digit after a value and a space, so no valid text is refused.
  std::string chars;
  size_t j = i;
  for (; j < text.size() && !ends_value(text[j]) && chars.size() <= 10; ++j)
    if (text[j] != '_') chars += text[j];
  if (chars.size() != 10 || chars[4] != '-' || chars[7] != '-' || char_at(j) != ' ') return std::nullopt;
  if (digit_at(j + 1) && (j + 2 >= text.size() || ends_value(text[j + 2]))) return j + 2 - i;
  return std::nullopt;
}

bool starts_key(char c) {
  return ascii_is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
         c == '"' || c == '\'' || c == ']';
}

std::optional<UnsafeText> unsafe_text(std::string_view text) {
  enum class In { Plain, Comment, Basic, Literal, MultiBasic, MultiLiteral };
  In in = In::Plain;
  uint32_t line = 1;
  uint32_t column = 1;
  bool line_start = true;  // nothing but blanks since the line began
  bool in_header = false;
  std::string open;          // the arrays ('[') and inline tables ('{') open in a value
  bool array_wants = false;  // the innermost array waits for a value (after '[' or ',')
  bool after_equals = false;  // a key's value comes next
  bool in_bare_value = false;  // inside a value that is no string, array or table, up to its end
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    const std::string_view rest = text.substr(i);
    const auto at = [&](uint32_t col, const char* message = kWideOutsideString) {
      return UnsafeText{TomlRegion{line, col, line, col + 1}, message};
    };
    // Skips the rest of a three-character delimiter.
    const auto skip_two = [&] { i += 2, column += 2; };
    switch (in) {
      case In::Plain:
        if (byte >= 0x80) return at(column);
        if (in_bare_value) {
          // The library reads a bare value to its end before it looks at it: a quote or a
          // bracket inside it opens nothing.
          if (!ends_value(c)) break;
          in_bare_value = false;
        }
        if (c == '}' && array_wants && !open.empty() && open.back() == '[') return at(column, kBraceForValue);
        if ((after_equals || array_wants) && ascii_is_digit(c)) {
          if (auto off = broken_date_time(text, i)) {
            // The value stays on its line: a date-time's characters hold no line end.
            return at(column + static_cast<uint32_t>(*off), kBrokenDateTime);
          }
        }
        if ((after_equals || array_wants) && !ends_value(c) && c != '"' && c != '\'' && c != '[' && c != '{') {
          in_bare_value = true;
          after_equals = array_wants = line_start = false;
          break;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '#') after_equals = c == '=';
        if (c == '[' && line_start && open.empty()) {
          size_t j = i + 1;
          if (j < text.size() && text[j] == '[') ++j;
          while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
          if (j == text.size() || !starts_key(text[j]))
            return at(column + static_cast<uint32_t>(j - i), kHeaderWithoutName);
          in_header = true;
        } else if (c == '[' || c == '{') {
          if (!in_header) open.push_back(c);
        } else if (c == ']' || c == '}') {
          if (in_header) in_header = c != ']';
          else if (!open.empty()) open.pop_back();
        }
        if (c == '[' && !in_header) {
          array_wants = true;
        } else if (c == ',') {
          array_wants = !open.empty() && open.back() == '[';
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '#') {
          array_wants = false;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') line_start = false;
        if (c == '#') {
          in = In::Comment;
        } else if (rest.starts_with(R"(""")")) {
          in = In::MultiBasic, skip_two();
        } else if (rest.starts_with("'''")) {
          in = In::MultiLiteral, skip_two();
        } else if (c == '"') {
          in = In::Basic;
        } else if (c == '\'') {
          in = In::Literal;
        }
        break;
      case In::Comment:
        if (c == '\n') in = In::Plain;
        break;
      case In::Basic:
      case In::MultiBasic:
        if (c == '\\') {
          // The library first asks whether what follows the backslash is whitespace.
          // In a multi-line string that runs on over line ends (a line-ending backslash).
          size_t j = i + 1;
          uint32_t to_line = line;
          uint32_t to_column = column + 1;
          for (; j < text.size(); ++j) {
            const char w = text[j];
            if (w == '\n' && in == In::MultiBasic) {
              ++to_line, to_column = 1;
            } else if (w == ' ' || w == '\t' || (w == '\r' && in == In::MultiBasic)) {
              ++to_column;
            } else {
              break;
            }
          }
          if (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80)
            return UnsafeText{TomlRegion{to_line, to_column, to_line, to_column + 1}, kWideOutsideString};
          if (i + 1 < text.size() && text[i + 1] != '\n') ++i, ++column;
        } else if (in == In::Basic && (c == '"' || c == '\n')) {
          in = In::Plain;
        } else if (in == In::MultiBasic && rest.starts_with(R"(""")")) {
          in = In::Plain, skip_two();
        }
        break;
      case In::Literal:
        if (c == '\'' || c == '\n') in = In::Plain;
        break;
      case In::MultiLiteral:
        if (rest.starts_with("'''")) in = In::Plain, skip_two();
        break;
    }
    if (c == '\n') {
      ++line;
      column = 1;
      line_start = in == In::Plain || in == In::Comment;
      in_header = false;
    } else if ((byte & 0xC0) != 0x80) {
      ++column;
    }
  }
  return std::nullopt;
}

}  // namespace

TomlResult<toml::table> parse_toml_document(std::string_view text) {
  if (auto unsafe = unsafe_text(text)) {
    TomlReadError err;
    err.message = unsafe->message;
    err.region = unsafe->at;
    err.attach_document(std::string(text));
    return std::unexpected(std::move(err));
  }
  std::string work(text);
  std::string big = std::string(kBigIntegerMarker);
  for (int round = 0;; ++round) {
    try {
      return toml::parse(work, round == 0 ? std::string() : big);
    } catch (const toml::parse_error& e) {
      TomlReadError err;
      err.message = std::string(e.description());
      err.region = region_from(e.source());
      const bool too_long = err.message.ends_with("is not representable in 64 bits");
      if (too_long && round < kMaxBigIntegers && e.source().begin.line > 0) {
        // The parser stops at the end of the integer's text.
        const auto& at = e.source().begin;
        size_t end = offset_of(work, at.line, at.column);
        size_t start = end;
        while (start > 0 && is_integer_char(work[start - 1])) --start;
        while (end < work.size() && is_integer_char(work[end])) ++end;
        const std::string token = work.substr(start, end - start);
        const uint32_t column = at.column - static_cast<uint32_t>(offset_of(work, at.line, at.column) - start);
        if (big_integer_value(token) && token.size() >= 3) {
          big += kq::format("{}:{} {}\n", at.line, column, token);
          work.replace(start, token.size(), "0x" + std::string(token.size() - 2, '0'));
          continue;
        }
        if (!big_integer_value(token)) {
          err.message = "integer number overflowed";
          err.region = TomlRegion{at.line, column, at.line, column + static_cast<uint32_t>(token.size())};
        }
      }
      err.attach_document(std::string(text));
      return std::unexpected(std::move(err));
    }
  }
}

namespace toml_read {

TomlRegion region_of(const toml::node& n) { return region_from(n.source()); }
TomlRegion region_of(const toml::key& k) { return region_from(k.source()); }

TomlReadError error_at(std::string message, const toml::node& n) {
  TomlReadError e;
  e.message = std::move(message);
  e.region = region_of(n);
  return e;
}

TomlReadError error_at(std::string message, const toml::key& k) {
  TomlReadError e;
  e.message = std::move(message);
  e.region = region_of(k);
  return e;
}

std::string unexpected_text(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::boolean:
      return kq::format("boolean `{}`", *n.value<bool>() ? "true" : "false");
    case toml::node_type::integer:
      if (auto big = big_integer_of(n)) return kq::format("integer `{}`", int128_text(*big));
      return kq::format("integer `{}`", *n.value<int64_t>());
    case toml::node_type::floating_point: {
      const double v = *n.value<double>();
      std::string text = float_display(v);
      // Floats always show a decimal point, so 1.0 is not mistaken for an integer.
      if (std::isfinite(v) && text.find('.') == std::string::npos) text += ".0";
      return kq::format("floating point `{}`", text);
    }
    case toml::node_type::string:
      return "string " + quote_string(*n.value<std::string>());
    case toml::node_type::array:
      return "sequence";
    default:
      return "map";
  }
}

TomlReadError invalid_type(const toml::node& n, std::string_view expected) {
  return error_at(kq::format("invalid type: {}, expected {}", unexpected_text(n), expected), n);
}

std::string expected_names(std::span<const std::string_view> names) {
  if (names.size() == 1) return kq::format("`{}`", names[0]);
  if (names.size() == 2) return kq::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += kq::format("`{}`", names[i]);
  }
  return out;
}

TomlReadError unknown_field(const toml::key& k, std::span<const std::string_view> names) {
  return error_at(kq::format("unknown field `{}`, expected {}", k.str(), expected_names(names)),
                  k);
}

TomlResult<bool> read_bool(const toml::node& n) {
  if (auto v = n.value_exact<bool>()) return *v;
  return std::unexpected(invalid_type(n, "a boolean"));
}

namespace {
template <class I>
TomlResult<I> read_unsigned(const toml::node& n, std::string_view name) {
  if (!n.is_integer()) return std::unexpected(invalid_type(n, name));
  if (auto big = big_integer_of(n)) {
    if (big->negative || big->magnitude > kq::U128(std::numeric_limits<I>::max()))
      return std::unexpected(error_at(
          kq::format("invalid value: integer `{}`, expected {}", int128_text(*big), name), n));
    return static_cast<I>(static_cast<uint64_t>(big->magnitude));
  }
  const int64_t v = *n.value_exact<int64_t>();
  if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<I>::max())
    return std::unexpected(
        error_at(kq::format("invalid value: integer `{}`, expected {}", v, name), n));
  return static_cast<I>(v);
}
}  // namespace

TomlResult<uint32_t> read_u32(const toml::node& n) { return read_unsigned<uint32_t>(n, "u32"); }
TomlResult<uint64_t> read_u64(const toml::node& n) { return read_unsigned<uint64_t>(n, "u64"); }

TomlResult<int64_t> read_i64(const toml::node& n) {
  if (!n.is_integer()) return std::unexpected(invalid_type(n, "i64"));
  if (auto big = big_integer_of(n))
    return std::unexpected(error_at(
        kq::format("invalid value: integer `{}`, expected i64", int128_text(*big)), n));
  return *n.value_exact<int64_t>();
}

TomlResult<float> read_f32(const toml::node& n) {
  if (auto big = big_integer_of(n)) return big->to_floating<float>();
  if (n.is_integer()) return static_cast<float>(*n.value_exact<int64_t>());
  if (!n.is_floating_point()) return std::unexpected(invalid_type(n, "f32"));
  const double v = *n.value_exact<double>();
  // Beyond the largest float (and its rounding half-step) the value becomes an infinity of
  // its sign; the plain conversion would be undefined there.
  if (std::isfinite(v) && std::fabs(v) >= 0x1.ffffffp127)
    return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(v > 0 ? 1 : -1));
  return static_cast<float>(v);
}

TomlResult<double> read_f64(const toml::node& n) {
  if (auto big = big_integer_of(n)) return big->to_floating<double>();
  if (n.is_integer()) return static_cast<double>(*n.value_exact<int64_t>());
  if (!n.is_floating_point()) return std::unexpected(invalid_type(n, "f64"));
  return *n.value_exact<double>();
}

TomlResult<std::string> read_string(const toml::node& n) {
  if (auto v = n.value_exact<std::string>()) return *v;
  return std::unexpected(invalid_type(n, "a string"));
}

TomlResult<size_t> read_enum(const toml::node& n, std::span<const std::string_view> names) {
  auto lookup = [&](std::string_view name) -> std::optional<size_t> {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return i;
    return std::nullopt;
  };
  auto unknown = [&](std::string_view name) {
    return kq::format("unknown variant `{}`, expected {}", name, expected_names(names));
  };
  if (n.is_string()) {
    const std::string s = *n.value_exact<std::string>();
    if (auto i = lookup(s)) return *i;
    return std::unexpected(error_at(unknown(s), n));
  }
  const auto* t = n.as_table();
  if (!t) return std::unexpected(error_at("wanted string or table", n));
  if (t->empty()) return std::unexpected(error_at("wanted exactly 1 element, found 0 elements", n));
  if (t->size() > 1)
    return std::unexpected(error_at("wanted exactly 1 element, more than 1 element", n));
  const auto first = t->begin();
  const toml::key& key = first->first;
  const toml::node& value = first->second;
  auto index = lookup(key.str());
  if (!index) return std::unexpected(error_at(unknown(key.str()), key));
  if (const auto* inner = value.as_table()) {
    if (!inner->empty()) return std::unexpected(error_at("expected empty table", value));
    return *index;
  }
  if (const auto* inner = value.as_array()) {
    if (!inner->empty()) return std::unexpected(error_at("expected empty array", value));
    return *index;
  }
  std::string_view kind = "datetime";
  switch (value.type()) {
    case toml::node_type::string: kind = "string"; break;
    case toml::node_type::integer: kind = "integer"; break;
    case toml::node_type::floating_point: kind = "float"; break;
    case toml::node_type::boolean: kind = "boolean"; break;
    default: break;
  }
  return std::unexpected(error_at(kq::format("expected table, found {}", kind), value));
}

TomlResult<void> read_record(const toml::node& n, const RecordShape& shape,
                             const FieldReader& read_field) {
  std::vector<bool> given(shape.fields.size(), false);
  if (const auto* a = n.as_array()) {
    const size_t count = std::min(a->size(), shape.fields.size());
    for (size_t i = 0; i < count; ++i) {
      auto r = read_field(i, (*a)[i]);
      if (!r) return r;
    }
    if (a->size() < shape.required)
      return std::unexpected(error_at(
          kq::format("invalid length {}, expected {}", a->size(), shape.array_expected), n));
    return {};
  }
  if (n.is_date() || n.is_time() || n.is_date_time()) {
    // A date-time stands in the parser's data model as a table holding one private key.
    if (shape.required > 0)
      return std::unexpected(
          error_at(kq::format("missing field `{}`", shape.fields[0]), n));
    if (shape.skip_unknown) return {};
    return std::unexpected(error_at(
        kq::format("unknown field `$__toml_private_datetime`, expected {}",
                   expected_names(shape.fields)),
        n));
  }
  const auto* t = n.as_table();
  if (!t) return std::unexpected(invalid_type(n, shape.expected));
  for (const auto& [key, value] : *t) {
    std::optional<size_t> field;
    for (size_t i = 0; i < shape.fields.size(); ++i)
      if (shape.fields[i] == key.str()) field = i;
    if (!field) {
      if (shape.skip_unknown) continue;
      auto e = unknown_field(key, shape.fields);
      return std::unexpected(std::move(e));
    }
    auto r = under(read_field(*field, value), key.str());
    if (!r) return r;
    given[*field] = true;
  }
  for (size_t i = 0; i < shape.required; ++i)
    if (!given[i])
      return std::unexpected(error_at(kq::format("missing field `{}`", shape.fields[i]), n));
  return {};
}

}  // namespace toml_read
}  // namespace kq::alpha
