#pragma once
// What `draw` checks and queues: pipeline keys, shadow entries, the queued command and the open
// frame's palette and uniform bytes. Shared by the real renderer and the recording fake.
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "kq-render/gpu.hpp"
#include "kq-render/resources.hpp"

namespace kq::render {

struct PipelineKey {
  VertexLayout layout;
  bool double_sided = false;
  bool depth_bias = false;
  std::optional<IndexFormat> strip_format;
  std::uint8_t blend = 0;
  Topology topology = Topology::Triangles;
  friend bool operator==(const PipelineKey&, const PipelineKey&) = default;
};

struct ShadowKey {
  VertexLayout layout;
  bool masked = false;
  std::optional<IndexFormat> strip_format;
  Topology topology = Topology::Triangles;
  friend bool operator==(const ShadowKey&, const ShadowKey&) = default;
};

struct PipelineKeyHash {
  std::size_t operator()(const PipelineKey& k) const;
  std::size_t operator()(const ShadowKey& k) const;
};

struct NoShadow {
  friend bool operator==(const NoShadow&, const NoShadow&) = default;
};
struct ShadowUnbounded {
  friend bool operator==(const ShadowUnbounded&, const ShadowUnbounded&) = default;
};
struct ShadowSphere {
  BoundingSphere sphere;
  friend bool operator==(const ShadowSphere&, const ShadowSphere&) = default;
};
using ShadowEntry = std::variant<NoShadow, ShadowUnbounded, ShadowSphere>;

struct DrawCommand {
  bool indexed = false;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::int32_t base_vertex = 0;
  IndexBufferHandle index_buffer;
  PipelineKey key;
  ShadowEntry shadow;
  std::optional<ShadowKey> shadow_key;  // present when the command casts a shadow
  VertexBufferHandle vertex_buffer;
  MaterialId material;
  std::uint32_t instance_count = 1;
  friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

inline constexpr std::size_t kDrawUniformStride = 256;
inline constexpr std::size_t kDrawUniformSize = 96;

// The state of the frame between begin_frame and end_frame.
struct OpenFrame {
  FrameDescription description;
  std::vector<Mat4> palette;
  std::vector<std::uint8_t> uniform_bytes;  // one 256-byte block per command
  std::vector<DrawCommand> commands;
};

// What the draw checks read of a renderer's tables.
class ResourceLookup {
 public:
  virtual ~ResourceLookup() = default;
  virtual const VertexBufferInfo* vertex_buffer(VertexBufferHandle h) const = 0;
  virtual const IndexBufferInfo* index_buffer(IndexBufferHandle h) const = 0;
  virtual bool texture_live(TextureHandle h) const = 0;
  virtual const MaterialDesc* material(MaterialId id) const = 0;
};

// Appends matrices to the open frame's palette.
RenderResult<SkinRange> append_skin(OpenFrame* frame, std::uint64_t frame_number,
                                    std::span<const Mat4> matrices);

// Checks a record against the tables and the open frame and builds its command; none when the
// draw's blend mode is one `skip` drops (the renderers pass the KQ_SKIP_DRAWS value).
// Pipelines are the caller's to ensure.
RenderResult<std::optional<DrawCommand>> prepare_draw(const ResourceLookup& lookup,
                                                      const OpenFrame* frame,
                                                      std::uint64_t frame_number,
                                                      const DrawRecord& record,
                                                      const std::array<bool, 4>& skip);

// The same checks and command written over `out`, whose layouts' storage (a command of an
// earlier frame) is used again: false when the draw is skipped.
RenderResult<bool> prepare_draw_into(const ResourceLookup& lookup, const OpenFrame* frame,
                                     std::uint64_t frame_number, const DrawRecord& record,
                                     const std::array<bool, 4>& skip, DrawCommand& out);

// Whether a draw casts a shadow: triangles, a lit material, opaque or masked. A missing
// material casts none.
RenderResult<bool> casts_shadow(Topology topology, const MaterialDesc* material);

// The world-space sphere of a caster, or none when its instance range leaves the palette.
std::optional<BoundingSphere> world_bounding_sphere(const Mat4& world,
                                                    const std::optional<SkinRange>& skin,
                                                    const std::optional<SkinRange>& instances,
                                                    std::span<const Mat4> palette,
                                                    const BoundingSphere& local);

// The 96-byte Draw block, padded to 256 bytes, appended with the command.
void append_draw(OpenFrame& frame, const DrawRecord& record, DrawCommand command);

}  // namespace kq::render
