#pragma once
// An unsigned 128-bit integer from two 64-bit halves. The compilers' own 128-bit type exists
// only on 64-bit targets; the product is built for 32-bit x86 too, so wide arithmetic goes
// through this one type everywhere.
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <utility>

namespace kq {

struct U128 {
  uint64_t lo = 0, hi = 0;

  constexpr U128() = default;
  constexpr U128(uint64_t v) : lo(v) {}  // NOLINT: widening, as the built-in type converts
  static constexpr U128 from_halves(uint64_t high, uint64_t low) {
    U128 r;
    r.hi = high;
    r.lo = low;
    return r;
  }

  explicit constexpr operator uint64_t() const { return lo; }
  explicit constexpr operator bool() const { return (lo | hi) != 0; }

  friend constexpr bool operator==(U128, U128) = default;
  friend constexpr std::strong_ordering operator<=>(U128 a, U128 b) {
    if (a.hi != b.hi) return a.hi <=> b.hi;
    return a.lo <=> b.lo;
  }

  // Arithmetic wraps modulo 2^128, as the built-in unsigned type's does.
  friend constexpr U128 operator+(U128 a, U128 b) {
    U128 r;
    r.lo = a.lo + b.lo;
    r.hi = a.hi + b.hi + (r.lo < a.lo ? 1 : 0);
    return r;
  }
  friend constexpr U128 operator-(U128 a, U128 b) {
    U128 r;
    r.lo = a.lo - b.lo;
    r.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
    return r;
  }
  friend constexpr U128 operator*(U128 a, U128 b) {
    U128 r = mul_64(a.lo, b.lo);
    r.hi += a.lo * b.hi + a.hi * b.lo;
    return r;
  }
  friend constexpr U128 operator<<(U128 a, unsigned n) {
    n &= 127;
    if (n == 0) return a;
    if (n >= 64) return from_halves(a.lo << (n - 64), 0);
    return from_halves((a.hi << n) | (a.lo >> (64 - n)), a.lo << n);
  }
  friend constexpr U128 operator>>(U128 a, unsigned n) {
    n &= 127;
    if (n == 0) return a;
    if (n >= 64) return U128(a.hi >> (n - 64));
    return from_halves(a.hi >> n, (a.lo >> n) | (a.hi << (64 - n)));
  }
  U128& operator+=(U128 b) { return *this = *this + b; }
  U128& operator-=(U128 b) { return *this = *this - b; }
  U128& operator*=(U128 b) { return *this = *this * b; }

  // The whole product of two 64-bit numbers.
  static constexpr U128 mul_64(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return from_halves(p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32),
                       (mid << 32) | (p00 & 0xFFFFFFFFu));
  }

  // Quotient and remainder by a nonzero 32-bit divisor, a 32-bit digit at a time.
  constexpr std::pair<U128, uint32_t> divmod(uint32_t d) const {
    U128 q;
    uint64_t rem = 0;
    const uint32_t digits[4] = {static_cast<uint32_t>(hi >> 32), static_cast<uint32_t>(hi),
                                static_cast<uint32_t>(lo >> 32), static_cast<uint32_t>(lo)};
    uint32_t out[4] = {};
    for (int i = 0; i < 4; ++i) {
      const uint64_t cur = (rem << 32) | digits[i];
      out[i] = static_cast<uint32_t>(cur / d);
      rem = cur % d;
    }
    q.hi = (static_cast<uint64_t>(out[0]) << 32) | out[1];
    q.lo = (static_cast<uint64_t>(out[2]) << 32) | out[3];
    return {q, static_cast<uint32_t>(rem)};
  }

  // The nearest float or double (ties to even), as the built-in conversion rounds: the bits
  // below the top 64 fold into one sticky bit, so the one rounding of the 64-bit conversion is
  // the right one.
  template <class F>
  F to_floating() const {
    if (hi == 0) return static_cast<F>(lo);
    const int shift = 64 - std::countl_zero(hi);
    const uint64_t dropped = shift == 64 ? lo : lo & ((uint64_t{1} << shift) - 1);
    const uint64_t top = static_cast<uint64_t>(*this >> static_cast<unsigned>(shift)) | (dropped ? 1 : 0);
    return std::ldexp(static_cast<F>(top), shift);
  }
};

}  // namespace kq
