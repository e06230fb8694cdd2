/*
 * Checks the packfile reader from the outside in: header words, section headers, table bounds,
 * fixups, and last the class names looked up in a loaded file. Each test builds a packfile in
 * memory, bends one detail, and compares the exact error with its offsets. Two phases matter:
 * read_packfile checks structure and local and global fixups, while a class entry's target is
 * examined only when class_name_at is called. A file with a bad class name therefore loads, and
 * the lookup fails.
 */
#include "kq-assets/anim/havok.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/packfile_builder.hpp"

namespace kq::assets {

// Lives in the error's namespace so that gtest finds it by argument-dependent lookup.
inline void PrintTo(const PackfileError& e, std::ostream* os) { *os << kq::debug(e); }

namespace {

using testing::PackfileBuilder;

// A packfile without sections is just its 64-byte header, so cutting it to n bytes ends the input
// inside a chosen header field.
std::vector<uint8_t> header_only(size_t n) {
  PackfileBuilder b;
  auto bytes = b.build();
  bytes.resize(n);
  return bytes;
}

// The error gives the start and size of the field that is cut, not the point where the bytes end.
// With 50 bytes the 16-byte field at 40 is incomplete, hence offset 40 and length 16; with 7 bytes
// it is the word at 4.
TEST(Packfile, ShortHeadersFailAtTheirFirstMissingWord) {
  struct Case {
    size_t len;
    PackfileError want;
  };
  const Case cases[] = {
      {0, PackfileError::Truncated{0, 4}},   {3, PackfileError::Truncated{0, 4}},
      {7, PackfileError::Truncated{4, 4}},   {8, PackfileError::Truncated{8, 4}},
      {15, PackfileError::Truncated{12, 4}}, {19, PackfileError::Truncated{16, 4}},
      {20, PackfileError::Truncated{20, 4}}, {39, PackfileError::Truncated{36, 4}},
      {50, PackfileError::Truncated{40, 16}}, {59, PackfileError::Truncated{56, 4}},
      {63, PackfileError::Truncated{60, 4}},
  };
  for (const auto& c : cases) {
    auto r = read_packfile(header_only(c.len));
    ASSERT_FALSE(r) << c.len;
    EXPECT_EQ(r.error(), c.want) << c.len << " " << kq::debug(r.error());
  }
  EXPECT_TRUE(read_packfile(header_only(64)));
}

TEST(Packfile, MagicAndLayoutAreChecked) {
  // Eight bytes hold the two magic words and no more, so BadMagic rather than Truncated shows that
  // the magic is judged before later fields are read.
  auto bytes = header_only(8);
  // The words are little-endian, so the first byte is the lowest one of 57e0e012.
  bytes[0] = 0x12;
  auto r = read_packfile(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (PackfileError::BadMagic{0x57E0E012u, 0x10C0C010u}));
  EXPECT_EQ(kq::display(r.error()), "not a packfile (magic [57e0e012, 10c0c010])");

  PackfileBuilder b;
  b.layout = {8, 1, 0, 1};
  r = read_packfile(b.build());
  ASSERT_FALSE(r);
  EXPECT_EQ(kq::display(r.error()),
            "unsupported layout [08, 01, 00, 01]; only 4-byte little-endian pointers are "
            "handled");
  // A pointer size of 4 is not enough: the second byte must be right as well.
  b.layout = {4, 0, 0, 0};
  r = read_packfile(b.build());
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().as<PackfileError::UnsupportedLayout>());
}

TEST(Packfile, HeaderFieldsAndSectionsAreKept) {
  PackfileBuilder b;
  b.user_tag = 7;
  b.file_version = 9;
  // Differs from the refused layouts in having 4 and 1 in front. The last two bytes are kept as
  // they are.
  b.layout = {4, 1, 1, 0};
  b.flags = 3;
  b.pad = 4;
  b.contents_version = "Havok-5.5";
  uint32_t s = b.add_section("__data__");
  b.data(s).u32(1);
  b.data(s).u32(2);
  b.local_fixup(s, 0, 4);
  // Naming a class brings in the __classnames__ section behind __data__, which is why two sections
  // are counted below.
  b.set_class(s, 4, "hkThing");
  b.set_contents(s, 4);
  auto bytes = b.build();
  auto p = read_packfile(bytes);
  ASSERT_TRUE(p) << kq::display(p.error());
  EXPECT_EQ(p->user_tag, 7u);
  EXPECT_EQ(p->file_version, 9u);
  EXPECT_EQ(p->layout, (std::array<uint8_t, 4>{4, 1, 1, 0}));
  EXPECT_EQ(p->flags, 3u);
  EXPECT_EQ(p->pad, 4u);
  EXPECT_EQ(p->contents_version, "Havok-5.5");
  EXPECT_EQ(p->section_count, 2u);
  ASSERT_EQ(p->sections.size(), 2u);
  EXPECT_EQ(p->sections[0].tag, "__data__");
  EXPECT_EQ(p->sections[1].tag, "__classnames__");
  EXPECT_EQ(p->sections[0].data.size(), 8u);
  EXPECT_EQ(p->sections[0].local_fixups, (std::vector<LocalFixup>{{0, 4}}));
  EXPECT_EQ(p->contents_class_section, 1u);
  auto name = class_name_at(*p, 0, 4);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, std::optional<std::string_view>("hkThing"));
  // Offset 0 has no class entry. That is an empty result and not an error, unlike an entry whose
  // name cannot be read.
  name = class_name_at(*p, 0, 0);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, std::nullopt);
}

TEST(Packfile, ZeroSectionsReadAndLookupsFail) {
  PackfileBuilder b;
  auto p = read_packfile(b.build());
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->sections.empty());
  auto name = class_name_at(*p, 0, 0);
  ASSERT_FALSE(name);
  EXPECT_EQ(name.error(), PackfileError::NoSection{0});
  EXPECT_EQ(kq::display(name.error()), "no section 0");
}

TEST(Packfile, AbsurdSectionCountFailsAtTheFirstMissingHeader) {
  PackfileBuilder b;
  b.add_section("a");
  // The count is not trusted in advance: reading ends at the first header that is not there, so
  // four billion claimed sections cost nothing.
  b.section_count = 0xFFFFFFFFu;
  auto bytes = b.build();
  // A section header takes 48 bytes and begins with a 20-byte tag. The second one starts at 64 +
  // 48 = 112, where only 16 bytes remain.
  bytes.resize(64 + 48 + 16);  // the first header and its block, no more
  auto r = read_packfile(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (PackfileError::Truncated{64 + 48, 20})) << kq::debug(r.error());
  // Now the tag is whole and 6 bytes follow it: the word at 132 is complete, but the one at 136
  // has 2 bytes of its 4.
  bytes.resize(64 + 48 + 20 + 6);
  r = read_packfile(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (PackfileError::Truncated{64 + 48 + 24, 4}));
}

TEST(Packfile, SectionTablesOutOfOrderOrPastTheFile) {
  // The seven words are the block's start and then table offsets relative to it, which may not
  // decrease; the last is the end. In the overflow case 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32
  // bits, which would look like a place inside the file.
  struct Case {
    const char* what;
    std::array<uint32_t, 7> words;
  };
  // The block is placed at 112 (after one header), 64 bytes long in the buffer.
  const Case cases[] = {
      {"exports before virtual", {112, 0, 0, 8, 4, 8, 8}},
      {"end before imports", {112, 0, 0, 0, 0, 8, 4}},
      {"past the file", {112, 0, 0, 0, 0, 0, 4096}},
      {"start overflows", {0xFFFFFFF0u, 0, 0, 0, 0, 0, 0x20}},
  };
  for (const auto& c : cases) {
    PackfileBuilder b;
    uint32_t s = b.add_section("a");
    b.data(s).zeros(16);
    // Replaces the words that the builder would have computed.
    b.section(s).header_words = c.words;
    auto r = read_packfile(b.build());
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), PackfileError::BadSectionTables{0}) << c.what;
  }
  EXPECT_EQ(kq::display(PackfileError{PackfileError::BadSectionTables{2}}),
            "section 2's tables are out of order or run past the file");
}

TEST(Packfile, FixupTablesSkipPaddingAndStrayBytes) {
  PackfileBuilder b;
  uint32_t s = b.add_section("a");
  b.data(s).zeros(16);
  b.local_fixup(s, 0, 8);
  // A local entry is two words, so these 4 bytes cannot form one and are passed over.
  b.section(s).local_tail = {1, 2, 3, 4};  // not a whole entry
  // A source of 0xFFFFFFFF marks a padding entry. It is skipped before its other words are
  // checked, so the impossible section number 0x70000000 does no harm.
  b.section(s).global_tail = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x70, 9, 9, 9, 9};
  b.virtual_fixup(s, 0xFFFFFFFFu, 99, 99);
  auto bytes = b.build();
  auto p = read_packfile(bytes);
  ASSERT_TRUE(p) << kq::display(p.error());
  EXPECT_EQ(p->sections[0].local_fixups.size(), 1u);
  EXPECT_TRUE(p->sections[0].global_fixups.empty());
  EXPECT_TRUE(p->sections[0].virtual_fixups.empty());

  // A padding local entry is skipped even when its destination is out of range.
  PackfileBuilder c;
  s = c.add_section("a");
  c.data(s).zeros(8);
  c.local_fixup(s, 0xFFFFFFFFu, 0x7FFFFFFFu);
  p = read_packfile(c.build());
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->sections[0].local_fixups.empty());
}

TEST(Packfile, FixupsOutsideTheirDataFail) {
  struct Case {
    const char* what;
    int kind;  // 0 local, 1 global, 2 virtual
    std::array<uint32_t, 3> entry;
    uint32_t offset;
  };
  // A source needs room for its 4-byte word: 13 + 4 = 17 exceeds the 16 bytes of data, and
  // 0xFFFFFFFE + 4 would wrap to 2 in 32 bits. A destination may equal the data's end, so 17 is
  // the first bad one. A bad local destination is reported by its own offset, a bad global target
  // by the offset of its source.
  const Case cases[] = {
      {"local source at the end", 0, {13, 0, 0}, 13},
      {"local source overflows", 0, {0xFFFFFFFEu, 0, 0}, 0xFFFFFFFEu},
      {"local destination past the data", 0, {0, 17, 0}, 17},
      {"global source past the data", 1, {16, 0, 0}, 16},
      {"global to a missing section", 1, {4, 7, 0}, 4},
      {"global past the target's data", 1, {8, 0, 17}, 8},
      {"virtual past the data", 2, {17, 0, 0}, 17},
  };
  for (const auto& c : cases) {
    PackfileBuilder b;
    uint32_t s = b.add_section("a");
    b.data(s).zeros(16);
    if (c.kind == 0) b.local_fixup(s, c.entry[0], c.entry[1]);
    if (c.kind == 1) b.global_fixup(s, c.entry[0], c.entry[1], c.entry[2]);
    if (c.kind == 2) b.virtual_fixup(s, c.entry[0], c.entry[1], c.entry[2]);
    auto r = read_packfile(b.build());
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), (PackfileError::BadFixup{0, c.offset})) << c.what;
  }
  // Edges that pass: a local destination at the data's end, a source whose word ends there.
  PackfileBuilder b;
  uint32_t s = b.add_section("a");
  b.data(s).zeros(16);
  b.local_fixup(s, 12, 16);
  // A virtual source needs no word behind it, so 16 passes. Its class section 5 does not exist,
  // but that matters only to a name lookup.
  b.virtual_fixup(s, 16, 5, 5);
  EXPECT_TRUE(read_packfile(b.build()));
  EXPECT_EQ(kq::display(PackfileError{PackfileError::BadFixup{1, 0x20}}),
            "section 1 has a fixup at 0x20 outside its data or the file");
}

TEST(Packfile, GlobalFixupsAreCheckedAfterAllSections) {
  // Section 0 points at section 2, which comes later; section 1 points nowhere valid.
  PackfileBuilder b;
  for (int i = 0; i < 3; ++i) b.data(b.add_section("s")).zeros(8);
  // The target section has not been read when section 0 is, so its size can only be checked
  // afterwards. This forward reference must pass and leave the error to section 1.
  b.global_fixup(0, 0, 2, 4);
  b.global_fixup(1, 4, 7, 0);
  auto r = read_packfile(b.build());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (PackfileError::BadFixup{1, 4}));

  PackfileBuilder c;
  for (int i = 0; i < 3; ++i) c.data(c.add_section("s")).zeros(8);
  c.global_fixup(0, 0, 2, 4);
  auto p = read_packfile(c.build());
  ASSERT_TRUE(p);
  // Looks up the source offset and returns the target's section and offset; an offset without a
  // fixup gives nothing.
  EXPECT_EQ(p->sections[0].global_target(0), (std::pair<uint32_t, uint32_t>{2, 4}));
  EXPECT_EQ(p->sections[0].global_target(4), std::nullopt);
}

TEST(Packfile, ClassNameLookups) {
  PackfileBuilder b;
  uint32_t s = b.add_section("data");
  b.data(s).zeros(16);
  // The names start at 0, 6, 13 and 16, each text but the last taking one extra byte for its NUL.
  // The data ends at 20, so 21 lies outside it.
  uint32_t names = b.add_section("names");
  b.data(names).text("First");
  b.data(names).text("Second");
  // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one. The packfile still loads; only
  // the lookup refuses the name.
  b.data(names).raw({0xC3, 0x28, 0});  // not UTF-8
  b.data(names).text("Open", false);   // no NUL before the end
  b.virtual_fixup(s, 0, names, 0);
  b.virtual_fixup(s, 0, names, 6);     // a second class for the same object: ignored
  b.virtual_fixup(s, 4, names, 13);
  b.virtual_fixup(s, 8, names, 16);
  b.virtual_fixup(s, 12, 9, 0);
  b.virtual_fixup(s, 16, names, 21);  // one past the data
  auto bytes = b.build();
  auto p = read_packfile(bytes);
  ASSERT_TRUE(p) << kq::display(p.error());
  auto n = class_name_at(*p, 0, 0);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, std::optional<std::string_view>("First"));
  struct Case {
    uint32_t object;
    PackfileError want;
  };
  const Case cases[] = {
      {4, PackfileError::BadClassName{1, 13}},
      {8, PackfileError::BadClassName{1, 16}},
      {12, PackfileError::NoSection{9}},
      {16, PackfileError::BadClassName{1, 21}},
  };
  for (const auto& c : cases) {
    auto r = class_name_at(*p, 0, c.object);
    ASSERT_FALSE(r) << c.object;
    EXPECT_EQ(r.error(), c.want) << c.object;
  }
  EXPECT_EQ(kq::display(PackfileError{PackfileError::BadClassName{1, 13}}),
            "class name at section 1 offset 0xd is not a string");
  EXPECT_EQ(kq::display(PackfileError{PackfileError::Truncated{0x40, 20}}),
            "packfile truncated: needed 20 bytes at offset 0x40");
}

TEST(Packfile, TextsAreCutAtNulAndInvalidBytesReplaced) {
  PackfileBuilder b;
  // The literal is split so that the c is not taken as another hex digit of the escape, and the
  // explicit length of 7 keeps the NUL and the bytes behind it. Here a bad byte is replaced,
  // whereas in a class name it is an error.
  b.contents_version = std::string("ab\xFF" "c\0zz", 7);
  b.add_section(std::string("tag\0rest", 8));
  auto p = read_packfile(b.build());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->contents_version, "ab\xEF\xBF\xBD" "c");
  EXPECT_EQ(p->sections[0].tag, "tag");
}

}  // namespace
}  // namespace kq::assets
