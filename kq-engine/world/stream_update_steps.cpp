/*
 * Builds complete lists on top of the append steps of stream_steps, and turns three positions in a
 * 16-bit index list into vertex numbers above a base.
 */
#include "kq-engine/world/stream_update_steps.hpp"

#include <cmath>

namespace kq::engine {

std::vector<float> abs_list(std::span<const float> values) {
  std::vector<float> out;
  out.reserve(values.size());
  for (float v : values) out.push_back(std::fabs(v));
  return out;
}

std::vector<std::uint8_t> sea_square_vertices(std::span<const std::uint8_t> leading,
                                              std::span<const std::pair<float, float>> pairs,
                                              std::span<const std::uint8_t> trailing, float k) {
  // The step only appends, so the order of these three statements is the order of the bytes.
  std::vector<std::uint8_t> out(leading.begin(), leading.end());
  sea_square_vertex_step(out, pairs, k);
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

std::vector<std::uint32_t> widen_triangle_indices(std::vector<std::array<std::uint16_t, 3>> triangles) {
  std::vector<std::uint32_t> out;
  out.reserve(triangles.size() * 3);
  widen_triangle_index_step(out, triangles);
  return out;
}

std::array<std::uint32_t, 3> triangle_with_base(const std::array<std::uint32_t, 3>& positions,
                                                std::span<const std::uint16_t> indices, std::uint32_t base) {
  // With base 100, positions {0, 2, 1} and indices {5, 6, 7} the triangle is {105, 107, 106}.
  return {base + indices[positions[0]], base + indices[positions[1]], base + indices[positions[2]]};
}

}  // namespace kq::engine
