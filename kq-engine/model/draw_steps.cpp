#include "kq-engine/model/draw_steps.hpp"

namespace kq::engine {

std::vector<std::pair<std::uint32_t, std::uint32_t>> collect_pair_list(
    const std::optional<std::pair<std::uint32_t, std::uint32_t>>& first,
    const std::optional<std::pair<std::uint32_t, std::uint32_t>>& second,
    std::span<const std::uint32_t> layer_texture_keys) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  if (first) out.push_back(*first);
  if (second) out.push_back(*second);
  for (std::uint32_t key : layer_texture_keys) out.emplace_back(key, 0);
  return out;
}

void render_model_geometry_step(std::span<const GeometryPartRef> parts, std::span<const std::uint32_t> keys,
                                const std::unordered_set<std::uint32_t>& key_set,
                                std::vector<GeometryPartKey>& out) {
  for (const auto& p : parts) {
    const std::uint32_t key = p.geometry < keys.size() ? keys[p.geometry] : 0;
    out.push_back({p, key, key_set.contains(key)});
  }
}

std::vector<Mat4> node_world_matrices(std::span<const Mat4> nodes, const Mat4& transform) {
  std::vector<Mat4> out;
  out.reserve(nodes.size());
  for (const Mat4& n : nodes) out.push_back(transform * glm::inverse(n));
  return out;
}

}  // namespace kq::engine
