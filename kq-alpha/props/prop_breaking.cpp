/*
 * Brings props down whole or part by part. Shattering swaps the standing body for one loose body
 * per collision part, while toppling turns a blow into a push and leaves the outcome to
 * destroy_prop, which may itself come back to shatter_prop. Breaking parts keeps per-prop flags
 * and rebuilds the visible nodes and the body, until no load-bearing part is left and the prop
 * topples.
 */
#include "kq-alpha/props/prop_breaking.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/prop_queries.hpp"

namespace kq::alpha::props {

// Both checks come before any change, so a false return leaves the props and the physics world as
// they were.
bool shatter_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                  const Vec3& linear, const Vec3& angular) {
  const auto p = props.placed.find(id);
  const SharedPartSet shape = prop_template_of(props, id);
  if (p == props.placed.end() || !shape) return false;
  // The standing body goes first, since the shards appear in the space it fills.
  engine::remove_object_body(physics, prop_owner(id));
  const Mat4 m = prop_transform(p->second);
  const std::vector<Mat4> matrices = engine::part_world_matrices(shape->parts, m);
  // Shards of an earlier shattering would be left in the world untracked.
  if (const auto earlier = props.pieces.find(id); earlier != props.pieces.end()) {
    for (std::uint32_t b : earlier->second) engine::remove_prop_body(physics, b);
  }
  std::vector<std::uint32_t> bodies;
  for (std::size_t i = 0; i < shape->parts.parts.size() && i < matrices.size(); ++i) {
    bodies.push_back(engine::spawn_shard_body(physics, piece_shape_of(shape->parts.parts[i]),
                                              to_glm(matrices[i]), to_glm(linear),
                                              to_glm(angular)));
  }
  props.pieces[id] = std::move(bodies);
  props.shattered.push_back(id);
  return true;
}

// `force_break` lifts only the ban on unbreakable props; a live body is needed either way.
bool break_prop_if_standing(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                            const Vec3& linear, const Vec3& angular, bool force_break) {
  if (!force_break && props.unbreakable.contains(id)) return false;
  if (!live_prop_body(props, physics, id)) return false;
  return shatter_prop(props, physics, id, linear, angular);
}

// For a mass of 300, a force of 100 and d = (2, 0, 0): r is 0.25 and k is 0.275, so the push is
// (0.55, 1, 0) and the spin (0, 0, -0.6), which tips the top along d. An unbuilt template leaves
// the mass at 0, so an ordinary force gives r = 1.
PropShove toppling_shove(const PropsState& props, std::uint32_t id, const Vec3& d, float f) {
  float m = 0.0f;
  if (const BuiltTemplate* t = built_template_of(props, id); t && t->piece_colliders) {
    m = t->piece_colliders->parts.total_share;
    if (const auto v = props.part_values.find(id); v != props.part_values.end()) {
      m = pieces_with_part_mass(*t->piece_colliders, v->second).parts.total_share;
    }
  }
  float r = f / (m + f);
  // No force on no mass moves nothing rather than shoving with NaN.
  if (!std::isfinite(r)) r = 0.0f;
  const float h = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  float ux = 0.0f, uz = 0.0f;
  if (usable_length(h)) {
    ux = d[0] / h;
    uz = d[2] / h;
  }
  const float k = 1.1f * r;
  return PropShove{PropShove::Push{{k * d[0], 1.0f + k * d[1], k * d[2]},
                                   {0.3f * h * uz, 0.0f, 0.3f * h * -ux}}};
}

bool topple_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                 const Vec3& direction, float force) {
  return destroy_prop(props, physics, id, toppling_shove(props, id, direction, force));
}

bool topple_prop_on_damage(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                           const destruct::DestructHit& hit) {
  return topple_prop(props, physics, id, hit.point, hit.force);
}

// False, with nothing changed, when the prop has no usable model, `part` is out of range or the
// part is already broken. The size test guards the index, as the stored list may be shorter than
// the part count.
bool break_prop_parts(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                      std::uint32_t part, const Vec3& direction, float force) {
  const auto model = prop_template_model(props, id);
  if (!model) return false;
  const std::size_t n = part_count(*model);
  if (part >= n) return false;
  auto state = props.part_states.find(id);
  if (state != props.part_states.end() && part < state->second.broken_parts.size() &&
      state->second.broken_parts[part] == 1) {
    return false;
  }
  if (state == props.part_states.end())
    state = props.part_states.emplace(id, PropPartState{}).first;
  std::vector<std::uint8_t>& broken = state->second.broken_parts;
  // Only ever grows the list, so flags set by earlier blows survive.
  if (broken.size() < n) broken.resize(n, 0);
  broken[part] = 1;
  // One unbroken load-bearing part is enough to stand. If parts 0 and 1 bear the load and 0 is
  // already broken, breaking 1 brings the prop down.
  bool standing = false;
  for (std::size_t i = 0; i < n && !standing; ++i)
    standing = broken[i] == 0 && model->part_kinds[i] == kLoadBearingPart;
  if (!standing) {
    // From here `broken` refers to an erased entry and must not be used.
    props.part_states.erase(state);
    return destroy_prop(props, physics, id, toppling_shove(props, id, direction, force));
  }
  state->second.hidden_nodes = engine::model_node_flags_by_switches(*model->pieces, broken);
  ++props.generation;
  ++props.generation2;
  const auto p = props.placed.find(id);
  if (has_collision_parts(*model) && p != props.placed.end()) {
    // The body is replaced by one made from the parts still showing. If they yield no mesh, no new
    // body is added.
    engine::remove_object_body(physics, prop_owner(id));
    if (auto mesh = engine::visible_parts_collision_mesh(*model->pieces, broken)) {
      engine::add_object_body(physics, prop_owner(id),
                              std::make_shared<const engine::ModelCollision>(std::move(*mesh)),
                              to_glm(p->second.position), to_glm(p->second.rotation));
    }
  }
  return true;
}

bool break_prop_parts_on_damage(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                                std::uint32_t part, const destruct::DestructHit& hit) {
  return break_prop_parts(props, physics, id, part, hit.point, hit.force);
}

PropPartSet pieces_with_part_mass(const PropPartSet& pieces, float mass) {
  PropPartSet out = pieces;
  for (auto& p : out.parts.parts) p.share = mass;
  // The total must follow the shares because toppling_shove reads it as the prop's mass: three
  // parts at 20 give 60.
  out.parts.total_share = mass * static_cast<float>(out.parts.parts.size());
  return out;
}

}  // namespace kq::alpha::props
