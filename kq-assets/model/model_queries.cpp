/*
 * Answers questions about a read model without changing it: where named nodes are, how large the
 * parts on each node are, and which nodes look like wheels. measured_lod picks one level of
 * detail, and each_measured_vertex sends that level's transformed positions to the functions that
 * build boxes and radii per node. model_part_points works from those boxes and the hierarchy,
 * while the pivot lookup goes by name hash. Nothing is cached, so each call walks the nodes or
 * vertices again.
 */
#include "kq-assets/model/model_queries.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::assets {

namespace {

bool finite(const Vec3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

Vec3 translation(const Mat4& m) { return {m[3][0], m[3][1], m[3][2]}; }

// Calls f(node, point) for every measured vertex of the measured level, in segment order.
template <class F>
void each_measured_vertex(const Model& model, F&& f) {
  const auto level = measured_lod(model);
  if (!level) return;
  for (const auto& seg : model.segments) {
    // The shift binds tighter than `&`, so this tests one bit: mask 5 (binary 101) includes level
    // 2 but not level 1. measured_lod returns at most 7, the mask's last bit.
    if ((seg.lod_mask >> *level & 1u) == 0) continue;
    // Slots can still be empty when measured_lod falls back to level 0, so the measurement may
    // cover only part of the level.
    if (seg.slot >= model.slots.size() || !model.slots[seg.slot]) continue;
    const auto& slot = *model.slots[seg.slot];
    // Skinned vertices follow their bones, so the segment's node alone would not place them.
    if (slot.kind == GeometryKind::Skin) continue;
    const auto t = node_model_transform(model.nodes, seg.node);
    if (!t) continue;
    for (const auto& group : slot.groups) {
      for (const auto& e : group.declaration) {
        if (e.usage != DeclUsage::Position || e.usage_index != 0) continue;
        const auto values = read_vertex_element(group.stream(), e);
        if (!values) continue;
        for (const auto& v : *values) {
          const Vec3 p = transform_point({v[0], v[1], v[2]}, *t);
          // One infinite coordinate would stretch a node's box or radius without limit, so such
          // points are dropped.
          if (finite(p)) f(seg.node, p);
        }
      }
    }
  }
}

// The pointer is good only until the list next grows; callers update through it or append, not
// both.
template <class T>
T* find_node(std::vector<T>& list, std::uint16_t node) {
  for (auto& e : list) {
    if (e.node == node) return &e;
  }
  return nullptr;
}

// The walk begins at the parent, so without a loop a node is not its own ancestor. The step limit
// ends a walk through looped parents. `node` must be a valid index, as it is used before any
// check.
bool is_ancestor(const Model& model, std::uint16_t ancestor, std::uint16_t node) {
  std::uint32_t j = node;
  for (std::size_t steps = 0; steps <= model.nodes.size(); ++steps) {
    const auto& p = model.nodes[j].parent;
    if (!p || *p >= model.nodes.size()) return false;
    if (*p == ancestor) return true;
    j = *p;
  }
  return false;
}

}  // namespace

void debug_fmt(DebugFormatter& f, const NodeBox& b) {
  f.record("NodeBox").field("node", b.node).field("min", b.min).field("max", b.max).finish();
}

void debug_fmt(DebugFormatter& f, const WheelGroup& w) {
  f.record("WheelGroup")
      .field("nodes", w.nodes)
      .field("centre_x", w.centre_x)
      .field("hub_y", w.hub_y)
      .field("hub_z", w.hub_z)
      .field("radius", w.radius)
      .field("width", w.width)
      .finish();
}

// The first node with the hash decides: if its transform fails, later nodes of the same name are
// not tried. The 0xFFFF limit, here and in the other loops, keeps the 16-bit cast from turning
// node 65536 into 0.
std::optional<Vec3> node_position_by_hash(const Model& model, std::uint32_t name_hash) {
  for (std::size_t i = 0; i < model.nodes.size() && i <= 0xFFFF; ++i) {
    if (model.nodes[i].name_hash != name_hash) continue;
    const auto t = node_model_transform(model.nodes, static_cast<std::uint16_t>(i));
    if (!t) return std::nullopt;
    return translation(*t);
  }
  return std::nullopt;
}

// Takes the lowest complete level: if level 0 lacks geometry and level 1 has it all, the answer is
// 1. With none complete, up to 8 levels fall back to 0. Beyond 8 there is no answer, because the
// 8-bit segment masks cannot name the further levels.
std::optional<std::uint32_t> measured_lod(const Model& model) {
  const std::uint32_t k = model.info.lod_count;
  for (std::uint32_t level = 0; level < std::min<std::uint32_t>(k, 8); ++level) {
    if (lod_complete(model, level)) return level;
  }
  if (k > 8) return std::nullopt;
  return 0;
}

// The first point seeds both corners, so a box is never empty. Nodes without a measured vertex get
// no entry, and the order is that of first appearance.
std::vector<NodeBox> lod_world_positions(const Model& model) {
  std::vector<NodeBox> boxes;
  each_measured_vertex(model, [&](std::uint16_t node, const Vec3& p) {
    if (auto* b = find_node(boxes, node)) {
      for (int k = 0; k < 3; ++k) {
        b->min[k] = kq::nan_min(b->min[k], p[k]);
        b->max[k] = kq::nan_max(b->max[k], p[k]);
      }
    } else {
      boxes.push_back({node, p, p});
    }
  });
  return boxes;
}

// Measures around a line along x through (y0, z0). Each entry holds the node's greatest distance
// from that line, then how far the middle of its y and z extents lies from it. For dy from -1 to 3
// and dz of 0 these are 3 and 1; a second value near 0 means the part is centred on the line.
std::vector<NodeRadius> measure_node_parts(const Model& model, float y0, float z0) {
  struct Extent {
    std::uint16_t node;
    float r, min_dy, max_dy, min_dz, max_dz;
  };
  std::vector<Extent> parts;
  each_measured_vertex(model, [&](std::uint16_t node, const Vec3& p) {
    const float dy = p[1] - y0, dz = p[2] - z0;
    const float r = std::hypot(dy, dz);
    if (auto* e = find_node(parts, node)) {
      e->r = std::max(e->r, r);
      e->min_dy = std::min(e->min_dy, dy);
      e->max_dy = std::max(e->max_dy, dy);
      e->min_dz = std::min(e->min_dz, dz);
      e->max_dz = std::max(e->max_dz, dz);
    } else {
      parts.push_back({node, r, dy, dy, dz, dz});
    }
  });
  std::vector<NodeRadius> out;
  out.reserve(parts.size());
  for (const auto& e : parts) {
    out.push_back({e.node, e.r,
                   std::hypot((e.min_dy + e.max_dy) / 2.0f, (e.min_dz + e.max_dz) / 2.0f)});
  }
  return out;
}

// Finds wheels by shape, not by name: boxes that look like wheels are traced to a hub node, boxes
// with the same hub are merged, hubs above other hubs are dropped, and close neighbours form one
// group. A node whose transform fails counts as lying at the origin.
std::vector<WheelGroup> model_part_points(const Model& model) {
  const std::size_t n = model.nodes.size();
  std::vector<Vec3> at(n, Vec3{0, 0, 0});
  for (std::size_t i = 0; i < n && i <= 0xFFFF; ++i) {
    if (auto t = node_model_transform(model.nodes, static_cast<std::uint16_t>(i))) at[i] = translation(*t);
  }
  const auto boxes = lod_world_positions(model);
  float y_low = std::numeric_limits<float>::infinity();
  for (const auto& b : boxes) y_low = std::min(y_low, b.min[1]);

  struct Wheel {
    std::uint16_t hub;
    Vec3 min, max;
  };
  std::vector<Wheel> wheels;
  for (const auto& b : boxes) {
    const float w = b.max[0] - b.min[0], h = b.max[1] - b.min[1], d = b.max[2] - b.min[2];
    const float big = std::max(h, d);
    // The box must be narrow in x, nearly round in y and z, and close to the model's lowest point.
    // A box 0.25 wide, 0.7 high and 0.72 deep passes: 0.25 is under 0.612, the difference 0.02 is
    // under 0.108, and its bottom may lie up to 0.122 above the lowest.
    const bool candidate = w <= 0.85f * big && w >= 0.03f && big >= 0.3f &&
                           std::fabs(h - d) <= 0.15f * big && b.min[1] <= 0.1f * big + y_low + 0.05f;
    if (!candidate) continue;
    const float tol = 0.05f * big + 0.02f, hw = w / 2.0f;
    const float cx = (b.min[0] + b.max[0]) / 2.0f, cy = (b.min[1] + b.max[1]) / 2.0f,
                cz = (b.min[2] + b.max[2]) / 2.0f;
    // The hub: the last node of the first run of nodes near the box centre, walking up.
    std::optional<std::uint16_t> hub;
    std::uint32_t j = b.node;
    // The step limit ends a loop of parents, and `j < n` stops at a parent number that has no
    // node.
    for (std::size_t steps = 0; steps <= n && j < n; ++steps) {
      const Vec3& u = at[j];
      const bool inside = std::hypot(u[1] - cy, u[2] - cz) <= tol && std::fabs(u[0] - cx) <= hw + tol;
      if (inside) {
        hub = static_cast<std::uint16_t>(j);
      } else if (hub) {
        break;
      }
      const auto& p = model.nodes[j].parent;
      if (!p) break;
      j = *p;
    }
    if (!hub) continue;
    auto it = std::find_if(wheels.begin(), wheels.end(), [&](const Wheel& wh) { return wh.hub == *hub; });
    if (it == wheels.end()) {
      wheels.push_back({*hub, b.min, b.max});
    } else {
      for (int k = 0; k < 3; ++k) {
        it->min[k] = std::min(it->min[k], b.min[k]);
        it->max[k] = std::max(it->max[k], b.max[k]);
      }
    }
  }
  std::vector<Wheel> kept;
  for (const auto& w : wheels) {
    // Compares with the full list, not with `kept`, so order has no effect: of three hubs in one
    // chain only the lowest stays.
    const bool above_another = std::any_of(wheels.begin(), wheels.end(), [&](const Wheel& o) {
      return o.hub != w.hub && is_ancestor(model, w.hub, o.hub);
    });
    if (!above_another) kept.push_back(w);
  }

  std::vector<WheelGroup> groups;
  for (const auto& w : kept) {
    const float width = w.max[0] - w.min[0];
    const float r = std::max(w.max[1] - w.min[1], w.max[2] - w.min[2]) / 2.0f;
    const float cx = (w.min[0] + w.max[0]) / 2.0f;
    const float hy = at[w.hub][1], hz = at[w.hub][2];
    // Compares with the first member's hub and centre, which stay fixed while radius and width
    // grow. At radius 0.36 and width 0.25, hubs may differ by 0.036 in y and z and centres by
    // 0.125 in x, so wheels at opposite ends of an axle stay apart.
    auto g = std::find_if(groups.begin(), groups.end(), [&](const WheelGroup& G) {
      const float reach = 0.1f * std::max(r, G.radius);
      return std::fabs(G.hub_y - hy) <= reach && std::fabs(G.hub_z - hz) <= reach &&
             std::fabs(G.centre_x - cx) <= 0.5f * std::max(width, G.width);
    });
    if (g != groups.end()) {
      g->nodes.push_back(w.hub);
      g->radius = std::max(g->radius, r);
      g->width = std::max(g->width, width);
    } else {
      groups.push_back({{w.hub}, cx, hy, hz, r, width});
    }
  }
  // Hub positions are not filtered for NaN, and plain `<` would then break the ordering the sort
  // relies on; total_cmp orders every float.
  std::stable_sort(groups.begin(), groups.end(), [](const WheelGroup& a, const WheelGroup& b) {
    const auto z = kq::total_cmp(a.hub_z, b.hub_z);
    if (z != 0) return z < 0;
    return kq::total_cmp(a.centre_x, b.centre_x) < 0;
  });
  return groups;
}

std::vector<std::uint16_t> collect_vehicle_nodes(const Model& model, std::uint32_t hash_a,
                                                 std::uint32_t hash_b) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i < model.nodes.size() && i <= 0xFFFF; ++i) {
    const auto h = model.nodes[i].name_hash;
    if (h == hash_a || h == hash_b) out.push_back(static_cast<std::uint16_t>(i));
  }
  return out;
}

std::vector<PivotNodes> vehicle_node_transforms(const Model& model) {
  std::vector<PivotNodes> out;
  // The first matching node supplies the position for the whole entry; if its transform fails, the
  // entry is left out. A result with one entry may therefore be either pivot, and the axis tells
  // which: y for the first call, x for the second.
  const auto pivot = [&](std::uint32_t a, std::uint32_t b, Vec3 axis) {
    auto nodes = collect_vehicle_nodes(model, a, b);
    if (nodes.empty()) return;
    const auto t = node_model_transform(model.nodes, nodes[0]);
    if (!t) return;
    out.push_back({std::move(nodes), translation(*t), axis});
  };
  pivot(kTurretHashA, kTurretHashB, {0, 1, 0});
  pivot(kGunHashA, kGunHashB, {1, 0, 0});
  return out;
}

}  // namespace kq::assets
