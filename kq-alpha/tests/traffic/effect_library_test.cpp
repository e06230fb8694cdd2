/*
 * Small in-memory archives are built, opened as an asset store and loaded into an effect library.
 * The dictionary is required: without a readable one the whole load fails. A single effect that
 * does not decode is logged and skipped instead, and the rest of the library is still returned.
 */
#include "kq-alpha/traffic/effect_library.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::traffic {
namespace {

namespace kt = assets::testing;

// An EFCT section around one EMIT with an empty GEOM leaf is enough to decode as an effect with
// one emitter.
std::vector<std::uint8_t> one_emitter_effect() {
  return kt::build_ucfx({kt::ucfx_node("EFCT", {kt::ucfx_node("EMIT", {kt::ucfx_leaf("GEOM", {})})})});
}

// The entries hold the data and the listed names make the asset rows, so a test can list a name
// twice or leave out an entry. The 0 and 1 in the rows are positions in wad.types and must follow
// its order.
engine::AssetStore store_of(std::vector<kt::BlockEntry> entries, std::vector<std::uint32_t> listed) {
  kt::WadBuilder wad;
  wad.types = {kEffectsDictionaryType, kEffectType};
  kt::WadBlockSpec block;
  block.path = "data\\effects.block";
  block.entries = std::move(entries);
  const auto index = wad.add_block(block);
  // The dictionary row is added in every store, even when the block has no entry for it, which is
  // how the missing dictionary case is made.
  wad.assets.push_back({kEffectsDictionaryName, 0, index});
  for (auto name : listed) wad.assets.push_back({name, 1, index});
  return engine::AssetStore(assets::open_wad_archive(assets::memory_wad_file(wad.build())).value());
}

kt::BlockEntry dictionary() {
  return {kEffectsDictionaryName, kEffectsDictionaryType, 0, kt::build_dict({{7, {1, 2, 3, 4}}})};
}

TEST(EffectLibrary, BuildsEachEffectOnceAndSkipsOneThatDoesNotDecode) {
  // Effect 0xe2 has the EMIT section at the top with no EFCT around it, so it must fail while 0xe1
  // loads.
  auto store = store_of({dictionary(), {0xe1, kEffectType, 0, one_emitter_effect()},
                         {0xe2, kEffectType, 0, kt::build_ucfx({kt::ucfx_node("EMIT", {kt::ucfx_leaf("GEOM", {})})})}},
                        {0xe2, 0xe1, 0xe1});
  // The name list keeps archive order and duplicates; the map filled from it then holds 0xe1 once.
  EXPECT_EQ(effect_member_names(store.archive), (std::vector<std::uint32_t>{0xe2, 0xe1, 0xe1}));
  ScopedLogCapture log;
  const engine::AtlasTable textures{{9, {0, 0, 1, 1}}};
  auto library = load_effect_textures(store, textures);
  ASSERT_TRUE(library) << display(library.error());
  EXPECT_EQ(library->effects.size(), 1u);
  EXPECT_EQ(library->effects.at(0xe1).size(), 1u);
  EXPECT_EQ(library->dictionary.at(7), (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(library->textures, textures);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"effect 000000e2: no EFCT section"}));
}

TEST(EffectLibrary, NoEffectsIsAnEmptyLibraryAndNoDictionaryAnError) {
  auto store = store_of({dictionary()}, {});
  auto library = load_effect_textures(store, {});
  ASSERT_TRUE(library);
  EXPECT_TRUE(library->effects.empty());
  auto bare = store_of({{0xe1, kEffectType, 0, one_emitter_effect()}}, {0xe1});
  EXPECT_FALSE(load_effect_textures(bare, {}));
  // Three bytes are too short to be a dictionary, and the error carries the type hash rather than
  // the name.
  auto broken = store_of({{kEffectsDictionaryName, kEffectsDictionaryType, 0, {1, 2, 3}}}, {});
  auto error = load_effect_textures(broken, {});
  ASSERT_FALSE(error);
  ASSERT_TRUE(std::holds_alternative<engine::AssetError::Effect>(error.error().v));
  EXPECT_EQ(std::get<engine::AssetError::Effect>(error.error().v).hash, kEffectsDictionaryType);
}

}  // namespace
}  // namespace kq::alpha::traffic
