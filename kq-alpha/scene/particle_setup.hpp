#pragma once
// The scene's particle system: the effect library with the island's map from object templates
// to the effects they show, the live emitters, and the renderer's resources the frame's
// particles are drawn with (the atlas, two materials, one dynamic vertex buffer and a fixed
// index buffer of quads).
#include <cstdint>
#include <expected>
#include <vector>

#include "kq-alpha/traffic/effect_library.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/particles/particles.hpp"
#include "kq-engine/templates/entity_map.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::scene {

inline constexpr std::uint32_t kParticleAtlas = 0x89E211AF;
inline constexpr std::uint32_t kParticleAtlasSize = 2048;  // largest side loaded
inline constexpr std::uint32_t kParticleQuads = engine::kMaxLiveParticles;
inline constexpr std::uint32_t kParticleVertices = kParticleQuads * 4;
inline constexpr std::uint32_t kParticleIndices = kParticleQuads * 6;

// Object template id to the effects it shows.
using TemplateEffects = engine::EntityMap<std::vector<std::uint32_t>>;

struct ParticleSystem {
  traffic::EffectLibrary library;
  TemplateEffects template_effects;
  engine::ParticleSystem live;  // the emitters and their bookkeeping
  render::TextureHandle atlas;
  render::VertexBufferHandle vertex_buffer;  // written every frame
  render::IndexBufferHandle index_buffer;
  std::vector<engine::ParticleDraw> draws;  // this frame's particles
  std::vector<float> vertex_data;           // this frame's vertex floats
  render::MaterialId translucent;
  render::MaterialId additive;
};

// Quad q's six indices 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3, for every quad of the buffer.
std::vector<std::uint16_t> particle_quad_indices();

// Fails with the context "effects" or "the particle atlas", or with the renderer's error; the
// caller goes on without particles.
std::expected<ParticleSystem, Error> set_up_particles(render::Gpu& gpu, engine::RenderCache& cache,
                                                      engine::AssetStore& store,
                                                      const TemplateEffects& template_effects);

}  // namespace kq::alpha::scene
