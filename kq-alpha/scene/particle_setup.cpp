/*
 * Readies what the frame's particles are drawn with: the effect textures, the atlas, two materials
 * that differ only in blend mode, a vertex buffer without contents and an index buffer filled
 * here. Each step returns its error at once, so the caller gets either a complete system or none.
 * The live emitters, the draws and the vertex floats start out empty.
 */
#include "kq-alpha/scene/particle_setup.hpp"

#include <span>

#include "kq-alpha/scene/scene_resources.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/model_preparation.hpp"

namespace kq::alpha::scene {

// A quad's two triangles share its first and third corners, so four vertices serve six indices:
// quad 1 gives 4, 5, 6, 4, 6, 7.
std::vector<std::uint16_t> particle_quad_indices() {
  std::vector<std::uint16_t> out;
  out.reserve(kParticleIndices);
  for (std::uint32_t q = 0; q < kParticleQuads; ++q) {
    // 4q + 3 stays below 65,536 for the 12,000 quads.
    const auto b = static_cast<std::uint16_t>(4 * q);
    out.insert(out.end(), {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2), b,
                           static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)});
  }
  return out;
}

std::expected<ParticleSystem, Error> set_up_particles(render::Gpu& gpu, engine::RenderCache& cache,
                                                      engine::AssetStore& store,
                                                      const TemplateEffects& template_effects) {
  ParticleSystem system;
  system.template_effects = template_effects;
  auto library = traffic::load_effect_textures(store, {});
  if (!library) return std::unexpected(Error::from(library.error()).context("effects"));
  system.library = std::move(*library);

  auto atlas = engine::load_texture(store, kParticleAtlas, kParticleAtlasSize);
  if (!atlas) return std::unexpected(Error::from(atlas.error()).context("the particle atlas"));
  auto uploaded = engine::upload_model_texture(gpu, *atlas);
  if (!uploaded) return std::unexpected(Error::from(uploaded.error()));
  system.atlas = uploaded->handle;

  render::MaterialDesc desc;
  desc.texture = system.atlas;
  desc.color = {1, 1, 1, 1};
  desc.double_sided = true;
  desc.vertex_color = true;
  desc.fog = true;
  desc.clamp = true;
  desc.lit = false;
  // Each pair points at a field of `system`, so the registered id lands there; `desc` is reused
  // with nothing but its blend changed.
  for (auto [blend, slot] : {std::pair{render::BlendMode::translucent(), &system.translucent},
                             std::pair{render::BlendMode::additive(), &system.additive}}) {
    desc.blend = blend;
    auto material = engine::register_material(cache, gpu, desc);
    if (!material) return std::unexpected(Error::from(material.error()));
    *slot = *material;
  }

  // Three position, two texture and four colour floats make the nine of kParticleVertexFloats, so
  // a change here has to be matched there and in the code that writes the vertices.
  const auto layout = scene_vertex_layout({{render::Semantic::position(), render::VertexFormat::Float3},
                                           {render::Semantic::tex_coord(0), render::VertexFormat::Float2},
                                           {render::Semantic::color(), render::VertexFormat::Float4}});
  auto vb = gpu.create_vertex_buffer({layout, kParticleVertices, 0}, std::nullopt);
  if (!vb) return std::unexpected(Error::from(vb.error()));
  system.vertex_buffer = *vb;
  const auto indices = particle_quad_indices();
  // A view of `indices`, not a copy: the vector has to live until the buffer is created. 72,000
  // indices of two bytes make 144,000 bytes.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(indices.data()),
                                            indices.size() * sizeof(std::uint16_t));
  auto ib = gpu.create_index_buffer(kParticleIndices, render::IndexFormat::U16, bytes);
  if (!ib) return std::unexpected(Error::from(ib.error()));
  system.index_buffer = *ib;

  // These sums serve the log line alone: `on_atlas` adds up the frames each emitter holds, `used`
  // the texture count it states.
  std::size_t emitters = 0;
  std::uint64_t on_atlas = 0, used = 0;
  for (const auto& [name, defs] : system.library.effects) {
    emitters += defs.size();
    for (const auto& d : defs) {
      on_atlas += d.frames.size();
      used += d.texture_count;
    }
  }
  log_line(kq::format("particles: {} effects, {} emitters, {} of {} textures on the atlas, {} templates show effects",
                      system.library.effects.size(), emitters, on_atlas, used, template_effects.size()));
  return system;
}

}  // namespace kq::alpha::scene
