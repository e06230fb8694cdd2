#pragma once
// The draw-side form of one of the game's models: mesh parts bound to nodes with their buffers
// on the GPU and one draw range per material, and the operations that push instances of it
// onto a frame's draw list.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kq-render/buffer.hpp"
#include "kq-render/gpu.hpp"

namespace kq::engine {

struct DrawRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  render::MaterialId material;
  bool translucent = false;  // drawn back to front
  friend bool operator==(const DrawRange&, const DrawRange&) = default;
};

struct MeshPart {
  std::vector<DrawRange> ranges;
  std::vector<std::uint16_t> range_keys;  // may be shorter than `ranges`
  std::vector<std::array<float, 2>> uv_rates;  // texture scrolling per unit of `time`
  std::vector<std::optional<render::MaterialId>> range_materials;
  std::vector<std::uint16_t> palette;  // bone indices of a skinned part
  bool attached = false;
  std::uint16_t bone = 0;
  render::VertexBufferHandle vertex_buffer;
  render::IndexBufferHandle index_buffer;
  render::Mat4 node_transform = render::identity_matrix();
  render::Vec3 centre{0, 0, 0};  // in the node's own space
  std::uint16_t node = 0;
  render::Topology topology = render::Topology::Triangles;
};

struct RenderModel {
  std::vector<MeshPart> parts;
  std::array<std::vector<std::uint8_t>, 3> state_masks;
  std::vector<std::uint32_t> ids;
  std::vector<std::uint8_t> hidden;
  std::optional<std::vector<std::uint8_t>> replacement;
  std::uint32_t key = 0;
  std::uint32_t value = 0;  // carried from the loaded model
  std::array<float, 6> bounds{};  // minimum corner, maximum corner
  float time = 0.0f;
  std::array<std::shared_ptr<const void>, 2> shared;  // carried from the loaded model
  std::uint8_t state = 0;
  std::uint8_t scroll = 0;
  std::uint8_t overrides_off = 2;
};

inline constexpr std::uint8_t kModelPass = 64;

using render::DrawList;

void push_part_draws(DrawList& list, const RenderModel& model, const MeshPart& part,
                     const render::Mat4& world, std::optional<render::SkinRange> skin);

void draw_model_parts(DrawList& list, const RenderModel& model, const render::Mat4& instance);
void draw_model_parts_in_state(DrawList& list, const RenderModel& model,
                               const render::Mat4& instance, std::uint8_t state);
void draw_model_parts_masked(DrawList& list, const RenderModel& model,
                             const render::Mat4& instance, std::span<const std::uint8_t> nodes);
void draw_model_parts_only(DrawList& list, const RenderModel& model, const render::Mat4& instance,
                           std::span<const render::Mat4> bones, std::size_t bone_count,
                           std::span<const std::uint8_t> nodes);
void draw_model_parts_posed(DrawList& list, const RenderModel& model,
                            const render::Mat4& instance, std::span<const render::Mat4> bones,
                            std::size_t bone_count, std::uint8_t state,
                            std::span<const std::uint8_t> nodes);
void draw_flagged_parts_attached(DrawList& list, const RenderModel& model,
                                 const render::Mat4& base, const render::Mat4& attachment);
render::RenderResult<void> draw_model_parts_skinned(
    render::Gpu& gpu, DrawList& list, const RenderModel& model, const render::Mat4& instance,
    std::span<const render::Mat4> attachment_bones, std::size_t attachment_count,
    std::span<const render::Mat4> skin_bones, std::size_t skin_count,
    std::optional<std::span<const std::uint8_t>> nodes);
render::RenderResult<void> draw_model_parts_skinned_default(
    render::Gpu& gpu, DrawList& list, const RenderModel& model, const render::Mat4& instance,
    std::span<const render::Mat4> attachment_bones, std::size_t attachment_count,
    std::span<const render::Mat4> skin_bones, std::size_t skin_count);
// `skip` answers true for a range key whose range is left out.
void draw_model_parts_filtered(DrawList& list, const RenderModel& model,
                               const render::Mat4& instance,
                               const std::function<bool(std::uint16_t)>& skip);

void set_node_mask(RenderModel& model, std::span<const std::uint8_t> bytes);
bool mask_has_any(const RenderModel& model);
bool model_has_skinned_part(const RenderModel& model);
std::uint32_t total_part_elements(const RenderModel& model);

// Whether the mask rule hides the part's node in state `s`; `given` stands in for
// `replacement` (the skinned draw's node list).
bool part_hidden(const RenderModel& model, std::uint16_t node, std::uint8_t s,
                 std::optional<std::span<const std::uint8_t>> given = std::nullopt);

}  // namespace kq::engine
