#include "kq-assets/sound/voice.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/voice_file_builder.hpp"

namespace kq::assets {
namespace {

using testing::ByteWriter;
using testing::patch_u32;

constexpr uint32_t kFileId = 0xF11E;

std::vector<uint8_t> file(const std::vector<uint8_t>& data) {
  return testing::build_ucfx({testing::ucfx_leaf("data", data)});
}

// A data section of this file id (see voice_file_builder.hpp).
std::vector<uint8_t> definitions(const std::vector<std::vector<uint8_t>>& entries,
                                 const std::vector<uint8_t>& region, uint32_t base = 32,
                                 uint32_t index_end = 0xFFFFFFFF) {
  return testing::voice_definitions_data(kFileId, entries, region, base, index_end);
}

// An entry of `size` bytes whose u32 at byte k is k + 1000 * tag.
std::vector<uint8_t> entry(size_t size, uint32_t tag) {
  std::vector<uint8_t> e(size);
  for (size_t k = 0; k + 4 <= size; k += 4) patch_u32(e, k, static_cast<uint32_t>(k) + 1000 * tag);
  return e;
}

TEST(VoiceFile, HeaderErrors) {
  auto nine = [](uint32_t version) {
    auto d = ByteWriter().u32(version).u32(1).u8(0).take();
    return file(d);
  };
  EXPECT_EQ(read_voice_file(nine(29)).error(), (VoiceFileError{Truncated{8, 2}}));
  EXPECT_EQ(read_voice_file(nine(28)).error(), (VoiceFileError{VoiceFileError::BadVersion{28}}));
  EXPECT_EQ(read_voice_file(file({29, 0, 0})).error(), (VoiceFileError{Truncated{0, 4}}));
  auto d = definitions({}, {});
  d.resize(30);
  EXPECT_EQ(read_voice_file(file(d)).error(), (VoiceFileError{Truncated{28, 4}}));
  EXPECT_EQ(read_voice_file(testing::build_ucfx({})).error(),
            (VoiceFileError{VoiceFileError::MissingData{}}));
  // An offset table cut short.
  auto cut = definitions({entry(64, 1), entry(64, 2)}, {});
  cut.resize(cut.size() - 2);
  patch_u32(cut, 28, 0);
  EXPECT_EQ(read_voice_file(file(cut)).error(), (VoiceFileError{Truncated{32 + 128 + 4, 4}}));
}

TEST(VoiceFile, EntriesBySize) {
  // Base 100, offsets (0, 64, 200), the table at 420: entries of 64, 136 and 120 bytes.
  auto d = definitions({entry(64, 1), entry(136, 2), entry(120, 3)}, {}, 100);
  ASSERT_EQ(testing::peek_u32(d, 20), 420u);
  auto defs = read_voice_file(file(d));
  ASSERT_TRUE(defs) << kq::debug(defs.error());
  ASSERT_EQ(defs->clips.size(), 1u);
  ASSERT_EQ(defs->sets.size(), 2u);
  ASSERT_EQ(defs->slots.size(), 3u);
  EXPECT_EQ(defs->clips[0], (SoundClip{1000, 1004, 1016, 1024, 1028, 1056}));
  EXPECT_EQ(defs->slots[0].triples,
            (std::vector<std::array<uint32_t, 3>>{{1052, 1056, 1060}}));
  // 136 bytes: triples at 104 and, with 32 bytes left, at 116; 120 bytes: one at 104.
  EXPECT_EQ(defs->sets[0].pairs,
            (std::vector<std::pair<uint32_t, uint32_t>>{{2108, 2112}, {2120, 2124}}));
  EXPECT_EQ(defs->sets[0].value4, 2004u);
  EXPECT_EQ(defs->slots[2].triples.size(), 1u);
  EXPECT_EQ(defs->slots[1].id, 2000u);
  EXPECT_EQ(sound_variants(*defs, 1000), (std::vector<uint32_t>{1056}));
  EXPECT_EQ(sound_variants(*defs, 2000), (std::vector<uint32_t>{2108, 2120}));
  EXPECT_EQ(sound_variants(*defs, 4000), std::nullopt);

  auto small = read_voice_file(file(definitions({entry(30, 1), entry(80, 2)}, {})));
  ASSERT_TRUE(small);
  ASSERT_EQ(small->slots.size(), 2u);
  EXPECT_EQ(small->slots[0], SoundSlot{});
  EXPECT_EQ(small->slots[1].id, 2000u);
  EXPECT_TRUE(small->slots[1].triples.empty());
  EXPECT_TRUE(small->clips.empty());
  EXPECT_TRUE(small->sets.empty());
}

TEST(VoiceFile, BadEntries) {
  // Offsets (0, 10) with the table at base + 5.
  ByteWriter w;
  w.u32(29).u32(kFileId).u16(2).u16(0).u32(0).u32(40).u32(45).u32(0).u32(0);
  w.zeros(8).zeros(5).u32(0).u32(10);
  EXPECT_EQ(read_voice_file(file(w.take())).error(),
            (VoiceFileError{VoiceFileError::BadEntry{0, 40}}));
  // Offsets that go backwards.
  ByteWriter b;
  b.u32(29).u32(kFileId).u16(2).u16(0).u32(0).u32(32).u32(132).u32(0).u32(0);
  b.zeros(100).u32(50).u32(10);
  EXPECT_EQ(read_voice_file(file(b.take())).error(),
            (VoiceFileError{VoiceFileError::BadEntry{0, 82}}));
  // The last entry starting past the offset table, where it ends: no size, so a bad entry.
  ByteWriter l;
  l.u32(29).u32(kFileId).u16(1).u16(0).u32(0).u32(32).u32(132).u32(0).u32(0);
  l.zeros(100).u32(120);
  EXPECT_EQ(read_voice_file(file(l.take())).error(),
            (VoiceFileError{VoiceFileError::BadEntry{0, 152}}));
}

// A cue header, a weighted item, a plain item, an index record, then a cue that an index
// record closes before it has items.
std::vector<uint8_t> cue_region() {
  ByteWriter w;
  w.u32(0x20000).u32(0x100).f32(1.0f).f32(5.0f);               // 0: cue header
  w.u32(0).u32(0).u32(0).u32(0).f32(2.5f).f32(1.0f).u32(0).u32(0);  // 16
  w.u32(0).u32(1).f32(0.5f).u32(16);                           // 48: item prefix
  w.u32(0x1234).u32(7).f32(3.0f);                              // 64: item
  w.u32(1).f32(-0.0f).u32(16);                                 // 76
  w.u32(0x5678).u32(8).f32(4.0f);                              // 88: item
  w.u32(0xAAAA0001).u32(0).u32(11).u32(12).u32(kFileId).u32(1);  // 100: index record
  w.u32(0x30000).u32(0x02000100).f32(2.0f).f32(-1.0f);         // 124: cue header
  w.u32(0xBBBB0001).u32(0).u32(0).u32(0).u32(kFileId).u32(2);  // 140: index record
  return w.take();
}

TEST(VoiceFile, IndexAndCueScans) {
  auto defs = read_voice_file(file(definitions({entry(64, 1), entry(64, 2), entry(30, 3)},
                                               cue_region())));
  ASSERT_TRUE(defs) << kq::debug(defs.error());
  EXPECT_EQ(defs->index, (std::vector<SoundIndexEntry>{{0xAAAA0001, 1, 11, 12},
                                                       {0xBBBB0001, 2, 0, 0}}));
  ASSERT_EQ(defs->cues.size(), 1u);
  EXPECT_EQ(defs->cues[0].id, 0x20000u);
  EXPECT_EQ(defs->cues[0].value, 5.0f);
  EXPECT_EQ(defs->cues[0].items, (std::vector<CueItem>{{0x1234, 7, 0.5f, 3.0f, 2.5f},
                                                       {0x5678, 8, -0.0f, 4.0f, 1.0f}}));
  EXPECT_EQ(find_bank_cue(*defs, 0x20000), &defs->cues[0]);
  EXPECT_EQ(find_bank_cue(*defs, 0x30000), nullptr);  // dropped: it had no items

  EXPECT_EQ(find_bank_entry(*defs, 0xAAAA0001), &defs->index[0]);
  EXPECT_EQ(find_sound_by_hash(*defs, 0xAAAA0001), &defs->slots[1]);
  EXPECT_EQ(find_sound_by_hash(*defs, 1000), nullptr);
  // Not in the index, but a slot's id: the fallback finds it; hash 0 finds nothing.
  EXPECT_EQ(find_bank_sound_slot(*defs, 1000), &defs->slots[0]);
  EXPECT_EQ(find_bank_sound_slot(*defs, 0), nullptr);
  EXPECT_EQ(find_bank_sound_slot(*defs, 0xBBBB0001), &defs->slots[2]);
}

TEST(VoiceFile, IndexScanSkipsGarbageAndBadSlots) {
  ByteWriter w;
  w.u32(0xDEAD);                                                  // 4 bytes of garbage
  w.u32(0x11110001).u32(0).u32(0).u32(0).u32(kFileId).u32(0);     // found at p = 4
  w.u32(0x22220001).u32(0).u32(0).u32(0).u32(kFileId).u32(1);     // slot 1 = N: skipped
  auto defs = read_voice_file(file(definitions({entry(64, 1)}, w.take())));
  ASSERT_TRUE(defs);
  EXPECT_EQ(defs->index, (std::vector<SoundIndexEntry>{{0x11110001, 0, 0, 0}}));
  // A region whose start is past its end gives nothing.
  auto d = definitions({entry(64, 1)}, std::vector<uint8_t>(48, 0));
  patch_u32(d, 28, 10);
  auto none = read_voice_file(file(d));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->index.empty());
  EXPECT_TRUE(none->cues.empty());
}

}  // namespace
}  // namespace kq::assets
