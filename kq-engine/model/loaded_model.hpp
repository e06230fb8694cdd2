#pragma once
// What a loader thread hands back for one model: its geometry regrouped into draw batches with
// their bounds, copies of its materials, the node masks of its two switch states, its
// collision, its pieces and its blend data. Immutable once sent; the shared parts are
// reference counted.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/model/model_pieces.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::engine {

inline constexpr std::uint16_t kUndrawnMaterialFlag = 0x800;
inline constexpr std::uint8_t kInstancedBatchCode = 3;
inline constexpr std::uint8_t kPlainBatchCode = 4;

struct LoadedDrawRange {
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  std::uint32_t material = 0;
  friend bool operator==(const LoadedDrawRange&, const LoadedDrawRange&) = default;
};

struct LoadedBatch {
  std::vector<assets::VertexElement> elements;
  std::uint32_t stride = 0;
  std::uint32_t vertex_count = 0;
  std::vector<std::uint8_t> vertex_bytes;  // stride x vertex count
  std::vector<std::uint16_t> indices;
  std::vector<LoadedDrawRange> draw_ranges;
  std::vector<std::uint16_t> instance_numbers;  // one per draw range of an instanced slot
  // Model-space slots only: what the group's `mesh_shape_triangles` gives.
  std::vector<std::uint16_t> triangles;
  std::uint16_t not_model_space = 1;
  std::uint16_t node = 0;
  Mat4 node_transform{1.0f};  // identity for model-space slots
  Vec3 centre{0, 0, 0};
  std::uint8_t code = kPlainBatchCode;
  std::optional<LoadedBounds> bounds;  // of the positions under the node transform
};

// The (texture key, flag) pairs of a model's materials.
using LoadedTextureRef = std::pair<std::uint32_t, std::uint8_t>;

struct LoadedModel {
  std::vector<LoadedBatch> batches;
  std::vector<assets::MaterialRecord> materials;
  std::vector<std::uint8_t> hidden_state0;  // 1: hidden; the blend mask merged in
  std::vector<std::uint8_t> hidden_state1;
  std::vector<std::uint32_t> ids;
  std::vector<std::uint8_t> listed_nodes;
  std::optional<ModelCollision> collision;
  std::shared_ptr<AssetStore> store;
  LoadedBounds bounds;  // of the batches shown in switch state 0; zero when none
  std::shared_ptr<const ModelPieces> pieces;
  std::shared_ptr<const assets::MixerData> blend;
};

LoadedModel build_loaded_model(std::shared_ptr<AssetStore> store, const assets::Model& model,
                               std::uint32_t first_lod);
// The model read, built, and given its collision and PHY2 piece meshes; the asset's error
// passes through unchanged.
std::expected<LoadedModel, AssetError> load_model_with_collision(const ModelBytes& asset,
                                                                 std::shared_ptr<AssetStore> store,
                                                                 std::uint32_t first_lod);
// Every material's textures in material order, each with bit 0 of its material's flags,
// repeats kept.
std::vector<LoadedTextureRef> model_texture_ref_list(const LoadedModel& model);
// Sorted by key, then flag, without repeats.
std::vector<LoadedTextureRef> model_texture_refs(const LoadedModel& model);

// Format codes 1 to 3 read 32-bit floats, 7 and 8 half floats; two components leave z at 0.
std::optional<Vec3> read_vertex_attribute(std::span<const std::uint8_t> bytes,
                                          std::uint32_t vertex, std::uint32_t stride,
                                          std::uint32_t offset, std::uint32_t format,
                                          std::uint32_t components);

// The blend entries taken as roots (ascending) and the per-node mask they give.
std::vector<std::uint32_t> blend_mask_roots(const assets::MixerData& blend);

}  // namespace kq::engine
