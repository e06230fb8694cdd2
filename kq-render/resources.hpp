#pragma once
// The checks and contents of resource creation and writes that every `Gpu` implementation
// shares: sizes, padding, bounding spheres, partial index writes and texture checks.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-render/gpu.hpp"

namespace kq::render {

struct BoundingSphere {
  Vec3 center{0, 0, 0};
  float radius = 0.0f;
  friend bool operator==(const BoundingSphere&, const BoundingSphere&) = default;
};

struct VertexBufferInfo {
  VertexLayout layout;
  std::uint32_t vertex_count = 0;
  std::uint8_t kind = 0;
  std::optional<BoundingSphere> sphere;
  std::uint64_t size() const {
    return static_cast<std::uint64_t>(layout.stride) * vertex_count;
  }
};

struct IndexBufferInfo {
  std::uint32_t count = 0;
  IndexFormat format = IndexFormat::U16;
  std::vector<std::uint8_t> cpu;  // exactly count x index size bytes
};

// IEEE half precision to f32.
float half_to_float(std::uint16_t h);

// The sphere around the finite positions of whole vertices, or none (no position element, a
// position format other than 3/4 f32 or 4 f16, or no finite position).
std::optional<BoundingSphere> vertex_bounding_sphere(const VertexLayout& layout,
                                                     std::span<const std::uint8_t> data);

// The bytes a new vertex buffer is created with: the data padded to a multiple of 4, or zeros
// of the expected size (at least 4 bytes).
RenderResult<std::vector<std::uint8_t>> vertex_buffer_contents(
    const VertexBufferDesc& desc, std::optional<std::span<const std::uint8_t>> data);

// The info of a new vertex buffer: its desc's layout, count and kind, and the sphere of its
// initial data.
VertexBufferInfo new_vertex_buffer_info(const VertexBufferDesc& desc,
                                        std::optional<std::span<const std::uint8_t>> data);

RenderResult<void> check_vertex_write(const VertexBufferInfo& info, std::uint64_t offset,
                                      std::uint64_t len);

// The CPU copy of a new index buffer (the data, or zeros).
RenderResult<std::vector<std::uint8_t>> index_buffer_cpu_copy(
    std::uint32_t count, IndexFormat format, std::optional<std::span<const std::uint8_t>> data);
// The GPU contents of an index buffer: the CPU copy padded to a multiple of 4, at least 4 bytes.
std::vector<std::uint8_t> padded_to_4(std::span<const std::uint8_t> bytes);

// A partial index write widened to whole 4-byte units: the block to upload at `start`.
struct IndexUpload {
  std::uint64_t start = 0;
  std::vector<std::uint8_t> block;
};
// Checks the write, applies it to the CPU copy and gives the widened upload.
RenderResult<IndexUpload> apply_index_write(std::vector<std::uint8_t>& cpu, std::uint64_t offset,
                                            std::span<const std::uint8_t> bytes);

// Size, mip count and mip lengths of a new texture against the device's 2D limit.
RenderResult<void> check_texture(const TextureDesc& desc,
                                 std::span<const std::span<const std::uint8_t>> mips,
                                 std::uint32_t max_dimension);

}  // namespace kq::render
