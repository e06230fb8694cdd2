#pragma once
// Numeric helpers the engine keeps needing. A plain static_cast from a float to an integer is
// undefined out of range; these are not.
#include <bit>
#include <cmath>
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace kq {

// Float to integer, truncating toward zero and saturating at the integer's limits; NaN gives 0.
template <std::integral I, std::floating_point F>
constexpr I sat_cast(F f) {
  if (f != f) return 0;
  constexpr int bits = std::numeric_limits<I>::digits;  // value bits, without the sign
  // 2^bits is exact in every float type, unlike the integer's maximum.
  const F limit = std::ldexp(F(1), bits);
  if (f >= limit) return std::numeric_limits<I>::max();
  if constexpr (std::is_signed_v<I>) {
    if (f < -limit) return std::numeric_limits<I>::min();
  } else {
    if (f <= F(-1)) return 0;
  }
  return static_cast<I>(std::trunc(f));
}

// The IEEE 754 total order: -NaN < -inf < ... < -0.0 < +0.0 < ... < inf < NaN.
constexpr std::strong_ordering total_cmp(double a, double b) {
  auto x = std::bit_cast<int64_t>(a);
  auto y = std::bit_cast<int64_t>(b);
  x ^= static_cast<int64_t>(static_cast<uint64_t>(x >> 63) >> 1);
  y ^= static_cast<int64_t>(static_cast<uint64_t>(y >> 63) >> 1);
  return x <=> y;
}
constexpr std::strong_ordering total_cmp(float a, float b) {
  auto x = std::bit_cast<int32_t>(a);
  auto y = std::bit_cast<int32_t>(b);
  x ^= static_cast<int32_t>(static_cast<uint32_t>(x >> 31) >> 1);
  y ^= static_cast<int32_t>(static_cast<uint32_t>(y >> 31) >> 1);
  return x <=> y;
}

// Comparator for std::sort and std::stable_sort in the total order.
struct TotalLess {
  template <std::floating_point F>
  constexpr bool operator()(F a, F b) const {
    return total_cmp(a, b) < 0;
  }
};

// Maximum and minimum that ignore a NaN operand (NaN only when both are NaN).
template <std::floating_point F>
constexpr F nan_max(F a, F b) {
  return std::fmax(a, b);
}
template <std::floating_point F>
constexpr F nan_min(F a, F b) {
  return std::fmin(a, b);
}

// Rounds half away from zero (2.5 -> 3, -2.5 -> -3).
template <std::floating_point F>
constexpr F round_half_away(F v) {
  return std::round(v);
}

// The f32 factors the game's angles convert with, degrees to radians and back.
inline constexpr float kRadiansPerDegree = 0.017453292f;
inline constexpr float kDegreesPerRadian = 57.29578f;

// Shifts whose count is taken modulo 32, as the game's scripts and formats expect.
constexpr uint32_t shl32(uint32_t v, uint32_t n) { return v << (n & 31u); }
constexpr uint32_t shr32(uint32_t v, uint32_t n) { return v >> (n & 31u); }
constexpr int32_t sar32(int32_t v, uint32_t n) { return v >> (n & 31u); }

// Wrapping u32 arithmetic.
constexpr uint32_t wrapping_add(uint32_t a, uint32_t b) { return a + b; }
constexpr uint32_t wrapping_sub(uint32_t a, uint32_t b) { return a - b; }
constexpr uint32_t wrapping_mul(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>(static_cast<uint64_t>(a) * b);
}

// Whole-string number grammars: no blanks, nothing left over.
// Integers: decimal digits with an optional "+" ("-" for signed types), in range.
template <std::integral I>
std::optional<I> parse_int(std::string_view s);
// Floats: optional sign, digits with an optional fraction and exponent ("1.", ".5", "1e5"), or
// inf, infinity or nan in any case. No hex floats.
std::optional<double> parse_f64(std::string_view s);
std::optional<float> parse_f32(std::string_view s);
// Hex u32: any number of leading "0x" removed, then an optional "+" and hex digits.
std::optional<uint32_t> parse_hex_u32(std::string_view s);

template <std::integral I>
std::optional<I> parse_int(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    if (negative && !std::is_signed_v<I>) return std::nullopt;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  using W = std::conditional_t<std::is_signed_v<I>, int64_t, uint64_t>;
  constexpr W lo = static_cast<W>(std::numeric_limits<I>::min());
  constexpr W hi = static_cast<W>(std::numeric_limits<I>::max());
  W v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    W d = c - '0';
    if (negative) {
      if (v < (lo + d) / 10) return std::nullopt;
      v = v * 10 - d;
    } else {
      if (v > (hi - d) / 10) return std::nullopt;
      v = v * 10 + d;
    }
  }
  return static_cast<I>(v);
}

// A vector's length in bytes, and its length compared in bytes: size() divides by the
// element's size (a multiply for most sizes), which the interpreter's loop would pay on every
// bounds check of every action. The products are taken in 64 bits: a 32-bit index times an
// element's size can pass 4 GiB, which a 32-bit size_t would wrap.
template <class V>
size_t byte_length(const V& v) {
  return static_cast<size_t>(reinterpret_cast<const char*>(std::to_address(v.end())) -
                             reinterpret_cast<const char*>(v.data()));
}
template <class V>
bool holds_index(const V& v, uint32_t i) {
  return static_cast<std::uint64_t>(i) * sizeof(typename V::value_type) < byte_length(v);
}
template <class V>
bool holds_at_least(const V& v, uint32_t n) {
  return static_cast<std::uint64_t>(n) * sizeof(typename V::value_type) <= byte_length(v);
}
template <class V>
bool holds_at_most(const V& v, uint32_t n) {
  return byte_length(v) <= static_cast<std::uint64_t>(n) * sizeof(typename V::value_type);
}

}  // namespace kq
