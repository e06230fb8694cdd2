/*
 * Checks 128-bit unsigned arithmetic against results written as two 64-bit halves, the high half
 * first. Division is checked by multiplying back, so it leans on the products and sums tested
 * before it. Conversion to floating point is checked where rounding is hardest to get right.
 */
#include "kq-core/uint128.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using kq::U128;

// Adding one to this carries out of the low half, giving high 1 and low 0.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

TEST(U128, ProductsCarriesAndShifts) {
  struct Case {
    U128 got, want;
  };
  // The second product is (2^32 - 1)(2^32 + 1) = 2^64 - 1, which fills the low half without a
  // carry. Shifts by exactly 64 have their own rows because C++ leaves shifting a 64-bit half by
  // 64 undefined.
  const Case cases[] = {
      // The whole product: (2^64 - 1)^2 = 2^128 - 2^65 + 1.
      {U128::mul_64(kMax, kMax), U128::from_halves(kMax - 1, 1)},
      {U128::mul_64(0xFFFFFFFFu, 0x100000001ull), U128::from_halves(0, 0xFFFFFFFFFFFFFFFFull)},
      {U128::mul_64(1ull << 63, 4), U128::from_halves(2, 0)},
      {U128(kMax) + 1, U128::from_halves(1, 0)},
      {U128::from_halves(1, 0) - 1, U128(kMax)},
      {U128(0) - 1, U128::from_halves(kMax, kMax)},  // wraps as the built-in type does
      {U128::from_halves(kMax, kMax) + 1, U128(0)},
      {U128::from_halves(3, 5) * U128::from_halves(0, 7), U128::from_halves(21, 35)},
      {U128(1) << 127, U128::from_halves(1ull << 63, 0)},
      {U128(0xABCD) << 64, U128::from_halves(0xABCD, 0)},
      {U128::from_halves(0x12, 0x34) >> 64, U128(0x12)},
      {U128::from_halves(1, 0) >> 1, U128(1ull << 63)},
      {U128::from_halves(0xF0, 0x0F) >> 4, U128::from_halves(0xF, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // The high half must decide first: here the smaller number has the larger low half.
  EXPECT_LT(U128(kMax), U128::from_halves(1, 0));
  EXPECT_GT(U128::from_halves(1, 0), U128::from_halves(0, kMax));
  EXPECT_FALSE(static_cast<bool>(U128(0)));
  EXPECT_TRUE(static_cast<bool>(U128::from_halves(1, 0)));
}

TEST(U128, DivisionBySmallNumbers) {
  // 2^127 - 1 = 170141183460469231731687303715884105727
  const U128 big = (U128(1) << 127) - 1;
  auto [q, r] = big.divmod(10);
  EXPECT_EQ(r, 7u);
  EXPECT_EQ(q * 10 + r, big);
  // Multiplying back and r2 being below the divisor together fix the quotient and remainder
  // uniquely.
  auto [q2, r2] = U128::from_halves(5, 3).divmod(0xFFFFFFFFu);
  EXPECT_EQ(q2 * 0xFFFFFFFFu + r2, U128::from_halves(5, 3));
  EXPECT_LT(r2, 0xFFFFFFFFu);
}

TEST(U128, NearestFloatingValue) {
  struct Case {
    U128 v;
    double want_double;
    float want_float;
  };
  // A float keeps 24 significant bits, so its neighbours near 2^100 are 2^77 apart and 2^76 is
  // exactly half a step. A double holds 2^76 exactly there and loses only the final 1.
  const Case cases[] = {
      {U128(12345), 12345.0, 12345.0f},
      {U128(1) << 100, 0x1p100, 0x1p100f},
      // 2^64 + 1: the low bit is below both precisions and rounds away.
      {U128::from_halves(1, 1), 0x1p64, 0x1p64f},
      // Just above the half-way point between two floats: a bit far below the top 64 decides.
      {(U128(1) << 100) + (U128(1) << 76) + 1, 0x1.000001p100, 0x1.000002p100f},
      // Exactly half-way: ties go to the even neighbour.
      {(U128(1) << 100) + (U128(1) << 76), 0x1.000001p100, 0x1p100f},
      {U128::from_halves(kMax, kMax), 0x1p128, std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.to_floating<double>(), c.want_double);
    EXPECT_EQ(c.v.to_floating<float>(), c.want_float);
  }
}

}  // namespace
