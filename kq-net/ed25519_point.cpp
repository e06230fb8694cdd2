#include "kq-net/ed25519_point.hpp"

#include <cstddef>
#include <optional>
#include <tuple>
#include <utility>

#include "kq-core/uint128.hpp"

namespace kq::net {
namespace {

using u128 = kq::U128;

// A number modulo p = 2^255 - 19 in four 64-bit limbs, least significant first, kept below 2^256.
struct Fe {
  uint64_t v[4];
};

constexpr Fe kP{{0xFFFFFFFFFFFFFFEDull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull,
                 0x7FFFFFFFFFFFFFFFull}};

// d = -121665 / 121666
constexpr Fe kD{{0x75EB4DCA135978A3ull, 0x00700A4D4141D8ABull, 0x8CC740797779E898ull,
                 0x52036CEE2B6FFE73ull}};

bool geq(const Fe& a, const Fe& b) {
  for (int i = 3; i >= 0; --i) {
    if (a.v[i] != b.v[i]) return a.v[i] > b.v[i];
  }
  return true;
}

Fe sub_raw(const Fe& a, const Fe& b) {
  Fe r;
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    u128 d = static_cast<u128>(a.v[i]) - b.v[i] - borrow;
    r.v[i] = static_cast<uint64_t>(d);
    borrow = static_cast<uint64_t>(d >> 64) ? 1 : 0;
  }
  return r;
}

Fe canonical(Fe a) {
  while (geq(a, kP)) a = sub_raw(a, kP);
  return a;
}

// Folds a value of up to 2^256 + small into the four limbs: 2^256 = 38 (mod p).
Fe fold(const uint64_t (&w)[8]) {
  uint64_t r[5] = {0, 0, 0, 0, 0};
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    u128 t = static_cast<u128>(w[i]) + static_cast<u128>(w[i + 4]) * 38 + carry;
    r[i] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  r[4] = static_cast<uint64_t>(carry);
  // Once more for the top limb.
  carry = static_cast<u128>(r[4]) * 38;
  Fe out;
  for (int i = 0; i < 4; ++i) {
    u128 t = static_cast<u128>(r[i]) + carry;
    out.v[i] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  if (carry) {
    // Only possible when the sum wrapped 2^256 again: add 38 once more.
    u128 t = static_cast<u128>(out.v[0]) + 38;
    out.v[0] = static_cast<uint64_t>(t);
    for (int i = 1; i < 4 && (t >> 64); ++i) {
      t = static_cast<u128>(out.v[i]) + 1;
      out.v[i] = static_cast<uint64_t>(t);
    }
  }
  return out;
}

Fe mul(const Fe& a, const Fe& b) {
  uint64_t w[8] = {};
  for (int i = 0; i < 4; ++i) {
    u128 carry = 0;
    for (int j = 0; j < 4; ++j) {
      u128 t = static_cast<u128>(a.v[i]) * b.v[j] + w[i + j] + carry;
      w[i + j] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
    w[i + 4] = static_cast<uint64_t>(carry);
  }
  return fold(w);
}

Fe add(const Fe& a, const Fe& b) {
  uint64_t w[8] = {};
  u128 carry = 0;
  for (int i = 0; i < 4; ++i) {
    u128 t = static_cast<u128>(a.v[i]) + b.v[i] + carry;
    w[i] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
  w[4] = static_cast<uint64_t>(carry);
  return fold(w);
}

Fe sub(const Fe& a, const Fe& b) { return add(canonical(a), sub_raw(kP, canonical(b))); }

bool equal(const Fe& a, const Fe& b) {
  Fe x = canonical(a), y = canonical(b);
  for (int i = 0; i < 4; ++i)
    if (x.v[i] != y.v[i]) return false;
  return true;
}

bool is_zero(const Fe& a) { return equal(a, Fe{{0, 0, 0, 0}}); }

Fe pow(Fe base, const Fe& e) {
  Fe r{{1, 0, 0, 0}};
  for (int i = 255; i >= 0; --i) {
    r = mul(r, r);
    if ((e.v[i / 64] >> (i % 64)) & 1) r = mul(r, base);
  }
  return r;
}

// The point's affine coordinates from its compressed form, or nothing when it is not on the curve.
std::optional<std::pair<Fe, Fe>> decompress(const std::array<uint8_t, 32>& bytes) {
  Fe y{};
  for (int i = 0; i < 32; ++i) y.v[i / 8] |= static_cast<uint64_t>(bytes[static_cast<size_t>(i)]) << (8 * (i % 8));
  const bool x_sign = (y.v[3] >> 63) != 0;
  y.v[3] &= 0x7FFFFFFFFFFFFFFFull;
  if (geq(y, kP)) return std::nullopt;

  const Fe one{{1, 0, 0, 0}};
  Fe yy = mul(y, y);
  Fe u = sub(yy, one);
  Fe v = add(mul(kD, yy), one);
  // x = u v^3 (u v^7)^((p-5)/8)
  const Fe exp{{0xFFFFFFFFFFFFFFFDull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull,
                0x0FFFFFFFFFFFFFFFull}};
  Fe v3 = mul(mul(v, v), v);
  Fe v7 = mul(mul(v3, v3), v);
  Fe x = mul(mul(u, v3), pow(mul(u, v7), exp));
  Fe vxx = mul(v, mul(x, x));
  if (!equal(vxx, u)) {
    if (!equal(vxx, sub(Fe{{0, 0, 0, 0}}, u))) return std::nullopt;
    const Fe sqrt_m1{{0xC4EE1B274A0EA0B0ull, 0x2F431806AD2FE478ull, 0x2B4D00993DFBD7A7ull,
                      0x2B8324804FC1DF0Bull}};
    x = mul(x, sqrt_m1);
  }
  if (is_zero(x) && x_sign) return std::nullopt;
  x = canonical(x);
  if (static_cast<bool>(x.v[0] & 1) != x_sign) x = sub(Fe{{0, 0, 0, 0}}, x);
  return std::pair{x, y};
}

Fe invert(const Fe& a) {
  const Fe p_minus_2{{0xFFFFFFFFFFFFFFEBull, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull,
                      0x7FFFFFFFFFFFFFFFull}};
  return pow(a, p_minus_2);
}

// Doubling on -x^2 + y^2 = 1 + d x^2 y^2; the law is complete, so no denominator is ever 0.
std::pair<Fe, Fe> double_point(const Fe& x, const Fe& y) {
  Fe xx = mul(x, x), yy = mul(y, y);
  Fe two{{2, 0, 0, 0}};
  Fe x3 = mul(mul(two, mul(x, y)), invert(sub(yy, xx)));
  Fe y3 = mul(add(yy, xx), invert(sub(add(two, xx), yy)));
  return {x3, y3};
}

}  // namespace

bool is_ed25519_point(const std::array<uint8_t, 32>& bytes) { return decompress(bytes).has_value(); }

bool has_small_order(const std::array<uint8_t, 32>& bytes) {
  auto p = decompress(bytes);
  if (!p) return false;
  auto [x, y] = *p;
  // The torsion points are exactly those that eight times over reach the identity (0, 1).
  for (int i = 0; i < 3; ++i) std::tie(x, y) = double_point(x, y);
  return is_zero(x) && equal(y, Fe{{1, 0, 0, 0}});
}

}  // namespace kq::net
