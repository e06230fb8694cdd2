/*
 * Takes props out of the world or moves them, keeping PropsState and the physics bodies in step.
 * Both operations clear the collapse and drop the loose bodies through drop_loose_bodies; removal
 * also takes away the fixed body and the part state, while a move keeps the part state and adds a
 * fixed body at the new place if the prop should have one.
 */
#include "kq-alpha/props/prop_removal.hpp"

#include <cmath>
#include <utility>

#include "kq-alpha/props/prop_math.hpp"

namespace kq::alpha::props {

namespace {

// Empties the map entry while handing over its list, so a second call for the same id finds
// nothing.
std::vector<std::uint32_t> take_list(
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& map, std::uint32_t id) {
  const auto it = map.find(id);
  if (it == map.end()) return {};
  std::vector<std::uint32_t> out = std::move(it->second);
  map.erase(it);
  return out;
}

// Debris first, then shards.
void drop_loose_bodies(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id) {
  const auto debris = take_list(props.debris, id);
  const auto pieces = take_list(props.pieces, id);
  for (std::uint32_t b : debris) engine::remove_prop_body(physics, b);
  for (std::uint32_t b : pieces) engine::remove_prop_body(physics, b);
}

}  // namespace

void remove_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id) {
  // The fixed body and the counters are touched only if the prop was placed. The clean-up below
  // runs in any case and so also clears leftovers of an id that is no longer placed.
  if (props.placed.erase(id) != 0) {
    engine::remove_object_body(physics, prop_owner(id));
    ++props.generation;
    ++props.generation2;
  }
  props.part_states.erase(id);
  props.collapsing.erase(id);
  drop_loose_bodies(props, physics, id);
}

void remove_props(PropsState& props, engine::PhysicsWorld& physics,
                  std::span<const std::uint32_t> ids) {
  for (std::uint32_t id : ids) remove_prop(props, physics, id);
}

void remove_mission_props(PropsState& props, engine::PhysicsWorld& physics,
                          std::vector<std::uint32_t> ids) {
  remove_props(props, physics, ids);
}

bool move_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
               const Vec3& position) {
  const auto p = props.placed.find(id);
  if (p == props.placed.end()) return false;
  // Checked before the first change, so a refused move leaves everything as it was.
  if (!std::isfinite(position[0]) || !std::isfinite(position[1]) || !std::isfinite(position[2]))
    return false;
  p->second.position = position;
  // Only the first counter: the props still name the same templates.
  ++props.generation;
  props.collapsing.erase(id);
  drop_loose_bodies(props, physics, id);
  const auto t = props.templates.find(p->second.template_key);
  // Still a success: the placement has moved, there is just no collision shape to add yet.
  if (t == props.templates.end() || !t->second.built) return true;
  const auto& collision = t->second.built->collision;
  if (!collision || collision->shape_kind == kNoShape || is_wreck_prop_id(id) || p->second.wrecked)
    return true;
  engine::add_object_body(physics, prop_owner(id), collision->body_shape, to_glm(position),
                          to_glm(p->second.rotation));
  return true;
}

}  // namespace kq::alpha::props
