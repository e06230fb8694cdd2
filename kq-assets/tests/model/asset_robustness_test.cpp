// Corrupted models, textures, terrain and water files: every reader must answer with a value
// (an error or a result) without reading outside its buffers, and every query over what it
// read must stay inside them too; the sanitizers of the test build check both. The
// corruptions edit the section tree of a valid fixture (payload bytes, counts, tags, missing,
// repeated and reordered sections) and the built bytes, with fixed seeds.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-assets/model/model_queries.hpp"
#include "kq-assets/model/texture.hpp"
#include "kq-assets/model/terrain.hpp"
#include "kq-assets/model/water.hpp"
#include "kq-assets/testing/asset_use.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/terrain_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;

// Small counts, the edges of 8, 16 and 32 bits, and words that read as floats are 1.0, infinity
// and a NaN. The same word can land on a count, an offset or a float, so each kind of field gets
// values that overflow or fail comparisons.
constexpr std::uint32_t kInteresting[] = {0,          1,          2,          3,          8,
                                          0x7F,       0x80,       0xFF,       0x100,      0xFFFF,
                                          0x10000,    0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                          0x3F800000u, 0x7F800000u, 0x7FC00000u};

// Lists each node before its children. The pointers lead into the vectors of the tree itself, so
// an insert or an erase in any of them can leave the list stale.
void all_nodes(std::vector<UcfxNode>& level, std::vector<UcfxNode*>& out) {
  for (auto& n : level) {
    out.push_back(&n);
    all_nodes(n.children, out);
  }
}

// Makes one change: a flipped bit, a new byte, an overwritten word, a cut or an extension. An
// empty buffer gets one byte instead, because the modulo by its size below would divide by zero.
void mutate_bytes(std::vector<std::uint8_t>& b, std::mt19937& rng) {
  if (b.empty()) {
    b.push_back(static_cast<std::uint8_t>(rng()));
    return;
  }
  const std::size_t at = rng() % b.size();
  switch (rng() % 5) {
    case 0: b[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
    case 1: b[at] = static_cast<std::uint8_t>(rng()); break;
    case 2: {
      // Rounds down to a multiple of four, where 32-bit fields tend to lie. In a buffer of 10
      // bytes, position 9 gives word 8, which would end at 12, so that draw changes nothing.
      const std::size_t word = at & ~std::size_t{3};
      if (word + 4 <= b.size()) patch_u32(b, word, kInteresting[rng() % std::size(kInteresting)]);
      break;
    }
    // The position is below the size, so this drops at least one byte, and position 0 leaves the
    // buffer empty.
    case 3: b.resize(at); break;
    default: b.insert(b.end(), 1 + rng() % 9, static_cast<std::uint8_t>(rng())); break;
  }
}

// One to four edits of the section tree: a leaf's bytes, a tag taken from another section,
// a section removed, repeated or moved.
void mutate_tree(std::vector<UcfxNode>& top, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    std::vector<UcfxNode*> nodes;
    // Collected anew for each edit, since the one before may have erased, inserted or swapped
    // nodes and so moved what the old pointers named.
    all_nodes(top, nodes);
    // Earlier edits can erase the last top-level section, and there is then nothing to pick from.
    if (nodes.empty()) return;
    UcfxNode& n = *nodes[rng() % nodes.size()];
    // For a container the edits to the list act on its own children. For a leaf they act on the
    // top-level list, not on the leaf's siblings, so top-level sections are hit often.
    std::vector<UcfxNode>& level = n.children.empty() ? top : n.children;
    switch (rng() % 6) {
      case 0:
      case 1:
        // A container has children instead of payload bytes to edit, so this draw leaves it as it
        // is and the round has one edit fewer.
        if (n.children.empty()) mutate_bytes(n.payload, rng);
        break;
      case 2: n.tag = nodes[rng() % nodes.size()]->tag; break;
      case 3:
        if (!level.empty()) level.erase(level.begin() + static_cast<std::ptrdiff_t>(rng() % level.size()));
        break;
      case 4:
        if (!level.empty()) {
          const UcfxNode copy = level[rng() % level.size()];
          // The modulo is one more than the size so that the copy can also go after the last
          // section. It may land far from its source, which tests both repeats and order.
          level.insert(level.begin() + static_cast<std::ptrdiff_t>(rng() % (level.size() + 1)), copy);
        }
        break;
      default:
        if (level.size() > 1) std::swap(level[rng() % level.size()], level[rng() % level.size()]);
        break;
    }
  }
}

// Every seed round edits the tree; every fourth also edits the built bytes.
void run_mutations(const std::vector<UcfxNode>& seed, int rounds, unsigned key,
                   const std::function<void(const std::vector<std::uint8_t>&)>& read) {
  // One generator runs through all rounds, so the edits of a round depend on the draws before it.
  // Repeating a failing round means running from the first one with the same key.
  std::mt19937 rng(key);
  for (int i = 0; i < rounds; ++i) {
    // A fresh copy each round keeps damage from piling up, which would soon leave only inputs that
    // fail at the first check.
    auto top = seed;
    mutate_tree(top, rng);
    auto bytes = build_ucfx(top);
    // Rounds 3, 7, 11 and so on also damage what build_ucfx wrote around the payloads, which edits
    // of the tree cannot reach.
    if (i % 4 == 3) mutate_bytes(bytes, rng);
    read(bytes);
  }
}

TEST(AssetRobustness, Models) {
  const ModelFixture f = full_model_fixture();
  const auto seed = f.build();
  // The unedited fixture has to read first. If it failed, the rounds below would stop at that same
  // error and would hardly reach the rest of the reader.
  auto whole = read_model(seed);
  ASSERT_TRUE(whole.has_value()) << kq::display(whole.error());
  use_model(*whole);
  run_mutations(f.top_level(), 3000, 31, [](const std::vector<std::uint8_t>& b) {
    auto m = read_model(b);
    if (m) {
      use_model(*m);
    } else {
      (void)kq::display(m.error());
      (void)kq::debug(m.error());
    }
  });
}

TEST(AssetRobustness, ExtraGeometryParts) {
  ModelFixture f = full_model_fixture();
  const auto base_bytes = f.build();
  auto group = GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  group.morphs = 1;
  const std::vector<UcfxNode> part = {geom_node({{2, GeometryKind::Tiny, {group}}})};
  run_mutations(part, 1500, 32, [&](const std::vector<std::uint8_t>& b) {
    // Read again for each round, because an accepted part fills slots of the model and the next
    // round must start from the same state.
    auto m = read_model(base_bytes);
    ASSERT_TRUE(m.has_value());
    // Adding the two flags gives 0 to 2 filled slots, to compare with the count after a refusal.
    const auto before = m->slots[0].has_value() + m->slots[1].has_value();
    if (read_model_info(*m, b)) {
      use_model(*m);
    } else {
      // A refused part fills nothing.
      EXPECT_FALSE(m->slots[2].has_value());
      EXPECT_EQ(m->slots[0].has_value() + m->slots[1].has_value(), before);
    }
  });
}

// Lays out a 34-byte INFO payload: seven 16-bit fields, three 32-bit ones and four 16-bit tier
// masks. The size is written twice, so the textures here are square.
std::vector<std::uint8_t> texture_info(std::uint16_t size, std::uint16_t mips, std::uint16_t kind,
                                       std::uint32_t format, std::uint32_t chain,
                                       std::array<std::uint16_t, 4> tiers) {
  ByteWriter w;
  w.u16(size).u16(size).u16(1).u16(mips).u16(0).u16(kind).u16(0).u32(format).u32(0).u32(chain);
  for (auto t : tiers) w.u16(t);
  return w.take();
}

TEST(AssetRobustness, Textures) {
  constexpr std::uint32_t kDxt5 = 0x35545844, kDxt1 = 0x31545844;
  // 16 x 16 DXT5, 5 mips: mip 0 streamed (256 bytes), mips 1 to 4 resident (64 + 3 x 16).
  const std::vector<std::uint8_t> q0(256, 0x4C);
  // The chain length 368 is 256 + 112, while BODY holds just the resident 112 bytes. The tier
  // masks have one bit per mip: 0x1 is mip 0 and 0x1E, bits 1 to 4, is the rest. The streamed 256
  // bytes reach use_texture as q0.
  const std::vector<UcfxNode> streamed = {
      ucfx_leaf("INFO", texture_info(16, 5, 1, kDxt5, 368, {0x1, 0, 0, 0x1E})),
      ucfx_leaf("BODY", std::vector<std::uint8_t>(112, 0x93)), ucfx_leaf_text("NAME", "rock")};
  run_mutations(streamed, 1500, 41, [&](const std::vector<std::uint8_t>& b) { use_texture(b, q0); });
  // A cube of 8 x 8 DXT1 faces, 4 mips, and one of A8R8G8B8 4 x 4 faces, 3 mips.
  const std::vector<UcfxNode> cube = {
      ucfx_leaf("INFO", texture_info(8, 4, 2, kDxt1, 6 * 56, {0, 0, 0, 0xFFFF})),
      ucfx_leaf("BODY", std::vector<std::uint8_t>(6 * 56, 0x27))};
  // One face takes 56 bytes: 8 x 8 is four blocks of 8 bytes, 32, and the three smaller mips take
  // one block each, 24.
  run_mutations(cube, 1000, 42, [&](const std::vector<std::uint8_t>& b) { use_texture(b, q0); });
  // One face takes 84 bytes at four bytes a texel: 64 for 4 x 4, 16 for 2 x 2 and 4 for 1 x 1.
  const std::vector<UcfxNode> plain = {
      ucfx_leaf("INFO", texture_info(4, 3, 2, kFormatA8R8G8B8, 6 * 84, {0, 0, 0, 0xFFFF})),
      ucfx_leaf("BODY", std::vector<std::uint8_t>(6 * 84, 0x61))};
  run_mutations(plain, 1000, 43, [&](const std::vector<std::uint8_t>& b) { use_texture(b, q0); });
}

TerrainGroupFixture terrain_group() {
  TerrainGroupFixture g;
  g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
  // The highest index, 4, names the last of the five positions, so an edit that raises it or
  // shortens the positions leads past their end.
  g.indices = {0, 1, 2, 3, 4, 4, 4, 3};
  g.ranges = {{7, 0, 0, 1, 0, 3, 9}, {7, 1, 2, 2, 1, 4, 9}, {7, 0, 5, 1, 3, 4, 9}};
  return g;
}

TEST(AssetRobustness, TerrainFiles) {
  auto with_info = terrain_group();
  with_info.first_count = 2;
  with_info.run_table = std::array<std::uint32_t, 9>{1, 0, 1, 1, 0, 2, 0, 0, 0};
  const auto patches = terrain_patch_file({fixture_material({0x51}), fixture_material()},
                                          {{with_info}, {with_info, with_info}});
  run_mutations(patches, 2000, 51, [](const std::vector<std::uint8_t>& b) {
    auto t = read_terrain(b);
    if (!t) {
      (void)kq::display(t.error());
      return;
    }
    (void)first_nested_item(t->materials);
    for (const auto& p : t->patches) {
      for (const auto& g : p.groups) use_terrain_group(g);
    }
  });
  const auto geometry = terrain_geometry_file({fixture_material({0x52})}, terrain_group());
  run_mutations(geometry, 1500, 52, [](const std::vector<std::uint8_t>& b) {
    auto t = read_terrain_geometry(b);
    if (t) {
      use_terrain_group(t->group);
    } else {
      (void)kq::display(t.error());
    }
  });
}

TEST(AssetRobustness, WaterGrids) {
  ByteWriter w;
  // The 3 and 2 of the header match the six heights and six flags written below, so a changed
  // count disagrees with the data that follows.
  w.u32(0).u32(3).u32(2).f32(10).zeros(28);
  for (float h : {1.0f, 2.0f, -60.0f, 5.0f, 7.0f, 11.0f}) w.f32(h);
  for (int i = 0; i < 6; ++i) w.u8(static_cast<std::uint8_t>(i % 2));
  const std::vector<UcfxNode> file = {ucfx_leaf("watr", w.take())};
  run_mutations(file, 1500, 61, [](const std::vector<std::uint8_t>& b) {
    auto g = read_water_grid(b);
    if (!g) {
      (void)kq::display(g.error());
      return;
    }
    // Widened before multiplying, because the product of two corrupt 32-bit counts could wrap and
    // agree with a wrong size.
    EXPECT_EQ(g->heights.size(), static_cast<std::size_t>(g->columns) * g->rows);
    EXPECT_TRUE(g->flags.empty() || g->flags.size() == g->heights.size());
    // The bounds are inclusive on purpose, so the queries also ask for cells past the last column
    // and row. The limit of 8 keeps a huge corrupt count from making the loop endless.
    for (std::uint32_t r = 0; r <= g->rows && r < 8; ++r) {
      for (std::uint32_t c = 0; c <= g->columns && c < 8; ++c) (void)water_cell_corners(*g, c, r);
    }
    // Positions before the grid, on and just below an edge, and so far out that a cell number
    // computed from them would not fit an integer.
    for (float x : {-1e30f, -10.0f, -5.0f, 0.0f, 9.99f, 10.0f, 1e30f}) {
      for (float z : {-5.0f, 0.0f, 4.99f, 1e30f}) (void)water_height_at(*g, x, z);
    }
  });
}

}  // namespace
}  // namespace kq::assets
