/*
 * Pins down the exact text that values take when formatted, so a change in rounding, escaping or
 * layout shows up as a string mismatch. The float tests call the digit routines directly. The
 * debug tests go through kq::debug, which reaches the local structs by argument-dependent lookup
 * of the debug_fmt functions in this unnamed namespace. The format tests then send the same kinds
 * of value through a pattern, so they also cover spec parsing, padding and argument selection.
 * Patterns that cannot be honoured are expected to end the process, so those run as death tests.
 */
#include "kq-core/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace {

// One value with both of its texts: debug keeps a ".0" on whole numbers and may switch to an
// exponent, while display does neither. A null display would skip that half of the check.
struct FloatCase {
  double value;
  const char* debug;
  const char* display;
};

TEST(FloatText, F64Forms) {
  const double inf = std::numeric_limits<double>::infinity();
  // The rows sit on both sides of the switch to an exponent in the debug form: 1e15 is written out
  // but 1e16 is not, and 1e-4 is written out but 1e-5 is not. Display writes all of them out.
  // Negative zero keeps its sign in both forms.
  const FloatCase cases[] = {
      {1.0, "1.0", "1"},
      {0.1, "0.1", "0.1"},
      {1e16, "1e16", "10000000000000000"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {1.5e16, "1.5e16", "15000000000000000"},
      {1e-5, "1e-5", "0.00001"},
      {1e-4, "0.0001", "0.0001"},
      {1.25e-7, "1.25e-7", "0.000000125"},
      {-0.0, "-0.0", "-0"},
      {0.0, "0.0", "0"},
      {-2.5, "-2.5", "-2.5"},
      {123456.789, "123456.789", "123456.789"},
      {std::nan(""), "NaN", "NaN"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kq::float_debug(c.value), c.debug) << c.debug;
    if (c.display) {
      EXPECT_EQ(kq::float_display(c.value), c.display) << c.debug;
    }
  }
  // The shortest digits are just "1", and the rest is filled with zeros; the exact binary value of
  // this double would show other digits.
  EXPECT_EQ(kq::float_display(1e300), "1" + std::string(300, '0'));
}

TEST(FloatText, F32UsesItsOwnShortestDigits) {
  // Digits must be chosen at float precision. Widened to double, 0.1f would need
  // 0.10000000149011612 to be told apart from its neighbours.
  const struct {
    float value;
    const char* debug;
  } cases[] = {
      {0.1f, "0.1"}, {1.0f, "1.0"}, {1e16f, "1e16"}, {1e-5f, "1e-5"}, {16777216.0f, "16777216.0"},
      {3.4028235e38f, "3.4028235e38"}, {-0.0f, "-0.0"}, {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::float_debug(c.value), c.debug);
  // The display path carries the value as a double with a flag for float, so this checks that the
  // flag brings back the short digits.
  EXPECT_EQ(kq::format("{}", 0.1f), "0.1");
  EXPECT_EQ(kq::format("{:?}", 0.1f), "0.1");
}

struct Inner {
  int a;
  std::optional<float> b;
};
// finish() writes the closing brace, so a chain that leaves it out would produce an unclosed
// record.
void debug_fmt(kq::DebugFormatter& f, const Inner& v) {
  f.record("Inner").field("a", v.a).field("b", v.b).finish();
}

enum class Kind { Breaks, KnockedOver };
void debug_fmt(kq::DebugFormatter& f, Kind k) { f.unit(k == Kind::Breaks ? "Breaks" : "KnockedOver"); }

// Holds a record, a list and a string together, so that one value exercises nesting, indentation
// and quoting at once.
struct Wrapper {
  Inner inner;
  std::vector<int> list;
  std::string name;
};
void debug_fmt(kq::DebugFormatter& f, const Wrapper& v) {
  f.record("Wrapper").field("inner", v.inner).field("list", v.list).field("name", v.name).finish();
}

struct Tagged {
  uint32_t v;
};
void debug_fmt(kq::DebugFormatter& f, const Tagged& t) { f.tuple("Tagged").field(t.v).finish(); }

TEST(DebugForm, RecordsOptionalsListsAndVariants) {
  // The optional is written as a tuple named Some around its value, and the float inside keeps its
  // debug form, hence 2.0 and not 2.
  EXPECT_EQ(kq::debug(Inner{1, 2.0f}), "Inner { a: 1, b: Some(2.0) }");
  EXPECT_EQ(kq::debug(Inner{-3, std::nullopt}), "Inner { a: -3, b: None }");
  EXPECT_EQ(kq::debug(Kind::KnockedOver), "KnockedOver");
  EXPECT_EQ(kq::debug(Tagged{7}), "Tagged(7)");
  EXPECT_EQ(kq::debug(std::vector<int>{}), "[]");
  EXPECT_EQ(kq::debug(std::vector<int>{1, 2}), "[1, 2]");
  EXPECT_EQ(kq::debug(std::pair<int, float>{1, 0.5f}), "(1, 0.5)");
  EXPECT_EQ(kq::debug(std::map<std::string, int>{{"a", 1}}), "{\"a\": 1}");
  EXPECT_EQ(kq::debug(Wrapper{{1, std::nullopt}, {4, 5}, "x\"y"}),
            "Wrapper { inner: Inner { a: 1, b: None }, list: [4, 5], name: \"x\\\"y\" }");
}

TEST(DebugForm, PrettyPutsOneFieldPerLine) {
  // Each level of nesting adds four blanks. The optional is a level of its own, so 2.5 stands at
  // depth three, after twelve blanks.
  EXPECT_EQ(kq::debug_pretty(Wrapper{{1, 2.5f}, {4}, "n"}),
            "Wrapper {\n"
            "    inner: Inner {\n"
            "        a: 1,\n"
            "        b: Some(\n"
            "            2.5,\n"
            "        ),\n"
            "    },\n"
            "    list: [\n"
            "        4,\n"
            "    ],\n"
            "    name: \"n\",\n"
            "}");
  // The line break after the bracket is written only with the first entry, so an empty list stays
  // on one line even in the pretty form.
  EXPECT_EQ(kq::format("{:#?}", std::vector<int>{}), "[]");
}

TEST(DebugForm, StringEscapes) {
  // The input is a std::string because one row holds a zero byte, and its length must be given or
  // the literal would end there. The lone byte 0xff is not valid UTF-8 and comes out as U+FFFD,
  // while valid text beyond ASCII passes unescaped.
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", "\"plain\""},   {"a\"b", "\"a\\\"b\""},      {"back\\slash", "\"back\\\\slash\""},
      {"tab\there", "\"tab\\there\""}, {"nl\nx\r", "\"nl\\nx\\r\""}, {std::string("z\0z", 3), "\"z\\0z\""},
      {"\x1b[", "\"\\u{1b}[\""}, {"it's", "\"it's\""},     {"\xc3\xa9", "\"\xc3\xa9\""},
      {"\xff", "\"\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::quote_string(c.in), c.out) << c.out;
  // The quote that is escaped is the one that delimits: a single quote here, but a double quote in
  // a string.
  EXPECT_EQ(kq::quote_char('\''), "'\\''");
  EXPECT_EQ(kq::debug(U'\u4e2d'), "'\u4e2d'");
  EXPECT_EQ(kq::debug('a'), "'a'");
  EXPECT_EQ(kq::format("{}|{:?}", U'\u00e9', U'\n'), "\u00e9|'\\n'");
}

TEST(Format, Placeholders) {
  EXPECT_EQ(kq::format("{}", 42), "42");
  EXPECT_EQ(kq::format("{:08x}", 0xbeefu), "0000beef");
  EXPECT_EQ(kq::format("{:#x}", 255u), "0xff");
  // A negative number is converted to the unsigned type of its own width before it is widened, so
  // an int gives eight hex digits and the int8_t below gives two.
  EXPECT_EQ(kq::format("{:08x}", -1), "ffffffff");
  EXPECT_EQ(kq::format("{:x}", int8_t{-2}), "fe");
  // The sign counts towards the width, so "-3" already fills two places and gets no zero.
  EXPECT_EQ(kq::format("{:02}", -3), "-3");
  // Whole numbers drop the precision: ">4.2" acts as ">4", which puts three blanks before the 7.
  EXPECT_EQ(kq::format("{:.1} {:>4.2}|", 5, 7u), "5    7|");
  EXPECT_EQ(kq::format("{:02}", 7), "07");
  // 2.25 is exact in binary, so this is a true tie and goes to the even digit, 2.2. The same holds
  // for 0.25 below.
  EXPECT_EQ(kq::format("{:.1}", 2.25), "2.2");
  EXPECT_EQ(kq::format("{:.2}", 1.0f), "1.00");
  EXPECT_EQ(kq::format("{:+.1}", 0.25), "+0.2");
  EXPECT_EQ(kq::format("{:+.1}", -1.0), "-1.0");
  // The sign and width rules are shared by the display and debug forms; a NaN takes no sign.
  EXPECT_EQ(kq::format("{:+} {:+?} {:+?}", 1.5, 2.0f, -0.0), "+1.5 +2.0 -0.0");
  EXPECT_EQ(kq::format("{:+}|{:+?}", std::nan(""), std::nanf("")), "NaN|NaN");
  EXPECT_EQ(kq::format("{:6}|{:6?}|{:+6.1?}", 1.0, 1.0, 0.5), "     1|   1.0|  +0.5");
  EXPECT_EQ(kq::format("{:?}", std::string("a")), "\"a\"");
  EXPECT_EQ(kq::format("{:x?}", std::vector<uint32_t>{255, 16}), "[ff, 10]");
  EXPECT_EQ(kq::format("{:x?}", Tagged{0xabc}), "Tagged(abc)");
  EXPECT_EQ(kq::format("{} and {}", "text", std::string_view("view")), "text and view");
  EXPECT_EQ(kq::format("{{literal}} {}", true), "{literal} true");
  // Arguments can be picked by position, in any order.
  EXPECT_EQ(kq::format("{1} {0}", 1, 2), "2 1");
  EXPECT_EQ(kq::format("{:>5}|{:<3}|", 1, "a"), "    1|a  |");
  EXPECT_EQ(kq::format("{}", 1e16), "10000000000000000");
  EXPECT_EQ(kq::format("{:?}", 1e16), "1e16");
  EXPECT_EQ(kq::format("{:?} {:?}", std::optional<float>(1.0f), std::optional<int>()), "Some(1.0) None");
  EXPECT_EQ(kq::format("{:?}", std::vector<std::optional<int>>{3, std::nullopt}), "[Some(3), None]");
  EXPECT_EQ(kq::format("{:#?}", std::pair<int, float>{1, 0.5f}), "(\n    1,\n    0.5,\n)");
  EXPECT_EQ(kq::format("{:?}", std::map<int, bool>{{2, true}}), "{2: true}");
}

// In a debug pattern the width, sign and precision go to each number inside the value, not to the
// whole text. None and quoted strings ignore them, whereas a bool is padded.
TEST(Format, DebugSpecsReachEachNumber) {
  const std::optional<uint32_t> bank = 0xabcu;
  const std::optional<std::array<float, 3>> point = std::array<float, 3>{1.0f, -2.125f, 0.5f};
  // In the "{:#010x?}" row the width of 10 includes "0x", which leaves eight digits. In the last
  // row the precision affects only the float, while the plus sign reaches both fields.
  const struct {
    std::string got;
    const char* want;
  } cases[] = {
      {kq::format("{:08x?}", bank), "Some(00000abc)"},
      {kq::format("{:08x?}", std::optional<uint32_t>()), "None"},
      {kq::format("{:.2?}", point), "Some([1.00, -2.12, 0.50])"},
      {kq::format("{:.2?}", std::optional<float>()), "None"},
      {kq::format("{:3?}", std::vector<int>{1, -2}), "[  1,  -2]"},
      {kq::format("{:>6?}|", std::string("ab")), "\"ab\"|"},
      {kq::format("{:5?}|{:?}", true, 0.1f), "true |0.1"},
      {kq::format("{:#x?}", std::vector<uint8_t>{255}), "[\n    0xff,\n]"},
      {kq::format("{:#010x?}", 255u), "0x000000ff"},
      {kq::format("{:x?}", Inner{-1, std::nullopt}), "Inner { a: ffffffff, b: None }"},
      {kq::format("{:+.1?}", Inner{10, 2.0f}), "Inner { a: +10, b: Some(+2.0) }"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, PositionAtOneDecimal) {
  // A list without '?' hands the spec to each element in turn. -2.25 is a tie at one decimal and
  // rounds to the even -2.2.
  std::array<float, 3> p{1.0f, -2.25f, 100.0f};
  EXPECT_EQ(kq::format("at {:.1}", p), "at [1.0, -2.2, 100.0]");
}

// The second argument of EXPECT_DEATH is matched against what the dying process wrote to stderr,
// so rewording these messages breaks the test. The four cases are an index past the arguments, an
// unclosed placeholder, a type with no display form, and a spec that the number formatter rejects.
TEST(Format, BadPatternIsFatal) {
  EXPECT_DEATH(kq::format("{} {}", 1), "more arguments");
  EXPECT_DEATH(kq::format("{", 1), "closing brace");
  EXPECT_DEATH(kq::format("{}", std::optional<int>(1)), "only a debug form");
  EXPECT_DEATH(kq::format("{:q}", 1), "unsupported format spec");
}

}  // namespace
