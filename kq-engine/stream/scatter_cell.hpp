#pragma once
// The small plants, stones and debris scattered over a terrain cell, turned on the asset loader
// thread into instanced batches: one mesh with its game material and the world-space matrices
// of every instance that draws it.
#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-assets/table/scatter.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-render/math.hpp"

namespace kq::engine {

class AssetStore;

inline constexpr std::uint32_t kScatterType = 0x600B904E;
inline constexpr std::uint32_t kScatterVertexSize = 32;  // position, normal, texture coordinate

struct ScatterBatch {
  std::vector<std::uint8_t> vertices;  // 32-byte vertices
  std::vector<std::uint32_t> indices;
  assets::MaterialRecord material;    // textures, name, constants, program and flags
  std::vector<render::Mat4> instances;  // world space, column order
  std::array<float, 2> fade{};
  std::uint32_t vertex_count() const { return static_cast<std::uint32_t>(vertices.size() / kScatterVertexSize); }
};

// Every scatter entry of the cell, concatenated; an entry that does not read is logged and
// skipped, a failed fetch is the error.
std::expected<std::vector<ScatterBatch>, AssetError> build_cell_scatter(AssetStore& store, std::uint32_t cell,
                                                                      const std::array<float, 3>& origin);
// The same over the entries' bytes already fetched.
std::vector<ScatterBatch> build_cell_scatter_from(const std::vector<std::vector<std::uint8_t>>& entries,
                                                 std::uint32_t cell, const std::array<float, 3>& origin);
// Appends the entry's batches, places its instances and removes (by swapping in the last
// batch) those left without instances or indices.
void scatter_cell_instances(std::vector<ScatterBatch>& out, const assets::Scatter& entry,
                            const std::array<float, 3>& origin);
ScatterBatch build_scatter_batch(const assets::ScatterMesh& mesh);

}  // namespace kq::engine
