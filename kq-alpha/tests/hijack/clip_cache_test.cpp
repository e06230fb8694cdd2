#include <gtest/gtest.h>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/hijack/riders.hpp"
#include "kq-alpha/npc/hijack_clips.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::hijack {
namespace {

namespace at = assets::testing;

// The archive written as the install in `dir`, opened as the game opens it.
std::unique_ptr<engine::AssetStore> store_of(const std::filesystem::path& dir, at::WadBuilder& wad) {
  at::write_install_archive(dir, wad.build());
  auto store = engine::open_game_archive(*engine::resolve_data_dir(dir));
  return store ? std::make_unique<engine::AssetStore>(std::move(*store)) : nullptr;
}

// An archive of one animation, "sit_any", of two tracks over 2 s, and a broken one.
std::unique_ptr<engine::AssetStore> clip_store(const std::filesystem::path& dir) {
  at::WadBuilder wad;
  const std::uint32_t anim = wad.type_index("animation");
  std::vector<at::StoredTransform> frames(4);
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"sit_any",
       at::build_ucfx(at::animation_file_sections(
           {1, 2}, at::interleaved_packfile({.type = 1, .duration = 2, .tracks = 2}, frames), {}))},
      {"sit_broken", {1, 2, 3}},
  };
  at::WadBlockSpec block;
  block.path = "clips";
  for (const auto& [name, bytes] : files) {
    block.entries.push_back({assets::hash_name(name), scene::kAnimationType, 0, bytes});
  }
  const std::uint16_t b = wad.add_block(block);
  for (const auto& [name, bytes] : files) wad.assets.push_back({assets::hash_name(name), anim, b});
  return store_of(dir, wad);
}

// An archive of named blocks: (block path, entries of (name, type name)).
std::unique_ptr<engine::AssetStore> named_store(
    const std::filesystem::path& dir,
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& blocks) {
  at::WadBuilder wad;
  for (const auto& [path, entries] : blocks) {
    at::WadBlockSpec block;
    block.path = path;
    for (const auto& [name, type] : entries)
      block.entries.push_back({assets::hash_name(name), assets::hash_name(type), 0, {1, 2, 3}});
    const std::uint16_t b = wad.add_block(block);
    for (const auto& [name, type] : entries)
      wad.assets.push_back({assets::hash_name(name), wad.type_index(type), b});
  }
  return store_of(dir, wad);
}

// A clip is named where a block of its animation has a path whose stem hashes to it; a block
// shared by several clips, another type's asset and an unknown hash name nothing.
TEST(HijackClips, TheArchivesPathsNameTheClipsTheyHoldAlone) {
  alpha::testing::TempDir dir;
  auto store = named_store(dir.path(), {{"data\\anims\\Crew_Loop_A.anim", {{"crew_loop_a", "animation"}}},
                                        {"crew_grab", {{"crew_grab", "animation"}}},
                                        {"data\\anims\\crew.block", {{"crew_drag", "animation"}}},
                                        {"crew_model", {{"crew_model", "model"}}}});
  ASSERT_TRUE(store);
  const auto names = archive_clip_names(store.get());
  ASSERT_TRUE(names);
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"crew_loop_a", "Crew_Loop_A"},  // as the path stores it; the hash folds the case
      {"crew_grab", "crew_grab"},
      {"crew_drag", std::nullopt},
      {"crew_model", std::nullopt},
      {"crew_missing", std::nullopt},
  };
  for (const auto& [clip, want] : cases) EXPECT_EQ(names(assets::hash_name(clip)), want) << clip;
  EXPECT_FALSE(archive_clip_names(nullptr));
}

TEST(HijackClips, LoadedOnceAndAFailureIsKeptToo) {
  alpha::testing::TempDir dir;
  auto store = clip_store(dir.path());
  ASSERT_TRUE(store);
  HijackState state;
  const auto sit = cached_clip(state, store.get(), assets::hash_name("sit_any"));
  ASSERT_TRUE(sit);
  EXPECT_EQ(sit->duration, 2.0f);
  EXPECT_EQ(sit->track_names, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(cached_clip(state, store.get(), assets::hash_name("sit_any")), sit);  // the same one
  // A clip that does not decode, and one the archive lacks: none, and kept as such.
  for (const char* name : {"sit_broken", "sit_missing"}) {
    EXPECT_FALSE(cached_clip(state, store.get(), assets::hash_name(name))) << name;
    EXPECT_TRUE(state.clips.contains(assets::hash_name(name))) << name;
  }
  // Without the model cache nothing is known yet, so nothing is kept.
  EXPECT_FALSE(cached_clip(state, nullptr, assets::hash_name("sit_other")));
  EXPECT_FALSE(state.clips.contains(assets::hash_name("sit_other")));
}

}  // namespace
}  // namespace kq::alpha::hijack
