/*
 * Checks sges decoding and block directory reading on containers built in memory. A builder makes
 * the container, some tests then patch bytes at fixed offsets, and the decoder must give the exact
 * output or the exact error with its numbers. The offsets rest on one layout: a 16-byte header
 * with version at 4, segment count at 6 and decoded total at 8, then 8-byte records of stored
 * length, decoded length and 32-bit offset. The last two tests read block directories, the form a
 * decoded WAD block takes.
 */
#include "kq-assets/archive/sges.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/sges_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;

// Text-like bytes that compress, with a pseudo-random stretch that does not.
std::vector<std::uint8_t> sample_bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // Every third 4096-byte run is noise: bytes 0 to 8191 are text, 8192 to 12287 noise, then text
    // again. The 3000-byte sample in InflateFaults is therefore all text.
    out[i] = (i / 4096) % 3 == 2 ? static_cast<std::uint8_t>(x >> 16)
                                 : static_cast<std::uint8_t>("the quick brown fox "[i % 20]);
  }
  return out;
}

// Uses EXPECT because gtest's ASSERT macros return void. If the decode succeeds, error() must not
// be called on the result, so the caller gets TooLarge{0}, which no test here expects.
SgesError decode_error(const std::vector<std::uint8_t>& c) {
  auto r = decode_sges(c);
  EXPECT_FALSE(r.has_value());
  return r ? SgesError{SgesError::TooLarge{0}} : r.error();
}

// At 65536 bytes a segment the 200000 bytes need four segments, the last of 3392 bytes; at 7 they
// need 28572, which still fits the 16-bit segment count.
TEST(Sges, DecodesZlibStreamsOfEveryLevelAndWindow) {
  const auto data = sample_bytes(200000);
  struct Case {
    SegmentMode mode;
    int level, window;
    std::uint32_t segment;
  };
  const Case cases[] = {
      {SegmentMode::Stored, 0, 15, 65536},   {SegmentMode::Stored, 0, 15, 1000},
      {SegmentMode::Deflated, 0, 15, 65536}, {SegmentMode::Deflated, 1, 15, 65536},
      {SegmentMode::Deflated, 6, 15, 65536}, {SegmentMode::Deflated, 9, 15, 65536},
      {SegmentMode::Deflated, 9, 9, 65536},  {SegmentMode::Deflated, 5, 12, 30000},
      {SegmentMode::Deflated, 9, 15, 7},
  };
  for (const auto& c : cases) {
    SgesOptions o;
    o.mode = c.mode;
    o.level = c.level;
    o.window_bits = c.window;
    o.segment_size = c.segment;
    auto container = build_sges(data, o);
    // A WAD block hands over whole sectors: the padding after the segments is ignored.
    container.resize(container.size() + 777, 0xAB);
    auto parsed = parse_sges(container);
    ASSERT_TRUE(parsed) << kq::display(parsed.error());
    // Level 0 wraps 64 KiB in stored blocks, which no longer fit a segment: stored instead.
    if (c.mode == SegmentMode::Deflated && c.level > 0) {
      // Without this check a case could pass on segments the builder had stored plainly, and
      // inflating would go untested.
      EXPECT_TRUE(parsed->segments.front().compressed);
    }
    auto out = decode_sges(container);
    ASSERT_TRUE(out) << kq::display(out.error()) << " level " << c.level;
    EXPECT_EQ(*out, data) << "level " << c.level << " window " << c.window;
  }
}

TEST(Sges, SegmentsDecodeInTableOrderWhereverTheyLie) {
  // Two stored segments written in reverse order, and one overlapping the first.
  std::vector<SgesSegmentSpec> segs(3);
  segs[0].stored = to_vector("BBBB");
  segs[0].decoded_len = 4;
  segs[1].stored = to_vector("AA");
  segs[1].decoded_len = 2;
  auto c = build_sges_segments(segs);
  // Swap the records: the second's bytes first in output, then the first's, then the second's.
  const auto rec0 = peek_u32(c, 20), rec1 = peek_u32(c, 28);
  patch_u32(c, 20, rec1);
  patch_u16(c, 16, 2);
  patch_u16(c, 18, 2);
  patch_u32(c, 28, rec0);
  patch_u16(c, 24, 4);
  patch_u16(c, 26, 4);
  patch_u16(c, 32, 2);
  patch_u16(c, 34, 2);
  patch_u32(c, 36, rec1);
  // The header total must equal the sum of the decoded lengths: 2 + 4 + 2 = 8.
  patch_u32(c, 8, 8);
  auto out = decode_sges(c);
  ASSERT_TRUE(out) << kq::display(out.error());
  EXPECT_EQ(std::string(out->begin(), out->end()), "AABBBBAA");
}

// A 16-bit field cannot hold 65536; its low 16 bits are 0, and the reader takes 0 as 65536. A
// record can therefore not describe an empty segment.
TEST(Sges, ZeroLengthFieldsMean65536) {
  std::vector<SgesSegmentSpec> segs(1);
  segs[0].stored = sample_bytes(65536);
  segs[0].decoded_len = 65536;
  auto c = build_sges_segments(segs);
  EXPECT_EQ(c[16], 0);
  EXPECT_EQ(c[17], 0);
  EXPECT_EQ(c[18], 0);
  auto parsed = parse_sges(c);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->segments[0], (kq::assets::SgesSegment{24, 65536, 65536, false}));
  EXPECT_EQ(*decode_sges(c), segs[0].stored);
}

// No segments is valid as long as the header total is 0 too. The builder's second argument sets
// that total, here 1 against a sum of 0.
TEST(Sges, EmptyContainer) {
  auto c = build_sges_segments({});
  auto out = decode_sges(c);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->empty());
  EXPECT_EQ(decode_error(build_sges_segments({}, 1)), (SgesError{SgesError::LengthMismatch{1, 0}}));
}

TEST(Sges, InflateFaults) {
  const auto data = sample_bytes(3000);
  auto z = deflate_raw(data, 6);
  // Puts a one-byte stored segment in front, so the segment under test has index 1 and an error
  // that wrongly named index 0 would show.
  auto one = [](std::vector<std::uint8_t> stored, std::uint32_t decoded) {
    SgesSegmentSpec s;
    s.stored = std::move(stored);
    s.decoded_len = decoded;
    s.compressed = true;
    SgesSegmentSpec first;
    first.stored = to_vector("x");
    first.decoded_len = 1;
    return build_sges_segments({first, s});
  };
  // A stream that ends 10 bytes short of its decoded length.
  EXPECT_EQ(decode_error(one(z, 3010)), (SgesError{SgesError::InflatedLength{1, 3010, 3000}}));
  // A stream that would produce more than its decoded length (the output cap).
  auto over = decode_error(one(z, 2999));
  // zlib still has a byte to write and no room for it, so 3000 bytes against a claim of 2999 end
  // as Inflate, not as InflatedLength.
  ASSERT_TRUE(over.as<SgesError::Inflate>());
  EXPECT_EQ(over.as<SgesError::Inflate>()->index, 1u);
  EXPECT_EQ(kq::display(over), "segment 1 failed to inflate");
  EXPECT_EQ(kq::display_chain(over), "segment 1 failed to inflate: buffer error");
  // A stream cut short.
  auto cut = z;
  cut.resize(cut.size() / 2);
  ASSERT_TRUE(decode_error(one(cut, 3000)).as<SgesError::Inflate>());
  // A malformed stream: zlib's own name for the fault follows the text in the chain.
  auto bad = decode_error(one({0xFF, 0xFF, 0xFF, 0xFF}, 10));
  // The first byte, 0xFF, sets the final-block bit and then block type 3, which deflate reserves,
  // so inflate stops at the first block.
  ASSERT_TRUE(bad.as<SgesError::Inflate>());
  EXPECT_EQ(bad.as<SgesError::Inflate>()->status, "invalid block type");
  // Bytes after the end of a complete stream are not output.
  auto tail = z;
  tail.insert(tail.end(), {1, 2, 3});
  EXPECT_EQ(*decode_sges(one(tail, 3000)), [&] {
    std::vector<std::uint8_t> want{'x'};
    want.insert(want.end(), data.begin(), data.end());
    return want;
  }());
}

// The good container has 38 bytes: header to 16, two records to 32, abcd at 32, ef at 36. A case
// that breaks two rules expects the one checked first: a second stored length of 5 ends at 41,
// past 38, and also differs from its decoded length 2, but the bounds error is reported.
TEST(Sges, HeaderAndTableFaults) {
  std::vector<SgesSegmentSpec> segs(2);
  segs[0].stored = to_vector("abcd");
  segs[0].decoded_len = 4;
  segs[1].stored = to_vector("ef");
  segs[1].decoded_len = 2;
  const auto good = build_sges_segments(segs);
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
  auto patched16 = [&](std::size_t at, std::uint16_t v) {
    auto c = good;
    patch_u16(c, at, v);
    return c;
  };
  auto patched32 = [&](std::size_t at, std::uint32_t v) {
    auto c = good;
    patch_u32(c, at, v);
    return c;
  };
  auto magic = good;
  magic[0] = 'S';
  struct Case {
    const char* what;
    std::vector<std::uint8_t> c;
    SgesError want;
  };
  // Truncated holds the offset of the part that does not fit and its full size, not the bytes
  // left: with 31 bytes, the table at 16 needs 16. The offset 0xFFFFFFFE plus 2 is 0 in 32 bits,
  // so a segment's end must be worked out in a wider type or it would seem to lie inside.
  const Case cases[] = {
      {"empty", cut(0), {Truncated{0, 4}}},
      {"magic", magic, {SgesError::BadMagic{{'S', 'g', 'e', 's'}}}},
      {"5 bytes", cut(5), {Truncated{4, 2}}},
      {"version", patched16(4, 3), {SgesError::UnsupportedVersion{3}}},
      {"7 bytes", cut(7), {Truncated{6, 2}}},
      {"11 bytes", cut(11), {Truncated{8, 4}}},
      {"15 bytes", cut(15), {Truncated{12, 4}}},
      {"table", cut(31), {Truncated{16, 16}}},
      {"segment past end", patched16(24, 5), {SgesError::SegmentOutOfBounds{1, 36, 5, 38}}},
      {"offset wraps", patched32(28, 0xFFFFFFFEu), {SgesError::SegmentOutOfBounds{1, 0xFFFFFFFEu, 2, 38}}},
      {"stored mismatch", patched16(18, 5), {SgesError::StoredLengthMismatch{0, 4, 5}}},
      {"sum", patched32(8, 7), {SgesError::LengthMismatch{7, 6}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_error(c.c), c.want) << c.what << ": " << kq::debug(decode_error(c.c));
  }
  // A stored segment of 100 bytes that claims 120.
  SgesSegmentSpec s;
  s.stored = std::vector<std::uint8_t>(100, 1);
  s.decoded_len = 120;
  auto e = decode_error(build_sges_segments({s}));
  EXPECT_EQ(e, (SgesError{SgesError::StoredLengthMismatch{0, 0x64, 0x78}}));
  EXPECT_EQ(kq::display(e), "stored segment 0 has stored length 0x64 but decoded length 0x78");
}

// Records may share bytes, so a small file can claim a huge output. 16384 records of 65536 bytes
// make exactly the limit, 0x40000000, and the last record's single byte goes past it.
TEST(Sges, TooLargeBeforeAnyOutput) {
  // 16,385 overlapping records over one 64 KiB stored run: the sum matches 0x40000001 only
  // with a final 1-byte segment, and the parse refuses it without allocating the output.
  std::vector<SgesSegmentSpec> segs;
  SgesSegmentSpec big;
  big.stored = std::vector<std::uint8_t>(65536, 7);
  big.decoded_len = 65536;
  segs.push_back(big);
  auto c = build_sges_segments(segs);
  const std::uint32_t data_at = 24;
  const std::uint32_t n = 16385;
  ByteWriter w;
  w.tag("sges").u16(4).u16(static_cast<std::uint16_t>(n)).u32(0x40000001u).u32(0);
  const std::uint32_t payload_at = 16 + 8 * n;
  for (std::uint32_t i = 0; i + 1 < n; ++i) w.u16(0).u16(0).u32(payload_at);
  w.u16(1).u16(1).u32(payload_at);
  // Skips the first container's header and single record, 16 + 8 bytes, and keeps its payload.
  w.raw(Bytes(c).subspan(data_at));
  EXPECT_EQ(decode_error(w.take()), (SgesError{SgesError::TooLarge{0x40000001u}}));
}

// Offsets and lengths print in hex, but indexes, versions and the size in a truncation in decimal.
// LengthMismatch holds the header total first, while its text names the sum first.
TEST(Sges, ErrorTexts) {
  struct Case {
    SgesError e;
    const char* text;
  };
  const Case cases[] = {
      {{SgesError::BadMagic{{0x53, 0x67, 0x65, 0x73}}}, "not an sges container (magic [53, 67, 65, 73])"},
      {{SgesError::UnsupportedVersion{3}}, "unsupported sges version 3"},
      {{Truncated{0x10, 16}}, "container truncated: needed 16 bytes at offset 0x10"},
      {{SgesError::SegmentOutOfBounds{1, 0x24, 5, 0x26}}, "segment 1 (0x24+0x5) lies outside the 0x26-byte container"},
      {{SgesError::LengthMismatch{7, 6}}, "segment lengths add up to 0x6, header says 0x7"},
      {{SgesError::TooLarge{0x40000001}}, "decoded block length 0x40000001 exceeds the 0x40000000-byte limit"},
      {{SgesError::Inflate{2, "invalid block type"}}, "segment 2 failed to inflate"},
      {{SgesError::InflatedLength{1, 0xbc2, 0xbb8}}, "segment 1 inflated to 0xbb8 bytes, expected 0xbc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::display(c.e), c.text);
}

// A directory is a 32-bit count, then 16 bytes an entry: name hash, type hash, a third number and
// the length. Offsets are not stored; each follows from the lengths before it.
TEST(BlockDirectory, ReadsEntriesAndTheirBytes) {
  auto block = build_block_directory({
      {hash_name("crate"), hash_name("model"), 0, to_vector("MODEL")},
      {hash_name("crate"), hash_name("texture"), 0, {}},
      {hash_name("crate"), hash_name("model"), 1, to_vector("LOD")},
  });
  auto dir = read_block_directory(block);
  ASSERT_TRUE(dir) << kq::display(dir.error());
  ASSERT_EQ(dir->entries.size(), 3u);
  // The table ends at 4 + 3 * 16 = 52. MODEL takes 5 bytes, to 57, and the empty texture none, so
  // LOD starts at 57 as well.
  EXPECT_EQ(dir->entries[0].offset, 52u);
  EXPECT_EQ(dir->entries[1].offset, 57u);
  EXPECT_EQ(dir->entries[2].offset, 57u);
  EXPECT_EQ(as_text(block_bytes(*dir, dir->entries[2])), "LOD");
  EXPECT_EQ(as_text(*find_block_entry(*dir, hash_name("CRATE"), 0x5B724250u)), "MODEL");
  EXPECT_EQ(as_text(*find_block_entry(*dir, hash_name("crate"), hash_name("model"), 1)), "LOD");
  EXPECT_FALSE(find_block_entry(*dir, hash_name("crate"), hash_name("sound")));
}

TEST(BlockDirectory, Faults) {
  using E = BlockDirectoryError;
  auto empty = read_block_directory(build_block_directory({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->entries.empty());
  auto with_bytes = [](std::initializer_list<std::uint32_t> words, std::size_t extra) {
    ByteWriter w;
    for (auto v : words) w.u32(v);
    w.zeros(extra);
    return w.take();
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> b;
    E want;
  };
  // LengthMismatch holds the bytes that follow the table, then the sum of the lengths; the two
  // must be equal. A count of 0x10000000 times 16 is 2^32, which would wrap to 0, so the size is
  // held at 0xFFFFFFFF. Two lengths of 0xFFFFFFFF need a 64-bit sum, 0x1FFFFFFFE.
  const Case cases[] = {
      {"3 bytes", {1, 0, 0}, {Truncated{0, 4}}},
      {"one extra byte", with_bytes({0}, 1), {E::LengthMismatch{1, 0}}},
      {"count too big", with_bytes({0x10000000u}, 64), {Truncated{4, 0xFFFFFFFFu}}},
      {"table cut", with_bytes({2, 1, 2, 0, 0}, 0), {Truncated{4, 32}}},
      {"sizes short", with_bytes({1, 1, 2, 0, 5}, 4), {E::LengthMismatch{4, 5}}},
      {"sizes wrap", with_bytes({2, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFFu}, 2),
       {E::LengthMismatch{2, 0x1FFFFFFFEull}}},
  };
  for (const auto& c : cases) {
    auto r = read_block_directory(c.b);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what << ": " << kq::debug(r.error());
  }
  EXPECT_EQ(kq::display(E{Truncated{4, 32}}), "block directory truncated: needed 32 bytes at offset 0x4");
  EXPECT_EQ(kq::display(E{E::LengthMismatch{1, 0}}), "asset lengths add up to 0x0 bytes, but 0x1 follow the directory");
}

}  // namespace
}  // namespace kq::assets
