/*
 * Decides which streamed cells are dropped and packs vertex and index lists. Both far tests look a
 * key up in the same grid, treat a key the grid lacks as far, and otherwise compare the distance
 * to the cell's square with a limit. The two list steps append to the caller's vector and keep
 * what it already holds.
 */
#include "kq-engine/world/stream_steps.hpp"

#include <bit>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::engine {

float cell_box_distance(const Vec3f& centre, float x, float z) {
  // A coordinate that is not a number leaves that axis at 0 rather than poisoning the distance.
  const float dx = nan_max(std::fabs(x - centre[0]) - 200.0f, 0.0f);
  // With the centre at 0, 0, the point x 500, z 100 gives dx 300, dz 0 and distance 300.
  const float dz = nan_max(std::fabs(z - centre[2]) - 200.0f, 0.0f);
  return std::sqrt(dx * dx + dz * dz);
}

bool is_far_loaded_cell(const std::unordered_set<std::uint32_t>& near_cells, const CellGrid& grid, float camera_x,
                        float camera_z, float limit, std::uint32_t key) {
  // A near cell is kept even when the grid lacks its key.
  if (near_cells.contains(key)) return false;
  auto it = grid.find(key);
  return it == grid.end() || cell_box_distance(it->second, camera_x, camera_z) > limit;
}

bool is_far_placed_foliage(const CellGrid& grid, float camera_x, float camera_z, float radius, std::uint32_t key) {
  auto it = grid.find(key);
  return it == grid.end() || cell_box_distance(it->second, camera_x, camera_z) > radius + 100.0f;
}

void sea_square_vertex_step(std::vector<std::uint8_t>& out, std::span<const std::pair<float, float>> pairs, float k) {
  out.reserve(out.size() + pairs.size() * 32);
  for (const auto& [a, b] : pairs) {
    for (float v : {a, k, b, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) {
      const auto w = std::bit_cast<std::uint32_t>(v);
      // Low byte first: 1.0f, bits 0x3F800000, goes out as 00 00 80 3F.
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
  }
}

void widen_triangle_index_step(std::vector<std::uint32_t>& out, std::span<const std::array<std::uint16_t, 3>> triangles) {
  out.reserve(out.size() + triangles.size() * 3);
  for (const auto& t : triangles) out.insert(out.end(), {t[0], t[1], t[2]});
}

}  // namespace kq::engine
