/*
 * Checks the number helpers at the values where a plain cast, comparison, shift or parse would go
 * wrong: casts that clamp, an order that also places NaN, shifts and sums that wrap, parsers that
 * take the whole text or nothing, and length checks on vectors. Expected values are mostly the
 * last that fits and the first that does not.
 */
#include "kq-core/numeric.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(SatCast, EdgesOfEveryWidth) {
  // NaN becomes 0. Other values lose their fraction towards zero and are held to the type's range,
  // so 127.9 and 128.0 both give 127.
  EXPECT_EQ(kq::sat_cast<int8_t>(kNaN), 0);
  EXPECT_EQ(kq::sat_cast<int8_t>(127.9), 127);
  EXPECT_EQ(kq::sat_cast<int8_t>(128.0), 127);
  EXPECT_EQ(kq::sat_cast<int8_t>(-128.9), -128);
  EXPECT_EQ(kq::sat_cast<int8_t>(-129.0), -128);
  EXPECT_EQ(kq::sat_cast<uint8_t>(255.5), 255);
  EXPECT_EQ(kq::sat_cast<uint8_t>(256.0), 255);
  EXPECT_EQ(kq::sat_cast<uint8_t>(-0.9), 0);
  EXPECT_EQ(kq::sat_cast<uint8_t>(-kInf), 0);
  EXPECT_EQ(kq::sat_cast<int16_t>(32768.0f), 32767);
  EXPECT_EQ(kq::sat_cast<uint16_t>(65535.9f), 65535);
  // 2^31 is the first float above i32's range; the float just below it still fits.
  EXPECT_EQ(kq::sat_cast<int32_t>(2147483648.0f), std::numeric_limits<int32_t>::max());
  // Floats just below 2^31 are 128 apart, so the nearest one is 2147483648 − 128 = 2147483520.
  EXPECT_EQ(kq::sat_cast<int32_t>(std::nextafter(2147483648.0f, 0.0f)), 2147483520);
  EXPECT_EQ(kq::sat_cast<int32_t>(-2147483648.0f), std::numeric_limits<int32_t>::min());
  // Beyond 2^31 floats are 256 apart, so this is the first one below the range.
  EXPECT_EQ(kq::sat_cast<int32_t>(-2147483904.0f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(kq::sat_cast<int32_t>(2147483647.5), 2147483647);
  EXPECT_EQ(kq::sat_cast<uint32_t>(4294967296.0), std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(kq::sat_cast<uint32_t>(4294967295.9), 4294967295u);
  EXPECT_EQ(kq::sat_cast<int64_t>(kInf), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(kq::sat_cast<int64_t>(-kInf), std::numeric_limits<int64_t>::min());
  // This is 2^63. The largest int64_t has no exact double and rounds up to the same number, so a
  // test for "greater than the maximum" would let it through to an undefined cast.
  EXPECT_EQ(kq::sat_cast<int64_t>(9223372036854775808.0), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(kq::sat_cast<uint64_t>(18446744073709551616.0), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(kq::sat_cast<uint64_t>(kNaN), 0u);
  EXPECT_EQ(kq::sat_cast<int32_t>(-2.9f), -2);
}

TEST(TotalOrder, SortsSignedZerosInfinitiesAndNaNs) {
  const double neg_nan = -kNaN;
  std::vector<double> v{kNaN, 1.0, -0.0, neg_nan, 0.0, -kInf, kInf, -1.0};
  // Plain < is no valid order for std::sort once a NaN is present. This one puts the negative NaN
  // first, the positive NaN last and −0.0 before 0.0.
  std::sort(v.begin(), v.end(), kq::TotalLess{});
  ASSERT_EQ(v.size(), 8u);
  // A NaN equals nothing and −0.0 equals 0.0, so these places are told by isnan and signbit.
  EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
  EXPECT_EQ(v[1], -kInf);
  EXPECT_EQ(v[2], -1.0);
  EXPECT_TRUE(v[3] == 0.0 && std::signbit(v[3]));
  EXPECT_TRUE(v[4] == 0.0 && !std::signbit(v[4]));
  EXPECT_EQ(v[5], 1.0);
  EXPECT_EQ(v[6], kInf);
  EXPECT_TRUE(std::isnan(v[7]) && !std::signbit(v[7]));

  std::vector<float> f{std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f,
                       -std::numeric_limits<float>::quiet_NaN()};
  std::stable_sort(f.begin(), f.end(), kq::TotalLess{});
  EXPECT_TRUE(std::isnan(f[0]) && std::signbit(f[0]));
  EXPECT_TRUE(std::signbit(f[1]));
  EXPECT_FALSE(std::signbit(f[2]));
  EXPECT_TRUE(std::isnan(f[3]));
}

TEST(NanIgnoring, MaxMinAndRounding) {
  // A NaN gives way to a number on either side; it is the result only when both are NaN.
  EXPECT_EQ(kq::nan_max(kNaN, 2.0), 2.0);
  EXPECT_EQ(kq::nan_min(3.0f, std::numeric_limits<float>::quiet_NaN()), 3.0f);
  EXPECT_TRUE(std::isnan(kq::nan_max(kNaN, kNaN)));
  EXPECT_EQ(kq::round_half_away(2.5), 3.0);
  EXPECT_EQ(kq::round_half_away(-2.5f), -3.0f);
  // This is the largest float below one half. Adding 0.5 in float rounds to 1.0, so a floor of x +
  // 0.5 would wrongly give 1.
  EXPECT_EQ(kq::round_half_away(0.49999997f), 0.0f);
}

TEST(Shifts, CountTakenModulo32) {
  // 32 modulo 32 is 0, so nothing moves; 33 shifts by 1, and 63 by 31.
  EXPECT_EQ(kq::shl32(1, 32), 1u);
  EXPECT_EQ(kq::shl32(1, 33), 2u);
  EXPECT_EQ(kq::shr32(0x80000000u, 63), 1u);
  // The arithmetic shift keeps the sign: −8 moved by 1 is −4.
  EXPECT_EQ(kq::sar32(-8, 33), -4);
  EXPECT_EQ(kq::wrapping_add(0xFFFFFFFFu, 2), 1u);
  EXPECT_EQ(kq::wrapping_sub(0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(kq::wrapping_mul(0x10000u, 0x10000u), 0u);
}

TEST(ParseInt, WholeStringGrammar) {
  EXPECT_EQ(kq::parse_int<int32_t>("42"), 42);
  EXPECT_EQ(kq::parse_int<int32_t>("+42"), 42);
  // The magnitude 2147483648 does not fit int32_t by itself, so the sign has to count while the
  // digits are read.
  EXPECT_EQ(kq::parse_int<int32_t>("-2147483648"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(kq::parse_int<int32_t>("2147483648"), std::nullopt);
  EXPECT_EQ(kq::parse_int<uint32_t>("4294967295"), 4294967295u);
  EXPECT_EQ(kq::parse_int<uint32_t>("4294967296"), std::nullopt);
  // An unsigned type refuses a minus sign even before zero.
  EXPECT_EQ(kq::parse_int<uint8_t>("-0"), std::nullopt);
  EXPECT_EQ(kq::parse_int<uint16_t>("007"), 7);
  for (const char* bad : {"", "+", "-", " 1", "1 ", "0x10", "1.0", "1e3", "++1"})
    EXPECT_EQ(kq::parse_int<int32_t>(bad), std::nullopt) << bad;
  EXPECT_EQ(kq::parse_int<int64_t>("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(kq::parse_int<uint64_t>("18446744073709551616"), std::nullopt);
}

TEST(ParseFloat, WholeStringGrammar) {
  const struct {
    const char* text;
    double value;
  } ok[] = {{"1", 1.0}, {"+1.5", 1.5}, {"-2", -2.0}, {"1.", 1.0}, {".5", 0.5}, {"1e3", 1000.0},
            {"1E-2", 0.01}, {"2.5e+1", 25.0}, {"inf", kInf}, {"-Infinity", -kInf}, {"INF", kInf},
            {"1e400", kInf}, {"1e-400", 0.0}};
  // A number out of range is not an error: 1e400 gives infinity and 1e-400 gives 0.
  for (const auto& c : ok) EXPECT_EQ(kq::parse_f64(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isnan(*kq::parse_f64("NaN")));
  EXPECT_TRUE(std::isnan(*kq::parse_f32("nan")));
  EXPECT_EQ(kq::parse_f32("0.1"), 0.1f);
  // Digits are needed on at least one side of the point and after an exponent's e, and nothing may
  // precede or follow the number.
  for (const char* bad : {"", ".", "e5", "1e", "1e+", " 1", "1 ", "0x1p3", "nan(1)", "infinit", "1..2", "--1"})
    EXPECT_EQ(kq::parse_f64(bad), std::nullopt) << bad;
}

TEST(ParseHex, RepeatedPrefixRemoved) {
  EXPECT_EQ(kq::parse_hex_u32("0x1de5c824"), 0x1de5c824u);
  EXPECT_EQ(kq::parse_hex_u32("0x0xFF"), 0xFFu);
  EXPECT_EQ(kq::parse_hex_u32("ffffffff"), 0xFFFFFFFFu);
  EXPECT_EQ(kq::parse_hex_u32("+a"), 0xAu);
  // "0x" has no digits left once its prefix is gone, "100000000" needs 33 bits, and a capital X is
  // not taken as a prefix.
  for (const char* bad : {"", "0x", "100000000", "-1", "0X10", "g", " 1"})
    EXPECT_EQ(kq::parse_hex_u32(bad), std::nullopt) << bad;
}

// The byte-length checks answer as size() would, for element sizes that are and are not
// powers of two, an empty vector with no storage, and a vector emptied with room left.
TEST(ByteLength, ChecksAgreeWithSize) {
  struct Three {
    char c[3];
  };
  struct Forty {
    char c[40];
  };
  auto check = [](const auto& v, const char* what) {
    // sizeof does not evaluate v[0], so this holds for an empty vector too.
    EXPECT_EQ(kq::byte_length(v), v.size() * sizeof(v[0])) << what;
    // 0x20000000 and 0x80000000 times an element's size pass 4 GiB: a 32-bit product would wrap.
    for (uint32_t n : {0u, 1u, 2u, 4u, 5u, 6u, 100u, 0x20000000u, 0x80000000u, 0xFFFFFFFFu}) {
      EXPECT_EQ(kq::holds_index(v, n), n < v.size()) << what << " " << n;
      EXPECT_EQ(kq::holds_at_least(v, n), v.size() >= n) << what << " " << n;
      EXPECT_EQ(kq::holds_at_most(v, n), v.size() <= n) << what << " " << n;
    }
  };
  for (size_t n : {0, 1, 5}) {
    check(std::vector<uint8_t>(n), "bytes");
    check(std::vector<Three>(n), "threes");
    check(std::vector<Forty>(n), "forties");
    check(std::vector<double>(n), "doubles");
  }
  // clear keeps the storage for 5 elements, so an answer drawn from the capacity would differ from
  // size().
  std::vector<Forty> emptied(5);
  emptied.clear();
  check(emptied, "emptied");
}

}  // namespace
