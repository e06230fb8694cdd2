/*
 * Checks the UCFX tree parser, its lookups and two readers of the data section, one for points and
 * one for an id table. One builder lays out a nested tree correctly; the raw one takes offset,
 * length, siblings left and descendants as given, so broken trees can be written. A file is a
 * 20-byte header with its length at 4 and the section count at 16, then 20 bytes a section, then
 * the payload. The tree's shape follows from the sibling and descendant counts.
 */
#include "kq-assets/archive/ucfx.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;

// Returns TooDeep if the parse succeeds, since error() must not be called then. DepthLimit expects
// TooDeep, so there it is the EXPECT_FALSE that makes the test fail.
UcfxError err_of(const std::vector<std::uint8_t>& file) {
  auto t = parse_ucfx(file);
  EXPECT_FALSE(t.has_value());
  return t ? UcfxError{UcfxError::TooDeep{}} : t.error();
}

TEST(Ucfx, BuiltTreeParsesWithDepthsPayloadsAndLookups) {
  // Sections are numbered parent first: NAME 0, COMP 1, info 2, deep 3, leaf 4, the inner data 5,
  // the outer data 6. The length 8 is given because the text has a zero byte inside; without it
  // the string would end at abc.
  auto file = build_ucfx({
      ucfx_leaf_text("NAME", std::string("abc\0more", 8)),
      ucfx_node("COMP", {ucfx_leaf_text("info", "x"),
                         ucfx_node("deep", {ucfx_leaf_text("leaf", "yz")}),
                         ucfx_leaf_text("data", "")}),
      ucfx_leaf_text("data", "top"),
  });
  auto tree = parse_ucfx(file);
  ASSERT_TRUE(tree) << kq::display(tree.error());
  ASSERT_EQ(tree->sections.size(), 7u);
  const std::uint32_t depths[] = {0, 0, 1, 1, 2, 1, 0};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(tree->sections[i].depth, depths[i]) << i;
  EXPECT_EQ(tree->sections[1].descendants, 4u);
  // A section with descendants has no payload at all, unlike a leaf whose payload is empty.
  EXPECT_FALSE(tree->sections[1].payload.has_value());
  EXPECT_EQ(as_text(*tree->sections[4].payload), "yz");
  // The inner data section comes earlier in the file, but the lookup covers the top level alone
  // and must pass it over.
  EXPECT_EQ(as_text(*find_section(*tree, make_tag("data"))), "top");
  EXPECT_FALSE(find_section(*tree, make_tag("info")));  // not at the top level
  EXPECT_FALSE(find_section(*tree, make_tag("COMP")));  // has descendants
  EXPECT_EQ(read_name_section(*tree), std::optional<std::string_view>("abc"));
  EXPECT_EQ(ucfx_top_level(*tree), (std::vector<std::uint32_t>{0, 1, 6}));
  // The next sibling lies 1 + descendants further on: 2, 3, then 3 + 1 + 1 = 5. COMP's subtree
  // ends before 1 + 1 + 4 = 6.
  EXPECT_EQ(ucfx_children(*tree, 1), (std::vector<std::uint32_t>{2, 3, 5}));
  EXPECT_EQ(ucfx_find_child(*tree, 1, make_tag("data")), std::optional<std::uint32_t>(5));
  EXPECT_EQ(ucfx_find_child(*tree, 1, make_tag("leaf")), std::nullopt);
  EXPECT_EQ(ucfx_find_top(*tree, make_tag("COMP")), std::optional<std::uint32_t>(1));
}

TEST(Ucfx, EmptyTree) {
  auto tree = parse_ucfx(build_ucfx({}));
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->sections.empty());
  EXPECT_TRUE(tree->payload_area.empty());
  EXPECT_FALSE(find_section(*tree, make_tag("NAME")));
  EXPECT_FALSE(read_name_section(*tree));
}

TEST(Ucfx, HeaderFaults) {
  auto good = build_ucfx({ucfx_leaf_text("data", "abcd")});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    UcfxError want;
  };
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
  auto header_len = [&](std::uint32_t len) {
    auto f = good;
    patch_u32(f, 4, len);
    return f;
  };
  auto count = [&](std::uint32_t n, std::uint32_t len) {
    auto f = good;
    patch_u32(f, 4, len);
    patch_u32(f, 16, n);
    return f;
  };
  auto bad_magic = good;
  bad_magic[0] = 'u';
  // In 32 bits 20 + 20 * 0x0CCCCCCD is 24, and the length field holds that same 24, so a check in
  // 32 bits would find them equal. A million sections do agree with their length, 20000020, so
  // that case passes the length check and fails on the size of the file.
  const Case cases[] = {
      {"empty", cut(0), {Truncated{0, 4}}},
      {"3 bytes", cut(3), {Truncated{0, 4}}},
      {"magic", bad_magic, {UcfxError::BadMagic{{'u', 'C', 'F', 'X'}}}},
      {"7 bytes", cut(7), {Truncated{4, 4}}},
      {"11 bytes", cut(11), {Truncated{8, 4}}},
      {"15 bytes", cut(15), {Truncated{12, 4}}},
      {"19 bytes", cut(19), {Truncated{16, 4}}},
      {"length", header_len(41), {UcfxError::HeaderLength{41, 1}}},
      {"count wraps", count(0x0CCCCCCDu, 20 + 20 * 0x0CCCCCCDu), {UcfxError::HeaderLength{20 + 20 * 0x0CCCCCCDu, 0x0CCCCCCDu}}},
      {"table cut", cut(39), {Truncated{0, 40}}},
      {"huge count", count(1000000, 20 + 20 * 1000000), {Truncated{0, 20 + 20 * 1000000}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(err_of(c.file), c.want) << c.what << ": " << kq::debug(err_of(c.file));
  }
}

// Each section says how many siblings follow it, so the count falls by one from sibling to sibling
// and must reach 0 where the parent's range ends. The error names the section that breaks this and
// the count found there.
TEST(Ucfx, SiblingAndSubtreeRules) {
  auto three = [](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return build_ucfx_raw({{0, 0, 0, a, 0}, {0, 0, 0, b, 0}, {0, 0, 0, c, 0}}, {});
  };
  EXPECT_TRUE(parse_ucfx(three(2, 1, 0)));
  EXPECT_EQ(err_of(three(2, 0, 0)), (UcfxError{UcfxError::BadSiblingCount{1, 0}}));
  EXPECT_EQ(err_of(three(2, 1, 1)), (UcfxError{UcfxError::BadSiblingCount{2, 1}}));
  // The 3 is not refused when it is read: 3, 2 should go on to 1, and the 0 at section 2 breaks
  // the run.
  EXPECT_EQ(err_of(three(3, 2, 0)), (UcfxError{UcfxError::BadSiblingCount{2, 0}}));
  EXPECT_EQ(err_of(three(0, 0, 0)), (UcfxError{UcfxError::BadSiblingCount{0, 0}}));
  // Five descendants are claimed where two sections follow. In the next case the parent's subtree
  // ends before section 2, and the child's claim of one descendant would take it to 3.
  EXPECT_EQ(err_of(build_ucfx_raw({{0, 0, 0, 0, 5}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}, {})),
            (UcfxError{UcfxError::SubtreeOverrun{0}}));
  // A child's subtree may not run past its parent's end.
  EXPECT_EQ(err_of(build_ucfx_raw({{0, 0, 0, 1, 1}, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}}, {})),
            (UcfxError{UcfxError::SubtreeOverrun{1}}));
  // The last child of a parent that has siblings left must say 0.
  EXPECT_EQ(err_of(build_ucfx_raw({{0, 0, 0, 1, 1}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}}, {})),
            (UcfxError{UcfxError::BadSiblingCount{1, 1}}));
}

// Makes each section the sole child of the one before it: for n = 3 the descendant counts are 2,
// 1, 0.
std::vector<std::uint8_t> chain(std::uint32_t n) {
  std::vector<UcfxRawEntry> e;
  for (std::uint32_t i = 0; i < n; ++i) e.push_back({0, 0, 0, 0, n - 1 - i});
  return build_ucfx_raw(e, {});
}

// Depth starts at 0, so 32 levels end at depth 31 and a 33rd level is refused.
TEST(Ucfx, DepthLimit) {
  auto ok = parse_ucfx(chain(32));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->sections.back().depth, 31u);
  EXPECT_EQ(err_of(chain(33)), (UcfxError{UcfxError::TooDeep{}}));
}

TEST(Ucfx, PayloadBounds) {
  const std::vector<std::uint8_t> payload(10, 7);
  EXPECT_TRUE(parse_ucfx(build_ucfx_raw({{0, 4, 6, 0, 0}}, payload)));
  EXPECT_EQ(err_of(build_ucfx_raw({{0, 4, 7, 0, 0}}, payload)),
            (UcfxError{UcfxError::SectionOutOfBounds{0, 4, 7, 10}}));
  // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would seem to lie inside the 10 bytes.
  EXPECT_EQ(err_of(build_ucfx_raw({{0, 0xFFFFFFFFu, 2, 0, 0}}, payload)),
            (UcfxError{UcfxError::SectionOutOfBounds{0, 0xFFFFFFFFu, 2, 10}}));
  // A parent's offset and length are not read.
  EXPECT_TRUE(parse_ucfx(build_ucfx_raw({{0, 999, 999, 0, 1}, {0, 0, 1, 0, 0}}, payload)));
}

// The name must be a top-level leaf. The outer NAME has a child and the inner one is not at the
// top, so neither counts.
TEST(Ucfx, NameSection) {
  auto parent = parse_ucfx(build_ucfx({ucfx_node("NAME", {ucfx_leaf_text("NAME", "abc")})}));
  ASSERT_TRUE(parent);
  EXPECT_FALSE(find_section(*parent, make_tag("NAME")));
  EXPECT_FALSE(read_name_section(*parent));
  auto whole = build_ucfx({ucfx_leaf_text("NAME", "no terminator")});
  EXPECT_EQ(read_name_section(*parse_ucfx(whole)), std::optional<std::string_view>("no terminator"));
  auto bad = build_ucfx({ucfx_leaf_text("NAME", "\xFF")});
  EXPECT_FALSE(read_name_section(*parse_ucfx(bad)));
}

TEST(Ucfx, ErrorTexts) {
  struct Case {
    UcfxError e;
    const char* text;
  };
  const Case cases[] = {
      {{UcfxError::BadMagic{{0x75, 0x63, 0x66, 0x78}}}, "not a UCFX container (magic [75, 63, 66, 78])"},
      {{Truncated{0x10, 4}}, "container truncated: needed 4 bytes at offset 0x10"},
      {{UcfxError::HeaderLength{40, 2}}, "header length 0x28 does not match 2 sections"},
      {{UcfxError::BadSiblingCount{1, 0}}, "section 1 has a sibling count of 0 that does not fit the tree"},
      {{UcfxError::SubtreeOverrun{0}}, "section 0's subtree runs past its parent"},
      {{UcfxError::TooDeep{}}, "sections nest deeper than 32 levels"},
      {{UcfxError::SectionOutOfBounds{3, 0x10, 0x20, 0x28}}, "section 3 (0x10+0x20) lies outside the 0x28-byte payload"},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::display(c.e), c.text);
  EXPECT_EQ(kq::debug(UcfxError{UcfxError::BadSiblingCount{1, 0}}), "BadSiblingCount { index: 1, found: 0 }");
  EXPECT_EQ(kq::debug(UcfxError{UcfxError::TooDeep{}}), "TooDeep");
}

std::vector<std::uint8_t> data_file(std::vector<std::uint8_t> data) {
  return build_ucfx({ucfx_leaf_text("NAME", "x"), ucfx_leaf("data", std::move(data))});
}

// The payload is a 64-bit header and three points of two 32-bit values: 8 + 3 * 8 = 32 bytes.
TEST(UcfxDataSection, Records) {
  ByteWriter w;
  w.u64(0x1122334455667788ull).f32(1.0f).f32(2.0f).f32(3.0f).f32(4.0f).f32(5.0f).f32(6.0f);
  auto r = read_ucfx_records(data_file(w.bytes()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header, 0x1122334455667788ull);
  ASSERT_EQ(r->points.size(), 3u);
  EXPECT_EQ(std::bit_cast<float>(r->points[2][0]), 5.0f);
  EXPECT_EQ(std::bit_cast<float>(r->points[2][1]), 6.0f);

  using E = DataSectionError;
  // 24 bytes would be the header and two whole points, yet they are refused: a whole number of
  // points is not enough.
  EXPECT_EQ(read_ucfx_records(data_file(std::vector<std::uint8_t>(24))).error(), (E{E::BadLength{24}}));
  EXPECT_EQ(read_ucfx_records(data_file(std::vector<std::uint8_t>(36))).error(), (E{E::BadLength{36}}));
  EXPECT_EQ(read_ucfx_records(build_ucfx({ucfx_leaf("date", {})})).error(), (E{E::MissingData{}}));
  EXPECT_EQ(read_ucfx_records(build_ucfx({ucfx_node("data", {ucfx_leaf("data", std::vector<std::uint8_t>(32))})})).error(),
            (E{E::MissingData{}}));
  EXPECT_EQ(read_ucfx_records(std::vector<std::uint8_t>{'U'}).error(), (E{UcfxError{Truncated{0, 4}}}));
}

// The payload is an id, a count n and n records of three 32-bit values, exactly 8 + 12 n bytes: 32
// for n = 2.
TEST(UcfxDataSection, IdTable) {
  ByteWriter w;
  w.u32(77).u32(2).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6);
  auto t = read_ucfx_id_table(data_file(w.bytes()));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->id, 77u);
  EXPECT_EQ(t->records, (std::vector<std::array<std::uint32_t, 3>>{{1, 2, 3}, {4, 5, 6}}));

  using E = DataSectionError;
  auto with_n = [](std::uint32_t n, std::size_t extra) {
    ByteWriter b;
    b.u32(1).u32(n).zeros(extra);
    return data_file(b.bytes());
  };
  // BadCount holds the section's length, then the count. In the next case 8 + 12 * 357913942 is
  // 2^32 + 16, which wraps to the 16 bytes present.
  EXPECT_EQ(read_ucfx_id_table(with_n(2, 23)).error(), (E{E::BadCount{31, 2}}));
  // 8 + 12 n wraps in 32 bits to the section's length; it must still fail.
  EXPECT_EQ(read_ucfx_id_table(with_n(357913942, 8)).error(), (E{E::BadCount{16, 357913942}}));
  // The two leading fields are read in turn, so the error's offset tells which is cut: 0 for the
  // id, 4 for the count.
  EXPECT_EQ(read_ucfx_id_table(data_file({1, 2, 3})).error(), (E{Truncated{0, 4}}));
  EXPECT_EQ(read_ucfx_id_table(data_file({1, 2, 3, 4, 5})).error(), (E{Truncated{4, 4}}));
  EXPECT_TRUE(read_ucfx_id_table(with_n(0, 0)));
}

}  // namespace
}  // namespace kq::assets
