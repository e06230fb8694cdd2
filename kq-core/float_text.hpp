#pragma once
// The two printed forms of floating-point numbers used by every message of the system.
//
// Display form (`{}`): the shortest decimal that reads back to the same value, never with an
// exponent, whole numbers without a fraction ("1", "-0", "10000000000000000", "0.00001").
// Debug form (`{:?}`): the same digits, ".0" after whole numbers, and exponent form ("1e16",
// "1.5e-5") when the magnitude is at least 1e16 or below 1e-4 but not zero.
// Both print "NaN", "inf" and "-inf".
#include <string>

namespace kq {

std::string float_display(double v);
std::string float_display(float v);
std::string float_debug(double v);
std::string float_debug(float v);
// Fixed notation with `precision` digits after the point, rounding the exact binary value half
// to even; `plus` puts a "+" before non-negative numbers ("{:+.N}").
std::string float_fixed(double v, int precision, bool plus = false);

}  // namespace kq
