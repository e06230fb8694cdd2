/*
 * Declares the values a caller fills in to create buffers, textures and materials and to submit
 * draws, and the abstract class that takes them. Buffers and textures come back as handles, which
 * then go into MaterialDesc and DrawRecord; a material uses an id the caller passes in. Within a
 * frame the order is begin_frame, set_skin for the matrices, draw with the ranges it returned,
 * then end_frame. Failures come back as RenderResult values.
 */
#pragma once
// `Gpu`: the renderer's interface, the only way the rest of the system makes GPU resources and
// draws. The real renderer (kq-render/gpu/renderer.hpp) and the recording fake
// (kq-render/recording_gpu.hpp) implement it.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/model/vertex_layout.hpp"
#include "kq-render/frame_description.hpp"
#include "kq-render/math.hpp"
#include "kq-render/render_error.hpp"

namespace kq::render {

using kq::assets::LayoutElement;
using kq::assets::Semantic;
using kq::assets::VertexFormat;
using kq::assets::VertexLayout;

template <class T>
using RenderResult = std::expected<T, RenderError>;

struct VertexBufferDesc {
  VertexLayout layout;
  std::uint32_t vertex_count = 0;
  // Kept with the slot for the caller; the renderer reads nothing of it.
  std::uint8_t kind = 0;
};

enum class IndexFormat : std::uint8_t { U16 = 0, U32 = 1 };
// Size in bytes: 6 indices take 12 bytes as U16 and 24 as U32.
constexpr std::uint32_t index_size(IndexFormat f) { return f == IndexFormat::U16 ? 2 : 4; }

struct TextureDesc {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Clear: 8-bit RGBA decoded as sRGB on sampling; set: read as plain unorm values.
  bool linear = false;
};

struct BlendMode {
  // The numbers run from 0 to 3 without gaps because prepare_draw's skip table has four entries,
  // one per blend mode; a new kind needs that table to grow.
  enum class Kind : std::uint8_t { Opaque = 0, Masked = 1, Translucent = 2, Additive = 3 };
  Kind kind = Kind::Opaque;
  float cutoff = 0.0f;  // Masked only
  // Equality compares the cutoff as well, so the modes that have no use for one store 0 and two
  // opaque values match.
  static BlendMode opaque() { return {Kind::Opaque, 0.0f}; }
  static BlendMode masked(float cutoff) { return {Kind::Masked, cutoff}; }
  static BlendMode translucent() { return {Kind::Translucent, 0.0f}; }
  static BlendMode additive() { return {Kind::Additive, 0.0f}; }
  std::uint8_t number() const { return static_cast<std::uint8_t>(kind); }
  friend bool operator==(const BlendMode&, const BlendMode&) = default;
};

struct DetailMap {
  TextureHandle texture;
  float tile = 0.0f;
};
struct Specular {
  std::optional<TextureHandle> map;
  Rgb color{0, 0, 0};
  float power = 0.0f;
};
struct NormalMap {
  TextureHandle texture;
  bool alpha_x = false;
};
struct TerrainLayer {
  std::array<Vec4, 2> uv{};
  TextureHandle texture;
};
struct Emissive {
  Rgb color{0, 0, 0};
  // Shares one slot of material_textures with the specular map, which wins when both are set.
  std::optional<TextureHandle> map;
};
struct Reflection {
  float strength = 0.0f;
  std::optional<float> fresnel;
};

struct MaterialDesc {
  std::optional<TextureHandle> texture;
  Rgba color{1, 1, 1, 1};
  BlendMode blend;
  bool double_sided = false;
  bool lit = false;
  bool vertex_color = false;
  bool fog = false;
  bool clamp = false;
  std::optional<DetailMap> detail;
  bool soft_edge = false;
  bool beam = false;
  std::optional<Specular> specular;
  std::optional<NormalMap> normal_map;
  // Layer i is entry 4 + i of material_textures, so layer 2 is entry 6: the position in the array
  // matters, and an unused layer stays empty in place.
  std::array<std::optional<TerrainLayer>, 4> layers;
  bool depth_bias = false;
  bool ground = false;
  Rgb direct{1, 1, 1};
  Rgb ambient{1, 1, 1};
  std::optional<Emissive> emissive;
  std::optional<Reflection> reflection;
  bool rim = false;
  bool water = false;
  float water_sky = 1.0f;
  float water_waves = 1.0f;
  float water_fade = 8.0f;
};

// The eight texture handles of a material in bind order: base, detail, specular map (else the
// emissive map), normal map, ground layers 0 to 3.
std::array<std::optional<TextureHandle>, 8> material_textures(const MaterialDesc& m);

struct ResourceCounts {
  std::uint32_t vertex_buffers = 0;
  std::uint32_t index_buffers = 0;
  std::uint32_t textures = 0;
  friend bool operator==(const ResourceCounts&, const ResourceCounts&) = default;
};
void debug_fmt(DebugFormatter& f, const ResourceCounts& c);

// A run of matrices in the palette of one frame. The palette belongs to that frame, so the frame
// number tells a stale range from a current one with the same first and count.
struct SkinRange {
  std::uint64_t frame = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  friend bool operator==(const SkinRange&, const SkinRange&) = default;
};

// The first five match WebGPU's primitive topologies; WebGPU has no triangle fan. Only Triangles
// can cast a shadow, see casts_shadow.
enum class Topology : std::uint8_t {
  Points = 0,
  Lines = 1,
  LineStrip = 2,
  Triangles = 3,
  TriangleStrip = 4,
  TriangleFan = 5,
};

struct DrawRecord {
  std::optional<SkinRange> skin;
  // Also a range of the frame's palette, so instance matrices go through set_skin as bones do.
  std::optional<SkinRange> instances;
  std::uint32_t indexed = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::int32_t base_vertex = 0;
  IndexBufferHandle index_buffer;
  VertexBufferHandle vertex_buffer;
  Mat4 world = identity_matrix();
  std::array<float, 2> uv_offset{0, 0};
  MaterialId material;
  Topology topology = Topology::Triangles;
  // DrawCommand has no place for the four fields from here on, so code that needs them must read
  // them from the record.
  Vec3 sort_position{0, 0, 0};
  std::uint16_t tie = 0;
  bool back_to_front = false;
  std::uint8_t pass = 0;
};

class Gpu {
 public:
  virtual ~Gpu() = default;
  virtual RenderResult<VertexBufferHandle> create_vertex_buffer(
      const VertexBufferDesc& desc, std::optional<std::span<const std::uint8_t>> data) = 0;
  virtual RenderResult<IndexBufferHandle> create_index_buffer(
      std::uint32_t count, IndexFormat format,
      std::optional<std::span<const std::uint8_t>> data) = 0;
  virtual RenderResult<void> write_vertices(VertexBufferHandle h, std::uint64_t offset,
                                            std::span<const std::uint8_t> bytes) = 0;
  virtual RenderResult<void> write_indices(IndexBufferHandle h, std::uint64_t offset,
                                           std::span<const std::uint8_t> bytes) = 0;
  virtual RenderResult<void> release_vertex_buffer(VertexBufferHandle h) = 0;
  virtual RenderResult<void> release_index_buffer(IndexBufferHandle h) = 0;
  virtual RenderResult<TextureHandle> create_texture(
      const TextureDesc& desc, std::span<const std::span<const std::uint8_t>> mips) = 0;
  virtual RenderResult<void> release_texture(TextureHandle h) = 0;
  // The caller chooses the id, and there is no release call for materials as there is for buffers
  // and textures.
  virtual RenderResult<void> create_material(MaterialId id, const MaterialDesc& desc) = 0;
  virtual ResourceCounts resource_counts() const = 0;
  virtual RenderResult<void> begin_frame(const FrameDescription& desc) = 0;
  virtual RenderResult<SkinRange> set_skin(std::span<const Mat4> matrices) = 0;
  virtual RenderResult<void> draw(const DrawRecord& record) = 0;
  virtual RenderResult<void> end_frame() = 0;
};

}  // namespace kq::render
