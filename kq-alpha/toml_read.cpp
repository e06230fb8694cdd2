/*
 * Parses TOML text into a table and reads its nodes into plain values, with errors that can show
 * the offending place in the text. The readers return either a value or a TomlReadError holding a
 * message and the region of the node or key at fault. parse_toml_document attaches the text to its
 * own errors; an error from a reader has no span until attach_document is given the same text that
 * was parsed, and until then report() can only print the message and key path. read_record handles
 * a whole table by calling the caller's FieldReader for each field it matches, and stops at the
 * first failure.
 */
#include "kq-alpha/toml_read.hpp"

#include <cmath>
#include <limits>

namespace kq::alpha {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so leaving them out makes the loops below count
// characters instead of bytes.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of a parser position (line and column from 1, column in characters).
size_t offset_of(std::string_view text, uint32_t line, uint32_t column) {
  // Steps over newlines to reach the line, then over whole characters to reach the column. In `a =
  // é1` the 1 is at column 6, and the five steps land on bytes 1, 2, 3, 4 and 6, because é takes
  // two bytes. A column past the end of the line stops at its newline, and a line past the end of
  // the text gives text.size().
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

}  // namespace

void TomlReadError::attach_document(std::string text) {
  document = std::move(text);
  has_document = true;
  // A begin line of 0 means the region holds no position, since lines count from 1. The span then
  // stays unset and report() uses its short form.
  if (region && region->begin_line > 0) {
    const size_t b = offset_of(document, region->begin_line, region->begin_column);
    size_t e = offset_of(document, region->end_line, region->end_column);
    // A region that ends before it begins becomes an empty span, which report() still marks with
    // one caret.
    if (e < b) e = b;
    span = std::make_pair(b, e);
  }
}

std::string TomlReadError::report() const {
  // The short form names the place by its keys: a path of `a` and `b` is printed as `a.b`.
  if (!span || !has_document) {
    std::string out = message;
    if (!key_path.empty()) {
      std::string joined;
      for (size_t i = 0; i < key_path.size(); ++i) {
        if (i) joined += '.';
        joined += key_path[i];
      }
      out += kq::format("\nin `{}`", joined);
    }
    return out;
  }
  // The offset is held within the document because the searches and string views below index it
  // directly.
  const size_t start = std::min(span->first, document.size());
  size_t line_start = 0;
  if (start > 0) {
    // Searching from start - 1 keeps a span that begins on a newline on the line that this newline
    // ends. The guard on start is needed because 0 - 1 would wrap to npos and search the whole
    // document.
    const size_t nl = document.rfind('\n', start - 1);
    if (nl != std::string::npos) line_start = nl + 1;
  }
  size_t line_no = 1;
  for (size_t i = 0; i < line_start; ++i)
    if (document[i] == '\n') ++line_no;
  size_t line_end = document.find('\n', line_start);
  if (line_end == std::string::npos) line_end = document.size();
  std::string_view line(document.data() + line_start, line_end - line_start);
  // With CRLF line ends the carriage return is dropped, or it would be printed inside the quoted
  // line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t column =
      count_chars(std::string_view(document.data() + line_start, start - line_start)) +
      1;
  // Only the first line of a longer span is underlined, so the end is cut at the end of the line
  // as printed.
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

TomlResult<toml::table> parse_toml_document(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    TomlReadError err;
    // Just the description is kept, since report() writes the line and column itself from the
    // span.
    err.message = std::string(e.description());
    err.region = region_from(e.source());
    err.attach_document(std::string(text));
    return std::unexpected(std::move(err));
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

// Names what was found, for the message in invalid_type. Dates and times share the default case
// with tables and are called a map, in line with read_record, which treats them as a table with
// one key.
std::string unexpected_text(const toml::node& n) {
  switch (n.type()) {
    case toml::node_type::boolean:
      return kq::format("boolean `{}`", *n.value<bool>() ? "true" : "false");
    case toml::node_type::integer:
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
  // The error points at the key, not its value, because the name is what was not recognised.
  return error_at(kq::format("unknown field `{}`, expected {}", k.str(), expected_names(names)),
                  k);
}

TomlResult<bool> read_bool(const toml::node& n) {
  // value_exact makes no conversions, so an integer 1 is refused here and not read as true.
  if (auto v = n.value_exact<bool>()) return *v;
  return std::unexpected(invalid_type(n, "a boolean"));
}

namespace {
// Reads a TOML integer, which is a signed 64-bit number, into a narrower or unsigned type. The
// sign is tested first, so the cast to uint64_t in the range test keeps the value: for u32,
// 4294967295 passes while 4294967296 and -1 are refused.
template <class I>
TomlResult<I> read_unsigned(const toml::node& n, std::string_view name) {
  if (!n.is_integer()) return std::unexpected(invalid_type(n, name));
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
  return *n.value_exact<int64_t>();
}

TomlResult<float> read_f32(const toml::node& n) {
  // Whole numbers may be written without a decimal point, so 2 reads as 2.0. Integers a float
  // can't hold exactly are rounded: 16777217 becomes 16777216.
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
  if (n.is_integer()) return static_cast<double>(*n.value_exact<int64_t>());
  if (!n.is_floating_point()) return std::unexpected(invalid_type(n, "f64"));
  return *n.value_exact<double>();
}

TomlResult<std::string> read_string(const toml::node& n) {
  if (auto v = n.value_exact<std::string>()) return *v;
  return std::unexpected(invalid_type(n, "a string"));
}

// Returns the position of the variant in `names`, so the order of that list must match the
// caller's enum. A variant is given as a string or as a table whose single key has an empty table
// or array as its value: with names `a` and `b`, both "b" and { b = {} } give 1.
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
  // Exactly one entry is left after the size checks, so begin() can be dereferenced.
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
  // Tables and arrays have returned by now, so a kind not listed in the switch is a date or a
  // time.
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

// Fills a record from an array, by position, or from a table, by name. The first `shape.required`
// entries of `shape.fields` are the mandatory ones, so required fields must come before optional
// ones. Fields are handed over as they are met, so a failed read may already have stored some of
// them.
TomlResult<void> read_record(const toml::node& n, const RecordShape& shape,
                             const FieldReader& read_field) {
  std::vector<bool> given(shape.fields.size(), false);
  if (const auto* a = n.as_array()) {
    // Elements beyond the last field are not read. A short array fails only below the required
    // count: with four fields and two required, two elements pass and one is refused after being
    // read.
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
  // The table is walked in its own key order, not in the order of shape.fields, so read_field must
  // not depend on one field having been read before another.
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
  // Optional fields that were not given are passed over silently, and the caller's defaults for
  // them stand.
  for (size_t i = 0; i < shape.required; ++i)
    if (!given[i])
      return std::unexpected(error_at(kq::format("missing field `{}`", shape.fields[i]), n));
  return {};
}

}  // namespace toml_read
}  // namespace kq::alpha
