// A small instance of the fixture kit's full-size island through the world build: every kind
// of thing the generator writes is read back as the game reads it.
#include <gtest/gtest.h>

#include <algorithm>

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/full_island.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/world/build_world.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;
namespace fi = kq::assets::testing::full_island;

// Eight cells a side; the roads' last edge is half a road, on a second line.
constexpr kt::FullIslandOptions kSmall{.cells_per_side = 8, .grid = 3, .objects = 400, .layers = 4,
                                       .road_segments = 95, .road_spacing = 1200.0f, .spawners = 6,
                                       .traffic_zones = 3};

struct Built {
  World world;
  std::vector<std::string> log;
};

Built build(const kt::FullIslandOptions& options) {
  auto archive = kq::assets::open_wad_archive(kq::assets::memory_wad_file(kt::build_full_island_wad(options)));
  EXPECT_TRUE(archive.has_value());
  AssetStore store(std::move(*archive));
  kq::ScopedLogCapture capture;
  auto world = build_world(store);
  EXPECT_TRUE(world.has_value()) << kq::display(world.error());
  return {std::move(*world), capture.lines()};
}

bool in_range(std::uint32_t id, std::uint32_t first, std::uint32_t count) { return id >= first && id - first < count; }

TEST(FullIsland, SmallInstanceBuildsWhole) {
  const Built b = build(kSmall);
  const World& w = b.world;
  EXPECT_TRUE(world_invariants_hold(w));
  // Every object is placed where the generator put it, three kinds by model name and one by
  // its template.
  const auto placed_at = [&](std::uint32_t entity, const Vec3f& at) {
    const auto [x, z] = kt::full_island_object_at(kSmall, entity - fi::kFirstObject);
    EXPECT_EQ(at[0], x);
    EXPECT_EQ(at[2], z);
  };
  std::size_t by_model = 0, by_template = 0;
  for (const PlacedObject& p : w.placed) {
    if (!in_range(p.entity, fi::kFirstObject, kSmall.objects)) continue;
    ++by_model;
    placed_at(p.entity, p.position);
  }
  for (const auto& [id, p] : w.placed_by_id) {
    if (!in_range(id, fi::kFirstObject, kSmall.objects)) continue;
    ++by_template;
    EXPECT_EQ(p.model_key, kt::small_island::kBarrelModel);
    placed_at(id, p.position);
  }
  EXPECT_EQ(by_model, kSmall.objects / fi::kKinds * 3);
  EXPECT_EQ(by_template, kSmall.objects / fi::kKinds);
  // The cells beside the small island's own.
  for (std::uint32_t row = 0; row < kSmall.cells_per_side; ++row) {
    for (std::uint32_t col = 0; col < kSmall.cells_per_side; ++col) {
      EXPECT_EQ(w.terrain_objects.contains(kt::full_island_cell(col, row)), row != 0 || col != 0) << col << "," << row;
    }
  }
  // Ten roads (the tenth of five segments) and three junctions, beside the small island's one
  // of each; six spawners and three zones beside its one.
  EXPECT_EQ(w.roads.size(), 1u + 10u);
  EXPECT_EQ(w.junctions.size(), 1u + 3u);
  EXPECT_EQ(w.spawners.size(), 1u + kSmall.spawners);
  EXPECT_EQ(w.traffic_zones.size(), 1u + kSmall.traffic_zones);
  // Four squares of 32 palms and 16 shrubs; the shrubs have no model, as on the small island.
  EXPECT_EQ(w.tree_species_keys.size(), 8u);
  // One palm stands on a road and is cleared off it.
  EXPECT_NE(std::find(b.log.begin(), b.log.end(),
                      "trees: 4 of 8 species placed, 127 trees (1 cleared off roads; layer entity ids up to 0x4100002); "
                      "left out for want of a model (template, trees): [(00000102, 00000010), (00000102, 00000010), "
                      "(00000102, 00000010), (00000102, 00000010)]"),
            b.log.end());
  EXPECT_NE(std::find(b.log.begin(), b.log.end(), "roads: 11 roads, 4 junctions, 4 traffic zones, 40 passers-by placed"),
            b.log.end());
}

}  // namespace
