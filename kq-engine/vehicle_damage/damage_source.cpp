/*
 * Collects what damage code needs from a loaded model into one DamageSource, or nothing when no
 * switch state has an entry. The switch groups and nodes are copied, then each node gets a model
 * matrix, and only then are the part boxes built, since they push node corners through those
 * matrices. Matrix k belongs to node k and box i to switch group i, so the lists must stay in
 * step.
 */
#include "kq-engine/vehicle_damage/damage_source.hpp"

#include <algorithm>
#include <limits>

namespace kq::engine {

std::vector<assets::SwitchGroup> clone_collision_shapes(
    std::span<const assets::SwitchGroup> groups) {
  return {groups.begin(), groups.end()};
}

bool node_is_under(std::span<const assets::ModelNode> nodes, std::uint32_t node,
                   std::uint32_t ancestor) {
  if (node >= nodes.size()) return false;
  std::uint32_t j = node;
  // A chain without a cycle visits at most nodes.size() nodes, so a parent cycle runs out of steps
  // here and ends as false.
  for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
    if (j == ancestor) return true;
    const auto& p = nodes[j].parent;
    if (!p || *p >= nodes.size()) return false;
    j = *p;
  }
  return false;
}

std::vector<PartBox> vehicle_damage_parts(std::span<const std::optional<std::uint16_t>> part_nodes,
                                          std::span<const assets::ModelNode> nodes,
                                          std::span<const Mat4> node_matrices) {
  std::vector<PartBox> out;
  out.reserve(part_nodes.size());
  for (const auto& part : part_nodes) {
    PartBox box;
    if (part && !nodes.empty()) {
      constexpr float big = std::numeric_limits<float>::max();
      // Inverted bounds let the first corner replace both; they reach the box only once a node has
      // contributed.
      Vec3 lo(big), hi(-big);
      for (std::uint32_t k = 0; k < nodes.size(); ++k) {
        if (!node_is_under(nodes, k, *part)) continue;
        const auto& n = nodes[k];
        const Vec3 a(n.box_min[0], n.box_min[1], n.box_min[2]);
        const Vec3 b(n.box_max[0], n.box_max[1], n.box_max[2]);
        const Vec3 d = b - a;
        // Compares the squared diagonal, so a box under about 0.001 across is skipped; the negated
        // test also rejects NaN extents.
        if (!(glm::dot(d, d) >= 1e-6f)) continue;
        const Mat4 m = k < node_matrices.size() ? node_matrices[k] : Mat4(1.0f);
        for (int c = 0; c < 8; ++c) {
          // The bits of c pick the corner: c = 5 (binary 101) takes b.x, a.y and b.z.
          const Vec3 corner((c & 1) ? b.x : a.x, (c & 2) ? b.y : a.y, (c & 4) ? b.z : a.z);
          const Vec3 p = Vec3(m * glm::vec4(corner, 1.0f));
          lo = glm::min(lo, p);
          hi = glm::max(hi, p);
        }
        box.present = 1;
      }
      if (box.present) {
        box.min = lo;
        box.max = hi;
      }
    }
    // Pushed even when absent, so box indices still match part indices.
    out.push_back(box);
  }
  return out;
}

std::optional<DamageSource> build_damage_source(const assets::Model& model) {
  if (!model.switches) return std::nullopt;
  const auto& groups = model.switches->groups;
  const bool lists_a_node =
      std::any_of(groups.begin(), groups.end(), [](const assets::SwitchGroup& g) {
        return std::any_of(g.states.begin(), g.states.end(),
                           [](const assets::SwitchState& s) { return !s.entries.empty(); });
      });
  if (!lists_a_node) return std::nullopt;
  DamageSource src;
  src.switches = *model.switches;
  src.switches.groups = clone_collision_shapes(groups);
  src.nodes = model.nodes;
  src.node_matrices.reserve(model.nodes.size());
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    // Node indices are 16 bits wide; without this test node 65536 would wrap to 0 and take that
    // node's transform.
    const auto t = i <= 0xFFFF
                       ? assets::node_model_transform(model.nodes, static_cast<std::uint16_t>(i))
                       : std::nullopt;
    src.node_matrices.push_back(t ? mat4_from_rows(*t) : Mat4(1.0f));
  }
  std::vector<std::optional<std::uint16_t>> part_nodes;
  for (const auto& g : groups) {
    part_nodes.push_back(g.has_node ? std::optional<std::uint16_t>(g.node) : std::nullopt);
  }
  src.part_boxes = vehicle_damage_parts(part_nodes, src.nodes, src.node_matrices);
  return src;
}

}  // namespace kq::engine
