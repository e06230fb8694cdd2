#include "kq-core/random.hpp"

#include <gtest/gtest.h>

namespace {

// Worked by hand from the shifts: 1 → 1 ^ (1 << 13) = 0x2001; ^ (0x2001 >> 7 = 0x40) = 0x2041;
// ^ (0x2041 << 17 = 0x40820000) = 0x40822041.
TEST(Xorshift64, FirstStepsFromOneAreTheShiftsByHand) {
  auto r = kq::Xorshift64::from_state(1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->next(), 0x40822041u);
  // The same generator built from its two words, low word first, gives the same sequence.
  auto w = kq::Xorshift64::from_words(1, 0);
  ASSERT_TRUE(w);
  w->next();
  EXPECT_EQ(w->words()[0], 0x40822041u);
  EXPECT_EQ(w->words()[1], 0u);
}

TEST(Xorshift64, DrawIsTheTopTwentyFourBits) {
  auto r = *kq::Xorshift64::from_state(0x9E3779B97F4A7C15ull);
  auto copy = r;
  const std::uint64_t x = copy.next();
  const float d = r.draw();
  EXPECT_EQ(d, static_cast<float>(x >> 40) / 16777216.0f);
  EXPECT_GE(d, 0.0f);
  EXPECT_LT(d, 1.0f);
  EXPECT_EQ(r.state(), copy.state());
}

TEST(Xorshift, ZeroStateIsRefused) {
  EXPECT_FALSE(kq::Xorshift64::from_state(0));
  EXPECT_FALSE(kq::Xorshift64::from_words(0, 0));
  EXPECT_TRUE(kq::Xorshift64::from_words(0, 1));
  EXPECT_FALSE(kq::Xorshift32::from_state(0));
}

// 1 → 0x2001; ^ (0x2001 >> 17 = 0) = 0x2001; ^ (0x2001 << 5 = 0x40020) = 0x42021.
TEST(Xorshift32, FirstStepFromOneByHand) {
  auto r = *kq::Xorshift32::from_state(1);
  EXPECT_EQ(r.next(), 0x42021u);
  auto s = *kq::Xorshift32::from_state(0x2545f491u);
  auto t = s;
  const std::uint32_t x = t.next();
  EXPECT_EQ(s.draw(), static_cast<float>(x >> 8) / 16777216.0f);
}

TEST(Xorshift, PickStaysBelowTheCount) {
  struct Case {
    std::size_t n;
    float r;
    std::size_t want;
  };
  for (const Case& c : {Case{5, 0.0f, 0}, Case{5, 0.2f, 1}, Case{5, 0.99999994f, 4}, Case{1, 0.5f, 0},
                        Case{3, 0.6666666f, 1}}) {
    EXPECT_EQ(kq::Xorshift64::pick_index(c.n, c.r), c.want) << c.n << " " << c.r;
  }
}

}  // namespace
