/*
 * Builds one box collider for each switchable node that has usable geometry, and collects anchor
 * points from shown nodes that have none. Vertices of the chosen level of detail are gathered into
 * a box per owning node, in that node's space; the boxes then become compound shapes with a mass,
 * and build_static_collider_parts joins them into the template. No switches, no switchable nodes
 * or a failed build gives no result.
 */
#include "kq-engine/model/switch_pieces.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "kq-assets/model/model_switches.hpp"
#include "kq-engine/model/model_geometry_walk.hpp"

namespace kq::engine {

namespace {

// Starts inside out, so the first vertex sets both corners and a box that got none is recognisable
// by min exceeding max.
struct Box {
  Vec3 min{3.4028235e38f};
  Vec3 max{-3.4028235e38f};
};

// The segment's node or its nearest ancestor that is switchable.
std::optional<std::uint16_t> switchable_above(const assets::Model& model,
                                              const std::vector<std::uint16_t>& switchable,
                                              std::uint16_t node) {
  std::uint32_t at = node;
  // The step limit ends the climb even if the parent links form a loop.
  for (std::size_t step = 0; step < model.nodes.size(); ++step) {
    if (at >= model.nodes.size()) return std::nullopt;
    if (std::binary_search(switchable.begin(), switchable.end(), static_cast<std::uint16_t>(at))) {
      return static_cast<std::uint16_t>(at);
    }
    const auto& p = model.nodes[at].parent;
    if (!p) return std::nullopt;
    at = *p;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SwitchPieces> build_switch_pieces(const assets::Model& model, std::uint32_t first_lod) {
  if (!model.switches) return std::nullopt;
  // The order matters: switchable_above uses a binary search on this list.
  const std::vector<std::uint16_t> switchable =
      assets::node_visibility_pair(*model.switches, model.nodes);  // ascending
  if (switchable.empty()) return std::nullopt;
  const std::uint32_t level = choose_collision_lod(model, first_lod);
  std::vector<Mat4> transforms = model_node_transforms(model);

  std::map<std::uint16_t, Box> boxes;
  for (const assets::ModelSegment& seg : model.segments) {
    if (!segment_in_lod(model, seg, level)) continue;
    const assets::GeometrySlot& slot = *model.slots[seg.slot];
    if (slot.kind == assets::GeometryKind::Skin) continue;  // model-space geometry
    const auto owner = switchable_above(model, switchable, seg.node);
    if (!owner || seg.node >= transforms.size()) continue;
    // Takes vertices from the segment's node into the owner's space, so the box does not depend on
    // where the owner stands in the model.
    const Mat4 local = glm::inverse(transforms[*owner]) * transforms[seg.node];
    Box& box = boxes[*owner];
    for (const assets::PrimitiveGroup& group : slot.groups) {
      const auto positions = primitive_group_positions(group);
      if (!positions) continue;
      for (const auto& p : *positions) {
        const Vec3 v(local * glm::vec4(p[0], p[1], p[2], 1.0f));
        box.min = glm::min(box.min, v);
        box.max = glm::max(box.max, v);
      }
    }
  }

  std::vector<PieceShape> pieces;
  for (std::uint16_t u : switchable) {
    const auto it = boxes.find(u);
    if (it == boxes.end()) continue;
    const Mat4 inverse = glm::inverse(transforms[u]);
    const Box& b = it->second;
    const Vec3 size = b.max - b.min;
    // Drops empty boxes, sizes that overflowed and nodes whose transform has no finite inverse.
    if (!all_finite(inverse) || b.min.x > b.max.x || b.min.y > b.max.y || b.min.z > b.max.z ||
        !all_finite(size)) {
      continue;
    }
    // Flat geometry has zero size along an axis, so each half extent is raised to the minimum.
    const Vec3 half = glm::max(Vec3(kMinGeometryHalfExtent), size * 0.5f);
    const Vec3 centre = (b.min + b.max) * 0.5f;
    SharedShape compound =
        make_compound_shape({CompoundChild{make_box_shape(half), Isometry{Quat(1, 0, 0, 0), centre}}});
    // Eight times the product of the half extents is the full volume: halves of 1, 2 and 0.5 give
    // 8, which is then scaled by the density and clamped.
    const float mass = clamp_piece_mass(8.0f * half.x * half.y * half.z * kSwitchPieceDensity);
    pieces.push_back(PieceShape{1, u, std::move(compound), mass, inverse});
  }
  auto built = build_static_collider_parts(model.nodes, std::move(pieces), 1, transforms);
  if (!built) return std::nullopt;

  SwitchPieces out;
  out.piece_template = std::move(*built);
  for (std::uint16_t k : assets::shown_node_hashes(*model.switches, switchable)) {
    if (k >= model.nodes.size()) continue;
    // Segments of every level of detail count here, not just the chosen one.
    const bool has_geometry = std::any_of(model.segments.begin(), model.segments.end(),
                                          [&](const assets::ModelSegment& s) { return s.node == k; });
    const bool has_child = std::any_of(model.nodes.begin(), model.nodes.end(),
                                       [&](const assets::ModelNode& n) { return n.parent == k; });
    if (has_geometry || has_child) continue;
    // Column 3 of the matrix is the node's translation, so an anchor is its origin in model space.
    out.anchors.push_back(Vec3(transforms[k][3]));
  }
  return out;
}

}  // namespace kq::engine
