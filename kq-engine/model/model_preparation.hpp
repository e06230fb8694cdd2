#pragma once
// A model read from the archive turned into a `RenderModel`: its materials made, one vertex and
// one index buffer per geometry uploaded, the draw ranges, palettes, node transforms and texture
// flows filled; and the texture upload into the render cache.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/model/render_model.hpp"

namespace kq::engine {

// What model preparation reads of a loaded model.
struct GeometryGroup {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t material = 0;  // index into the model's materials
};

struct DrawGeometry {
  render::VertexLayout layout;
  std::vector<std::uint8_t> vertices;
  std::vector<std::uint8_t> indices;
  render::IndexFormat index_format = render::IndexFormat::U16;
  std::vector<GeometryGroup> groups;
  std::vector<std::uint16_t> keys;
  std::vector<std::uint16_t> bones;
  bool attached = false;
  std::uint16_t bone = 0;
  render::Mat4 node_transform = render::identity_matrix();
  render::Vec3 centre{0, 0, 0};  // in model space
  std::uint16_t node = 0;
  render::Topology topology = render::Topology::Triangles;
};

struct DrawModelSource {
  std::vector<DrawGeometry> geometries;
  std::vector<GameMaterial> materials;
  std::array<std::vector<std::uint8_t>, 3> node_lists;
  std::vector<std::uint32_t> ids;
  std::uint32_t key = 0;
  std::array<float, 6> bounds{};
  std::uint32_t value = 0;
  std::array<std::shared_ptr<const void>, 2> shared;
};

// The material whose glow gets a second, unlit copy.
inline constexpr std::uint32_t kGlowMaterialName = 0xD85ED9A4;

render::RenderResult<RenderModel> prepare_render_model(render::Gpu& gpu, RenderCache& cache,
                                                       const DrawModelSource& model);
render::RenderResult<RenderModel> prepare_render_model(render::Gpu& gpu, RenderCache& cache,
                                                       const DrawModelSource& model,
                                                       const MaterialSwitches& switches,
                                                       bool log_foliage);

// The texture flow of one index range: the scroll rate that alpha-tested surfaces get.
std::array<float, 2> gather_position_uv(const DrawGeometry& geometry, std::uint32_t first,
                                        std::uint32_t count);

struct UploadedTexture {
  render::TextureHandle handle;
  bool alpha = false;
};
render::RenderResult<UploadedTexture> upload_model_texture(render::Gpu& gpu,
                                                           const TextureImage& texture,
                                                           bool linear = false);
// Uploads the texture unless the cache holds its hash; none (or no mips) records it missing.
render::RenderResult<void> upload_texture_once(RenderCache& cache, render::Gpu& gpu,
                                               std::uint32_t key,
                                               const std::optional<TextureImage>& texture,
                                               bool linear = false);
// 1 when the mip's alpha varies more than its red channel, else 0.
std::uint8_t alpha_varies(std::span<const std::uint8_t> mip);

}  // namespace kq::engine
