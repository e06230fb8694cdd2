/*
 * Turns physics records, node trees and vertex arrays into the lists that colliders and bodies are
 * built from. The PHY2 steps follow a shape or part to its body or node, filter on that, and leave
 * the making of each box to havok_part_to_collider. The geometry steps append to a list the caller
 * owns, so several meshes can be gathered into one. Ranges are half-open and most stop early at
 * the end of their list; node_owning_parts instead gives an entry for every index asked for.
 */
#include "kq-engine/physics/collision_steps.hpp"

#include <cmath>

#include "kq-assets/model/model_switches.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::engine {

std::vector<std::uint32_t> static_collider_flag_step(std::span<const assets::PhysicsBody> bodies,
                                                     std::uint32_t first, std::uint32_t end) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = first; i < end && i < bodies.size(); ++i) {
    if (!(body_fixed_marker(bodies[i]) == kFixedBodyMarker)) out.push_back(i);
  }
  return out;
}

std::vector<std::pair<std::uint32_t, std::uint16_t>> static_collider_vertex_step(
    std::span<const std::uint32_t> body_ids, const assets::PhysicsData& data,
    std::uint32_t node_count, std::span<const std::uint8_t> node_enabled) {
  std::vector<std::pair<std::uint32_t, std::uint16_t>> out;
  for (std::uint32_t id : body_ids) {
    for (std::uint32_t t = 0; t < data.shapes.size(); ++t) {
      if (assets::resolve_body_shape_ref(data, t) != id) continue;
      const std::uint32_t holder = data.shapes[t].holder;
      // A holder past the part list counts as node 0, so such a shape still passes when node 0 is
      // enabled.
      const std::uint32_t node = holder < data.parts.size() ? data.parts[holder].node : 0;
      // The 65535 test has to come before the cast: node 65536 would otherwise be stored as node
      // 0.
      if (node <= 65535 && node < node_count && node < node_enabled.size() && node_enabled[node]) {
        out.push_back({id, static_cast<std::uint16_t>(node)});
      }
      // Leaves the loop even when the node was refused, so a body gives at most one pair and may
      // give none.
      break;
    }
  }
  return out;
}

std::vector<PlacedBox> havok_parts_to_colliders(const assets::PhysicsData& data,
                                                std::uint32_t first, std::uint32_t end,
                                                std::uint32_t body) {
  std::vector<PlacedBox> out;
  for (std::uint32_t i = first; i < end && i < data.parts.size(); ++i) {
    const auto shape = data.parts[i].shape;
    if (!shape || assets::resolve_body_shape_ref(data, *shape) != body) continue;
    if (auto box = havok_part_to_collider(data, *shape, Mat4(1.0f))) out.push_back(*box);
  }
  return out;
}

std::vector<PlacedBox> havok_nodes_to_colliders(const assets::PhysicsData& data,
                                                std::uint32_t first, std::uint32_t end,
                                                std::span<const std::uint8_t> node_disabled,
                                                const assets::Model& model) {
  std::vector<PlacedBox> out;
  for (std::uint32_t i = first; i < end && i < data.parts.size(); ++i) {
    const auto shape = data.parts[i].shape;
    if (!shape || *shape >= data.shapes.size()) continue;
    const assets::PhysicsShape& s = data.shapes[*shape];
    // Only the low five bits are compared: a word of 40 (32 + 8) is layer 8 and is skipped,
    // whatever its higher bits hold.
    if ((shape_filter_word(s) & 31u) == kNoCollisionLayer) continue;
    // Two lookups are at work: the node of the shape's holder decides whether the part is
    // disabled, while the node resolved from the body places the box. A node past the disabled
    // list counts as enabled.
    const std::uint32_t node = s.holder < data.parts.size() ? data.parts[s.holder].node : 0;
    if (node < node_disabled.size() && node_disabled[node]) continue;
    // Identity remains when no node resolves or the node has no model transform; the box is still
    // built.
    Mat4 place(1.0f);
    if (const auto n = assets::resolve_body_shape(data, *shape); n && *n < 65536) {
      if (const auto m = assets::node_model_transform(model.nodes, std::uint16_t(*n))) {
        place = mat4_from_rows(*m);
      }
    }
    if (auto box = havok_part_to_collider(data, *shape, place)) out.push_back(*box);
  }
  return out;
}

std::vector<std::optional<std::uint32_t>> node_owning_parts(
    std::span<const assets::ModelNode> nodes, std::uint32_t first, std::uint32_t end,
    std::span<const std::optional<std::uint16_t>> part_nodes) {
  std::vector<std::optional<std::uint32_t>> out;
  for (std::uint32_t i = first; i < end; ++i) {
    std::optional<std::uint32_t> owner;
    std::uint32_t at = i;
    // A walk without a cycle visits at most nodes.size() nodes, so this bound cuts off only loops
    // in the parent links. With no nodes at all, no step runs and every owner is none.
    for (std::size_t step = 0; step < nodes.size() && !owner; ++step) {
      for (std::uint32_t p = 0; p < part_nodes.size(); ++p) {
        // An unbound part matches whatever node is being looked at, before any parent is tried.
        // With part_nodes {5, none}, node 7 under node 5 goes to part 1, not to part 0 through its
        // parent.
        if (!part_nodes[p] || *part_nodes[p] == at) {
          owner = p;
          break;
        }
      }
      if (owner || at >= nodes.size()) break;
      const auto parent = nodes[at].parent;
      if (!parent || *parent >= nodes.size()) break;
      at = *parent;
    }
    // Pushed even when empty, so entry k belongs to node first + k.
    out.push_back(owner);
  }
  return out;
}

std::vector<Vec3> static_collider_parts_fold(std::vector<std::uint16_t> node_list,
                                             const assets::Model& model,
                                             std::span<const Mat4> node_matrices) {
  std::vector<Vec3> out;
  for (std::uint16_t n : node_list) {
    bool skip = false;
    for (const auto& seg : model.segments) skip = skip || seg.node == n;
    for (const auto& node : model.nodes) skip = skip || node.parent == n;
    if (skip || n >= node_matrices.size()) continue;
    // glm matrices are stored by column, so column 3 is the translation. Skipped nodes leave no
    // gap, so results don't line up with node_list.
    out.push_back(Vec3(node_matrices[n][3]));
  }
  return out;
}

void triangles_near_value(std::vector<std::array<std::uint32_t, 3>> triangles,
                          std::span<const std::array<float, 4>> vertices,
                          std::optional<std::uint32_t> filter, std::uint32_t base,
                          std::vector<std::array<std::uint32_t, 3>>& out) {
  const float n = filter ? static_cast<float>(*filter) : 0.0f;
  for (const auto& t : triangles) {
    if (filter) {
      bool near = true;
      for (std::uint32_t i : t) {
        // The bounds test guards the read that follows it. For n = 2, a value of 2.4 passes and
        // 2.5 doesn't, nor would it for n = 3; a NaN fails too.
        near = near && i < vertices.size() && std::fabs(vertices[i][3] - n) < kInstanceTolerance;
      }
      if (!near) continue;
    }
    // With base 100, triangle {0, 1, 2} becomes {100, 101, 102}. Without a filter the indices
    // aren't checked against the vertices.
    out.push_back({t[0] + base, t[1] + base, t[2] + base});
  }
}

void transform_points(std::span<const Vec3> points, const Mat4& m, std::vector<Vec3>& out) {
  for (const Vec3& p : points) out.push_back(Vec3(m * glm::vec4(p, 1)));
}

void collider_vertices_step(std::span<const std::array<float, 4>> vertices, const Mat4& m,
                            std::vector<Vec3>& out) {
  // The fourth value is the one triangles_near_value filters on, not a w, so 1 takes its place and
  // the translation applies in full. Every vertex is kept, used or not, so triangle indices stay
  // valid.
  for (const auto& v : vertices) out.push_back(Vec3(m * glm::vec4(v[0], v[1], v[2], 1)));
}

std::vector<std::uint16_t> phy2_model_step(std::span<const std::uint8_t> a,
                                           std::span<const std::uint8_t> b, std::uint32_t first,
                                           std::uint32_t end) {
  std::vector<std::uint16_t> out;
  for (std::uint32_t i = first; i < end && i < a.size(); ++i) {
    // With a = {0, 1, 0} and b = {5, 5} only index 0 is listed: a[1] is set, and index 2 is past
    // the end of b.
    if (a[i] == 0 && i < b.size() && b[i] != 0) out.push_back(static_cast<std::uint16_t>(i));
  }
  return out;
}

void object_body_shapes(std::span<const Mat4> node_matrices, std::vector<Isometry>& out) {
  for (const Mat4& m : node_matrices) {
    const MatrixParts p = decompose_matrix(m);
    out.push_back(isometry_from_parts(p.rotation, p.translation));
  }
}

void object_body_parts_step(std::span<const std::optional<std::uint16_t>> parents,
                            std::span<const Mat4> node_matrices, std::uint32_t count,
                            std::uint32_t first, std::uint32_t end, std::vector<Mat4>& out) {
  for (std::uint32_t i = first; i < end && i < node_matrices.size(); ++i) {
    const auto p = i < parents.size() ? parents[i] : std::nullopt;
    // Parents are read from the input matrices, not from out, so a parent may come after its child
    // or lie outside the range. A parent moved by x = 10 and a node at x = 12 give a relative x of
    // 2.
    if (p && *p < count && *p < node_matrices.size()) {
      out.push_back(glm::inverse(node_matrices[*p]) * node_matrices[i]);
    } else {
      out.push_back(node_matrices[i]);
    }
  }
}

ContactPoint body_entry_search(std::span<const std::vector<ContactPoint>> manifolds,
                               ContactPoint initial) {
  ContactPoint best = initial;
  for (const auto& m : manifolds) {
    for (const ContactPoint& p : m) {
      // Strictly less, so a tie keeps the earlier point, the initial one included, which is also
      // the result when there are no points. Total order ranks a NaN with a clear sign bit above
      // infinity, so it can't displace a number.
      if (total_cmp(p.distance, best.distance) < 0) best = p;
    }
  }
  return best;
}

}  // namespace kq::engine
