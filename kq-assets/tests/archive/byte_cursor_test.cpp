/*
 * Checks the bounds-checked little-endian reader and the small helpers for text, table bounds and
 * UTF-8 that sit beside it. A cursor moves forward on success; on failure it stays put and returns
 * Truncated with the offset and the width it wanted. Lists and zero-terminated strings build on
 * the same error, so their tests pin exact offsets too.
 */
#include "kq-assets/archive/byte_cursor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kq::assets {
namespace {

TEST(ByteCursor, ReadsLittleEndianNumbers) {
  const std::vector<std::uint8_t> b = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                       0xFE, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                       0x80, 0x3F};
  ByteCursor c(b);
  EXPECT_EQ(*c.u8(), 0x01);
  EXPECT_EQ(*c.u16(), 0x0302);
  c.set_position(0);
  EXPECT_EQ(*c.u32(), 0x04030201u);
  c.set_position(0);
  EXPECT_EQ(*c.u64(), 0x0807060504030201ull);
  // After the u64 the position is 8. FE FF is -2 in 16 bits, and the next four bytes, FE FF FF FF,
  // are -2 in 32 bits, so both reads must extend the sign.
  EXPECT_EQ(*c.i16(), -2);
  EXPECT_EQ(*c.i32(), -2);
  c.set_position(14);
  EXPECT_EQ(*c.f32(), 1.0f);
  EXPECT_TRUE(c.at_end());
}

TEST(ByteCursor, FailedReadReportsWhereAndWidthAndStays) {
  const std::vector<std::uint8_t> b(12, 0);
  ByteCursor c(b, 10);
  // Two bytes are left, so 4 and 8 fail. The u16 below still succeeds because the failed reads did
  // not move the cursor.
  EXPECT_EQ(c.u32().error(), (Truncated{10, 4}));
  EXPECT_EQ(c.position(), 10u);
  EXPECT_EQ(c.u64().error(), (Truncated{10, 8}));
  EXPECT_TRUE(c.u16().has_value());
  EXPECT_EQ(c.position(), 12u);
  EXPECT_EQ(c.u8().error(), (Truncated{12, 1}));
  EXPECT_EQ(c.take(1).error(), (Truncated{12, 1}));
  // A position placed past the end fails every read without wrapping.
  c.set_position(0xFFFFFFFEu);
  // In 32 bits 0xFFFFFFFE + 4 wraps to 2, which would look like a valid end.
  EXPECT_EQ(c.u32().error(), (Truncated{0xFFFFFFFEu, 4}));
  EXPECT_EQ(c.remaining(), 0u);
}

TEST(ByteCursor, TakeNulTerminated) {
  const std::vector<std::uint8_t> b = {'a', 'b', 0, 'c'};
  ByteCursor c(b);
  auto s = c.take_nul_terminated();
  ASSERT_TRUE(s);
  EXPECT_EQ(as_text(*s), "ab");
  EXPECT_EQ(c.position(), 3u);
  // One byte is left and none is zero, so the length is that byte plus the missing terminator. At
  // or past the end it is 1.
  EXPECT_EQ(take_nul_terminated(c).error(), (Truncated{3, 2}));
  EXPECT_EQ(c.position(), 3u);
  c.set_position(4);
  EXPECT_EQ(c.take_nul_terminated().error(), (Truncated{4, 1}));
  c.set_position(9);
  EXPECT_EQ(c.take_nul_terminated().error(), (Truncated{9, 1}));
  // An empty string is a 0 byte alone.
  const std::vector<std::uint8_t> z = {0};
  ByteCursor e(z);
  EXPECT_EQ(e.take_nul_terminated()->size(), 0u);
  EXPECT_EQ(e.position(), 1u);
}

TEST(ByteCursor, RecordListsEndAtTheFirstFailedField) {
  const std::vector<std::uint8_t> b = {1, 0, 2, 0, 3, 0, 4};
  auto pair = [](ByteCursor& c) -> std::expected<std::pair<std::uint16_t, std::uint16_t>, Truncated> {
    auto a = c.u16();
    // The field's own error is passed on unchanged, which is how the list reports the offset of
    // the field and not of the record.
    if (!a) return std::unexpected(a.error());
    auto d = c.u16();
    if (!d) return std::unexpected(d.error());
    return std::pair{*a, *d};
  };
  ByteCursor c(b);
  auto one = read_list<std::pair<std::uint16_t, std::uint16_t>>(c, 1, 4, pair);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->front(), (std::pair<std::uint16_t, std::uint16_t>{1, 2}));
  c.set_position(0);
  // The second record's second field is cut: its own offset and width.
  EXPECT_EQ((read_list<std::pair<std::uint16_t, std::uint16_t>>(c, 2, 4, pair).error()), (Truncated{6, 2}));
  // A count far beyond the buffer fails at the first missing field without reserving for it.
  c.set_position(0);
  EXPECT_EQ((read_list<std::pair<std::uint16_t, std::uint16_t>>(c, 0xFFFFFFFFu, 4, pair).error()), (Truncated{6, 2}));
}

TEST(ReadingConventions, TextStyles) {
  EXPECT_EQ(four_bytes_text({0x75, 0x63, 0x66, 0x78}), "[75, 63, 66, 78]");
  EXPECT_EQ(tag_text(make_tag("UCFX")), "[55, 43, 46, 58]");
  EXPECT_EQ(hex_text(0x48), "0x48");
  EXPECT_EQ(hex_text(0x4000000), "0x4000000");
  EXPECT_EQ(hex_text(0), "0x0");
  EXPECT_EQ(kq::debug(Truncated{10, 4}), "Truncated { offset: 10, len: 4 }");
  EXPECT_EQ(kq::display(Truncated{10, 4}), "needed 4 bytes at offset 0xa");
}

TEST(ReadingConventions, TableFitsWithoutWrapAround) {
  // 72 + 2 * 4 is exactly 80, and a table may end right at the limit.
  EXPECT_TRUE(table_fits(72, 2, 4, 80));
  EXPECT_FALSE(table_fits(72, 3, 4, 80));
  // The table is 2^32 bytes long, which is 0 in 32 bits, so a wrapped sum would seem to fit.
  EXPECT_FALSE(table_fits(0xFFFFFFF0u, 0x10000000u, 16, 0xFFFFFFFFu));
  // An empty table must still start inside the buffer or at its end.
  EXPECT_FALSE(table_fits(81, 0, 4, 80));
  EXPECT_TRUE(table_fits(80, 0, 4, 80));
}

TEST(ReadingConventions, Utf8CheckAndReplacement) {
  EXPECT_TRUE(is_utf8(as_bytes("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80")));
  EXPECT_FALSE(is_utf8(as_bytes("\xC0\x80")));      // overlong
  EXPECT_FALSE(is_utf8(as_bytes("\xED\xA0\x80")));  // surrogate
  // This would be U+110000, one past the last code point.
  EXPECT_FALSE(is_utf8(as_bytes("\xF4\x90\x80\x80")));
  EXPECT_FALSE(is_utf8(as_bytes("\xE2\x82")));
  // One U+FFFD per maximal invalid subsequence.
  EXPECT_EQ(utf8_lossy(as_bytes("a\xE2\x82" "b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(utf8_lossy(as_bytes("\xFF\xFE")), "\xEF\xBF\xBD\xEF\xBF\xBD");
  // Three bytes of a cut four-byte sequence form one valid prefix and give one replacement, while
  // FF and FE above can start nothing and give one each.
  EXPECT_EQ(utf8_lossy(as_bytes("\xF0\x9F\x98")), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kq::assets
