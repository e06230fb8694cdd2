/*
 * Queues the draw calls for the placed props, one prop after another in ascending id. A prop
 * listed in props.debris or props.pieces goes through draw_broken, which takes its node matrices
 * from the physics bodies; the others are culled by distance and view plane, then drawn from their
 * pose, part state or wrecked flag. Both ways also reach draw_collapsing_prop, which adds the
 * sinking walls of a prop listed in props.collapsing. PropsState and the physics world are only
 * read here, so the frame shows whatever they hold at the time of the call.
 */
#include "kq-alpha/props/prop_draw.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/props/prop_math.hpp"

namespace kq::alpha::props {

namespace {

// Counted in box diagonals, so small props drop out sooner: a diagonal of 2 m gives 160 m.
constexpr float kDiagonalReach = 80.0f;

// Axis-angle rotation, angle in radians, stored column by column like the other Mat4 values here.
// The axis must have unit length, otherwise the result also scales and skews.
Mat4 rotation_about(const Vec3& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const auto [x, y, z] = axis;
  Mat4 m = render::identity_matrix();
  m[0] = t * x * x + c;
  m[1] = t * x * y + s * z;
  m[2] = t * x * z - s * y;
  m[4] = t * x * y - s * z;
  m[5] = t * y * y + c;
  m[6] = t * y * z + s * x;
  m[8] = t * x * z + s * y;
  m[9] = t * y * z - s * x;
  m[10] = t * z * z + c;
  return m;
}

// A prop in pieces or debris: drawn where the bodies carry its nodes, or not at all.
void draw_broken(const PropsState& props, engine::DrawList& queue,
                 const engine::StreamWorld& stream_world, std::uint32_t id, const PropPlacement& p,
                 const BuiltTemplate& t, const Vec3& camera, float draw_limit,
                 const std::vector<std::uint32_t>& bodies, const PropPartSet& set) {
  std::vector<Mat4> matrices;
  for (std::uint32_t b : bodies) {
    const auto m = engine::prop_body_matrix(stream_world.physics, b);
    // One body without a matrix drops the whole prop for this frame, walls included, because the
    // node matrices below need one entry per body in the same order.
    if (!m) return;
    matrices.push_back(from_glm(*m));
  }
  // Pieces can fly far from the placement, so the distance is taken from each body and a single
  // near one is enough. The test uses the plain draw limit, not the one from the box diagonal. An
  // empty body list or a limit that is not a number draws nothing.
  const bool near = std::any_of(matrices.begin(), matrices.end(), [&](const Mat4& m) {
    return length3(sub(translation_of(m), camera)) <= draw_limit;
  });
  if (!near) return;
  const Mat4 transform = prop_transform(p);
  const std::vector<Mat4> nodes =
      engine::posed_node_matrices(set.parts, transform, matrices, matrices.size());
  draw_collapsing_prop(queue, props, id, t, transform);
  // Sets with switched groups are drawn in state 1 even if the prop itself is not marked as
  // wrecked.
  const std::uint8_t state = set.parts.has_switched_groups ? 1 : (p.wrecked ? 1 : 0);
  const std::span<const std::uint8_t> node_list = set.parts.node_mask;
  // The views differ in the node list handed over: 0 passes the set's node mask, 1 passes an empty
  // list, and any other value uses the call that draws only the masked nodes.
  switch (props.piece_view) {
    case 0:
      engine::draw_model_parts_posed(queue, t.render, transform, nodes, nodes.size(), state,
                                     node_list);
      break;
    case 1:
      engine::draw_model_parts_posed(queue, t.render, transform, nodes, nodes.size(), state, {});
      break;
    default:
      engine::draw_model_parts_only(queue, t.render, transform, nodes, nodes.size(), node_list);
      break;
  }
}

}  // namespace

// A draw limit that is not a number leaves the box reach alone in force.
float intact_draw_limit(const BuiltTemplate& built, float draw_limit) {
  const float reach = kDiagonalReach * length3(sub(built.box_max, built.box_min));
  return std::isnan(draw_limit) ? reach : std::min(reach, draw_limit);
}

void draw_props(const PropsState& props, engine::DrawList& queue,
                const engine::StreamWorld& stream_world, const Vec3& camera,
                const engine::Frustum& frustum, float draw_limit) {
  std::vector<std::uint32_t> ids;
  ids.reserve(props.placed.size());
  for (const auto& [id, p] : props.placed) ids.push_back(id);
  // The map has no fixed order, so sorting keeps the queue's order the same from frame to frame.
  std::sort(ids.begin(), ids.end());
  for (std::uint32_t id : ids) {
    const PropPlacement& p = props.placed.at(id);
    const auto found = props.templates.find(p.template_key);
    if (found == props.templates.end() || !found->second.built || props.hidden == id) continue;
    const BuiltTemplate& t = *found->second.built;
    // A template with batch members stays undrawn as long as at least one of those members is
    // itself placed.
    if (std::any_of(t.batch_members.begin(), t.batch_members.end(),
                    [&](std::uint32_t m) { return props.placed.contains(m); })) {
      continue;
    }
    // Debris is looked up before pieces, and both branches end in continue even when the part set
    // is missing, so a broken prop never falls through to the intact model below.
    if (const auto d = props.debris.find(id); d != props.debris.end()) {
      if (t.piece_colliders)
        draw_broken(props, queue, stream_world, id, p, t, camera, draw_limit, d->second,
                    *t.piece_colliders);
      continue;
    }
    if (const auto s = props.pieces.find(id); s != props.pieces.end()) {
      if (const SharedPartSet shape = prop_template_of(props, id)) {
        draw_broken(props, queue, stream_world, id, p, t, camera, draw_limit, s->second, *shape);
      }
      continue;
    }
    const Vec3 centre = add(p.position, rotate(p.rotation, midpoint(t.box_min, t.box_max)));
    const float limit = intact_draw_limit(t, draw_limit);
    const Vec3 to = sub(centre, camera);
    // Squared lengths are compared, which spares a square root per prop.
    if (dot3(to, to) > limit * limit) continue;
    // Half the box diagonal as radius encloses the box however the prop is turned.
    if (!engine::sphere_in_front_of_plane(frustum, centre,
                                          length3(sub(t.box_max, t.box_min)) / 2.0f))
      continue;
    const Mat4 transform = prop_transform(p);
    const auto pose = props.poses.find(id);
    const auto part_state = props.part_states.find(id);
    // A pose counts only while the prop is not wrecked. After that a part state decides: its
    // hidden nodes mask the intact look, while a wrecked prop is drawn in state 1 and ignores
    // them.
    if (pose != props.poses.end() && !p.wrecked) {
      engine::draw_model_parts_posed(queue, t.render, transform, pose->second, pose->second.size(),
                                     0, {});
    } else if (part_state != props.part_states.end()) {
      if (p.wrecked) {
        engine::draw_model_parts_in_state(queue, t.render, transform, 1);
      } else {
        engine::draw_model_parts_masked(queue, t.render, transform,
                                        part_state->second.hidden_nodes);
      }
    } else {
      engine::draw_model_parts_in_state(queue, t.render, transform, p.wrecked ? 1 : 0);
    }
    draw_collapsing_prop(queue, props, id, t, transform);
  }
}

void draw_collapsing_prop(engine::DrawList& queue, const PropsState& props, std::uint32_t id,
                          const BuiltTemplate& built, const Mat4& prop_transform) {
  const auto c = props.collapsing.find(id);
  if (c == props.collapsing.end()) return;
  const float h = std::max(built.box_max[1] - built.box_min[1], 0.0f);
  // The sink grows with the square of the time: walls 4 m high are down 1.25 m after 1 s and fully
  // sunk after about 1.8 s.
  const float d = std::min(1.25f * c->second.elapsed * c->second.elapsed, h);
  // Written as a negation so that a flat box, a finished sink and an elapsed time that is not a
  // number all end here.
  if (!(h > d)) return;
  // The lean grows with the share already sunk: with h = 4, d = 1.25 and a lean of 0.2 the angle
  // is 0.0625.
  const float a = c->second.lean * d / std::max(h, 0.001f);
  const Vec3 pivot{(built.box_min[0] + built.box_max[0]) / 2, built.box_min[1],
                   (built.box_min[2] + built.box_max[2]) / 2};
  // Read from the inside out: the middle of the box's base moves to the origin, the walls turn
  // about it, and it goes back lowered by d. Turning without the first step would swing the walls
  // around the model's origin instead.
  const Mat4 collapse =
      render::mul(render::translation_matrix(pivot[0], pivot[1] - d, pivot[2]),
                  render::mul(rotation_about(c->second.axis, a),
                              render::translation_matrix(-pivot[0], -pivot[1], -pivot[2])));
  engine::draw_flagged_parts_attached(queue, built.render, prop_transform, collapse);
}

}  // namespace kq::alpha::props
