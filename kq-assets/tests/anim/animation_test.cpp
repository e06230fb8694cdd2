/*
 * Builds small animation files in memory, reads them back, and checks either the decoded clip or
 * the exact error, often with its message. A file is nested: a container of tagged sections, one
 * of which holds a packfile, where a container object points to the clip. The failing cases damage
 * one of these layers, by swapping sections or by editing the packfile builder before it writes
 * its bytes. The reader returns one error, so the rest of a damaged file has to stay valid for the
 * intended one to appear.
 */
#include "kq-assets/anim/animation.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/clip_builder.hpp"

namespace kq::assets {

// gtest finds this by argument-dependent lookup, so it must sit in the error's own namespace and
// not in the anonymous one below. Failed comparisons then print the debug form.
inline void PrintTo(const AnimationError& e, std::ostream* os) { *os << kq::debug(e); }

namespace {

using testing::ClipHeader;
using testing::PackfileBuilder;
using testing::StoredTransform;
using testing::UcfxNode;
using testing::build_ucfx;
using testing::ucfx_leaf;
using testing::ucfx_node;
using E = AnimationError;

// Stored frame by frame: entry i is frame i / 2, track i % 2. Translation and z scale differ in
// each entry, so a mixed-up order shows: entry 3 has translation (3, 3.5, -3) and scale 5. The
// rotation has unit length, as 0.36 + 0.64 = 1.
std::vector<StoredTransform> two_frames_two_tracks() {
  std::vector<StoredTransform> t(4);
  for (int i = 0; i < 4; ++i) {
    const float f = static_cast<float>(i);
    t[i].translation = {f, f + 0.5f, -f};
    t[i].rotation = {0, 0, 0.6f, 0.8f};
    t[i].scale = {1, 1, 2 + f};
  }
  return t;
}

// A complete, readable file that other tests alter. The whole-number header fields run from 1 to 6
// without a repeat, so a value read from a neighbour's place shows up. The last event text is a
// lone 0xFF byte, which is not valid UTF-8.
std::vector<UcfxNode> good_sections() {
  ClipHeader h{.type = 1, .duration = 0.5f, .tracks = 2, .float_tracks = 3, .pointer_word1 = 4,
               .pointer_word2 = 5, .annotations = 6};
  return testing::animation_file_sections({0x11, 0x22},
                                          testing::interleaved_packfile(h, two_frames_two_tracks()),
                                          {{7, "footstep", "left"}, {9, "", "\xFF"}}, 3, 0x1234);
}

std::expected<AnimationClip, AnimationError> read(const std::vector<UcfxNode>& sections) {
  return read_animation_file(build_ucfx(sections));
}

TEST(AnimationFile, InterleavedClipReadsWhole) {
  auto clip = read(good_sections());
  ASSERT_TRUE(clip) << kq::display(clip.error());
  EXPECT_EQ(clip->track_names, (std::vector<uint32_t>{0x11, 0x22}));
  EXPECT_EQ(clip->trnm_index, std::optional<uint16_t>(3));
  EXPECT_EQ(clip->trnm_word, 0x1234u);
  ASSERT_EQ(clip->events.size(), 2u);
  EXPECT_EQ(clip->events[0], (ClipEvent{"footstep", "left", 7}));
  // The 0xFF byte comes back as U+FFFD, whose UTF-8 form is these three bytes.
  EXPECT_EQ(clip->events[1], (ClipEvent{"", "\xEF\xBF\xBD", 9}));
  EXPECT_EQ(clip->duration, 0.5f);
  EXPECT_EQ(clip->track_count, 2u);
  EXPECT_EQ(clip->float_track_count, 3u);
  EXPECT_EQ(clip->pointer_word1, 4u);
  EXPECT_EQ(clip->pointer_word2, 5u);
  EXPECT_EQ(clip->annotation_count, 6u);
  EXPECT_EQ(clip->encoding, ClipEncoding::Interleaved);
  EXPECT_EQ(clip->frame_count, 2u);
  ASSERT_EQ(clip->transforms.size(), 4u);
  TrackTransform want;
  want.rotation = {0, 0, 0.6f, 0.8f};
  want.translation = {3, 3.5f, -3};
  want.scale = {1, 1, 5};
  EXPECT_EQ(clip->transforms[3], want);
}

TEST(AnimationFile, TrnmIndexNoneAndEmptyEvents) {
  auto s = testing::animation_file_sections(
      {0x11, 0x22}, testing::interleaved_packfile({.tracks = 2}, two_frames_two_tracks()));
  // Four zero bytes are a count of zero, a valid empty list.
  s.push_back(ucfx_leaf("evnt", {0, 0, 0, 0}));
  auto clip = read(s);
  ASSERT_TRUE(clip) << kq::display(clip.error());
  EXPECT_EQ(clip->trnm_index, std::nullopt);
  EXPECT_TRUE(clip->events.empty());
}

TEST(AnimationFile, SectionWalk) {
  auto manm = good_sections();
  // The sections before it already make a complete file, yet the MANM tag alone turns the result
  // into an error.
  manm.push_back(ucfx_leaf("MANM", {}));
  auto r = read(manm);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), E::MaterialAnimation{});
  EXPECT_EQ(kq::display(r.error()), "material animation, not a skeletal clip");

  auto unknown = good_sections();
  // Sections are judged in file order and the first bad one ends the walk: abcd stands before
  // MANM, so it is the one reported.
  unknown.insert(unknown.begin(), ucfx_leaf("abcd", {}));
  unknown.push_back(ucfx_leaf("MANM", {}));
  r = read(unknown);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::UnexpectedSection{{'a', 'b', 'c', 'd'}}));
  EXPECT_EQ(kq::display(r.error()), "unexpected [61, 62, 63, 64] section");

  auto parent = good_sections();
  // evnt is a known tag, but only as a leaf. A node with children under that tag is refused, even
  // though a good evnt leaf came earlier.
  parent.push_back(ucfx_node("evnt", {ucfx_leaf("info", {1, 0})}));
  r = read(parent);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::UnexpectedSection{{'e', 'v', 'n', 't'}}));

  // The later of two sections with one tag wins.
  auto twice = good_sections();
  // These bytes are a little-endian 2. The file already has a good info section, so the version
  // error proves that the later one replaced it.
  twice.push_back(ucfx_leaf("info", {2, 0}));
  r = read(twice);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), E::UnsupportedVersion{2});
  EXPECT_EQ(kq::display(r.error()), "unsupported animation version 2");

  std::vector<uint8_t> broken = build_ucfx(good_sections());
  // Breaks the outer container's magic, so the failure arises in the UCFX layer and arrives
  // wrapped in the animation error.
  broken[0] = 'X';
  r = read_animation_file(broken);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().as<E::Ucfx>());
  // rfind with position 0 is a prefix test; what follows the prefix is not checked.
  EXPECT_EQ(kq::display(r.error()).rfind("container: not a UCFX container", 0), 0u);
}

TEST(AnimationFile, SectionFaults) {
  struct Case {
    const char* what;
    const char* tag;  // the section replaced or dropped
    std::optional<std::vector<uint8_t>> bytes;  // none: the section is dropped
    E want;
    // Null where only the error value is compared.
    const char* display;
  };
  // The trnm lengths follow from its layout: a 2-byte count, a 2-byte index, a 4-byte word, then 4
  // bytes per name. Three names need 8 + 3 * 4 = 20 bytes, so 16 is a length error, while 7 bytes
  // end inside the word at offset 4. In the event without a NUL, count and value take 8 bytes and
  // "a" with its NUL takes 2; the second text starts at 10 with 2 bytes left, and its terminator
  // would make 3.
  const Case cases[] = {
      {"no info", "info", std::nullopt, E::MissingSection{{'i', 'n', 'f', 'o'}},
       "animation has no [69, 6e, 66, 6f] section"},
      {"no trnm", "trnm", std::nullopt, E::MissingSection{{'t', 'r', 'n', 'm'}}, nullptr},
      {"no data", "data", std::nullopt, E::MissingSection{{'d', 'a', 't', 'a'}}, nullptr},
      {"info of 4 bytes", "info", std::vector<uint8_t>{1, 0, 0, 0},
       E::SectionLength{{'i', 'n', 'f', 'o'}, 4, 2},
       "[69, 6e, 66, 6f] section is 0x4 bytes, expected 0x2"},
      {"trnm of 1 byte", "trnm", std::vector<uint8_t>{3}, E::Truncated{"trnm", 0, 2},
       "trnm truncated: needed 2 bytes at offset 0x0"},
      {"trnm of 3 bytes", "trnm", std::vector<uint8_t>{3, 0, 0}, E::Truncated{"trnm", 2, 2},
       nullptr},
      {"trnm of 7 bytes", "trnm", std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0},
       E::Truncated{"trnm", 4, 4}, nullptr},
      {"trnm of 3 names in 16 bytes", "trnm",
       std::vector<uint8_t>{3, 0, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
       E::SectionLength{{'t', 'r', 'n', 'm'}, 16, 20}, nullptr},
      {"trnm of 3 names for 2 tracks", "trnm", testing::trnm_bytes({1, 2, 3}),
       E::TrackNameCount{3, 2}, "trnm names 3 tracks, the clip has 2"},
      {"evnt of 3 bytes", "evnt", std::vector<uint8_t>{0, 0, 0}, E::Truncated{"evnt", 0, 4},
       nullptr},
      {"evnt with a leftover byte", "evnt", std::vector<uint8_t>{0, 0, 0, 0, 0},
       E::EventLeftover{1}, "event section has 1 bytes left over"},
      {"evnt value cut", "evnt", std::vector<uint8_t>{1, 0, 0, 0, 7, 0}, E::Truncated{"evnt", 4, 4},
       nullptr},
      {"evnt text without NUL", "evnt", std::vector<uint8_t>{1, 0, 0, 0, 7, 0, 0, 0, 'a', 0, 'b', 'c'},
       E::Truncated{"evnt", 10, 3}, nullptr},
      {"data not a packfile", "data", std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8},
       E::Packfile{PackfileError::BadMagic{0x04030201, 0x08070605}},
       "packfile: not a packfile (magic [04030201, 08070605])"},
  };
  for (const auto& c : cases) {
    std::vector<UcfxNode> s;
    // Rebuilds the list in its old order, so the replaced section keeps its place and nothing else
    // differs from the good file.
    for (auto& n : good_sections()) {
      if (n.tag == testing::tag_of(c.tag)) {
        if (!c.bytes) continue;
        n.payload = *c.bytes;
      }
      s.push_back(n);
    }
    auto r = read(s);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.want) << c.what << ": " << kq::debug(r.error());
    if (c.display) {
      EXPECT_EQ(kq::display(r.error()), c.display) << c.what;
    }
  }
}

// A packfile whose container or animation is changed by `change` before building.
std::expected<AnimationClip, AnimationError> read_with(
    void (*change)(PackfileBuilder&, uint32_t container, uint32_t anim_section, uint32_t anim),
    uint32_t type = 1, uint32_t tracks = 2, std::optional<uint32_t> count = std::nullopt,
    std::optional<std::string> clip_class = std::nullopt) {
  PackfileBuilder b;
  // Added first, so that the callbacks can reach the container's section as section(0).
  const uint32_t cs = b.add_section("__data__");
  const uint32_t as = b.add_section("__anim__");
  b.class_section();
  const uint32_t anim = testing::add_interleaved_clip(
      b, as, {.type = type, .tracks = tracks}, two_frames_two_tracks(), count, clip_class);
  const uint32_t container = testing::add_animation_container(b, cs, as, anim);
  // Runs once the objects and their fixups are in place but before build() turns them into bytes,
  // so a callback can remove or patch what would be written.
  if (change) change(b, container, as, anim);
  // One name per track, or the name count would be a second fault in the file. Names may repeat:
  // two tracks both named 5 read without error.
  std::vector<uint32_t> names(tracks, 5);
  return read(testing::animation_file_sections(names, b.build()));
}

TEST(AnimationFile, ContainerAndClipHeaderFaults) {
  auto r = read_with([](PackfileBuilder& b, uint32_t c, uint32_t, uint32_t) {
    // A class lookup uses the first entry for an object, so the old entry is removed before the
    // new name is set.
    b.section(0).virtuals.clear();
    b.set_class(0, c, "hkRootLevelContainer");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::NotAContainer{"hkRootLevelContainer"}));
  EXPECT_EQ(kq::display(r.error()),
            "contents object is \"hkRootLevelContainer\", expected an animation container");

  // Without a class entry the object simply has no name: the error carries an empty optional, not
  // a failed lookup.
  r = read_with([](PackfileBuilder& b, uint32_t, uint32_t, uint32_t) { b.section(0).virtuals.clear(); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::NotAContainer{std::nullopt}));
  EXPECT_EQ(kq::display(r.error()), "contents object is None, expected an animation container");

  r = read_with([](PackfileBuilder& b, uint32_t, uint32_t, uint32_t) { b.contents_section = 9; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::Packfile{PackfileError::NoSection{9}}));

  r = read_with([](PackfileBuilder& b, uint32_t c, uint32_t, uint32_t) {
    // The word 12 bytes into the container is its animation count.
    b.data(0).patch_u32(c + 12, 2);
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), E::AnimationCount{2});
  EXPECT_EQ(kq::display(r.error()), "animation container holds 2 animations, expected 1");

  // Two pointers lead to the clip: the field at 8 is resolved by a local fixup inside this
  // section, then the entry at 32 by a global fixup into the clip's section. Emptying one table
  // breaks the path at that step, and the error names the offset of the pointer.
  r = read_with([](PackfileBuilder& b, uint32_t, uint32_t, uint32_t) { b.section(0).local.clear(); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), E::NoFixup{8});
  EXPECT_EQ(kq::display(r.error()), "pointer field at 0x8 has no fixup");

  r = read_with([](PackfileBuilder& b, uint32_t, uint32_t, uint32_t) { b.section(0).global.clear(); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), E::NoFixup{32});

  // The container's count word is the last word of the section.
  r = read_with([](PackfileBuilder& b, uint32_t, uint32_t, uint32_t) {
    // 14 bytes leave only 2 of the 4 in the count word at 12. Truncation is reported although the
    // pointer at 8 has lost its fixup too, so the count is read before the pointer is followed.
    b.section(0).data.bytes.resize(14);
    // A fixup that reaches past the shortened data would make read_packfile fail with BadFixup
    // before the container is looked at, so both tables are emptied.
    b.section(0).local.clear();
    b.section(0).global.clear();
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::Truncated{"animation container", 12, 4}));

  r = read_with([](PackfileBuilder& b, uint32_t, uint32_t as, uint32_t a) {
    // Cuts the header inside its word at 28, leaving 2 of 4 bytes. The local fixups go as well,
    // since one reaching past the cut would stop the packfile from loading.
    b.section(as).data.bytes.resize(a + 30);
    b.section(as).local.clear();
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::Truncated{"clip header", 28, 4}));
}

TEST(AnimationFile, ClassMustMatchTheEncoding) {
  // Encoding 2 is the delta-compressed one, so the wavelet class contradicts it.
  auto r = read_with(nullptr, 2, 2, std::nullopt, "hkaWaveletSkeletalAnimation");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::ClassMismatch{"hkaWaveletSkeletalAnimation", 2}));
  EXPECT_EQ(kq::display(r.error()),
            "clip class \"hkaWaveletSkeletalAnimation\" does not match encoding 2");
  // Encoding 4 also comes back as a mismatch with the class, not as an error of its own.
  r = read_with(nullptr, 4, 2, std::nullopt, "hkaWaveletSkeletalAnimation");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::ClassMismatch{"hkaWaveletSkeletalAnimation", 4}));
  // An empty class argument leaves the clip with no name, which is printed as None.
  r = read_with(nullptr, 1, 2, std::nullopt, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::ClassMismatch{std::nullopt, 1}));
  EXPECT_EQ(kq::display(r.error()), "clip class None does not match encoding 1");
}

TEST(AnimationFile, InterleavedCounts) {
  // 0 transforms: 0 frames, the pointer not followed.
  auto r = read_with([](PackfileBuilder& b, uint32_t, uint32_t as, uint32_t) {
    b.section(as).local.clear();
  }, 1, 2, 0);
  ASSERT_TRUE(r) << kq::display(r.error());
  EXPECT_EQ(r->frame_count, 0u);
  EXPECT_TRUE(r->transforms.empty());

  // 10 = 3 * 3 + 1, so one transform would be left outside a whole frame.
  r = read_with(nullptr, 1, 3, 10);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::TransformsNotDivisible{10, 3}));
  EXPECT_EQ(kq::display(r.error()), "10 transforms do not divide into 3 tracks");

  // 4200000 / 60 is exactly 70000 frames, so divisibility is not the fault here, only size. The
  // limit is applied before the data is sought, as the section holds just four transforms.
  r = read_with(nullptr, 1, 60, 4200000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (E::TooManyTransforms{70000, 60}));

  // Within the limit the count passes and the data is then found missing.
  r = read_with(nullptr, 1, 60, 4194300);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().as<E::Truncated>());
  EXPECT_EQ(r.error().as<E::Truncated>()->what, "clip data");
  // A stored transform takes 48 bytes, so the reader asks for 201326400 bytes at once and finds
  // them missing.
  EXPECT_EQ(r.error().as<E::Truncated>()->len, 48u * 4194300u);

  // The counterpart of the first case: with four transforms to read, the same missing fixup is an
  // error.
  r = read_with([](PackfileBuilder& b, uint32_t, uint32_t as, uint32_t) {
    b.section(as).local.clear();
  });
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().as<E::NoFixup>());
}

TEST(AnimationFile, CompressedClipsGoThroughTheirDecoders) {
  // One track without static or coded values and with an empty block gives the decoder nothing to
  // fill in, so both frames come out as default transforms.
  testing::CompressedClip c;
  c.frames = 2;
  c.block_size = 2;
  c.masks = {0x002A};
  c.blocks = {{}};
  auto pack = testing::clip_packfile({.type = 2, .duration = 1, .tracks = 1}, c);
  auto r = read(testing::animation_file_sections({0x99}, pack));
  ASSERT_TRUE(r) << kq::display(r.error());
  EXPECT_EQ(r->encoding, ClipEncoding::DeltaCompressed);
  EXPECT_EQ(r->frame_count, 2u);
  EXPECT_EQ(r->transforms, std::vector<TrackTransform>(2));

  c.wavelet = true;
  // The block is now larger than the clip. The frame count must still be the 2 that is stored, not
  // the block's 8.
  c.block_size = 8;
  pack = testing::clip_packfile({.type = 3, .duration = 1, .tracks = 1}, c);
  r = read(testing::animation_file_sections({0x99}, pack));
  ASSERT_TRUE(r) << kq::display(r.error());
  EXPECT_EQ(r->encoding, ClipEncoding::Wavelet);
  EXPECT_EQ(r->frame_count, 2u);
}

TEST(AnimationFile, ErrorTexts) {
  struct Case {
    E e;
    const char* text;
  };
  // In the truncation text the offset is hexadecimal and the length decimal; a quote inside a
  // class name is escaped.
  const Case cases[] = {
      {E::Truncated{"clip header", 0x24, 4}, "clip header truncated: needed 4 bytes at offset 0x24"},
      {E::BadStaticMask{3, 0x3}, "track 3 has static mask 0x0003 with an unknown group type"},
      {E::BlockCount{1, 2}, "clip has 1 blocks, expected 2"},
      {E::NotAContainer{"a\"b"}, "contents object is \"a\\\"b\", expected an animation container"},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::display(c.e), c.text);
}

}  // namespace
}  // namespace kq::assets

namespace kq::assets {
namespace {

// Unlike the display text, the debug form names the variant, nests the inner error, and prints
// whole floats with a decimal point.
TEST(AnimationFile, DebugForms) {
  EXPECT_EQ(kq::debug(AnimationError{AnimationError::Truncated{"trnm", 0, 2}}),
            "Truncated { what: \"trnm\", offset: 0, len: 2 }");
  EXPECT_EQ(kq::debug(AnimationError{AnimationError::NotAContainer{std::nullopt}}),
            "NotAContainer(None)");
  EXPECT_EQ(kq::debug(AnimationError{AnimationError::Packfile{PackfileError::NoSection{3}}}),
            "Packfile(NoSection { section: 3 })");
  EXPECT_EQ(kq::debug(ClipEncoding::Wavelet), "Wavelet");
  EXPECT_EQ(kq::debug(TrackTransform{}),
            "TrackTransform { rotation: [0.0, 0.0, 0.0, 1.0], translation: [0.0, 0.0, 0.0], "
            "scale: [1.0, 1.0, 1.0] }");
}

}  // namespace
}  // namespace kq::assets
