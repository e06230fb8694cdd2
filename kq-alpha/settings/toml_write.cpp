/*
 * Builds a TOML document in one growing buffer. The scalar and array methods only return a value's
 * text, while `value`, `table` and `array_table` append lines in call order, so a table's keys
 * must follow its header and precede the next one. A value with no TOML form does not stop the
 * writing: it records an error, and `finish` then gives that error instead of the text.
 */
#include "kq-alpha/settings/toml_write.hpp"

#include <cmath>
#include <limits>

#include "kq-core/float_text.hpp"
#include "kq-core/text.hpp"
#include "kq-core/utf8.hpp"
#include "kq-core/utf8.hpp"

namespace kq::alpha {

std::string TomlWriter::string(std::string_view s) {
  if (!kq::is_valid_utf8(s)) {
    fail("a text is not valid UTF-8 and has no TOML form");
    return "\"\"";
  }
  std::string out = "\"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += kq::format("\\u{:04x}", static_cast<unsigned>(c));
        else out += ch;
    }
  }
  out += '"';
  return out;
}

std::string TomlWriter::integer(int64_t v) { return std::to_string(v); }

std::string TomlWriter::unsigned_integer(uint64_t v) {
  // 9223372036854775807 is still written; one more fails.
  if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    fail(kq::format("the number {} is past the range of a TOML integer", v));
    return "0";
  }
  return std::to_string(v);
}

std::string TomlWriter::boolean(bool v) { return v ? "true" : "false"; }

namespace {
// TOML spells the special values in lower case; every finite value keeps its shortest
// round-trip digits with a decimal point or an exponent, so it reads back as a float.
std::string float_text(std::string text, bool nan, bool inf, bool negative) {
  if (nan) return negative ? "-nan" : "nan";
  if (inf) return negative ? "-inf" : "inf";
  return text;
}
}  // namespace

std::string TomlWriter::f32(float v) {
  // The sign bit is read because a NaN compares false with zero, which would lose its sign.
  return float_text(float_debug(v), std::isnan(v), std::isinf(v), std::signbit(v));
}

std::string TomlWriter::f64(double v) {
  return float_text(float_debug(v), std::isnan(v), std::isinf(v), std::signbit(v));
}

std::string TomlWriter::array(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  out += "]";
  return out;
}

// Both texts go in verbatim, so the caller quotes the key where needed and formats the value
// first.
void TomlWriter::value(std::string_view key, std::string_view value_text) {
  out_.append(key);
  out_ += " = ";
  out_.append(value_text);
  out_ += '\n';
}

void TomlWriter::blank_line() {
  if (!out_.empty()) out_ += '\n';
}

void TomlWriter::table(std::string_view name) {
  blank_line();
  out_ += kq::format("[{}]\n", name);
}

void TomlWriter::array_table(std::string_view name) {
  blank_line();
  out_ += kq::format("[[{}]]\n", name);
}

void TomlWriter::fail(std::string message) {
  // Later failures leave the first message in place.
  if (!error_) error_ = std::move(message);
}

std::expected<std::string, std::string> TomlWriter::finish() && {
  if (error_) return std::unexpected(std::move(*error_));
  return std::move(out_);
}

}  // namespace kq::alpha
