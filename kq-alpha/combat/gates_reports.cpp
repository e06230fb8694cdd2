/*
 * Answers questions about a gate and its debris by comparing the placed props and their templates
 * with the bodies in the physics world, changing neither. Debris questions go through one pairing
 * step that matches each collider part with its starting matrix and its body. Movement is then the
 * distance between the part's corner centres at the start and now. Box questions use the
 * template's box and the prop's placement instead, so they need no debris.
 */
#include "kq-alpha/combat/gates_reports.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_queries.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::combat {

namespace {

using props::Mat4;
using PVec3 = props::Vec3;

// A piece of a gate's debris walked in step with its part and the part's start matrix.
struct Piece {
  // Points into the template's own part list, so a Piece must not outlive the props state it came
  // from.
  const engine::ColliderPart* part;
  Mat4 start;
  std::uint32_t body;
};

// Parts, start matrices and bodies are matched by index and cut to the shortest list: 12 parts
// with 10 bodies give 10 pieces. The result is empty when the gate isn't placed, its template has
// no piece colliders, or it has no debris entry.
std::optional<std::vector<Piece>> gate_pieces(const props::PropsState& props, std::uint32_t gate) {
  const auto p = props.placed.find(gate);
  if (p == props.placed.end() || props.templates.empty()) return std::nullopt;
  const props::BuiltTemplate* t = props::built_template_of(props, gate);
  const auto debris = props.debris.find(gate);
  if (!t || !t->piece_colliders || debris == props.debris.end()) return std::nullopt;
  const auto& set = t->piece_colliders->parts;
  const std::vector<Mat4> starts = engine::part_world_matrices(set, props::prop_transform(p->second));
  const std::size_t n = std::min({set.parts.size(), starts.size(), debris->second.size()});
  std::vector<Piece> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({&set.parts[i], starts[i], debris->second[i]});
  return out;
}

// The divisor is fixed, so this holds only for boxes of eight corners.
PVec3 centre_of(const props::Corners& c) {
  PVec3 sum{0, 0, 0};
  for (const PVec3& p : c) sum = props::add(sum, p);
  return props::scale(sum, 1.0f / 8);
}

std::int32_t node_of(const engine::ColliderPart& part) { return part.node ? static_cast<std::int32_t>(*part.node) : -1; }

// Unit length matters: debris_report takes the dot product of two of these as the cosine of half
// the angle between them.
engine::Quat rotation_of(const engine::Mat4& m) { return glm::normalize(glm::quat_cast(glm::mat3(m))); }

// The overlap of [a0, a1] and [b0, b1], floored at 0.01 m.
float overlap(float a0, float a1, float b0, float b1) { return std::max(std::min(a1, b1) - std::max(a0, b0), 0.01f); }

}  // namespace

// Takes the middle of the template box's top face, then rotates it before adding the position, as
// the box is given around the prop's origin. On a leaning prop this is not its highest point.
std::optional<engine::Vec3> prop_top_point(const props::PropsState& props, std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end() || props.templates.empty()) return std::nullopt;
  const props::BuiltTemplate* t = props::built_template_of(props, id);
  if (!t) return std::nullopt;
  const PVec3 top{(t->box_min[0] + t->box_max[0]) / 2, t->box_max[1], (t->box_min[2] + t->box_max[2]) / 2};
  return props::to_glm(props::add(props::rotate(p->second.rotation, top), p->second.position));
}

std::vector<InTheWay> props_in_the_way(const props::PropsState& props, const engine::PhysicsWorld& physics,
                                       std::uint32_t gate) {
  std::vector<std::pair<float, InTheWay>> found;
  const auto gate_box = props::prop_oriented_box(props, gate);
  if (!gate_box) return {};
  // Both boxes are compared through their bounds along the world axes, so a turned prop counts
  // with more room than it fills.
  const auto [g0, g1] = props::oriented_box_bounds(gate_box->matrix, gate_box->min, gate_box->max);
  for (const auto& [id, placement] : props.placed) {
    if (id == gate) continue;
    const auto box = props::prop_oriented_box(props, id);
    if (!box) continue;
    const auto [b0, b1] = props::oriented_box_bounds(box->matrix, box->min, box->max);
    bool overlaps = true;
    for (int a = 0; a < 3; ++a) overlaps = overlaps && std::max(b0[a], g0[a]) < std::min(b1[a], g1[a]);
    if (!overlaps) continue;
    const PVec3 size = props::sub(b1, b0);
    // Sides are floored at 0.01 m here just as in overlap, so a very thin prop can't divide by
    // almost nothing and the share can't pass 1. A 2x1x1 box with half its length inside gives 1 /
    // 2 = 0.5.
    const float volume = std::max(size[0], 0.01f) * std::max(size[1], 0.01f) * std::max(size[2], 0.01f);
    float inside = 1;
    for (int a = 0; a < 3; ++a) inside *= overlap(b0[a], b1[a], g0[a], g1[a]);
    const float share = inside / volume;
    const auto name = props.names.find(id);
    const std::string named = name != props.names.end() && name->second ? *name->second : "no layer noted";
    // Having a body only adds words to the text; a prop without one is still listed.
    const bool in_the_way = engine::find_object_body(physics, props::prop_owner(id)).has_value();
    std::string text = kq::format("{:#x} (template {:08x}) of {} at {:.1}, {:.1}x{:.1}x{:.1} m, {:.0}% inside{}{}", id,
                                  placement.template_key, named, placement.position, size[0], size[1], size[2],
                                  100 * share, placement.wrecked ? ", wrecked" : "", in_the_way ? ", in the way" : "");
    found.push_back({volume, InTheWay{id, share, std::move(text)}});
  }
  // Volume is carried beside each entry just for this sort; equal volumes keep the order in which
  // the props were visited.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<InTheWay> out;
  for (auto& [v, entry] : found) out.push_back(std::move(entry));
  return out;
}

std::vector<RestingPiece> resting_pieces(const props::PropsState& props, const engine::PhysicsWorld& physics,
                                         std::uint32_t gate, float reach) {
  std::vector<RestingPiece> out;
  const auto pieces = gate_pieces(props, gate);
  if (!pieces) return out;
  for (const Piece& p : *pieces) {
    const auto now = engine::prop_body_matrix(physics, p.body);
    if (!now) continue;
    const PVec3 rest = centre_of(props::piece_corners(p.start, *p.part));
    const PVec3 here = centre_of(props::piece_corners(props::from_glm(*now), *p.part));
    // Strictly less, so a reach of 0 returns nothing. Only the centre's movement counts: a piece
    // that spun in place is still resting.
    if (reach > props::length3(props::sub(here, rest))) {
      out.push_back({node_of(*p.part), engine::prop_body_contacts(physics, p.body)});
    }
  }
  return out;
}

std::optional<std::string> debris_report(const props::PropsState& props, const engine::PhysicsWorld& physics,
                                         std::uint32_t gate) {
  const auto pieces = gate_pieces(props, gate);
  if (!pieces) return std::nullopt;
  // gate_pieces has already found the placement, the template and the debris, so these lookups
  // rely on its success and must stay after the test above.
  const props::PropPlacement& placement = props.placed.at(gate);
  const props::BuiltTemplate& t = *props::built_template_of(props, gate);
  // World height of the box's bottom, from which tops are measured: a position of 10 and a box
  // minimum of -1 give 9 for an upright gate.
  const float base = placement.position[1] + props::rotate(placement.rotation, {0, t.box_min[1], 0})[1];
  std::uint32_t near = 0, upright = 0, high = 0;
  std::string entries;
  for (const Piece& p : *pieces) {
    const auto now = engine::prop_body_matrix(physics, p.body);
    if (!now) continue;
    const props::Corners rest_corners = props::piece_corners(p.start, *p.part);
    const props::Corners now_corners = props::piece_corners(props::from_glm(*now), *p.part);
    const float d = props::length3(props::sub(centre_of(now_corners), centre_of(rest_corners)));
    // A quaternion and its negative are the same rotation, so the sign is dropped; otherwise a
    // piece that never turned could read as 360 degrees.
    const float dot = std::fabs(glm::dot(rotation_of(props::to_glm(p.start)), rotation_of(*now)));
    // Rounding can lift the dot product just over 1, where acos gives NaN, hence the cap. A dot of
    // 0.966 is a half angle of 15, so a turn of 30 degrees.
    const float turn = 2 * std::acos(std::min(dot, 1.0f)) * kDegreesPerRadian;
    float top = now_corners[0][1];
    for (const PVec3& c : now_corners) top = std::max(top, c[1]);
    top -= base;
    // Each comparison adds 1 when true; one piece can count in all three.
    near += 1 > d;
    upright += 15 > turn;
    high += top > 4;
    if (!entries.empty()) entries += "; ";
    entries += kq::format("n{} {:.1} m {:.0} deg top {:.1}", node_of(*p.part), d, turn, top);
  }
  // The total is the whole debris list, while the counts and entries cover only pieces whose body
  // still has a matrix, so it can exceed the number of entries.
  return kq::format("{} of {} within 1 m of where they started, {} turned under 15 deg, {} with their tops over 4 m up: {}",
                    near, props.debris.at(gate).size(), upright, high, entries);
}

}  // namespace kq::alpha::combat
