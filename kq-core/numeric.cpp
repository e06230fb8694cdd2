/*
 * Checks number texts against a strict grammar before they become values. Both float parsers share
 * one check, which has to run before strtod or strtof: those would skip leading blanks, stop
 * quietly at the first bad character and accept hex floats.
 */
#include "kq-core/numeric.hpp"

#include <cstdlib>
#include <string>

#include "kq-core/ascii.hpp"

namespace kq {
namespace {

// Checks the float grammar; returns the text for strtod (without a leading "+"), or nothing.
std::optional<std::string> float_text(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (ascii_iequals(s, "inf") || ascii_iequals(s, "infinity")) return negative ? "-inf" : "inf";
  if (ascii_iequals(s, "nan")) return negative ? "-nan" : "nan";
  size_t i = 0, digits = 0;
  auto is_digit = [&](size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  while (is_digit(i)) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (is_digit(i)) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "1." and ".5" pass while "." and "" fail.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent mark needs at least one digit after it: "1e" and "1e+" fail.
    if (!is_digit(i)) return std::nullopt;
    while (is_digit(i)) ++i;
  }
  if (i != s.size()) return std::nullopt;
  std::string out = negative ? "-" : "";
  out += s;
  return out;
}

}  // namespace

std::optional<double> parse_f64(std::string_view s) {
  auto t = float_text(s);
  if (!t) return std::nullopt;
  // strtod rounds correctly, and gives inf and 0 past the range, as the grammar wants.
  return std::strtod(t->c_str(), nullptr);
}

std::optional<float> parse_f32(std::string_view s) {
  auto t = float_text(s);
  if (!t) return std::nullopt;
  // Converted straight to float, as going through double would round twice and could land on a
  // neighbouring value.
  return std::strtof(t->c_str(), nullptr);
}

std::optional<uint32_t> parse_hex_u32(std::string_view s) {
  while (s.starts_with("0x")) s.remove_prefix(2);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    v = v * 16 + static_cast<uint64_t>(d);
    // Tested after each digit, so v is below 2^32 before the next multiplication and cannot wrap
    // in 64 bits. The value is limited, not the length: "00000000001" still gives 1.
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace kq
