/*
 * Works out what a model loses when its switch groups change, and builds collision from what is
 * left. build_model_pieces records the removed nodes and their bounds per group, and the lookups
 * below map a node or name hash back to a group from that record. phy2_piece_meshes separately
 * gives the physics shapes as model-space meshes. visible_parts_collision_mesh joins the piece
 * meshes still standing; build_model_pieces leaves that list empty, so it must be filled before
 * the call.
 */
#include "kq-engine/model/model_pieces.hpp"

#include <algorithm>

#include "kq-assets/anim/physics.hpp"
#include "kq-assets/anim/physics_geometry.hpp"
#include "kq-assets/model/model_switches.hpp"
#include "kq-engine/world/node_switch_flags.hpp"

namespace kq::engine {

namespace {

std::vector<std::optional<std::uint16_t>> parents_of(std::span<const assets::ModelNode> nodes) {
  std::vector<std::optional<std::uint16_t>> out;
  out.reserve(nodes.size());
  for (const auto& n : nodes) out.push_back(n.parent);
  return out;
}

}  // namespace

std::optional<ModelPieces> build_model_pieces(const assets::Model& model,
                                              std::span<const std::optional<LoadedBounds>> node_bounds) {
  if (!model.switches || model.switches->groups.size() <= 1 || model.nodes.empty()) {
    return std::nullopt;
  }
  const assets::ModelSwitches& sw = *model.switches;
  const auto n = static_cast<std::uint32_t>(model.nodes.size());
  ModelPieces p;
  p.switches = sw;
  p.node_parents = parents_of(model.nodes);
  for (const auto& node : model.nodes) p.node_hashes.push_back(node.name_hash);
  // Nodes already hidden in state 0 are kept out of the lists below, since turning a group over
  // takes nothing visible away there.
  const std::vector<std::uint8_t> state0 = assets::node_visibility(sw, model.nodes, 0);
  std::uint32_t found_groups = 0;
  for (std::uint32_t g = 0; g < sw.groups.size(); ++g) {
    const std::vector<std::uint8_t> alone = node_flags_from_switch_list(sw, p.node_parents, n, g);
    std::vector<std::uint16_t> removed;
    GroupBounds bounds;
    // The second limit keeps the node number within the 16 bits it is stored in. A node past the
    // end of the state 0 mask counts as shown, while one past the end of the group's flags counts
    // as not removed.
    for (std::uint32_t i = 0; i < n && i <= 0xFFFF; ++i) {
      const bool shown0 = i >= state0.size() || state0[i] == 0;
      if (!shown0 || i >= alone.size() || alone[i] == 0) continue;
      removed.push_back(static_cast<std::uint16_t>(i));
      // A node without bounds still belongs to the removed list; it just adds nothing to the
      // group's box.
      if (i >= node_bounds.size() || !node_bounds[i]) continue;
      // The first box is taken as it is. Growing from the zero default would pull the origin into
      // the bounds of a group that lies far from it.
      if (!bounds.found) {
        bounds.min = node_bounds[i]->min;
        bounds.max = node_bounds[i]->max;
      } else {
        bounds.min = glm::min(bounds.min, node_bounds[i]->min);
        bounds.max = glm::max(bounds.max, node_bounds[i]->max);
      }
      bounds.found = 1;
    }
    // The flag is 0 or 1, so the sum is the number of groups with geometry. Groups without any
    // still get their entries, which keeps both lists indexed by group number.
    found_groups += bounds.found;
    p.removed_nodes.push_back(std::move(removed));
    p.group_bounds.push_back(bounds);
  }
  if (found_groups <= 1) return std::nullopt;
  return p;
}

std::vector<NodePieceMesh> phy2_piece_meshes(const assets::Model& model,
                                             std::optional<assets::Bytes> phy2) {
  if (!phy2) return {};
  auto data = assets::read_physics_shapes(*phy2);
  if (!data) return {};
  // Without switches the mask stays empty, and the visibility test below then drops no shape.
  const std::vector<std::uint8_t> hidden =
      model.switches ? assets::node_visibility(*model.switches, model.nodes, 0)
                     : std::vector<std::uint8_t>{};
  std::vector<NodePieceMesh> out;
  for (std::uint32_t t = 0; t < data->shapes.size(); ++t) {
    const assets::PhysicsShape& s = data->shapes[t];
    if ((shape_filter_word(s) & 31u) == kNoCollisionLayer) continue;
    // Visibility is judged by the node of the part that holds the shape, with node 0 standing in
    // for a holder outside the list. The mesh is filed under the node that resolve_body_shape
    // gives, which is looked up separately.
    const std::uint32_t part_node = s.holder < data->parts.size() ? data->parts[s.holder].node : 0;
    if (part_node < hidden.size() && hidden[part_node] != 0) continue;
    const auto node = assets::resolve_body_shape(*data, t);
    if (!node || *node >= 65536) continue;
    const auto m = assets::node_model_transform(model.nodes, static_cast<std::uint16_t>(*node));
    // The part's own transform acts first and the node's then carries the result into model space.
    // When the node has no transform, the identity leaves only the part's placement.
    const Mat4 place = (m ? mat4_from_rows(*m) : Mat4(1.0f)) * phy2_part_transform(*data, s.holder);
    const assets::ShapeGeometry g = assets::physics_shape_geometry(s, s.radius);
    NodePieceMesh mesh;
    mesh.node = static_cast<std::uint16_t>(*node);
    mesh.vertices.reserve(g.vertices.size());
    for (const auto& v : g.vertices) mesh.vertices.push_back(Vec3(place * glm::vec4(v[0], v[1], v[2], 1)));
    mesh.triangles = g.triangles;
    out.push_back(std::move(mesh));
  }
  return out;
}

// Looks for the node itself in the removed lists, then climbs parent by parent, so the nearest
// listed ancestor decides. With lists {4} and {7}, node 9 under parent 7 gives group 1. If several
// groups list the same node, the lowest group number wins.
std::optional<std::uint32_t> removing_group_of(const ModelPieces& pieces, std::uint16_t node) {
  if (pieces.removed_nodes.empty()) return std::nullopt;
  const std::size_t count = pieces.node_parents.size();
  std::uint32_t at = node;
  // A chain without a loop has at most as many nodes as the model, so this bound changes no valid
  // answer and ends the walk when the parents form a cycle.
  for (std::size_t round = 0; round <= count; ++round) {
    for (std::uint32_t g = 0; g < pieces.removed_nodes.size(); ++g) {
      const auto& r = pieces.removed_nodes[g];
      if (std::find(r.begin(), r.end(), at) != r.end()) return g;
    }
    if (at >= count || !pieces.node_parents[at]) return std::nullopt;
    at = *pieces.node_parents[at];
  }
  return std::nullopt;
}

// When several nodes share the hash, the first one in node order is used.
std::optional<std::uint32_t> switch_group_of_node_hash(const ModelPieces& pieces, std::uint32_t hash) {
  const auto it = std::find(pieces.node_hashes.begin(), pieces.node_hashes.end(), hash);
  if (it == pieces.node_hashes.end()) return std::nullopt;
  const auto node = static_cast<std::size_t>(it - pieces.node_hashes.begin());
  if (node > 0xFFFF) return std::nullopt;
  const auto g = assets::find_switch_group(pieces.switches, static_cast<std::uint16_t>(node));
  if (!g) return std::nullopt;
  return static_cast<std::uint32_t>(*g);
}

std::vector<std::uint8_t> model_node_flags_by_switches(const ModelPieces& pieces,
                                                       std::span<const std::uint8_t> switch_bytes) {
  return node_flags_from_switches(pieces.switches, pieces.node_parents,
                                  static_cast<std::uint32_t>(pieces.node_parents.size()), switch_bytes);
}

std::optional<ModelCollision> visible_parts_collision_mesh(const ModelPieces& pieces,
                                                           std::span<const std::uint8_t> broken) {
  std::vector<Vec3> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (const PieceMesh& m : pieces.piece_meshes) {
    // A group number past the end of the broken bytes counts as standing, so a short or empty span
    // keeps those meshes.
    if (m.group && *m.group < broken.size() && broken[*m.group] != 0) continue;
    // Triangles index their own mesh's vertices, so they are shifted by what is already in the
    // joined list: after a mesh of 8 vertices, triangle 0 1 2 becomes 8 9 10.
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), m.vertices.begin(), m.vertices.end());
    for (const auto& t : m.triangles) triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
  }
  return build_mesh_shape(vertices, triangles, {});
}

}  // namespace kq::engine
