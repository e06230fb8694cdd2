/*
 * Tests two unrelated units on small hand-made inputs: damage modifier tables, and the material,
 * vertices and layout of the Osprey model. The parser test gets its bytes from table_bytes, while
 * the lookup test fills a ModifierTable directly and so does not depend on parsing. The layout
 * test supplies points by part name through a callback, with coordinates simple enough to check by
 * hand.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/model/damage_modifiers.hpp"
#include "kq-engine/model/osprey_materials.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;

// Writes an 80-byte header with the row count at 72 and the column count at 76, then little-endian
// words. The first r + c words are keys counting up from 100, and the rest are floats equal to
// their own word index. The word count is separate from r and c so that a test can make a table
// too short.
std::vector<std::uint8_t> table_bytes(std::uint32_t r, std::uint32_t c, std::size_t words) {
  std::vector<std::uint8_t> b(80 + 4 * words, 0);
  auto put = [&](std::size_t at, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(w >> (8 * i));
  };
  put(72, r);
  put(76, c);
  for (std::size_t i = 0; i < words; ++i) put(80 + 4 * i, i < r + c ? 100 + static_cast<std::uint32_t>(i)
                                                               : std::bit_cast<std::uint32_t>(float(i)));
  return b;
}

TEST(DamageModifiers, ParseLimits) {
  EXPECT_FALSE(read_modifier_table(table_bytes(1, 1, 0)));  // 80 bytes: key and value missing
  auto one = read_modifier_table(table_bytes(1, 1, 3));     // 92 bytes
  ASSERT_TRUE(one);
  // Words 0 and 1 are the row and column keys, so the one value is word 2, stored as 2.0.
  EXPECT_EQ(one->values, (std::vector<float>{2.0f}));
  EXPECT_FALSE(read_modifier_table(table_bytes(0, 1, 3)));
  EXPECT_TRUE(read_modifier_table(table_bytes(256, 256, 512 + 65536)));
  // The limit is on the product, not on either side: 257 * 255 = 65535 passes and 256 * 256 =
  // 65536 just passes, while 300 * 300 = 90000 fails although all its bytes are present.
  EXPECT_TRUE(read_modifier_table(table_bytes(257, 255, 512 + 65535)));
  EXPECT_FALSE(read_modifier_table(table_bytes(300, 300, 600 + 90000)));
  EXPECT_FALSE(read_modifier_table(std::vector<std::uint8_t>(79)));
}

TEST(DamageModifiers, LookupsAndRatio) {
  // Values go row by row, two to a row. Row key 1 appears twice and the first row wins, so the 9s
  // are not returned.
  const ModifierTable t{{1, 2, 1}, {hash_name("Bullet"), hash_name("BulletLarge")}, {0.5f, 2, 0, 4, 9, 9}};
  EXPECT_EQ(modifier_table_lookup(t, 1, hash_name("BulletLarge")), 2.0f);
  EXPECT_FALSE(modifier_table_lookup(t, 3, hash_name("Bullet")));
  // The second row's cell over the first's: 4 / 2 = 2.
  EXPECT_EQ(modifier_table_ratio(t, 1, 2, hash_name("BulletLarge")), 2.0f);
  EXPECT_FALSE(modifier_table_ratio(t, 2, 1, hash_name("Bullet")));  // a zero cell
  EXPECT_EQ(bullet_modifiers(t, 2), (std::pair<float, float>{0, 4}));
}

TEST(Osprey, MaterialAndVertex) {
  const GameMaterial m = osprey_technique_for("airframe", {0.6f, 0.3f, 0}, 0.2f, 30);
  EXPECT_EQ(m.textures, (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(m.first_value, hash_name("airframe"));
  EXPECT_FLOAT_EQ(m.constants[0], 1.0f);
  EXPECT_FLOAT_EQ(m.constants[7], 0.5f);
  EXPECT_EQ(m.constants[4], 0.2f);
  EXPECT_EQ(m.constants[12], 1.0f);
  EXPECT_EQ(m.constants[13], 30.0f);
  EXPECT_EQ(m.constants[22], 1.0f);
  EXPECT_EQ(m.technique, hash_name("TqDiffSpecFP"));
  EXPECT_EQ(m.last_value, hash_name("METAL"));
  EXPECT_EQ(m.flags, 0x80);
  OspreyVertexLists v;
  // The return value is the new vertex's index, and equal positions are not merged. The normal (0,
  // 3, 4) has length 5 and becomes (0, 0.6, 0.8); a zero or NaN normal is stored as zeros, so no
  // NaN reaches the list.
  EXPECT_EQ(osprey_push_vertex(v, {1, 2, 3}, {0, 3, 4}, {7, 8}), 0u);
  EXPECT_EQ(osprey_push_vertex(v, {1, 2, 3}, {0, 0, 0}, {7, 8}), 1u);
  EXPECT_EQ(osprey_push_vertex(v, {1, 2, 3}, {NAN, 0, 0}, {7, 8}), 2u);
  EXPECT_EQ(v.normals[0], (std::array<float, 3>{0, 0.6f, 0.8f}));
  EXPECT_EQ(v.normals[1], (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(v.normals[2], (std::array<float, 3>{0, 0, 0}));
}

TEST(Osprey, LayoutMeasures) {
  OspreyPartSource s;
  s.part_points = [](std::string_view name) -> OspreyPoints {
    if (name == "Fuselage_shell") return {{-1, 1, -5}, {3, 3, 5}};
    if (name == "Nacelle_pivot_axis") return {{4, 2, 0}, {-4, 2, 0}};
    if (name == "Hub_cap") return {{4, 3, 0}, {-4, 3, 0}};
    if (name == "Sliding_cabin_door") return {{-3, 2, 1}};
    return {};
  };
  s.all_points = {{0, 0.5f, 0}, {3, 3, 5}};
  const OspreyLayout l = measure_osprey_layout(s);
  // x and z centre the fuselage, whose x runs from -1 to 3 with its middle at 1. y comes from the
  // lowest of all points, 0.5, which is brought to zero.
  EXPECT_EQ(l.centring, (std::array<float, 3>{-1, -0.5f, 0}));
  EXPECT_EQ(l.pivots[0], (std::array<float, 3>{4, 2, 0}));
  // Pivots stay in source coordinates, while frames include the centring: 4 - 1 = 3 and 2 - 0.5 =
  // 1.5.
  EXPECT_EQ(l.frames[1][12], 3.0f);
  EXPECT_EQ(l.frames[1][13], 1.5f);
  // The hub, one above the pivot, turned -90 degrees about x: one along +z... as y' = z, z' = -y.
  EXPECT_EQ(l.frames[2][13], 1.5f);
  EXPECT_EQ(l.frames[2][14], -1.0f);
  EXPECT_EQ(l.frames[3][12], -5.0f);
  EXPECT_EQ(l.door, (std::array<float, 3>{-5, 0, 1}));
  EXPECT_EQ(l.fuselage[0], -2.0f);
  EXPECT_EQ(l.frames[0], kq::render::identity_matrix());
}

}  // namespace
