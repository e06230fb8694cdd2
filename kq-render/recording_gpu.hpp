#pragma once
// A `Gpu` without a device: the same slot tables, checks and draw preparation as the real
// renderer, recording every call and every finished frame. Tests and headless runs draw
// through it.
#include <string>
#include <unordered_map>
#include <vector>

#include "kq-render/draw_commands.hpp"
#include "kq-render/gpu.hpp"
#include "kq-render/resources.hpp"
#include "kq-render/slot_table.hpp"

namespace kq::render {

class RecordingGpu final : public Gpu, public ResourceLookup {
 public:
  struct Frame {
    std::uint64_t number = 0;  // the frame number after end_frame advanced it
    FrameDescription description;
    std::vector<DrawCommand> commands;
    std::vector<std::uint8_t> uniform_bytes;
    std::vector<Mat4> palette;
  };

  // `skip`: the blend modes whose draws are dropped (the KQ_SKIP_DRAWS value unless given).
  explicit RecordingGpu(std::uint32_t max_texture_dimension = 8192,
                        std::optional<std::array<bool, 4>> skip = std::nullopt);

  RenderResult<VertexBufferHandle> create_vertex_buffer(
      const VertexBufferDesc& desc, std::optional<std::span<const std::uint8_t>> data) override;
  RenderResult<IndexBufferHandle> create_index_buffer(
      std::uint32_t count, IndexFormat format,
      std::optional<std::span<const std::uint8_t>> data) override;
  RenderResult<void> write_vertices(VertexBufferHandle h, std::uint64_t offset,
                                    std::span<const std::uint8_t> bytes) override;
  RenderResult<void> write_indices(IndexBufferHandle h, std::uint64_t offset,
                                   std::span<const std::uint8_t> bytes) override;
  RenderResult<void> release_vertex_buffer(VertexBufferHandle h) override;
  RenderResult<void> release_index_buffer(IndexBufferHandle h) override;
  RenderResult<TextureHandle> create_texture(
      const TextureDesc& desc, std::span<const std::span<const std::uint8_t>> mips) override;
  RenderResult<void> release_texture(TextureHandle h) override;
  RenderResult<void> create_material(MaterialId id, const MaterialDesc& desc) override;
  ResourceCounts resource_counts() const override;
  RenderResult<void> begin_frame(const FrameDescription& desc) override;
  RenderResult<SkinRange> set_skin(std::span<const Mat4> matrices) override;
  RenderResult<void> draw(const DrawRecord& record) override;
  RenderResult<void> end_frame() override;

  // What was recorded: one line per successful call ("create_vertex_buffer 0v0", ...).
  const std::vector<std::string>& calls() const { return calls_; }
  const std::vector<Frame>& frames() const { return frames_; }
  std::uint64_t frame_number() const { return frame_number_; }
  bool in_frame() const { return open_.has_value(); }
  // The contents a buffer would hold on the device.
  const std::vector<std::uint8_t>* vertex_bytes(VertexBufferHandle h) const;
  const std::vector<std::uint8_t>* index_bytes(IndexBufferHandle h) const;
  const std::vector<std::vector<std::uint8_t>>* texture_mips(TextureHandle h) const;
  const MaterialDesc* material(MaterialId id) const override;
  const VertexBufferInfo* vertex_buffer(VertexBufferHandle h) const override;
  const IndexBufferInfo* index_buffer(IndexBufferHandle h) const override;
  bool texture_live(TextureHandle h) const override { return textures_.get(h) != nullptr; }

 private:
  struct VertexSlot {
    VertexBufferInfo info;
    std::vector<std::uint8_t> bytes;
  };
  struct IndexSlot {
    IndexBufferInfo info;
    std::vector<std::uint8_t> bytes;  // as uploaded, padded to 4
  };
  struct TextureSlot {
    TextureDesc desc;
    std::vector<std::vector<std::uint8_t>> mips;
  };

  std::uint32_t max_texture_dimension_;
  std::array<bool, 4> skip_;
  SlotTable<VertexSlot> vertices_;
  SlotTable<IndexSlot> indices_;
  SlotTable<TextureSlot> textures_;
  std::unordered_map<std::uint32_t, MaterialDesc> materials_;
  std::optional<OpenFrame> open_;
  std::uint64_t frame_number_ = 0;
  std::vector<std::string> calls_;
  std::vector<Frame> frames_;
};

}  // namespace kq::render
