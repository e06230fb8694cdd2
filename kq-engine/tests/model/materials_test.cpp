/*
 * Checks how a game material becomes a render material: its technique hash is looked up among the
 * known program names, and the technique, flags, constants and loaded textures decide the
 * description. The fixture's cache and recording GPU are shared by the helpers within one test, so
 * the order of texture uploads and material requests matters. Later tests cover sharing,
 * recreating and tinting materials, and the texture keys a material asks for.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/model/program_registry.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;
using kq::render::BlendMode;
using kq::render::RecordingGpu;

TEST(ProgramNames, Table) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> layers;
  };
  // The digits between FP and a closing D give the layer count, and a plus sign is accepted. A
  // terrain name whose number is absent, malformed or too large for 8 bits, such as 300, counts as
  // 0 layers. Names without the full terrain prefix have no count at all.
  const Case cases[] = {
      {"TqTerrainMeshFP", 0},     {"TqTerrainMeshFP3D", 3},  {"TqTerrainMeshFP12D", 12},
      {"TqTerrainMeshFP+4D", 4},  {"TqTerrainMeshFP+D", 0},  {"TqTerrainMeshFP-D", 0},
      {"TqTerrainMeshFP200D", 200}, {"TqTerrainMeshFP300D", 0}, {"TqTerrainMeshFPxD", 0},
      {"TqTerrainMeshFP3", 0},    {"TqDiffFP", std::nullopt}, {"TqTerrainMesh", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_program_name(c.name).terrain_layers, c.layers) << c.name;
  const Technique t = parse_program_name("TqDiffSpecReflNormAmbOccRimFP");
  EXPECT_TRUE(t.specular && t.reflection && t.normal && t.ambient_occlusion && t.rim);
  EXPECT_FALSE(t.refraction || t.metal || t.emissive || t.subsurface);
  EXPECT_TRUE(parse_program_name("TqDiffRefractNormFP").refraction);
}

// Looks a program up while the process exits, once the static objects made after it are gone,
// as the detached asset loader may (else the exit status says so). Made before main, so
// destroyed after the registry.
struct LooksUpWhileExiting {
  // Set by the registry test, so a run that filters that test out does not look anything up at
  // exit.
  bool armed = false;
  ~LooksUpWhileExiting() {
    // The process is already exiting, where calling std::exit again is undefined, so _Exit ends it
    // at once with its own status.
    if (armed && shader_program_registry().size() != 36u) std::_Exit(3);
  }
} looks_up_while_exiting;

TEST(ProgramNames, RegistryHoldsAllNames) {
  looks_up_while_exiting.armed = true;
  const auto& r = shader_program_registry();
  EXPECT_EQ(r.size(), 36u);
  ASSERT_NE(find_technique(hash_name("TqTerrainMeshFP")), nullptr);
  EXPECT_EQ(find_technique(hash_name("TqTerrainMeshFP4D"))->terrain_layers, 4);
  EXPECT_EQ(find_technique(hash_name("NoSuchFP")), nullptr);
  EXPECT_EQ(kq::debug(parse_program_name("TqFastFP")),
            "Technique { name: \"TqFastFP\", specular: false, normal: false, emissive: false, "
            "ambient_occlusion: false, rim: false, reflection: false, metal: false, subsurface: "
            "false, refraction: false, terrain_layers: None }");
}

GameMaterial material(const char* program, std::vector<std::uint32_t> textures = {},
                      std::uint16_t flags = 0) {
  GameMaterial m;
  m.technique = hash_name(program);
  m.textures = std::move(textures);
  m.flags = flags;
  m.first_value = 0x1234;
  // This constant becomes the alpha of the material's colour; 1 keeps it opaque unless a test
  // changes it.
  m.constants[12] = 1.0f;
  return m;
}

struct MaterialFixture : ::testing::Test {
  RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  MaterialSwitches switches;

  // Uploads a texture of a single pixel. The cutout mark is set apart from the alpha value, so a
  // test can vary either.
  void add_texture(std::uint32_t key, bool alpha, std::uint8_t alpha_rgba) {
    TextureImage t;
    t.width = t.height = 1;
    t.mips = {{10, 10, 10, alpha_rgba}};
    t.cutout = alpha;
    ASSERT_TRUE(upload_texture_once(cache, gpu, key, t));
  }
  // Reads the switches at the time of the call, so a test may change them between two
  // descriptions.
  kq::render::MaterialDesc desc(const GameMaterial& m) {
    return game_material_desc(cache, m, false, switches);
  }
};

TEST_F(MaterialFixture, BlendAndDoubleSided) {
  // Bits 0x1 and 0x2 together add light, while 0x1 alone blends.
  EXPECT_EQ(desc(material("TqDiffFP", {}, 0x3)).blend, BlendMode::additive());
  EXPECT_EQ(desc(material("TqDiffFP", {}, 0x1)).blend, BlendMode::translucent());
  EXPECT_EQ(desc(material("TqDiffFP", {}, 0x8)).blend, BlendMode::masked(0.5f));
  EXPECT_TRUE(desc(material("TqDiffFP", {}, 0x10)).double_sided);
  add_texture(7, true, 255);
  // No flags are set here: the cutout texture alone makes the material masked and double-sided.
  const auto d = desc(material("TqDiffFP", {7}));
  EXPECT_EQ(d.blend, BlendMode::masked(0.5f));
  EXPECT_TRUE(d.double_sided);
  EXPECT_EQ(d.color, (kq::render::Rgba{1, 1, 1, 1}));
  // Texture 9 was never uploaded, so the material falls back to plain grey.
  const auto untextured = desc(material("TqDiffFP", {9}));
  EXPECT_FALSE(untextured.texture);
  EXPECT_EQ(untextured.color, (kq::render::Rgba{0.6f, 0.6f, 0.6f, 1}));
}

TEST_F(MaterialFixture, EmissiveSpecularReflection) {
  add_texture(5, false, 0);
  // Texture 5 sits in slot 1, which holds the emissive map for this program and the specular map
  // for a Spec program further down.
  auto m = material("TqDiffEmisFP", {0, 5});
  m.constants[9] = 1.0f;
  const auto e = desc(m);
  ASSERT_TRUE(e.emissive);
  EXPECT_TRUE(e.emissive->map);
  // Emis and Spec: slot 1 is the emissive map; the specular term has none.
  auto es = material("TqDiffSpecFP", {0, 5});
  es.technique = hash_name("TqDiffEmisFP");
  EXPECT_FALSE(desc(es).specular);
  auto s = material("TqDiffSpecFP", {0, 5});
  s.constants[13] = 0.5f;
  ASSERT_TRUE(desc(s).specular);
  EXPECT_TRUE(desc(s).specular->map);
  EXPECT_EQ(desc(s).specular->power, 1.0f);

  auto metal = material("TqDiffSpecMetalFP");
  metal.constants[14] = 0.5f;
  metal.constants[15] = 1.5f;
  ASSERT_TRUE(desc(metal).reflection);
  // The fresnel value comes from the refractive index in constant 15: ((1.5 - 1) / (1.5 + 1))^2 =
  // 0.04. An index below 1 gives 0 instead of the 0.11 the formula would yield.
  EXPECT_NEAR(*desc(metal).reflection->fresnel, 0.04f, 1e-6f);
  metal.constants[15] = 0.5f;
  EXPECT_EQ(*desc(metal).reflection->fresnel, 0.0f);
  auto refl = material("TqDiffSpecReflFP");
  refl.constants[14] = 0.5f;
  ASSERT_TRUE(desc(refl).reflection);
  // A reflecting program without Metal has no fresnel term at all, which is different from one of
  // 0.
  EXPECT_FALSE(desc(refl).reflection->fresnel);
}

TEST_F(MaterialFixture, BeamTextures) {
  add_texture(7, false, 0);
  struct Case {
    std::vector<std::uint32_t> textures;
    bool beam;
  };
  // A beam is a material whose first two slots hold the same texture, with a missing slot counted
  // as 0. That is why one empty slot or none at all still qualifies, while {0, 7} does not.
  const Case cases[] = {{{0, 0}, true}, {{7, 7}, true}, {{0}, true}, {{}, true}, {{0, 7}, false}, {{7, 0}, false}};
  for (const auto& c : cases) {
    auto m = material("TqDiffEmisFP", c.textures, 0x1);
    m.constants[9] = 1.0f;
    m.constants[12] = 0.3f;
    const auto d = desc(m);
    EXPECT_EQ(d.beam, c.beam) << c.textures.size();
    // A beam ignores the constant's alpha of 0.3 and draws at full alpha.
    EXPECT_EQ(d.color[3], c.beam ? 1.0f : 0.3f);
  }
  // With the older behaviour switched on, the same material gets a soft edge and keeps its own
  // alpha.
  switches.beam_old = true;
  auto m = material("TqDiffEmisFP", {0, 0}, 0x1);
  m.constants[9] = 1.0f;
  m.constants[12] = 0.3f;
  EXPECT_TRUE(desc(m).soft_edge);
  EXPECT_EQ(desc(m).color[3], 0.3f);
}

TEST_F(MaterialFixture, NormalMapAlphaFromTheVariation) {
  TextureImage t;
  t.width = 2;
  t.height = 1;
  // Red is equal in both pixels while alpha goes from 0 to 255, so the variation shows that the
  // normal's x is stored in alpha.
  t.mips = {{100, 0, 0, 0, 100, 0, 0, 255}, {100, 0, 0, 128}};
  t.cutout = false;
  ASSERT_TRUE(upload_texture_once(cache, gpu, 3, t));
  auto m = material("TqDiffSpecNormFP", {0, 0, 3});
  ASSERT_TRUE(desc(m).normal_map);
  EXPECT_TRUE(desc(m).normal_map->alpha_x);
}

TEST_F(MaterialFixture, SharedOnlyOnceTexturesAreKnown) {
  const auto m = material("TqDiffFP", {11});
  auto a = material_for_game_material(cache, gpu, m, false, switches);
  auto b = material_for_game_material(cache, gpu, m, false, switches);
  ASSERT_TRUE(a && b);
  // A material made before its texture arrives is not shared, otherwise later requests would keep
  // getting the untextured one.
  EXPECT_NE(*a, *b);  // the texture is still loading
  add_texture(11, false, 0);
  auto c = material_for_game_material(cache, gpu, m, false, switches);
  auto d = material_for_game_material(cache, gpu, m, false, switches);
  EXPECT_EQ(*c, *d);
  EXPECT_TRUE(gpu.material(*c)->texture);  // remade with its texture
  auto terrain = material_for_game_material(cache, gpu, m, true, switches);
  // The terrain flag is part of what identifies a shared material, because terrain adds a depth
  // bias.
  EXPECT_NE(*terrain, *c);
  EXPECT_TRUE(gpu.material(*terrain)->depth_bias);
  // A texture never found: cached untextured.
  ASSERT_TRUE(upload_texture_once(cache, gpu, 12, std::nullopt));
  const auto missing = material("TqDiffFP", {12});
  EXPECT_EQ(*material_for_game_material(cache, gpu, missing, false, switches),
            *material_for_game_material(cache, gpu, missing, false, switches));
}

TEST_F(MaterialFixture, RecreateForcesDoubleSided) {
  auto a = register_material(cache, gpu, desc(material("TqDiffFP")));
  auto b = register_material(cache, gpu, desc(material("TqDiffFP", {}, 0x10)));
  ASSERT_TRUE(a && b);
  // Forcing applies to the device's materials only. The cache keeps the original descriptions, so
  // the second call can restore a to single-sided and leave b double-sided by its own flag.
  ASSERT_TRUE(recreate_materials(cache, gpu, true));
  EXPECT_TRUE(gpu.material(*a)->double_sided);
  ASSERT_TRUE(recreate_materials(cache, gpu, false));
  EXPECT_FALSE(gpu.material(*a)->double_sided);
  EXPECT_TRUE(gpu.material(*b)->double_sided);
  // Recreating reuses the existing ids, so handles held elsewhere stay valid.
  EXPECT_EQ(cache.next_id, 3u);
  auto t = register_material(cache, gpu, desc(material("TqDiffFP", {}, 0x1)));
  EXPECT_TRUE(material_is_translucent(cache, *t));
}

TEST_F(MaterialFixture, TintAndDumpLines) {
  // The tint matches by the flag bit 0x10, and the dump list by the first value 0x1234 that the
  // helper sets.
  switches.tint.flag_mask = 0x10;
  switches.dump = {0x1234};
  // The capture has to exist before the material is made, since the lines are written during that
  // call.
  kq::ScopedLogCapture log;
  auto id = material_for_game_material(cache, gpu, material("NoSuchFP", {}, 0x10), true, switches);
  ASSERT_TRUE(id);
  EXPECT_EQ(gpu.material(*id)->color, (kq::render::Rgba{1, 0, 1, 1}));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("material dump 00001234: technique ", 0), 0u);
  EXPECT_NE(lines[0].find(" None, flags 0010, textures [] (have []), constants [0.0, "), std::string::npos);
  EXPECT_TRUE(lines[0].ends_with(" (terrain cell mesh)"));
  // The dumped description already shows the magenta tint, so the tint is applied before the dump
  // is written.
  EXPECT_EQ(lines[1].rfind("  draws with MaterialDesc { texture: None, color: [1.0, 0.0, 1.0, 1.0], blend: Opaque", 0), 0u);
  EXPECT_EQ(lines[2], kq::format("tinted material 00001234: technique {:08x}, flags 0010, textures [] (terrain cell mesh)",
                                 hash_name("NoSuchFP")));
}

TEST(MaterialTextureKeys, BySlotAndProgram) {
  auto keys = material_texture_keys(material("TqDiffSpecNormFP", {1, 2, 3}));
  // The second value is true for the specular and normal maps and false for the base texture. Slot
  // 0 with key 0 is left out, an emissive map gives false, and an unknown program asks only for
  // its first texture.
  EXPECT_EQ(keys, (std::vector<TextureKey>{{1, false}, {2, true}, {3, true}}));
  keys = material_texture_keys(material("TqDiffEmisFP", {0, 2, 3}));
  EXPECT_EQ(keys, (std::vector<TextureKey>{{2, false}}));
  keys = material_texture_keys(material("Unknown", {1, 2, 3}));
  EXPECT_EQ(keys, (std::vector<TextureKey>{{1, false}}));
}

}  // namespace
