/*
 * Turns a cell's raw scatter entries into batches with packed vertices, widened indices and one
 * world matrix per instance. Each entry is read separately and its batches are appended to the
 * cell's list. Runs name a mesh by its position in the entry, so instances are handed out while
 * the batches still stand in mesh order, and empty batches are dropped only afterwards.
 */
#include "kq-engine/stream/scatter_cell.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "kq-assets/model/vertex.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/world/stream_update_steps.hpp"

namespace kq::engine {

namespace {

// Writes the low byte first on any machine: 1.0f, bits 0x3F800000, becomes 00 00 80 3F.
void put_f32s(std::vector<std::uint8_t>& out, std::initializer_list<float> values) {
  for (float v : values) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

}  // namespace

ScatterBatch build_scatter_batch(const assets::ScatterMesh& mesh) {
  const assets::ScatterBatchView view = mesh.batch();
  const auto positions = assets::scatter_positions(view);
  const auto normals = assets::scatter_vertex_element(view, assets::DeclUsage::Normal);
  const auto uvs = assets::scatter_vertex_element(view, assets::DeclUsage::TexCoord);
  ScatterBatch out;
  out.vertices.reserve(positions.size() * kScatterVertexSize);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    std::array<float, 3> n{0, 1, 0};
    if (i < normals.size()) {
      const auto& e = normals[i];
      // A normal of {0, 3, 4} has length 5, so inv is 0.2 and the result {0, 0.6, 0.8}.
      const float inv = 1.0f / std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      // A zero, negative, infinite or NaN reciprocal keeps the upward normal.
      if (std::isfinite(inv) && inv > 0.0f) n = {e[0] * inv, e[1] * inv, e[2] * inv};
    }
    std::array<float, 2> uv{0, 0};
    if (i < uvs.size()) uv = {uvs[i][0], uvs[i][1]};
    const auto& p = positions[i];
    put_f32s(out.vertices, {p[0], p[1], p[2], n[0], n[1], n[2], uv[0], uv[1]});
  }
  out.indices = widen_triangle_indices(assets::scatter_indices(view));
  out.material = mesh.material;
  // These words carry float bit patterns, so they are reinterpreted, not converted.
  out.fade = {std::bit_cast<float>(mesh.info[3]), std::bit_cast<float>(mesh.info[4])};
  return out;
}

void scatter_cell_instances(std::vector<ScatterBatch>& out, const assets::Scatter& entry,
                            const std::array<float, 3>& origin) {
  // With 5 batches from earlier entries, this entry's mesh 2 is out[7].
  const std::size_t base = out.size();
  for (const auto& mesh : entry.meshes) out.push_back(build_scatter_batch(mesh));
  for (const auto& patch : entry.patches) {
    // The reader keeps ranges consistent; a range past its list still stops at the list's end.
    const std::size_t run_end = std::min<std::size_t>(std::size_t{patch.first_run} + patch.run_count, entry.runs.size());
    for (std::size_t r = patch.first_run; r < run_end; ++r) {
      const auto& run = entry.runs[r];
      const std::size_t target = base + run.mesh;
      const std::size_t inst_end =
          std::min<std::size_t>(std::size_t{run.first_instance} + run.instance_count, entry.instances.size());
      for (std::size_t k = run.first_instance; k < inst_end; ++k) {
        if (target >= out.size()) continue;
        const auto& a = entry.instances[k];
        // Squared length of the first column. The negated comparison below also rejects NaN.
        const float c2 = a[0] * a[0] + a[4] * a[4] + a[8] * a[8];
        // A collapsed first column (or a broken one) is a degenerate instance.
        if (!(c2 > 0.0f) || std::isinf(std::sqrt(c2))) continue;
        // Turns three rows of four into columns and adds both origins to the translation: 2 + 10 +
        // 100 = 112.
        render::Mat4 m = {a[0], a[4], a[8], 0,  //
                          a[1], a[5], a[9], 0,  //
                          a[2], a[6], a[10], 0,  //
                          a[3] + patch.origin[0] + origin[0], a[7] + patch.origin[1] + origin[1],
                          a[11] + patch.origin[2] + origin[2], 1};
        out[target].instances.push_back(m);
      }
    }
  }
  // The last batch fills the gap and i stays put, so the moved one is tested too. Batch order may
  // change, and batches before base are untouched.
  for (std::size_t i = base; i < out.size();) {
    if (out[i].instances.empty() || out[i].indices.empty()) {
      if (i != out.size() - 1) out[i] = std::move(out.back());
      out.pop_back();
    } else {
      ++i;
    }
  }
}

// An unreadable entry is logged and skipped, so the others still give their scatter.
std::vector<ScatterBatch> build_cell_scatter_from(const std::vector<std::vector<std::uint8_t>>& entries,
                                                 std::uint32_t cell, const std::array<float, 3>& origin) {
  std::vector<ScatterBatch> out;
  for (const auto& bytes : entries) {
    auto scatter = assets::read_scatter(bytes);
    if (!scatter) {
      log_line(kq::format("scatter in cell {:08x}: {}", cell, scatter.error()));
      continue;
    }
    scatter_cell_instances(out, *scatter, origin);
  }
  return out;
}

// Only a failed fetch is an error for the whole cell.
std::expected<std::vector<ScatterBatch>, AssetError> build_cell_scatter(AssetStore& store, std::uint32_t cell,
                                                                      const std::array<float, 3>& origin) {
  auto entries = cached_asset_bytes(store, cell, kScatterType);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return build_cell_scatter_from(*entries, cell, origin);
}

}  // namespace kq::engine
