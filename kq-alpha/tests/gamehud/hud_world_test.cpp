/*
 * Builds a small island WAD in memory, reads the layer classes from its asset store and checks
 * what was placed: the rock by its own entity id, the trees by their id range. A second store with
 * a damaged block shows the failing case.
 */
#include "kq-alpha/gamehud/hud_world.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace kq::alpha::gamehud {
namespace {

namespace kt = assets::testing;

engine::AssetStore island_store(const kt::SmallIslandOptions& options = {}) {
  auto archive = assets::open_wad_archive(assets::memory_wad_file(kt::build_small_island_wad(options)));
  EXPECT_TRUE(archive);
  return engine::AssetStore(std::move(*archive));
}

TEST(HudWorld, TheHudStoreBuildsTheGamesWorld) {
  auto store = island_store();
  auto world = read_layer_classes(store);
  ASSERT_TRUE(world);
  EXPECT_TRUE(std::any_of(world->placed.begin(), world->placed.end(),
                          [](const auto& p) { return p.entity == kt::small_island::kRock; }));
  // The trees are placed from the tree lists: entity ids from 0xF0000000.
  EXPECT_TRUE(std::any_of(world->placed.begin(), world->placed.end(),
                          [](const auto& p) { return (p.entity & 0xF0000000u) == 0xF0000000u; }));

  // One broken block fails the whole read; no partly filled world comes back.
  auto broken = island_store({.broken_town_block = true});
  EXPECT_FALSE(read_layer_classes(broken));
}

}  // namespace
}  // namespace kq::alpha::gamehud
