/*
 * Checks conversion between UTF-8 and UTF-16 both ways, including surrogate pairs and malformed
 * input.
 */
#include "kq-core/wide_text.hpp"

#include <gtest/gtest.h>

namespace {

using kq::from_wide;
using kq::to_wide;

TEST(WideText, RoundTripsAndTerminates) {
  const struct {
    std::string utf8;
    std::vector<uint16_t> wide;  // without the terminating 0
  } cases[] = {
      {"", {}},
      {"ab", {'a', 'b'}},
      {"\xc3\xa9", {0x00E9}},
      {"\xe2\x82\xac", {0x20AC}},
      {"\xf0\x9f\x98\x80", {0xD83D, 0xDE00}},
  };
  for (const auto& c : cases) {
    auto w = to_wide(c.utf8);
    // This check has to stop the test, since back() and end() - 1 need at least the terminating 0.
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back(), 0);
    EXPECT_EQ(std::vector<uint16_t>(w.begin(), w.end() - 1), c.wide);
    EXPECT_EQ(from_wide(c.wide), c.utf8);
  }
}

TEST(WideText, LoneSurrogatesAndZeroUnits) {
  const struct {
    std::vector<uint16_t> wide;
    std::string utf8;
  } cases[] = {
      {{'a', 0xD800, 'b'}, "a\xef\xbf\xbd" "b"},
      {{0xDC00}, "\xef\xbf\xbd"},
      {{0xDC00, 0xD800}, "\xef\xbf\xbd\xef\xbf\xbd"},
      {{0xD83D}, "\xef\xbf\xbd"},
      {{'a', 0, 'b'}, std::string("a\0b", 3)},
  };
  // Each lone surrogate becomes its own U+FFFD, and a zero unit inside the input is kept as text,
  // not taken as the end.
  for (const auto& c : cases) EXPECT_EQ(from_wide(c.wide), c.utf8);
}

}  // namespace
