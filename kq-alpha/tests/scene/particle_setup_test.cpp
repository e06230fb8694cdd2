// The particle set-up over a small archive in code: the effect library with its counts line,
// the atlas uploaded with its mip chain, the two materials and the quad buffers,
// and the contexts its failures carry.
#include "kq-alpha/scene/particle_setup.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

namespace kt = assets::testing;

// Writes the least significant byte first whatever the host's own order, so 7 becomes 07 00 00 00.
std::vector<std::uint8_t> le32s(std::vector<std::uint32_t> words) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  return out;
}

// One emitter naming textures 7 (on the atlas) and 8 (not).
std::vector<std::uint8_t> effect_of_two_textures() {
  // The TEXT leaf holds a count followed by that many texture keys: 2, then 7 and 8.
  return kt::build_ucfx({kt::ucfx_node(
      "EFCT", {kt::ucfx_node("EMIT", {kt::ucfx_leaf("GEOM", {})}),
               kt::ucfx_node("PTYP", {kt::ucfx_leaf("TEXT", le32s({2, 7, 8}))})})});
}

std::vector<std::uint8_t> atlas_file(std::uint16_t side) {
  kt::TextureSpec s;
  s.width = side;
  s.height = side;
  // Only one level is stored, so the longer chain that the first test finds must be made during
  // the set-up.
  s.mips = 1;
  s.tiers = {0, 0, 0, 0xFFFF};
  return kt::build_texture_file(s, kt::argb_pixels(std::size_t{side} * side, 200, 100, 50, 255));
}

// Builds a new store on each call. Clearing dictionary or atlas leaves that entry out of the
// block, which gives the failure test its two broken archives.
struct Archive {
  bool dictionary = true;
  std::optional<std::uint16_t> atlas = 8;
  engine::AssetStore store() const {
    kt::WadBuilder wad;
    // The order matters, as the asset rows below refer to these types by index.
    wad.types = {traffic::kEffectsDictionaryType, traffic::kEffectType, engine::kTextureType};
    kt::WadBlockSpec block;
    block.path = "data\\effects.block";
    if (dictionary) {
      block.entries.push_back({traffic::kEffectsDictionaryName, traffic::kEffectsDictionaryType, 0,
                               kt::build_dict({{7, {0, 0, 0x3f000000, 0x3f000000}}})});
    }
    block.entries.push_back({0xe1, traffic::kEffectType, 0, effect_of_two_textures()});
    if (atlas) block.entries.push_back({kParticleAtlas, engine::kTextureType, 0, atlas_file(*atlas)});
    const auto index = wad.add_block(block);
    // The middle number is the index into wad.types: 0 for the dictionary, 1 for the effect, 2 for
    // the texture. The rows are written even when the block lacks the entry, so a failing case
    // looks up an asset that is listed but not held.
    wad.assets.push_back({traffic::kEffectsDictionaryName, 0, index});
    wad.assets.push_back({0xe1, 1, index});
    wad.assets.push_back({kParticleAtlas, 2, index});
    return engine::AssetStore(assets::open_wad_archive(assets::memory_wad_file(wad.build())).value());
  }
};

TEST(SetUpParticles, BuildsTheLibraryAtlasMaterialsAndQuadBuffers) {
  auto store = Archive{}.store();
  render::RecordingGpu gpu;
  engine::RenderCache cache = engine::new_render_cache();
  // Effect 0xe2 is not in the archive. The set-up succeeds all the same, counts one effect, and
  // still reports both templates as showing effects.
  const TemplateEffects templates{{0x10, {0xe1}}, {0x11, {0xe1, 0xe2}}};
  kq::ScopedLogCapture log;
  auto system = set_up_particles(gpu, cache, store, templates);
  ASSERT_TRUE(system) << system.error().report();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "particles: 1 effects, 1 emitters, 1 of 2 textures on the atlas, 2 templates show effects"}));
  EXPECT_EQ(system->template_effects, templates);
  // The set-up only prepares resources; no emitter is live and nothing is queued to draw yet.
  EXPECT_TRUE(system->live.emitters.empty());
  EXPECT_TRUE(system->draws.empty());

  // Translucent first, then additive; both on the atlas, lit off.
  const render::MaterialDesc* translucent = gpu.material(system->translucent);
  const render::MaterialDesc* additive = gpu.material(system->additive);
  ASSERT_TRUE(translucent && additive);
  // The handle values stand for the order in which the materials were made.
  EXPECT_LT(system->translucent.value, system->additive.value);
  EXPECT_EQ(translucent->blend, render::BlendMode::translucent());
  EXPECT_EQ(additive->blend, render::BlendMode::additive());
  for (const auto* m : {translucent, additive}) {
    EXPECT_EQ(m->texture, system->atlas);
    EXPECT_TRUE(m->double_sided && m->vertex_color && m->fog && m->clamp);
    EXPECT_FALSE(m->lit);
  }
  ASSERT_NE(gpu.texture_mips(system->atlas), nullptr);
  // A side of 8 halves through 4 and 2 down to 1, which makes four levels.
  ASSERT_EQ(gpu.texture_mips(system->atlas)->size(), 4u);  // its full chain
  EXPECT_EQ(gpu.texture_mips(system->atlas)->front().size(), 8u * 8 * 4);
  ASSERT_NE(gpu.vertex_buffer(system->vertex_buffer), nullptr);
  // Four vertices for each quad give 48000 / 4 = 12000 quads, and six indices for each give the
  // 72000 below.
  EXPECT_EQ(gpu.vertex_buffer(system->vertex_buffer)->vertex_count, 48000u);
  ASSERT_NE(gpu.index_buffer(system->index_buffer), nullptr);
  EXPECT_EQ(gpu.index_buffer(system->index_buffer)->count, 72000u);
}

TEST(SetUpParticles, QuadIndicesCoverEveryQuad) {
  const auto indices = particle_quad_indices();
  ASSERT_EQ(indices.size(), 72000u);
  // Each quad is two triangles sharing the diagonal from its first corner to its third, and the
  // next quad's indices are 4 higher.
  EXPECT_EQ(std::vector<std::uint16_t>(indices.begin(), indices.begin() + 12),
            (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  // The last quad is number 11999 and starts at vertex 4 * 11999 = 47996. Its highest index,
  // 47999, still fits in 16 bits; more than 16384 quads would not.
  EXPECT_EQ(std::vector<std::uint16_t>(indices.end() - 6, indices.end()),
            (std::vector<std::uint16_t>{47996, 47997, 47998, 47996, 47998, 47999}));
}

TEST(SetUpParticles, FailuresNameWhatWasBeingLoaded) {
  struct Case {
    Archive archive;
    std::string context;
  };
  // Each case lacks one thing. The second keeps the dictionary, so the set-up gets past the
  // effects and fails only at the atlas.
  const Case cases[] = {{{false, 8}, "effects: "}, {{true, std::nullopt}, "the particle atlas: "}};
  for (const Case& c : cases) {
    auto store = c.archive.store();
    render::RecordingGpu gpu;
    engine::RenderCache cache = engine::new_render_cache();
    kq::ScopedLogCapture log;
    auto system = set_up_particles(gpu, cache, store, {});
    ASSERT_FALSE(system);
    // The formatted error puts the context ahead of its cause, so only the beginning is compared
    // and the cause's wording stays free.
    EXPECT_TRUE(kq::format("{:#}", system.error()).starts_with(c.context)) << kq::format("{:#}", system.error());
    EXPECT_TRUE(cache.records.empty());  // nothing registered before the failure
  }
}

}  // namespace
}  // namespace kq::alpha::scene
