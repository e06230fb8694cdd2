/*
 * Builds a model's collision from its physics section or, without usable shapes there, from its
 * render geometry. build_collision_parts reads the section and passes it to
 * build_collision_parts_from, which first tries to make movable pieces, then gathers one triangle
 * mesh in model space and hands it to build_mesh_shape. The pieces are attached only if that mesh
 * succeeds. Triangles and material keys travel as parallel lists until they are folded into runs,
 * so both must grow together.
 */
#include "kq-engine/physics/collision.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kq-assets/anim/physics_geometry.hpp"
#include "kq-assets/model/model_switches.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/physics/collision_steps.hpp"

namespace kq::engine {

namespace {

// Levels at or past this are rejected before the shift in segment_in_level, which keeps the shift
// count within the mask.
constexpr std::uint32_t kLodLevels = 8;

std::vector<std::uint8_t> hidden_mask(const assets::Model& model) {
  if (!model.switches) return {};
  return assets::node_visibility(*model.switches, model.nodes, 0);
}

// A node past the end of the mask counts as shown, so the empty mask of a model without switches
// hides nothing.
bool node_hidden(const std::vector<std::uint8_t>& mask, std::uint32_t node) {
  return node < mask.size() && mask[node] != 0;
}

// The node of a shape's part, node 0 when the part index is out of range.
std::uint32_t shape_part_node(const assets::PhysicsData& data, const assets::PhysicsShape& s) {
  return s.holder < data.parts.size() ? data.parts[s.holder].node : 0;
}

Mat4 node_transform_or_identity(const assets::Model& model, std::optional<std::uint32_t> node) {
  // Checked before the cast to 16 bits, where 65536 would wrap to node 0. An unresolved node is
  // treated as sitting at the model origin.
  if (!node || *node >= 65536) return Mat4(1.0f);
  const auto m = assets::node_model_transform(model.nodes, static_cast<std::uint16_t>(*node));
  return m ? mat4_from_rows(*m) : Mat4(1.0f);
}

// A stored quaternion counts only when finite and longer than 0.5.
Quat stored_rotation(const std::array<float, 4>& xyzw) {
  // The stored order is x, y, z, w, while the constructor takes w first.
  const Quat q(xyzw[3], xyzw[0], xyzw[1], xyzw[2]);
  if (!all_finite(q) || !(glm::length(q) > 0.5f)) return Quat(1, 0, 0, 0);
  return glm::normalize(q);
}

Mat4 part_transform(const assets::PhysicsData& data, std::uint32_t part) {
  if (part >= data.parts.size()) return Mat4(1.0f);
  const assets::PhysicsPart& p = data.parts[part];
  return isometry_matrix(Isometry{stored_rotation(p.rotation),
                                  Vec3(p.translation[0], p.translation[1], p.translation[2])});
}

// True when the segment is drawn at this level and its slot holds geometry; level 2 tests mask bit
// 4. Callers rely on the slot check when they dereference the slot without testing again.
bool segment_in_level(const assets::Model& model, const assets::ModelSegment& seg,
                      std::uint32_t level) {
  if (level >= kLodLevels) return false;
  if (!(seg.lod_mask & (1u << level))) return false;
  return seg.slot < model.slots.size() && model.slots[seg.slot].has_value();
}

std::optional<std::vector<assets::VertexValue>> group_positions(const assets::PrimitiveGroup& g) {
  const auto e = assets::find_vertex_element(g.declaration, assets::DeclUsage::Position, 0);
  if (!e) return std::nullopt;
  return assets::read_vertex_element(g.stream(), *e);
}

SharedShape compound_of(const std::vector<PlacedBox>& boxes) {
  std::vector<CompoundChild> children;
  children.reserve(boxes.size());
  for (const PlacedBox& b : boxes) children.push_back({b.shape, b.place});
  return make_compound_shape(std::move(children));
}

std::uint32_t material_key(const assets::MaterialRecord& m) { return m.last_value; }

struct Mesh {
  std::vector<Vec3> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  std::vector<std::uint32_t> keys;
};

// Appends the triangles of every shape that collides and whose node is shown, moved to model
// space. All of them share one material key, the model's dominant one, because it is worked out
// once for the whole model.
void phy2_mesh(const assets::Model& model, const assets::PhysicsData& data,
               const std::vector<std::uint8_t>& hidden, std::uint32_t first_lod, Mesh& mesh) {
  std::optional<std::uint32_t> key;
  for (std::uint32_t t = 0; t < data.shapes.size(); ++t) {
    const assets::PhysicsShape& s = data.shapes[t];
    // The low five bits of the filter word are the layer.
    if ((shape_filter_word(s) & 31u) == kNoCollisionLayer) continue;
    if (node_hidden(hidden, shape_part_node(data, s))) continue;
    // Applied from right to left: first the part's own placement, then the node's.
    const Mat4 place = node_transform_or_identity(model, assets::resolve_body_shape(data, t)) *
                       part_transform(data, s.holder);
    const assets::ShapeGeometry g = assets::physics_shape_geometry(s, s.radius);
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (const auto& v : g.vertices) mesh.vertices.push_back(Vec3(place * glm::vec4(v[0], v[1], v[2], 1)));
    // Worked out only when the first usable shape turns up, since it walks the render geometry.
    if (!key) key = dominant_material_key(model, first_lod);
    for (const auto& tri : g.triangles) {
      // Shape indices start at 0 for each shape, so they are moved past the vertices already
      // there: with base 8, (0, 1, 2) becomes (8, 9, 10).
      mesh.triangles.push_back({tri[0] + base, tri[1] + base, tri[2] + base});
      mesh.keys.push_back(*key);
    }
  }
}

// Appends the render triangles of one detail level, each range under its own material's key.
// Skinned slots and hidden nodes are left out.
void render_mesh(const assets::Model& model, std::uint32_t first_lod,
                 std::optional<std::uint32_t> instance, Mesh& mesh) {
  const std::uint32_t level = choose_collision_lod(model, first_lod);
  const std::vector<std::uint8_t> hidden = hidden_mask(model);
  for (const assets::ModelSegment& seg : model.segments) {
    if (!segment_in_level(model, seg, level)) continue;
    const assets::GeometrySlot& slot = *model.slots[seg.slot];
    if (slot.kind == assets::GeometryKind::Skin) continue;  // model-space geometry
    if (node_hidden(hidden, seg.node)) continue;
    const Mat4 node = node_transform_or_identity(model, seg.node);
    for (const assets::PrimitiveGroup& group : slot.groups) {
      const auto positions = group_positions(group);
      if (!positions) continue;
      const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
      // Fourth components stay beside the points for the instance test.
      std::vector<std::array<float, 4>> local;
      local.reserve(positions->size());
      for (const auto& p : *positions) {
        mesh.vertices.push_back(Vec3(node * glm::vec4(p[0], p[1], p[2], 1)));
        local.push_back(p);
      }
      for (const assets::PrimitiveRange& range : group.ranges) {
        std::uint32_t key = 0;
        // A range whose material index is out of range keeps its triangles under key 0; one with a
        // skipped flag contributes none.
        if (range.material < model.materials.size()) {
          const auto& m = model.materials[range.material];
          if (m.flags & kSkippedMaterialFlags) continue;
          key = material_key(m);
        }
        std::vector<std::array<std::uint32_t, 3>> tris;
        for (const auto& t : assets::primitive_indices(group, range)) {
          // Indices are checked while still local to the group, because after adding the base a
          // bad one could land on another group's vertex.
          if (t[0] >= local.size() || t[1] >= local.size() || t[2] >= local.size()) continue;
          tris.push_back({t[0], t[1], t[2]});
        }
        // The call below may append fewer triangles than it is given, so the growth of the list
        // decides how many keys follow: from 10 to 14 triangles adds 4 keys.
        const std::size_t before = mesh.triangles.size();
        triangles_near_value(std::move(tris), local, instance, base, mesh.triangles);
        mesh.keys.insert(mesh.keys.end(), mesh.triangles.size() - before, key);
      }
    }
  }
}

}  // namespace

float body_fixed_marker(const assets::PhysicsBody& body) { return body.matrix[0]; }
std::uint32_t shape_filter_word(const assets::PhysicsShape& shape) { return shape.raw[0]; }

// One matrix per node in node order, so the list can be indexed by node; a node without a
// transform gets the identity.
std::vector<Mat4> model_node_transforms(const assets::Model& model) {
  std::vector<Mat4> out;
  out.reserve(model.nodes.size());
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    out.push_back(node_transform_or_identity(model, static_cast<std::uint32_t>(i)));
  }
  return out;
}

std::uint32_t choose_collision_lod(const assets::Model& model, std::uint32_t first_lod) {
  // The first level is tried even when it lies past the model's count: with 3 levels and first_lod
  // 1, levels 1 and 2 are tried; with first_lod 5, only 5.
  const std::uint32_t end = std::max(model.info.lod_count, first_lod + 1);
  for (std::uint32_t level = first_lod; level < end; ++level) {
    if (assets::lod_complete(model, level)) return level;
  }
  return first_lod;
}

// Replaces a shape by the box around its vertices, placed by the part's transform and then the
// given one. The result is empty for an index out of range, a shape without vertices or a
// placement that is not finite.
std::optional<PlacedBox> havok_part_to_collider(const assets::PhysicsData& shapes,
                                                std::uint32_t shape_index, const Mat4& transform) {
  if (shape_index >= shapes.shapes.size()) return std::nullopt;
  const assets::PhysicsShape& s = shapes.shapes[shape_index];
  const assets::ShapeGeometry g = assets::physics_shape_geometry(s, s.radius);
  if (g.vertices.empty()) return std::nullopt;
  Vec3 lo(g.vertices[0][0], g.vertices[0][1], g.vertices[0][2]), hi = lo;
  for (const auto& v : g.vertices) {
    const Vec3 p(v[0], v[1], v[2]);
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  const Vec3 c = (lo + hi) * 0.5f, size = hi - lo;
  // A box shape is centred on its own origin, so the centre of the vertex bounds goes into the
  // placement.
  Mat4 offset(1.0f);
  offset[3] = glm::vec4(c, 1);
  const MatrixParts parts = decompose_matrix(transform * part_transform(shapes, s.holder) * offset);
  // A mirrored axis has a negative scale, hence the absolute value: scale -0.5 on size 4 gives
  // half extent 1. The minimum keeps flat shapes from becoming boxes of no thickness.
  const Vec3 half = glm::max(Vec3(kMinGeometryHalfExtent), glm::abs(parts.scale) * size * 0.5f);
  if (!all_finite(half) || !all_finite(parts.translation) || !all_finite(parts.rotation)) {
    return std::nullopt;
  }
  return PlacedBox{isometry_from_parts(parts.rotation, parts.translation), make_box_shape(half),
                   half};
}

// Sums triangle area per material key over the chosen level and answers the key with the largest
// sum, or 0 when no range counts. Areas are measured in each group's own space, so node scaling
// has no influence, and neither do hidden nodes.
std::uint32_t dominant_material_key(const assets::Model& model, std::uint32_t first_lod) {
  const std::uint32_t level = choose_collision_lod(model, first_lod);
  std::vector<std::pair<std::uint32_t, float>> totals;  // in order of first appearance
  for (const assets::ModelSegment& seg : model.segments) {
    if (!segment_in_level(model, seg, level)) continue;
    for (const assets::PrimitiveGroup& group : model.slots[seg.slot]->groups) {
      const auto positions = group_positions(group);
      if (!positions) continue;
      // An index past the positions reads as the origin instead of dropping the triangle.
      auto at = [&](std::uint16_t i) {
        if (i >= positions->size()) return Vec3(0);
        const auto& p = (*positions)[i];
        return Vec3(p[0], p[1], p[2]);
      };
      for (const assets::PrimitiveRange& range : group.ranges) {
        if (range.material >= model.materials.size()) continue;
        const auto& m = model.materials[range.material];
        if (m.flags & kSkippedMaterialFlags) continue;
        const std::uint32_t key = material_key(m);
        auto it = std::find_if(totals.begin(), totals.end(),
                               [&](const auto& e) { return e.first == key; });
        if (it == totals.end()) {
          totals.push_back({key, 0.0f});
          it = totals.end() - 1;
        }
        for (const auto& t : assets::primitive_indices(group, range)) {
          const Vec3 a = at(t[0]), b = at(t[1]), c = at(t[2]);
          // The cross product's length is the parallelogram's area, twice the triangle's.
          it->second += 0.5f * glm::length(glm::cross(b - a, c - a));
        }
      }
    }
  }
  std::optional<std::pair<std::uint32_t, float>> best;
  for (const auto& e : totals) {
    // Of equal totals the later key wins.
    if (!best || total_cmp(e.second, best->second) >= 0) best = e;
  }
  return best ? best->first : 0;
}

// The material run list is empty but present, and 12 is two triangles for each of six faces.
ModelCollision box_shape(const Vec3& half_extents) {
  ModelCollision c;
  c.shape = make_box_shape(glm::max(half_extents, Vec3(kMinBoxHalfExtent)));
  c.material_runs = std::make_shared<const std::vector<MaterialRun>>();
  c.triangle_count = 12;
  c.source = 0;
  return c;
}

// Turns a triangle list into a mesh shape with material runs. Triangles with an index out of range
// or a repeated corner are dropped; the result is empty when none remain, when a vertex is not
// finite or when the shape cannot be made.
std::optional<ModelCollision> build_mesh_shape(std::span<const Vec3> vertices,
                                               std::span<const std::array<std::uint32_t, 3>> triangles,
                                               std::span<const std::uint32_t> keys) {
  std::vector<std::array<std::uint32_t, 3>> kept;
  std::vector<MaterialRun> runs;
  const std::size_t n = vertices.size();
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    const auto& t = triangles[i];
    if (t[0] >= n || t[1] >= n || t[2] >= n) continue;
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    const std::uint32_t key = i < keys.size() ? keys[i] : 0;
    // A run starts at the index of its first kept triangle, not at its input index, so dropped
    // triangles do not shift later runs. Kept keys 5, 5, 7 give the runs (0, 5) and (2, 7).
    if (runs.empty() || runs.back().material != key) {
      runs.push_back({static_cast<std::uint32_t>(kept.size()), key});
    }
    kept.push_back(t);
  }
  if (kept.empty()) return std::nullopt;
  // Checks every vertex, including those no kept triangle uses, because the whole list goes into
  // the shape.
  for (const Vec3& v : vertices) {
    if (!all_finite(v)) return std::nullopt;
  }
  // When no run carries a material, the list is emptied and says the same with less.
  if (std::all_of(runs.begin(), runs.end(), [](const MaterialRun& r) { return r.material == 0; })) {
    runs.clear();
  }
  // Counted before the list is moved into the shape.
  const auto count = static_cast<std::uint32_t>(kept.size());
  SharedShape shape = make_mesh_shape(std::vector<Vec3>(vertices.begin(), vertices.end()),
                                      std::move(kept));
  if (!shape) return std::nullopt;
  ModelCollision c;
  c.shape = std::move(shape);
  c.material_runs = std::make_shared<const std::vector<MaterialRun>>(std::move(runs));
  c.triangle_count = count;
  c.source = 0;
  return c;
}

// Packs pieces with the per-node data that goes with them. A node is flagged when it or one of its
// ancestors carries a piece of kind 1, so everything below a moving node is marked along with it.
// Without pieces there is no template.
std::optional<PieceTemplate> build_static_collider_parts(std::span<const assets::ModelNode> nodes,
                                                         std::vector<PieceShape> pieces,
                                                         std::uint8_t flag,
                                                         std::vector<Mat4> node_transforms) {
  if (pieces.empty()) return std::nullopt;
  PieceTemplate t;
  t.flag = flag;
  t.node_flags.assign(nodes.size(), 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The walk up the parents ends after as many steps as there are nodes.
    std::optional<std::size_t> at = i;
    for (std::size_t step = 0; at && step <= nodes.size(); ++step) {
      const bool carries = std::any_of(pieces.begin(), pieces.end(), [&](const PieceShape& p) {
        return p.kind == 1 && p.node == *at;
      });
      if (carries) {
        t.node_flags[i] = 1;
        break;
      }
      const auto parent = nodes[*at].parent;
      // A missing or out-of-range parent ends the walk.
      at = parent && *parent < nodes.size() ? std::optional<std::size_t>(*parent) : std::nullopt;
    }
  }
  t.node_bytes.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The bytes repeat the node flags only for templates with flag 1; for flag 0 they stay 0.
    t.node_bytes[i] = flag == 1 ? std::uint8_t(t.node_flags[i] & 1u) : 0;
  }
  for (const PieceShape& p : pieces) t.total_mass += p.mass;
  t.pieces = std::move(pieces);
  t.node_transforms = std::move(node_transforms);
  return t;
}

std::optional<ModelCollision> build_collision_parts(const assets::Model& model,
                                                    std::optional<assets::Bytes> phy2,
                                                    std::uint32_t first_lod,
                                                    std::optional<std::uint32_t> instance) {
  std::optional<assets::PhysicsData> data;
  if (phy2) {
    auto read = assets::read_physics_shapes(*phy2);
    // An unreadable section counts as none; the render geometry serves instead.
    if (read) data = std::move(*read);
  }
  return build_collision_parts_from(model, data ? &*data : nullptr, first_lod, instance);
}

// Makes the mesh and, where it can, movable pieces. Pieces come from the section's movable bodies
// if possible; otherwise one box around the finished mesh takes their place. Asking for an
// instance turns both kinds of pieces off. The source is 0 when the mesh came from physics shapes
// and 1 when it came from render geometry.
std::optional<ModelCollision> build_collision_parts_from(const assets::Model& model,
                                                         const assets::PhysicsData* phy2,
                                                         std::uint32_t first_lod,
                                                         std::optional<std::uint32_t> instance) {
  std::optional<PieceTemplate> body_pieces;
  Mesh mesh;
  std::uint8_t source = 1;
  const std::vector<std::uint8_t> hidden = hidden_mask(model);

  if (phy2 && !instance) {
    const std::vector<std::uint32_t> movable =
        static_collider_flag_step(phy2->bodies, 0, static_cast<std::uint32_t>(phy2->bodies.size()));
    const Vec3 lo(model.info.box_min[0], model.info.box_min[1], model.info.box_min[2]);
    const Vec3 hi(model.info.box_max[0], model.info.box_max[1], model.info.box_max[2]);
    const float diagonal = glm::length(hi - lo);
    // Models larger than the limit get no pieces from their bodies.
    if (!movable.empty() && diagonal <= kMaxPieceDiagonal) {
      std::vector<Mat4> transforms = model_node_transforms(model);
      std::vector<PieceShape> pieces;
      bool paired = false;
      for (std::uint32_t b : movable) {
        const auto part = std::find_if(phy2->parts.begin(), phy2->parts.end(),
                                       [&](const assets::PhysicsPart& p) { return p.body == b; });
        if (part == phy2->parts.end()) continue;
        const std::uint32_t node = part->node;
        // Only a body on a node hidden in the default state becomes a separate piece. The range
        // checks come first because the node indexes the transforms below and is stored in 16
        // bits.
        if (node >= 65536 || node >= model.nodes.size() || !node_hidden(hidden, node)) continue;
        // Set before the checks that follow, so a hidden body that yields no boxes still rules out
        // the single whole piece below. If no piece results at all, the template is empty and the
        // bounding box at the end may serve.
        paired = true;
        const Mat4 inverse = glm::inverse(transforms[node]);
        // A node matrix that cannot be inverted gives values that are not finite, and its body is
        // passed over.
        if (!all_finite(inverse)) continue;
        std::vector<PlacedBox> boxes;
        for (std::uint32_t t = 0; t < phy2->shapes.size(); ++t) {
          if (assets::resolve_body_shape_ref(*phy2, t) != b) continue;
          if (auto box = havok_part_to_collider(*phy2, t, Mat4(1.0f))) boxes.push_back(*box);
        }
        if (boxes.empty()) continue;
        pieces.push_back(PieceShape{1, static_cast<std::uint16_t>(node), compound_of(boxes),
                                    clamp_piece_mass(phy2->bodies[b].mass), inverse});
      }
      if (paired) {
        body_pieces = build_static_collider_parts(model.nodes, std::move(pieces), 1, transforms);
      } else {
        // No body sits on a hidden node, so all visible colliding shapes together form one piece.
        // It has kind 0 and flag 0, so no node is marked.
        std::vector<PlacedBox> boxes;
        for (std::uint32_t t = 0; t < phy2->shapes.size(); ++t) {
          const assets::PhysicsShape& s = phy2->shapes[t];
          if ((shape_filter_word(s) & 31u) == kNoCollisionLayer) continue;
          if (node_hidden(hidden, shape_part_node(*phy2, s))) continue;
          const Mat4 place = node_transform_or_identity(model, assets::resolve_body_shape(*phy2, t));
          if (auto box = havok_part_to_collider(*phy2, t, place)) boxes.push_back(*box);
        }
        if (!boxes.empty()) {
          float total = 0;
          // Each mass is clamped before the sum, and the total is clamped again, so one extreme
          // body cannot dominate and the whole stays within the same limits.
          for (std::uint32_t b : movable) total += clamp_piece_mass(phy2->bodies[b].mass);
          std::vector<PieceShape> whole;
          whole.push_back(PieceShape{0, 0, compound_of(boxes), clamp_piece_mass(total), Mat4(1.0f)});
          body_pieces = build_static_collider_parts(model.nodes, std::move(whole), 0, transforms);
        }
      }
    }
  }

  // Having shapes at all is enough to choose the physics section. If each of them is then filtered
  // out, the mesh stays empty and the result is empty too; render geometry is not tried.
  if (phy2 && !phy2->shapes.empty()) {
    source = 0;
    phy2_mesh(model, *phy2, hidden, first_lod, mesh);
  } else {
    render_mesh(model, first_lod, instance, mesh);
  }

  auto built = build_mesh_shape(mesh.vertices, mesh.triangles, mesh.keys);
  if (!built) return std::nullopt;  // any body pieces go with it
  built->source = source;
  if (body_pieces) {
    built->body_pieces = std::make_shared<const PieceTemplate>(std::move(*body_pieces));
  } else if (!instance) {
    // Without body pieces, the bounds of the finished mesh become a single box piece with a fixed
    // mass, under the same size limit as above.
    const auto [lo, hi] = shape_local_bounds(*built->shape);
    const float diagonal = glm::length(hi - lo);
    if (std::isfinite(diagonal) && diagonal <= kMaxPieceDiagonal) {
      // The minimum gives a flat mesh some thickness: bounds of height 0 get the smallest half
      // extent on that axis.
      const Vec3 half = glm::max(Vec3(kMinGeometryHalfExtent), (hi - lo) * 0.5f);
      const PlacedBox box{Isometry{Quat(1, 0, 0, 0), (lo + hi) * 0.5f}, make_box_shape(half), half};
      std::vector<PieceShape> pieces;
      pieces.push_back(PieceShape{0, 0, compound_of({box}), kBoxPieceMass, Mat4(1.0f)});
      if (auto t = build_static_collider_parts(model.nodes, std::move(pieces), 0,
                                               model_node_transforms(model))) {
        built->box_pieces = std::make_shared<const PieceTemplate>(std::move(*t));
      }
    }
  }
  return built;
}

Mat4 phy2_part_transform(const assets::PhysicsData& data, std::uint32_t part) {
  return part_transform(data, part);
}

}  // namespace kq::engine
