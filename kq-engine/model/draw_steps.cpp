/*
 * Turns model records into the flat lists that drawing works from, each function being a separate
 * step without shared state. Inputs are only read; results come back by value, except that
 * render_model_geometry_step appends to the caller's list. Output order follows input order, so
 * entries can be matched to their parts, nodes or groups by position.
 */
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
    // A geometry past the key list gets key 0, and that 0 is still looked up in the set, so the
    // flag can be true for it.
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

std::vector<std::uint32_t> render_geometry_filter(const DrawModelSource& model, const MaterialTint& tint) {
  std::vector<std::uint32_t> out;
  for (const auto& g : model.geometries) {
    for (const auto& grp : g.groups) {
      if (material_is_tinted(model.materials, grp.material, tint)) out.push_back(grp.material);
    }
  }
  return out;
}

std::vector<std::array<float, 2>> render_geometry_uv_step(std::span<const GeometryGroup> groups,
                                                          std::span<const GameMaterial> materials,
                                                          const DrawGeometry& mesh) {
  std::vector<std::array<float, 2>> out;
  out.reserve(groups.size());
  for (const auto& grp : groups) {
    // A material index past the list counts as not flowing. The group still gets its (0, 0) entry,
    // which keeps the result as long as the group list.
    const bool flows = grp.material < materials.size() && (materials[grp.material].flags & 0x8) != 0;
    out.push_back(flows ? gather_position_uv(mesh, grp.first, grp.count) : std::array<float, 2>{0, 0});
  }
  return out;
}

std::vector<ColliderPart> instance_node_matrices(std::span<const ColliderPart> parts) {
  return {parts.begin(), parts.end()};
}

std::vector<PieceMesh> collision_mesh_copy(std::span<const PieceMesh> meshes) {
  return {meshes.begin(), meshes.end()};
}

}  // namespace kq::engine
