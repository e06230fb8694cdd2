/*
 * Answers questions about placed props by joining a placement with its built template, without
 * changing either. Most functions look up the id in props.placed, then the template through
 * built_of, and give an empty result or a special value when one is missing. Box positions come
 * from turning the template's local box by the placement, and the blast and reach tests share
 * prop_box_distance, which treats the box as a sphere.
 */
#include "kq-alpha/props/prop_queries.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_math.hpp"

namespace kq::alpha::props {

namespace {

// Null stands both for an unknown key and for a template not built yet. The pointer leads into the
// map's own entry, so it must not be kept after that entry is erased or rebuilt.
const BuiltTemplate* built_of(const std::unordered_map<std::uint32_t, PropTemplate>& templates,
                              std::uint32_t key) {
  const auto t = templates.find(key);
  return (t == templates.end() || !t->second.built) ? nullptr : &*t->second.built;
}

// For a unit quaternion this is the inverse rotation.
Quat conjugate(const Quat& q) { return {-q[0], -q[1], -q[2], q[3]}; }

}  // namespace

// A placed prop whose template is not built still gives a result, with built set to false.
std::optional<PropInstance> find_prop_instance(const PropsState& props, std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end()) return std::nullopt;
  return PropInstance{p->second, built_of(props.templates, p->second.template_key) != nullptr};
}

std::optional<Vec3> prop_centre(const PropsState& props, std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end()) return std::nullopt;
  const BuiltTemplate* t = built_of(props.templates, p->second.template_key);
  if (!t) return std::nullopt;
  return add(p->second.position, rotate(p->second.rotation, midpoint(t->box_min, t->box_max)));
}

std::optional<PropBox> prop_oriented_box(const PropsState& props, std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end()) return std::nullopt;
  const BuiltTemplate* t = built_of(props.templates, p->second.template_key);
  if (!t) return std::nullopt;
  return PropBox{prop_transform(p->second), t->box_min, t->box_max};
}

// The three bits of i choose minimum or maximum per axis, and the first corner seeds both bounds,
// so the zeros they start with never leak in. A box from -1 to 1 turned 45 degrees about y yields
// about -1.41 to 1.41 in x and z.
std::pair<Vec3, Vec3> oriented_box_bounds(const Mat4& matrix, const Vec3& min, const Vec3& max) {
  Vec3 lo{0, 0, 0}, hi{0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner{(i & 1) ? max[0] : min[0], (i & 2) ? max[1] : min[1],
                      (i & 4) ? max[2] : min[2]};
    const Vec3 w = transform_point(matrix, corner);
    for (int a = 0; a < 3; ++a) {
      lo[a] = i == 0 ? w[a] : std::min(lo[a], w[a]);
      hi[a] = i == 0 ? w[a] : std::max(hi[a], w[a]);
    }
  }
  return {lo, hi};
}

// The prop must be placed, not wrecked, not in pieces and still own a fixed body; only then is the
// mass of its part set returned.
std::optional<float> live_prop_body(const PropsState& props, const engine::PhysicsWorld& physics,
                                    std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end() || p->second.wrecked || props.pieces.contains(id))
    return std::nullopt;
  if (!engine::find_object_body(physics, prop_owner(id))) return std::nullopt;
  const SharedPartSet shape = prop_template_of(props, id);
  if (!shape) return std::nullopt;
  return shape->parts.total_share;
}

// A standing prop without a part state has lost nothing and keeps the total. Otherwise the
// broken_parts values are summed: 1, 0, 1 with a total of 5 leaves 3. The result stops at 0
// instead of wrapping when the sum exceeds the total.
std::uint32_t prop_parts_left(const PropsState& props, std::uint32_t id, std::uint32_t total) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end() || p->second.wrecked) return 0;
  const auto s = props.part_states.find(id);
  if (s == props.part_states.end()) return total;
  std::uint64_t broken = 0;
  for (std::uint8_t b : s->second.broken_parts) broken += b;
  return broken >= total ? 0 : total - static_cast<std::uint32_t>(broken);
}

std::uint8_t point_in_prop_box(const PropsState& props, std::uint32_t id, const Vec3& point,
                               float margin) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end()) return 2;
  const BuiltTemplate* t = built_of(props.templates, p->second.template_key);
  if (!t) return 2;
  // Moving the point into the prop's own frame lets it be compared with the unturned box.
  const Vec3 local = rotate(conjugate(p->second.rotation), sub(point, p->second.position));
  for (int a = 0; a < 3; ++a) {
    // Faces count as inside, and the negated test puts a coordinate that is not a number outside.
    if (!(t->box_min[a] - margin <= local[a] && local[a] <= t->box_max[a] + margin)) return 0;
  }
  return 1;
}

// Gives points only for a prop in debris. They follow the placement, not the flying bodies, so
// they stay where the prop stood.
std::vector<Vec3> prop_world_points(const PropsState& props, std::uint32_t id) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end() || !props.debris.contains(id)) return {};
  const BuiltTemplate* t = built_of(props.templates, p->second.template_key);
  if (!t || !t->piece_colliders) return {};
  std::vector<Vec3> out;
  for (const Vec3& b : t->piece_colliders->burn_points) {
    out.push_back(add(p->second.position, rotate(p->second.rotation, b)));
  }
  return out;
}

// Negative once the point is inside the sphere around the box: a diagonal of 6 m and a centre 2 m
// away give -1. The sphere encloses the box, so the value never exceeds the true distance to it.
float prop_box_distance(const PropPlacement& placement, const BuiltTemplate& built,
                        const Vec3& centre) {
  const Vec3 w =
      add(placement.position, rotate(placement.rotation, midpoint(built.box_min, built.box_max)));
  return length3(sub(w, centre)) - length3(sub(built.box_max, built.box_min)) / 2.0f;
}

std::vector<std::uint32_t> props_in_blast(const PropsState& props, const Vec3& centre,
                                          float outer_radius, float radius) {
  std::vector<std::uint32_t> out;
  for (const auto& [id, p] : props.placed) {
    if (p.wrecked) continue;
    // A cheap first cut on the placement's position, before the template lookup. A prop whose
    // origin lies beyond outer_radius is left out however close its box comes.
    if (length3(sub(p.position, centre)) > outer_radius) continue;
    const BuiltTemplate* t = built_of(props.templates, p.template_key);
    if (!t) continue;
    if (prop_box_distance(p, *t, centre) > radius) continue;
    if (!prop_hit_allowed(props, id)) continue;
    out.push_back(id);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool prop_hit_allowed(const PropsState& props, std::uint32_t id) {
  // Ids of the wreck kind can be hit only while they have a part state.
  if (is_wreck_prop_id(id) && !props.part_states.contains(id)) return false;
  if (props.unbreakable.contains(id)) return false;
  if (props.pieces.contains(id)) return false;
  if (props.debris.contains(id)) return false;
  return true;
}

std::optional<std::pair<std::uint32_t, float>> prop_within_reach(
    const std::unordered_map<std::uint32_t, PropTemplate>& templates, const Vec3& centre,
    float radius, std::uint32_t id, const PropPlacement& placement) {
  const BuiltTemplate* t = built_of(templates, placement.template_key);
  if (!t) return std::nullopt;
  // Points inside the sphere count as distance 0. Whether the prop may be hit is not asked here,
  // unlike in props_in_blast.
  const float d = std::max(prop_box_distance(placement, *t, centre), 0.0f);
  if (!(d <= radius)) return std::nullopt;
  return std::pair{id, d};
}

}  // namespace kq::alpha::props
