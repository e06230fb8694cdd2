/*
 * Checks the lookups that turn lists of hashes, indices and raw bytes into sounds, records, names
 * and asset indices. Small hand-made banks and tables go in, and the tests compare what comes out
 * in value and order. Entries that can't be resolved are left out without an error, so a result
 * may be shorter than its input and positions in the two need not match. Repeats are kept. The
 * sound tests share one set of banks, in which one hash occurs twice, to fix which bank wins.
 */
#include "kq-alpha/figure/loader_lists.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "kq-alpha/platform/pipe_reader.hpp"
#include "kq-engine/world/builtin_templates.hpp"

namespace kq::alpha::scene {
namespace {

// The key plays no part in the lookup by bank and index; it only lets a test tell which sound came
// back.
engine::PcmSound sound(std::vector<std::int16_t> samples, std::uint16_t channels, std::uint32_t key) {
  return engine::make_sound(std::move(samples), key, 22050, channels);
}

// Bank 0xA: sounds 1 (mono, 2 samples), 2 (stereo, 1 sample: no whole frame); bank 0xB, then
// a later bank 0xA that hides the first.
std::vector<LoadedWavebank> banks() {
  return {LoadedWavebank{"0000000a", {sound({1, 2}, 1, 1), sound({3}, 2, 2)}, 0xA},
          LoadedWavebank{"0000000b", {sound({4, 5, 6}, 1, 3)}, 0xB},
          LoadedWavebank{"0000000a", {sound({7}, 1, 4), sound({8, 9}, 2, 5)}, 0xA}};
}

std::vector<std::uint32_t> keys(const std::vector<engine::PcmSound>& sounds) {
  std::vector<std::uint32_t> out;
  for (const auto& s : sounds) out.push_back(s.key);
  return out;
}

TEST(CueEntrySounds, BankSearchedFromTheEndAndUnfitItemsLeftOut) {
  const auto b = banks();
  struct Case {
    const char* name;
    std::vector<CueSoundRef> items;
    std::vector<std::uint32_t> keys;
  };
  // Sounds 4 and 5 show the search order: a search from the front would stop at the first 0xA bank
  // and give sound 1.
  const Case cases[] = {
      {"last bank of the hash", {{0xA, 0}, {0xA, 1}}, {4, 5}},
      {"same sound twice", {{0xB, 0}, {0xB, 0}}, {3, 3}},
      {"unloaded bank and index past the end", {{0xC, 0}, {0xB, 1}, {0xB, 0}}, {3}},
      {"no items", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys(cue_entry_sounds(c.items, b)), c.keys);
  }
  // The same handle, not a copy of the samples.
  const auto twice = cue_entry_sounds(std::vector<CueSoundRef>{{0xB, 0}, {0xB, 0}}, b);
  EXPECT_EQ(twice[0].samples, twice[1].samples);

  // The stereo sound in the first 0xA bank is hidden by the later one, so a bank of its own is
  // needed to reach it. One sample over two channels makes no frame.
  const auto frameless = std::vector<LoadedWavebank>{LoadedWavebank{"", {sound({3}, 2, 2)}, 0xD}};
  EXPECT_TRUE(cue_entry_sounds(std::vector<CueSoundRef>{{0xD, 0}}, frameless).empty());
}

TEST(CueGroupSounds, ScaleOnlyWhenAboveZero) {
  const auto b = banks();
  const CueGroup scaled{{{0xB, 0}}, 2.0f};
  const CueGroup zero{{{0xB, 0}}, 0.0f};
  const CueGroup negative{{{0xB, 0}}, -3.0f};
  const CueGroup silent{{{0xC, 0}}, 2.0f};
  // The third value is multiplied by the group's scale: 3 * 2 = 6. A scale of zero or below leaves
  // it at 3, and the group whose bank isn't loaded adds nothing, so four items give three results.
  const std::vector<CueGroupItem> items = {{&scaled, 1, 3}, {&zero, 1, 3}, {&silent, 1, 3}, {&negative, 5, 3}};
  const auto out = cue_group_sounds(items, b);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].second, 6.0f);
  EXPECT_EQ(out[1].second, 3.0f);
  EXPECT_EQ(out[2].first, 5.0f);
  EXPECT_EQ(out[2].second, 3.0f);
}

TEST(WeightedCueSounds, WeightIsTheThirdValueAsAFloat) {
  const auto b = banks();
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  // NaN compares false with everything, so a test for "below zero" alone would let it through as a
  // weight. The last item goes because of its bank, not its weight.
  const std::vector<CueSoundRef> items = {
      {0xB, 0, bits(2.5f)}, {0xB, 0, bits(-1.0f)}, {0xB, 0, bits(std::numeric_limits<float>::quiet_NaN())}, {0xC, 0, 1}};
  const auto out = weighted_cue_sounds(items, b);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].weight, 2.5f);
  EXPECT_EQ(out[1].weight, 0.0f);  // kept, weighed 0
  EXPECT_EQ(out[2].weight, 0.0f);
}

TEST(CueSoundRecords, FirstBankOfTheHashWithinItsCount) {
  // Here the first bank of a hash wins, unlike the wavebanks. Index 2 is past the first 0xA bank's
  // count of 2 and is dropped, though the second 0xA bank has a record there.
  const std::vector<BankRecords<int>> records = {{0xA, 2, {10, 11}}, {0xA, 3, {20, 21, 22}}, {0xB, 5, {30}}};
  const std::vector<CueRecordRef> items = {{0xA, 1, 7, 8, 9}, {0xA, 2}, {0xC, 0}, {0xB, 3}, {0xB, 0, 1, 2, 3}};
  const auto out = cue_sound_records<int>(items, records);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(*out[0].record, 11);
  EXPECT_EQ(out[0].first, 7u);
  EXPECT_EQ(out[0].third, 9u);
  EXPECT_EQ(*out[1].record, 30);  // a claimed count past the records read stops at the records
}

TEST(CueBankHashes, GroupsThenExtrasRepeatsKept) {
  // Only the bank hash of each reference is taken, so {1, 0} and {1, 5} both give 1.
  const std::vector<CueGroup> groups = {{{{1, 0}, {2, 0}}, 1}, {{{1, 5}}, 1}};
  const std::vector<CueSoundRef> extra = {{3, 0}, {2, 0}};
  EXPECT_EQ(cue_bank_hashes(groups, extra), (std::vector<std::uint32_t>{1, 2, 1, 3, 2}));
}

assets::WadTables tables() {
  assets::WadTables t;
  t.types = {0x18166555, 0x5B724250};
  for (const char* p : {"Anim\\Walk_FAST", "anim\\run\\x\xC3\xA9", "models\\walk", "anim\\idle"}) {
    t.blocks.push_back(assets::WadBlock{p});
  }
  // The last two entries point outside the tables: type 7 of two types, and path 40 of four paths.
  // A lookup must check both indices before using them.
  t.assets = {{1, 0, {}, 0}, {2, 0, {}, 1}, {3, 1, {}, 2}, {4, 0, {}, 3}, {5, 7, {}, 0}, {6, 0, {}, 40}};
  return t;
}

TEST(LowercasePathNames, OnlyAsciiCapitalsChange) {
  // The two bytes above 0x7F are one UTF-8 letter and must pass through unchanged.
  EXPECT_EQ(lowercase_path_names(tables()),
            (std::vector<std::string>{"anim\\walk_fast", "anim\\run\\x\xC3\xA9", "models\\walk", "anim\\idle"}));
}

TEST(AnimationEntriesMatching, AnimationEntriesWhosePathHoldsAPattern) {
  const auto t = tables();
  struct Case {
    const char* name;
    std::vector<std::string> patterns;
    std::vector<std::uint32_t> indices;
  };
  // The results are positions in the asset list, not the entries' own keys. Even the empty
  // pattern, which every path holds, leaves out the two entries with an index out of range.
  const Case cases[] = {
      {"one empty pattern takes every animation", {""}, {0, 1, 3}},
      {"no pattern takes none", {}, {}},
      {"a model entry never matches", {"walk"}, {}},  // "Walk_FAST" is case-sensitive
      {"either of two patterns", {"idle", "run"}, {1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(animation_entries_matching(t.assets, t, c.patterns), c.indices);
  }
}

TEST(NameLists, NamesSeatsAndTemplateModels) {
  const std::map<std::uint32_t, std::string> names = {{1, "one"}, {0x80000002, "two"}, {3, "three"}};
  // The order is that of the hashes asked for, not the map's, and the unknown 9 is skipped.
  EXPECT_EQ(names_of_hashes(std::vector<std::uint32_t>{3, 9, 1}, names), (std::vector<std::string>{"three", "one"}));
  const std::vector<SeatLink> links = {{0xABCD, 2}, {0xABCD, 9}, {0x1234, 1}};
  const auto seats = seat_link_names(links, names);
  ASSERT_EQ(seats.size(), 2u);
  EXPECT_EQ(seats[0].second, "two");  // found with the top bit set
  EXPECT_EQ(seats[1].first, engine::seat_name_of_hash(0x1234));
  // The models are laid end to end, with the extra hashes after them: 1, 2, then nothing, then 2,
  // then the extra 1.
  const std::vector<std::vector<std::uint32_t>> models = {{1, 2}, {}, {2}};
  EXPECT_EQ(template_model_hashes(models, std::vector<std::uint32_t>{1}), (std::vector<std::uint32_t>{1, 2, 2, 1}));
}

TEST(Pcm16FromBytes, LittleEndianPairsOddByteIgnored) {
  // The low byte comes first: 0x34, 0x12 makes 0x1234, and 0x00, 0x80 makes 0x8000, which is
  // -32768 as a signed value.
  EXPECT_EQ(pcm16_from_bytes(std::vector<std::uint8_t>{0x34, 0x12, 0x00, 0x80, 0x07}),
            (std::vector<std::int16_t>{0x1234, -32768}));
  EXPECT_TRUE(pcm16_from_bytes(std::vector<std::uint8_t>{9}).empty());
}

}  // namespace
}  // namespace kq::alpha::scene
