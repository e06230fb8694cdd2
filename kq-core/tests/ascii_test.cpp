/*
 * Checks the ASCII helpers for digits, for search without regard to case and for joining, each
 * against a small table of cases. The text streamed after a check names the case that failed.
 */
#include "kq-core/ascii.hpp"

#include <gtest/gtest.h>

namespace {

// The bytes either side of each digit range, where a hand-written test slips.
TEST(AsciiDigits, RangeEdges) {
  struct Case {
    char c;
    bool digit, hex;
  };
  // The last byte lies above ASCII and is negative where char is signed; it must be neither kind
  // of digit.
  const Case cases[] = {{'/', false, false}, {'0', true, true},   {'9', true, true},   {':', false, false},
                        {'@', false, false}, {'A', false, true},  {'F', false, true},  {'G', false, false},
                        {'`', false, false}, {'a', false, true},  {'f', false, true},  {'g', false, false},
                        {'\xb9', false, false}};
  for (const auto& k : cases) {
    EXPECT_EQ(kq::ascii_is_digit(k.c), k.digit) << k.c;
    EXPECT_EQ(kq::ascii_is_hex_digit(k.c), k.hex) << k.c;
  }
  // Empty text passes, as it holds no byte that fails the test; a minus sign is such a byte.
  EXPECT_TRUE(kq::all_ascii_digits(""));
  EXPECT_TRUE(kq::all_ascii_digits("0042"));
  EXPECT_FALSE(kq::all_ascii_digits("12a"));
  EXPECT_FALSE(kq::all_ascii_digits("-1"));
}

TEST(AsciiContains, CaseFoldedInAscii) {
  struct Case {
    const char* text;
    const char* part;
    bool found;
  };
  // The last pair is É and é in UTF-8: only ASCII letters are folded, so they differ.
  const Case cases[] = {{"Main_ROAD_01", "road", true}, {"ro ad", "road", false}, {"x", "", true},
                        {"", "a", false},               {"\xc3\x89", "\xc3\xa9", false}};
  for (const auto& k : cases) EXPECT_EQ(kq::ascii_icontains(k.text, k.part), k.found) << k.text;
}

TEST(JoinTexts, SeparatorOnlyBetweenParts) {
  struct Case {
    std::vector<std::string> parts;
    const char* sep;
    const char* joined;
  };
  // An empty part still counts as a part, so "a", "", "b" takes two separators.
  const Case cases[] = {{{}, ", ", ""},
                        {{"one"}, ", ", "one"},
                        {{"a", "", "b"}, ",", "a,,b"},
                        {{"", ""}, " < ", " < "},
                        {{"x", "y"}, "", "xy"}};
  for (const auto& k : cases) EXPECT_EQ(kq::join_texts(k.parts, k.sep), k.joined) << k.joined;
}

}  // namespace
