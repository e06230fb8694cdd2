/*
 * Turns floating-point numbers into their display, debug and fixed texts. The display and debug
 * forms first settle NaN, the infinities and zero in one shared step, then take the shortest
 * round-trip digits apart from the decimal exponent and lay them out again. Float and double stay
 * separate down to the digit search, since the shortest digits depend on the type: 0.1f gives
 * "0.1", but widened to double it would give "0.10000000149011612". The fixed form goes through
 * snprintf instead.
 */
#include "kq-core/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace kq {
namespace {

// Shortest round-trip digits and decimal exponent: value = 0.d1d2d3... * 10^exp10 is avoided;
// here value = d1.d2d3... * 10^exp.
struct Digits {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros, at least one digit
  int exp = 0;
};

template <class F>
Digits shortest_digits(F v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);
  Digits d;
  if (!s.empty() && s[0] == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  auto e = s.find('e');
  std::string_view mant = s.substr(0, e);
  for (char c : mant)
    if (c != '.') d.digits.push_back(c);
  // The exponent text has a sign and at least two digits, as in "e-05", which atoi reads as -5.
  d.exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Plain decimal notation of the digits, with no exponent.
std::string plain(const Digits& d, bool point_zero) {
  std::string out;
  if (d.negative) out.push_back('-');
  int n = static_cast<int>(d.digits.size());
  // Digits "15" with exp -5 give "0.000015": four zeros stand between the point and the digits.
  if (d.exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exp - 1), '0');
    out += d.digits;
  } else if (d.exp + 1 >= n) {
    // Digits "15" with exp 3 give "1500": the point falls behind the last digit, and 3 + 1 - 2 = 2
    // zeros fill the gap.
    out += d.digits;
    out.append(static_cast<size_t>(d.exp + 1 - n), '0');
    if (point_zero) out += ".0";
  } else {
    // Digits "125" with exp 1 are split after two digits, giving "12.5".
    out.append(d.digits, 0, static_cast<size_t>(d.exp + 1));
    out.push_back('.');
    out.append(d.digits, static_cast<size_t>(d.exp + 1));
  }
  return out;
}

template <class F>
bool special(F v, std::string& out) {
  if (std::isnan(v)) {
    out = "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out = v < 0 ? "-inf" : "inf";
    return true;
  }
  // This also holds for -0.0, so the sign has to come from signbit.
  if (v == 0) {
    out = std::signbit(v) ? "-0" : "0";
    return true;
  }
  return false;
}

template <class F>
std::string display_impl(F v) {
  std::string out;
  if (special(v, out)) return out;
  return plain(shortest_digits(v), false);
}

template <class F>
std::string debug_impl(F v) {
  std::string out;
  if (special(v, out)) {
    if (v == 0) out += ".0";
    return out;
  }
  F mag = std::fabs(v);
  Digits d = shortest_digits(v);
  if (mag >= F(1e16) || mag < F(1e-4)) {
    if (d.negative) out.push_back('-');
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.push_back('e');
    out += std::to_string(d.exp);
    return out;
  }
  return plain(d, true);
}

}  // namespace

std::string float_display(double v) { return display_impl(v); }
std::string float_display(float v) { return display_impl(v); }
std::string float_debug(double v) { return debug_impl(v); }
std::string float_debug(float v) { return debug_impl(v); }

std::string float_fixed(double v, int precision, bool plus) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : (plus ? "+inf" : "inf");
  // printf treats a negative `*` precision as if none were given, which would print six digits.
  if (precision < 0) precision = 0;
  // glibc prints the exact binary value rounded half to even in the default rounding mode.
  int n = std::snprintf(nullptr, 0, plus ? "%+.*f" : "%.*f", precision, v);
  // One byte more than the text, for the null that snprintf writes; the resize cuts it off again.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), plus ? "%+.*f" : "%.*f", precision, v);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace kq
