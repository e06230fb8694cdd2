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
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/terrain_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;

constexpr std::uint32_t kInteresting[] = {0,          1,          2,          3,          8,
                                          0x7F,       0x80,       0xFF,       0x100,      0xFFFF,
                                          0x10000,    0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                          0x3F800000u, 0x7F800000u, 0x7FC00000u};

void all_nodes(std::vector<UcfxNode>& level, std::vector<UcfxNode*>& out) {
  for (auto& n : level) {
    out.push_back(&n);
    all_nodes(n.children, out);
  }
}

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
      const std::size_t word = at & ~std::size_t{3};
      if (word + 4 <= b.size()) patch_u32(b, word, kInteresting[rng() % std::size(kInteresting)]);
      break;
    }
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
    all_nodes(top, nodes);
    if (nodes.empty()) return;
    UcfxNode& n = *nodes[rng() % nodes.size()];
    std::vector<UcfxNode>& level = n.children.empty() ? top : n.children;
    switch (rng() % 6) {
      case 0:
      case 1:
        if (n.children.empty()) mutate_bytes(n.payload, rng);
        break;
      case 2: n.tag = nodes[rng() % nodes.size()]->tag; break;
      case 3:
        if (!level.empty()) level.erase(level.begin() + static_cast<std::ptrdiff_t>(rng() % level.size()));
        break;
      case 4:
        if (!level.empty()) {
          const UcfxNode copy = level[rng() % level.size()];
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
  std::mt19937 rng(key);
  for (int i = 0; i < rounds; ++i) {
    auto top = seed;
    mutate_tree(top, rng);
    auto bytes = build_ucfx(top);
    if (i % 4 == 3) mutate_bytes(bytes, rng);
    read(bytes);
  }
}

// Runs every query of a read model, so that whatever the reader let through is used.
void query_model(const Model& m) {
  for (std::uint32_t level = 0; level < 9; ++level) (void)lod_complete(m, level);
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    (void)node_model_transform(m.nodes, static_cast<std::uint16_t>(i));
  }
  for (const auto& slot : m.slots) {
    if (!slot) continue;
    for (const auto& g : slot->groups) {
      for (const auto* list : {&g.ranges, &g.second_ranges}) {
        for (const auto& r : *list) (void)primitive_indices(g, r);
      }
      for (const auto& e : g.declaration) (void)read_vertex_element(g.stream(), e);
      (void)mesh_shape_triangles(g);
      (void)mesh_shape_vertices(g);
    }
  }
  (void)model_id_list(m);
  (void)lod_world_positions(m);
  (void)measure_node_parts(m, 0.5f, 0.5f);
  (void)model_part_points(m);
  (void)vehicle_node_transforms(m);
  if (m.switches) {
    (void)node_visibility(*m.switches, m.nodes, 0);
    (void)node_visibility(*m.switches, m.nodes, 1);
    (void)node_visibility_pair(*m.switches, m.nodes);
    (void)listed_node_mask(*m.switches, m.nodes);
    const std::vector<std::uint16_t> listed = {0, 1, 2};
    (void)shown_node_hashes(*m.switches, listed);
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
      (void)find_switch_group(*m.switches, static_cast<std::uint16_t>(i));
    }
  }
  if (m.mixer) {
    (void)blend_mask(*m.mixer, 1, 0x77);
    const std::vector<std::uint32_t> listed = {0};
    (void)blend_mask_from_roots(*m.mixer, static_cast<std::uint32_t>(m.nodes.size()), listed,
                                m.nodes);
  }
}

std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> w) {
  ByteWriter out;
  for (auto v : w) out.u32(v);
  return out.take();
}

// A vehicle-like model with every optional part: a mesh and a skin slot (with a palette, a
// second range list and a morph target), blend keys, an id list, switch groups and mixer data.
ModelFixture full_model() {
  ModelFixture f;
  f.nodes = {fixture_node(hash_name("body"), std::nullopt), fixture_node(hash_name("door"), 0, {1, 0, 0}),
             fixture_node(hash_name("wheel"), 0, {0.8f, 0.4f, 1.5f})};
  f.materials = {fixture_material({0xAA}), fixture_material()};
  f.slot_count = 3;
  f.lod_count = 2;
  f.segments = {{2, 0, 0x03}, {1, 1, 0x01}, {0, 2, 0x02}};
  f.blend_keys = {0xB1};
  f.tiny = words({2, 7, 8});
  auto wheel = GroupFixture::triangle_strip(
      {{-0.1f, -0.4f, -0.4f}, {0.1f, 0.4f, 0.4f}, {0.1f, -0.4f, 0.4f}, {-0.1f, 0.4f, -0.4f}},
      {0, 1, 2, 3, 3, 0});
  wheel.second_ranges = {{1, 2, 1, 0, 3, 5}};
  auto skin = GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  skin.palette = {{0, 2}, {2, 1}};
  skin.morphs = 1;
  f.geometries = {{0, GeometryKind::Mesh, {wheel}}, {1, GeometryKind::Skin, {skin}}};
  f.extra = {
      ucfx_node("STAM",
                {ucfx_leaf("SWIT", words({hash_name("door")})),
                 ucfx_leaf("NODE", words({hash_name("door")})),
                 ucfx_leaf("STAT", words({kDefaultStateHash})),
                 ucfx_leaf("CHDR", words({0x9DA97065})),
                 ucfx_leaf("CEXE", words({1, hash_name("door"), 2, 0x9228E8A2, 1, 0x55, 1,
                                          hash_name("body"), 2, 0x9B31491A, 1, 0x036C9FB7, 1,
                                          hash_name("door"), 2, 0xCFF8BCA4})),
                 ucfx_leaf("STAT", words({kStateOneFallbackHash})),
                 ucfx_leaf("CEXE", words({1, hash_name("door"), 2, 0x07EAD185}))}),
      ucfx_node("MIXR", {ucfx_leaf("INFO", ByteWriter().u16(0).u16(2).u16(1).take()),
                         ucfx_leaf("NAME", words({hash_name("body"), hash_name("door")})),
                         ucfx_leaf("EXMX", {0, 1, 1, 0}),
                         ucfx_leaf("PROF", ByteWriter().u32(0x77).u8(1).u8(0).take())}),
  };
  return f;
}

TEST(AssetRobustness, Models) {
  const ModelFixture f = full_model();
  const auto seed = f.build();
  auto whole = read_model(seed);
  ASSERT_TRUE(whole.has_value()) << kq::display(whole.error());
  query_model(*whole);
  run_mutations(f.top_level(), 3000, 31, [](const std::vector<std::uint8_t>& b) {
    auto m = read_model(b);
    if (m) {
      query_model(*m);
    } else {
      (void)kq::display(m.error());
      (void)kq::debug(m.error());
    }
  });
}

TEST(AssetRobustness, ExtraGeometryParts) {
  ModelFixture f = full_model();
  const auto base_bytes = f.build();
  auto group = GroupFixture::triangle_strip({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  group.morphs = 1;
  const std::vector<UcfxNode> part = {geom_node({{2, GeometryKind::Tiny, {group}}})};
  run_mutations(part, 1500, 32, [&](const std::vector<std::uint8_t>& b) {
    auto m = read_model(base_bytes);
    ASSERT_TRUE(m.has_value());
    const auto before = m->slots[0].has_value() + m->slots[1].has_value();
    if (read_model_info(*m, b)) {
      query_model(*m);
    } else {
      // A refused part fills nothing.
      EXPECT_FALSE(m->slots[2].has_value());
      EXPECT_EQ(m->slots[0].has_value() + m->slots[1].has_value(), before);
    }
  });
}

std::vector<std::uint8_t> texture_info(std::uint16_t size, std::uint16_t mips, std::uint16_t kind,
                                       std::uint32_t format, std::uint32_t chain,
                                       std::array<std::uint16_t, 4> tiers) {
  ByteWriter w;
  w.u16(size).u16(size).u16(1).u16(mips).u16(0).u16(kind).u16(0).u32(format).u32(0).u32(chain);
  for (auto t : tiers) w.u16(t);
  return w.take();
}

void use_texture(const std::vector<std::uint8_t>& b, const std::vector<std::uint8_t>& q0) {
  auto t = read_texture(b);
  if (!t) {
    (void)kq::display(t.error());
    return;
  }
  for (const auto& mip : resident_mips(*t)) (void)mip_to_rgba8(mip, t->info.format);
  std::array<std::optional<Bytes>, 3> chunks;
  if (t->info.tiers[0] != 0) chunks[0] = Bytes(q0);
  auto chain = assemble_texture_tiers(*t, chunks);
  if (!chain) return;
  auto mips = chain_mips(*t, *chain);
  if (!mips) return;
  for (const auto& mip : *mips) (void)mip_to_rgba8(mip, t->info.format);
}

TEST(AssetRobustness, Textures) {
  constexpr std::uint32_t kDxt5 = 0x35545844, kDxt1 = 0x31545844;
  // 16 x 16 DXT5, 5 mips: mip 0 streamed (256 bytes), mips 1 to 4 resident (64 + 3 x 16).
  const std::vector<std::uint8_t> q0(256, 0x4C);
  const std::vector<UcfxNode> streamed = {
      ucfx_leaf("INFO", texture_info(16, 5, 1, kDxt5, 368, {0x1, 0, 0, 0x1E})),
      ucfx_leaf("BODY", std::vector<std::uint8_t>(112, 0x93)), ucfx_leaf_text("NAME", "rock")};
  run_mutations(streamed, 1500, 41, [&](const std::vector<std::uint8_t>& b) { use_texture(b, q0); });
  // A cube of 8 x 8 DXT1 faces, 4 mips, and one of A8R8G8B8 4 x 4 faces, 3 mips.
  const std::vector<UcfxNode> cube = {
      ucfx_leaf("INFO", texture_info(8, 4, 2, kDxt1, 6 * 56, {0, 0, 0, 0xFFFF})),
      ucfx_leaf("BODY", std::vector<std::uint8_t>(6 * 56, 0x27))};
  run_mutations(cube, 1000, 42, [&](const std::vector<std::uint8_t>& b) { use_texture(b, q0); });
  const std::vector<UcfxNode> plain = {
      ucfx_leaf("INFO", texture_info(4, 3, 2, kFormatA8R8G8B8, 6 * 84, {0, 0, 0, 0xFFFF})),
      ucfx_leaf("BODY", std::vector<std::uint8_t>(6 * 84, 0x61))};
  run_mutations(plain, 1000, 43, [&](const std::vector<std::uint8_t>& b) { use_texture(b, q0); });
}

void query_terrain_group(const TerrainGroup& g) {
  (void)terrain_positions(g);
  for (std::uint32_t run = 0; run < 4; ++run) {
    for (const auto& r : terrain_range_run(g, run)) (void)terrain_group_indices(g, r);
  }
  for (const auto& r : g.further_ranges) (void)terrain_group_indices(g, r);
}

TerrainGroupFixture terrain_group() {
  TerrainGroupFixture g;
  g.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}};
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
      for (const auto& g : p.groups) query_terrain_group(g);
    }
  });
  const auto geometry = terrain_geometry_file({fixture_material({0x52})}, terrain_group());
  run_mutations(geometry, 1500, 52, [](const std::vector<std::uint8_t>& b) {
    auto t = read_terrain_geometry(b);
    if (t) {
      query_terrain_group(t->group);
    } else {
      (void)kq::display(t.error());
    }
  });
}

TEST(AssetRobustness, WaterGrids) {
  ByteWriter w;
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
    EXPECT_EQ(g->heights.size(), static_cast<std::size_t>(g->columns) * g->rows);
    EXPECT_TRUE(g->flags.empty() || g->flags.size() == g->heights.size());
    for (std::uint32_t r = 0; r <= g->rows && r < 8; ++r) {
      for (std::uint32_t c = 0; c <= g->columns && c < 8; ++c) (void)water_cell_corners(*g, c, r);
    }
    for (float x : {-1e30f, -10.0f, -5.0f, 0.0f, 9.99f, 10.0f, 1e30f}) {
      for (float z : {-5.0f, 0.0f, 4.99f, 1e30f}) (void)water_height_at(*g, x, z);
    }
  });
}

}  // namespace
}  // namespace kq::assets
