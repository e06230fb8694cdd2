/*
 * Checks how a UCFX container's KEYS and STRS sections become a string table, along with the
 * UTF-16 decoding and the lookups by hash or name. The helpers lay out section bytes, build_ucfx
 * wraps them in a container, and read_string_table gives a table to query or an error to compare.
 * KEYS pairs a hash with a byte start in the STRS text area, so a test's starts must agree with
 * the bytes utf16 wrote.
 */
#include "kq-assets/table/strings.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using testing::ByteWriter;
using testing::ucfx_leaf;
using testing::ucfx_node;

// A text of n units fills 2n bytes, plus 2 for the closing 0 unit. With terminate = false the text
// runs to the end of the buffer, which the decoder must also accept as its end.
std::vector<uint8_t> utf16(std::u16string_view s, bool terminate = true) {
  ByteWriter w;
  for (char16_t c : s) w.u16(c);
  if (terminate) w.u16(0);
  return w.take();
}

std::vector<uint8_t> keys_section(const std::vector<std::pair<uint32_t, uint32_t>>& entries) {
  ByteWriter w;
  w.u32(static_cast<uint32_t>(entries.size()));
  for (auto [key, start] : entries) w.u32(key).u32(start);
  return w.take();
}

// Starts in KEYS count from after this leading 4-byte word: the tests find their first text at
// start 0, not 4.
std::vector<uint8_t> strs_section(const std::vector<uint8_t>& texts) {
  return ByteWriter().u32(0xDEADBEEF).raw(texts).take();
}

TEST(Utf16Text, DecodesPairsAndReplacesUnpairedSurrogates) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string want;
  };
  // A replaced surrogate uses up one unit: after a lone D83D the letter is still decoded, and D800
  // D800 gives two U+FFFD.
  std::vector<Case> cases = {
      {"ascii and BMP", utf16(u"Hi \u00e9\u4e2d"), "Hi \u00e9\u4e2d"},
      {"surrogate pair", utf16(u"\U0001F600!"), "\U0001F600!"},
      {"lone high then letter", utf16(std::u16string{0xD83D, u'a'}), "\uFFFDa"},
      {"two lone highs", utf16(std::u16string{0xD800, 0xD800}), "\uFFFD\uFFFD"},
      {"lone low", utf16(std::u16string{0xDC00, u'b'}), "\uFFFDb"},
      {"high at the end", utf16(std::u16string{u'c', 0xDBFF}, false), "c\uFFFD"},
      {"stops at a 0 unit", utf16(std::u16string{u'a', 0, u'b'}), "a"},
      {"odd trailing byte ignored", {'x', 0, 'y'}, "x"},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf16le_text(c.bytes), c.want) << c.name;
}

TEST(StringTable, ReadsAndLooksUp) {
  // "Hello" at 0, "" at 12 (the terminator), "Bye" without a terminator at the end.
  auto texts = utf16(u"Hello");
  auto bye = utf16(u"Bye", false);
  texts.insert(texts.end(), bye.begin(), bye.end());
  const NameHash hello = hash_name("MSG_HELLO");
  // "Hello" and its 0 unit fill bytes 0 to 11 and "Bye" fills 12 to 17, 18 bytes in all. Key 7
  // comes twice, first at the terminator's byte 10, then at 2, which skips the H, so "ello" shows
  // which entry won.
  auto bytes = testing::build_ucfx(
      {ucfx_leaf("KEYS", keys_section({{hello, 0}, {7, 10}, {8, 12}, {9, 18}, {7, 2}})),
       ucfx_leaf("STRS", strs_section(texts))});
  auto table = read_string_table(bytes);
  ASSERT_TRUE(table) << kq::display(table.error());
  EXPECT_EQ(lookup_string(*table, hello), "Hello");
  EXPECT_EQ(lookup_string_by_name(*table, "msg_hello"), "Hello");
  EXPECT_EQ(lookup_string_by_name(*table, "MSG_HELLO"), "Hello");
  // A later entry with the same key replaces the earlier one.
  EXPECT_EQ(lookup_string(*table, 7), "ello");
  EXPECT_EQ(lookup_string(*table, 8), "Bye");
  // A start equal to the text area's length gives an empty text.
  EXPECT_EQ(lookup_string(*table, 9), "");
  // An absent key gives nullopt, which differs from the empty text stored under key 9.
  EXPECT_EQ(lookup_string(*table, 10), std::nullopt);
  EXPECT_EQ(lookup_string_by_name(*table, "MSG_BYE"), std::nullopt);
}

TEST(StringTable, EdgeCounts) {
  // N = 0: empty, whatever else KEYS holds; an empty identifier looks up 0x2F0C9F3D.
  auto empty = read_string_table(testing::build_ucfx(
      {ucfx_leaf("KEYS", ByteWriter().u32(0).u32(1).u8(3).take()), ucfx_leaf("STRS", {})}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->texts.empty());
  auto blank = read_string_table(testing::build_ucfx(
      {ucfx_leaf("KEYS", keys_section({{0x2F0C9F3D, 0}})), ucfx_leaf("STRS", strs_section(utf16(u"e")))}));
  ASSERT_TRUE(blank);
  EXPECT_EQ(lookup_string_by_name(*blank, ""), "e");
  // STRS shorter than its 4-byte word: an empty text area, so start 0 reads "".
  auto tiny = read_string_table(testing::build_ucfx(
      {ucfx_leaf("KEYS", keys_section({{1, 0}})), ucfx_leaf("STRS", {1, 2})}));
  ASSERT_TRUE(tiny);
  EXPECT_EQ(lookup_string(*tiny, 1), "");
}

TEST(StringTable, Errors) {
  struct Case {
    const char* name;
    std::vector<testing::UcfxNode> sections;
    std::string display;
  };
  // Truncation offsets count from the start of KEYS. With N = 1 and 9 bytes, the count and key end
  // at 8, where the start fails. A huge count over one whole entry fails at 12, where a second
  // would begin. In the last case the text area is 2 bytes, so start 3 is refused.
  std::vector<Case> cases = {
      {"no KEYS", {ucfx_leaf("STRS", {})}, "no KEYS section"},
      {"no STRS", {ucfx_leaf("KEYS", keys_section({}))}, "no STRS section"},
      {"STRS with children",
       {ucfx_leaf("KEYS", keys_section({})), ucfx_node("STRS", {ucfx_leaf("STRS", {})})},
       "no STRS section"},
      {"KEYS of 3 bytes", {ucfx_leaf("KEYS", {1, 0, 0}), ucfx_leaf("STRS", {})},
       "truncated: needed 4 bytes at 0x0"},
      {"KEYS of 9 bytes with N = 1",
       {ucfx_leaf("KEYS", ByteWriter().u32(1).u32(5).u8(0).take()), ucfx_leaf("STRS", {})},
       "truncated: needed 4 bytes at 0x8"},
      {"count past the entries",
       {ucfx_leaf("KEYS", ByteWriter().u32(0xFFFFFFFF).u32(5).u32(0).take()),
        ucfx_leaf("STRS", {})},
       "truncated: needed 4 bytes at 0xc"},
      {"start one past the text area",
       {ucfx_leaf("KEYS", keys_section({{0xAB, 3}})),
        ucfx_leaf("STRS", strs_section({'a', 0}))},
       "string 000000ab starts at 0x3, past the strings"},
  };
  for (const auto& c : cases) {
    auto r = read_string_table(testing::build_ucfx(c.sections));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(kq::display(r.error()), c.display) << c.name;
  }
  auto past = read_string_table(testing::build_ucfx(
      {ucfx_leaf("KEYS", keys_section({{0xAB, 3}})), ucfx_leaf("STRS", strs_section({'a', 0}))}));
  EXPECT_EQ(past.error(), (StringTableError{StringTableError::StartPastEnd{0xAB, 3}}));
  auto ucfx = read_string_table(std::vector<uint8_t>{'X', 'C', 'F', 'X'});
  ASSERT_FALSE(ucfx);
  EXPECT_EQ(kq::display(ucfx.error()),
            "container: not a UCFX container (magic [58, 43, 46, 58])");
}

}  // namespace
}  // namespace kq::assets
