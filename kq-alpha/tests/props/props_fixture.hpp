#pragma once
// Props state fixtures built in code: templates as the main thread holds them once taken in
// (box-shaped collision, part sets of boxes, node lists), placements, a physics world with a
// floor, and a worker link whose requests a test reads back.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::alpha::props::testing {

// A box part of `half` extents at `offset` in the prop's frame.
inline engine::ColliderPart box_part(const Vec3& half, float mass,
                                     std::optional<std::uint16_t> node = std::nullopt,
                                     const Vec3& offset = {0, 0, 0}) {
  engine::ColliderPart p;
  p.node = node;
  p.shape = engine::make_box_shape(to_glm(half));
  p.share = mass;
  // The part's world matrix is the prop's times the inverse of its pose.
  p.pose = render::translation_matrix(-offset[0], -offset[1], -offset[2]);
  return p;
}

inline SharedPartSet part_set(std::vector<engine::ColliderPart> parts,
                              std::vector<Vec3> burn_points = {},
                              std::vector<std::uint8_t> node_mask = {}, bool wrecked_look = false) {
  PropPartSet s;
  for (const auto& p : parts) s.parts.total_share += p.share;
  s.parts.parts = std::move(parts);
  s.parts.node_mask = std::move(node_mask);
  s.parts.has_switched_groups = wrecked_look;
  s.burn_points = std::move(burn_points);
  return std::make_shared<const PropPartSet>(std::move(s));
}

inline BuiltTemplate box_template(const Vec3& min, const Vec3& max) {
  BuiltTemplate t;
  t.box_min = min;
  t.box_max = max;
  t.render.bounds = {min[0], min[1], min[2], max[0], max[1], max[2]};
  PropCollision c;
  const Vec3 half = scale(sub(max, min), 0.5f);
  auto shape = engine::box_shape(to_glm(half));
  c.body_shape = std::make_shared<const engine::ModelCollision>(std::move(shape));
  c.shape_kind = kOwnShape;
  t.collision = std::move(c);
  return t;
}

// A template whose two looks differ: it collapses rather than shatters.
inline BuiltTemplate wreck_look_template(const Vec3& min, const Vec3& max, bool walls) {
  BuiltTemplate t = box_template(min, max);
  t.render.state_masks[0] = {0, 1};
  t.render.state_masks[1] = {1, 0};
  t.render.state_masks[2] = {static_cast<std::uint8_t>(walls ? 1 : 0), 0};
  return t;
}

inline void add_template(PropsState& props, std::uint32_t key, std::optional<BuiltTemplate> built) {
  props.templates[key] = PropTemplate{key, std::move(built)};
}

// A state layer's placed object, which a prop is placed from: the template it names, where it
// stands, its model, its name flag and its rotation.
inline engine::PlacedObject layer_object(std::uint32_t key, const Vec3& at,
                                         std::uint32_t model = 0, bool from_name = false,
                                         const Quat& rotation = {0, 0, 0, 1}) {
  engine::PlacedObject o;
  o.model_key = model;
  o.position = at;
  o.rotation = rotation;
  o.template_id = key;
  o.model_from_name = from_name;
  return o;
}

inline void add_placed(PropsState& props, std::uint32_t id, std::uint32_t key, const Vec3& position,
                       const Quat& rotation = {0, 0, 0, 1}, std::uint32_t model = 0) {
  PropPlacement p;
  p.template_key = key;
  p.position = position;
  p.rotation = rotation;
  p.model_key = model;
  props.placed[id] = p;
}

// A floor: a fixed box whose top is at y = `top`, spanning +-500 m.
inline void add_floor(engine::PhysicsWorld& physics, float top = 0.0f) {
  auto floor = engine::box_shape(engine::Vec3(500, 1, 500));
  engine::add_object_body(physics,
                          engine::collider_owner_of(engine::HitTarget{engine::HitTarget::Cell{1}}),
                          std::make_shared<const engine::ModelCollision>(std::move(floor)),
                          engine::Vec3(0, top - 1, 0), engine::Quat(1, 0, 0, 0));
}

// A worker link whose far ends the test holds: requests to read, results to send.
struct FakeWorker {
  std::optional<kq::Receiver<std::uint32_t>> requests;
  std::optional<kq::Sender<PropBuild>> results;
  int started = 0;
  PropWorkerLink start() {
    auto [req_tx, req_rx] = kq::unbounded_channel<std::uint32_t>();
    auto [res_tx, res_rx] = kq::unbounded_channel<PropBuild>();
    requests.emplace(std::move(req_rx));
    results.emplace(std::move(res_tx));
    ++started;
    return PropWorkerLink{std::move(req_tx), std::move(res_rx)};
  }
  std::vector<std::uint32_t> sent() {
    std::vector<std::uint32_t> out;
    while (auto k = requests->try_recv()) out.push_back(*k);
    return out;
  }
};

}  // namespace kq::alpha::props::testing
