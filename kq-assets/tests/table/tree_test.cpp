#include "kq-assets/table/tree.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/tree_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using testing::MsbBitWriter;
using testing::PlacementSpec;
using testing::tree_file;
using testing::tree_record_bytes;

void leaf(MsbBitWriter& w, std::array<uint32_t, 3> widths, std::array<uint32_t, 3> v,
          uint32_t kind, uint32_t marker = 2) {
  w.put(marker, 4);
  for (int a = 0; a < 3; ++a) w.put(v[a], widths[a]);
  w.put(kind, 4);
}

constexpr std::array<uint32_t, 3> kSingleWidths = {2, 2, 0};
constexpr std::array<uint32_t, 3> kPairWidths = {1, 0, 1};

// Two levels of splits (x, then y, 2 bits each) over the box 0..3 on every axis.
PlacementSpec base_spec() {
  PlacementSpec p;
  p.box_min = {0, 0, 0};
  p.box_max = {3, 3, 3};
  p.widths[2] = kSingleWidths;
  p.widths[3] = kPairWidths;
  p.widths[21] = {2, 2, 0};
  p.axes[0] = 0;
  p.axes[1] = 1;
  p.axes[2] = 2;
  return p;
}

// Four single cells, no leaf counts (S = R = 0, T = 4).
PlacementSpec four_singles(int bit_count_delta = 0) {
  PlacementSpec p = base_spec();
  MsbBitWriter w;
  w.put(1, 2);  // x split: low 0..2, high 1..3
  w.put(0, 2);  // y split: low 0..1, high 0..3
  leaf(w, kSingleWidths, {3, 0, 0}, 1);
  leaf(w, kSingleWidths, {0, 3, 0}, 9);
  w.put(2, 2);  // y split: low 0..3, high 2..3
  leaf(w, kSingleWidths, {0, 1, 0}, 4);
  leaf(w, kSingleWidths, {3, 3, 0}, 15);
  p.bit_count = static_cast<uint32_t>(static_cast<int>(w.bit_count()) + bit_count_delta);
  p.stream = w.bytes();
  p.total = 4;
  return p;
}

// Three singles and a pair in cell 1 (S = 3, R = 1, T = 5); the pair splits along z with
// W = 3 bits and value 0.
PlacementSpec three_and_a_pair() {
  PlacementSpec p = base_spec();
  p.pair_width = 3;
  MsbBitWriter w;
  w.put(1, 2);
  w.put(0, 2);
  leaf(w, kSingleWidths, {3, 0, 0}, 1);
  w.put(0, 3);
  leaf(w, kPairWidths, {1, 0, 1}, 5);
  leaf(w, kPairWidths, {0, 0, 0}, 6);
  w.put(2, 2);
  leaf(w, kSingleWidths, {0, 1, 0}, 4);
  leaf(w, kSingleWidths, {3, 3, 0}, 15);
  p.bit_count = static_cast<uint32_t>(w.bit_count());
  p.stream = w.bytes();
  p.total = 5;
  p.singles = 3;
  p.pairs = 1;
  p.fill_sizes(2);
  return p;
}

// Three singles (kinds 1, 2, 3 in cell order) and a pair (kinds 10, 11) in cell `pair_cell`.
PlacementSpec pair_in_cell(uint32_t pair_cell, uint32_t split_value) {
  PlacementSpec p = base_spec();
  p.pair_width = 3;
  MsbBitWriter w;
  uint32_t kind = 1;
  auto cell = [&](uint32_t c) {
    if (c == pair_cell) {
      w.put(split_value, 3);
      leaf(w, kPairWidths, {0, 0, 0}, 10);
      leaf(w, kPairWidths, {1, 0, 1}, 11);
    } else {
      leaf(w, kSingleWidths, {1, 1, 0}, kind++);
    }
  };
  w.put(1, 2);
  w.put(0, 2);
  cell(0);
  cell(1);
  w.put(2, 2);
  cell(2);
  cell(3);
  p.bit_count = static_cast<uint32_t>(w.bit_count());
  p.stream = w.bytes();
  p.total = 5;
  p.singles = 3;
  p.pairs = 1;
  p.fill_sizes(2);
  return p;
}

std::expected<TreeFile, TreeError> read_one(const PlacementSpec& p, uint32_t vertices = 0) {
  return read_tree(tree_file({tree_record_bytes(42, vertices, {0, 1, 2}, p)}));
}

TEST(Tree, ReadsRecordFields) {
  auto file = read_tree(tree_file({tree_record_bytes(42, 2, {0, 1, 2}, four_singles()),
                                   tree_record_bytes(43, 0, {}, four_singles())},
                                  7));
  ASSERT_TRUE(file) << kq::display(file.error());
  EXPECT_EQ(file->version, 7u);
  ASSERT_EQ(file->records.size(), 2u);
  const TreeRecord& r = file->records[0];
  EXPECT_EQ(r.id, 42u);
  EXPECT_EQ(r.values_abc, (std::array<uint32_t, 3>{1, 2, 3}));
  EXPECT_EQ(r.flag, 0x5A);
  EXPECT_EQ(r.values_def, (std::array<uint32_t, 3>{4, 5, 6}));
  EXPECT_EQ(r.transform1[0], 100u);
  EXPECT_EQ(r.transform2[11], 123u);
  EXPECT_EQ(r.values_ghi, (std::array<uint32_t, 3>{7, 8, 9}));
  EXPECT_EQ(r.vertices, (std::vector<std::array<uint32_t, 5>>{{0, 1, 2, 3, 4}, {10, 11, 12, 13, 14}}));
  EXPECT_EQ(r.indices, (std::vector<uint16_t>{0, 1, 2}));
  ASSERT_TRUE(r.mesh_material);
  EXPECT_EQ(r.mesh_material->textures, (std::vector<uint32_t>{0x1111}));
  EXPECT_EQ(r.second_material.technique, 0x7ECu * 16 + 4);
  // Without vertices there is no mesh material.
  EXPECT_FALSE(file->records[1].mesh_material);
  EXPECT_EQ(file->records[1].id, 43u);
}

TEST(Tree, DecodesFourSingles) {
  auto file = read_one(four_singles());
  ASSERT_TRUE(file) << kq::display(file.error());
  const TreePlacement& p = file->records[0].placement;
  EXPECT_EQ(p.box_max, (std::array<float, 3>{3, 3, 3}));
  const float third = static_cast<float>(1.0 / 3.0), two_thirds = static_cast<float>(2.0 / 3.0);
  // A width of 0 (z) puts every leaf on the box minimum with quantum 0.
  std::vector<TreeLeaf> want = {
      {{2, 0, 0}, {two_thirds, third, 0}, 1},
      {{0, 3, 0}, {two_thirds, 1, 0}, 9},
      {{1, 1, 0}, {two_thirds, 1, 0}, 4},
      {{3, 3, 0}, {two_thirds, third, 0}, 15},
  };
  EXPECT_EQ(p.leaves, want);
}

TEST(Tree, FindsThePairCellAndSplitsIt) {
  auto file = read_one(three_and_a_pair());
  ASSERT_TRUE(file) << kq::display(file.error());
  const auto& leaves = file->records[0].placement.leaves;
  ASSERT_EQ(leaves.size(), 5u);
  // Split value 0 of width 3: the low child ends a seventh of the way along z, the high one
  // starts at the minimum.
  const float seventh_of_3 = 3.0f * static_cast<float>(1.0 / 7.0);
  EXPECT_EQ(leaves[1].position, (std::array<float, 3>{2, 0, seventh_of_3}));
  EXPECT_EQ(leaves[1].quantum, (std::array<float, 3>{2, 0, seventh_of_3}));
  EXPECT_EQ(leaves[1].kind, 5);
  EXPECT_EQ(leaves[2].position, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(leaves[2].quantum, (std::array<float, 3>{2, 0, 3}));
  EXPECT_EQ(leaves[2].kind, 6);
  EXPECT_EQ(leaves[0].kind, 1);
  EXPECT_EQ(leaves[3].kind, 4);
  EXPECT_EQ(leaves[4].kind, 15);
}

TEST(Tree, ParseSearchBacktracksAndFollowsMarkers) {
  struct Case {
    uint32_t pair_cell, split_value;
    std::vector<uint8_t> kinds;
  };
  // The last cell is tried as a single first and the search backs out of it; a pair whose
  // first four bits read 2 (split value 1) is tried as a pair first because both of its
  // leaves' markers are 2.
  const std::vector<Case> cases = {
      {3, 0, {1, 2, 3, 10, 11}},
      {3, 1, {1, 2, 3, 10, 11}},
      {0, 1, {10, 11, 1, 2, 3}},
      {0, 5, {10, 11, 1, 2, 3}},
      {2, 1, {1, 2, 10, 11, 3}},
  };
  for (const auto& c : cases) {
    auto file = read_one(pair_in_cell(c.pair_cell, c.split_value));
    ASSERT_TRUE(file) << c.pair_cell << ": " << kq::display(file.error());
    std::vector<uint8_t> kinds;
    for (const auto& l : file->records[0].placement.leaves) kinds.push_back(l.kind);
    EXPECT_EQ(kinds, c.kinds) << "pair in cell " << c.pair_cell << ", split " << c.split_value;
  }
}

TEST(Tree, FailedSingleBranchDoesNotHideThePairReading) {
  // Two pair cells (S = 0, R = 2, D = 1). Cell 0's first four bits read 2 and its second
  // leaf's marker does not, so the search tries it as a single first; that branch fails on
  // the single count, and the all-pairs reading must still be found.
  PlacementSpec p = base_spec();
  p.pair_width = 3;
  MsbBitWriter w;
  w.put(1, 2);  // x split
  w.put(1, 3);  // cell 0: pair split along y
  leaf(w, kSingleWidths, {3, 0, 0}, 10);
  leaf(w, kSingleWidths, {0, 3, 0}, 11, 0);
  w.put(0, 3);  // cell 1
  leaf(w, kSingleWidths, {1, 1, 0}, 12);
  leaf(w, kSingleWidths, {2, 2, 0}, 13);
  p.bit_count = static_cast<uint32_t>(w.bit_count());
  p.stream = w.bytes();
  p.total = 4;
  p.pairs = 2;
  p.fill_sizes(1);
  auto file = read_one(p);
  ASSERT_TRUE(file) << kq::display(file.error());
  std::vector<uint8_t> kinds;
  for (const auto& l : file->records[0].placement.leaves) kinds.push_back(l.kind);
  EXPECT_EQ(kinds, (std::vector<uint8_t>{10, 11, 12, 13}));
}

TEST(Tree, RecordErrorsInOrder) {
  struct Case {
    const char* name;
    PlacementSpec spec;
    std::string message;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, PlacementSpec p, const char* message) {
    cases.push_back({name, std::move(p), message});
  };
  {
    auto p = four_singles();
    p.stream.resize(6);
    add("stream of 6 bytes", p, "stream shorter than its bit count, or not whole words");
    p = four_singles();
    p.bit_count = 65;
    add("bit count past the stream", p, "stream shorter than its bit count, or not whole words");
    p = four_singles();
    p.axes[7] = 3;
    add("axis 3 on an unused level", p, "axis or field width out of range");
    p = four_singles();
    p.widths[20][1] = 33;
    add("width 33", p, "axis or field width out of range");
    p = four_singles();
    p.pair_width = 33;
    add("pair split width 33", p, "axis or field width out of range");
    p = four_singles();
    p.total = 0;
    add("T = 0", p, "leaf counts are not a complete tree");
    p = three_and_a_pair();
    p.total = 6;
    add("T = 6 with S = 3, R = 1", p, "leaf counts are not a complete tree");
    p = four_singles();
    p.total = 3;
    add("three cells", p, "leaf counts are not a complete tree");
    p = four_singles();
    p.total = 1u << 20;
    add("D = 20", p, "tree too deep");
    p = three_and_a_pair();
    p.single_size += 1;
    add("wrong single size", p, "leaf sizes do not add up to the bit count");
    p = three_and_a_pair();
    p.single_minus_one = 0;
    add("wrong single size check", p, "leaf sizes do not add up to the bit count");
    p = three_and_a_pair();
    p.bit_count += 3;
    p.stream = MsbBitWriter().put(0, 1).bytes(3);
    add("three bits more with leaf counts", p, "leaf sizes do not add up to the bit count");
    p = three_and_a_pair();
    p.stream.assign(p.stream.size(), 0);
    add("no marker anywhere", p, "no parse uses the leaf counts");
    p = four_singles(-4);
    add("bit count short of the leaves", p, "stream ends early");
    p = four_singles(3);
    add("three bits more without leaf counts", p, "decode does not end on the bit count");
  }
  for (const auto& c : cases) {
    auto r = read_one(c.spec);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), (TreeError{TreeError::Record{c.message, 0}}))
        << c.name << ": " << kq::display(r.error());
  }
  // The message names the record.
  auto second = read_tree(tree_file({tree_record_bytes(1, 0, {}, four_singles()),
                                     tree_record_bytes(2, 0, {}, four_singles(3))}));
  ASSERT_FALSE(second);
  EXPECT_EQ(kq::display(second.error()), "record 1: decode does not end on the bit count");
}

TEST(Tree, SectionErrors) {
  auto trailing = read_tree(tree_file({tree_record_bytes(1, 0, {}, four_singles())}, 3, {0, 0}));
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error(), (TreeError{TreeError::Trailing{2}}));
  EXPECT_EQ(kq::display(trailing.error()), "2 bytes left after the last record");

  auto missing = read_tree(testing::build_ucfx({testing::ucfx_leaf("TREE", {})}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(kq::display(missing.error()), "missing tree section");
  auto parent = read_tree(testing::build_ucfx(
      {testing::ucfx_node("tree", {testing::ucfx_leaf("tree", {0, 0, 0, 0, 0, 0, 0, 0})})}));
  EXPECT_EQ(parent.error(), (TreeError{TreeError::MissingTree{}}));

  // A record cut inside its placement header: Truncated at the start of the field that does
  // not fit, with its size.
  auto record = tree_record_bytes(1, 0, {}, four_singles());
  record.resize(record.size() - 2);
  auto cut = read_tree(tree_file({record}));
  ASSERT_FALSE(cut);
  // The axes, the last field, fail whole.
  EXPECT_EQ(cut.error(), (TreeError{Truncated{static_cast<uint32_t>(8 + record.size() + 2 - 84), 84}}));
  // A vertex count whose table cannot fit fails before anything is allocated.
  auto huge = tree_record_bytes(1, 0, {}, four_singles());
  testing::patch_u32(huge, 4 + 12 + 1 + 12 + 96 + 12, 0x40000000);
  auto big = read_tree(tree_file({huge}));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), (TreeError{Truncated{8 + 145, 0xFFFFFFFF}}));
  // A transform that does not fit fails at its start with its whole size.
  auto short_transform = tree_record_bytes(1, 0, {}, four_singles());
  short_transform.resize(4 + 12 + 1 + 12 + 40);
  auto st = read_tree(tree_file({short_transform}));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), (TreeError{Truncated{8 + 29, 48}}));
  auto short_section = read_tree(testing::build_ucfx({testing::ucfx_leaf("tree", {1, 0, 0, 0, 5})}));
  EXPECT_EQ(kq::display(short_section.error()), "truncated: needed 4 bytes at 0x4");
}

}  // namespace
}  // namespace kq::assets
