// The scene's list builders: gait clip indices, turning-clip labels, other banks of a cue table
// and the weighted cue step.
#include "kq-alpha/figure/scene_lists.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::scene {
namespace {

TEST(GaitClipIndices, AscendingWithoutRepeats) {
  engine::GaitClips table;
  // Key order differs from index order here, and index 7 sits under two keys, so the expected list
  // proves both the sort by index and the removal of the repeat.
  table.clips = {{0, 7}, {1, 3}, {2, 7}, {3, 1}};
  EXPECT_EQ(gait_clip_indices(table), (std::vector<std::uint32_t>{1, 3, 7}));
}

TEST(TurningClipLabels, OneTextPerEntryInMapOrder) {
  // The key's first flag picks left or right and the second run or idle; its third field does not
  // show in the text. Hashes are padded to eight hex digits, so 0xabcd reads 0000abcd.
  const std::map<TurningClipKey, std::uint32_t> clips{
      {{false, true, 0}, 0xabcd}, {{true, false, 2}, 0x12345678}};
  EXPECT_EQ(turning_clip_labels(clips),
            (std::vector<std::string>{"right run 0000abcd", "left idle 12345678"}));
  EXPECT_TRUE(turning_clip_labels({}).empty());
}

TEST(OtherBankHashes, LeavesOutTheTablesOwnBank) {
  std::vector<assets::SoundSlot> entries(2);
  entries[0].triples = {{5, 0, 0}, {9, 1, 1}};
  entries[1].triples = {{9, 2, 2}, {6, 3, 3}};
  // The first number of each triple is its bank. Bank 9 occurs in both entries and is dropped from
  // both, leaving 5 and 6.
  EXPECT_EQ(other_bank_hashes(entries, 9), (std::vector<std::uint32_t>{5, 6}));
  for (auto& e : entries) {
    for (auto& t : e.triples) t[0] = 9;
  }
  EXPECT_TRUE(other_bank_hashes(entries, 9).empty());
}

TEST(NextWeightedCueSound, SkipsWhatCannotPlayAndConsumesIt) {
  std::vector<engine::SoundBank> banks(1);
  banks[0].hash = 0x50;
  banks[0].sounds = {engine::make_sound({}, 1, 22050, 1), engine::make_sound({1, 2}, 2, 22050, 1)};
  const std::vector<WeightedCueItem> list = {
      {0x51, 1, 1.0f},   // bank not loaded
      {0x50, 9, 1.0f},   // index out of range
      {0x50, 0, 1.0f},   // no frames
      {0x50, 1, -2.0f},  // plays, weight 0
      {0x50, 1, 0.5f},
  };
  // The span doubles as the cursor: each call moves its front past everything examined, while the
  // list behind it stays unchanged.
  std::span<const WeightedCueItem> items = list;
  auto first = next_weighted_cue_sound(items, banks);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->sound.key, 2u);
  // The negative weight is raised to zero and does not disqualify the item.
  EXPECT_EQ(first->weight, 0.0f);
  EXPECT_EQ(items.size(), 1u);
  auto second = next_weighted_cue_sound(items, banks);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->weight, 0.5f);
  EXPECT_FALSE(next_weighted_cue_sound(items, banks));
}

}  // namespace
}  // namespace kq::alpha::scene
