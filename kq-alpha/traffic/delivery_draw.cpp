/*
 * Turns the delivery state into draw calls for one frame without changing that state. Aircraft,
 * crates and pickups go straight into the draw list, while slings and carried vehicles are
 * returned. A flight's loads are placed by delivery_flight_pose, the same function that sets where
 * they are let go, so a load does not jump at its release. Models that are not loaded yet are
 * passed over.
 */
#include "kq-alpha/traffic/delivery_draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "kq-alpha/traffic/flights.hpp"
#include "kq-alpha/traffic/yaw_turn.hpp"

namespace kq::alpha::traffic {

namespace {

constexpr float kLargeSpinRate = 30.0f;  // rad/s, for parts larger than half a metre
constexpr float kSmallSpinRate = 90.0f;

// Stricter than loaded_bounds: the entry must also hold a model to draw, so an entry can give its
// bounds here and still draw nothing.
const DeliveryModel* loaded(const SupplyStore& supply, std::uint32_t key) {
  const auto it = supply.models.find(key);
  return it == supply.models.end() || !it->second || !it->second->model ? nullptr : &*it->second;
}

engine::Mat4 placed(const engine::Vec3& position, float yaw) {
  engine::Mat4 m = glm::mat4_cast(yaw_turn(yaw));
  m[3] = glm::vec4(position, 1);
  return m;
}

// A spinning part's turn about its axis through its pivot, in model space.
engine::Mat4 spin_matrix(const Spinner& s, float clock) {
  const float rate = s.size > 0.5f ? kLargeSpinRate : kSmallSpinRate;
  const engine::Vec3 pivot{s.pivot[0], s.pivot[1], s.pivot[2]};
  engine::Vec3 axis{s.axis[0], s.axis[1], s.axis[2]};
  // A zero axis cannot be normalised, so such a part stands still.
  if (!(glm::length(axis) > 0)) return engine::Mat4(1);
  return glm::translate(engine::Mat4(1), pivot) * glm::rotate(engine::Mat4(1), clock * rate, glm::normalize(axis)) *
         glm::translate(engine::Mat4(1), -pivot);
}

void draw_aircraft(const DeliveryModel& m, engine::DrawList& list, const engine::Mat4& world, float clock) {
  const render::Mat4 instance = draw_matrix(world);
  for (const auto& part : m.model->parts) {
    if (engine::part_hidden(*m.model, part.node, m.model->state)) continue;
    render::Mat4 local = part.node_transform;
    for (const auto& s : m.spinners) {
      if (std::find(s.nodes.begin(), s.nodes.end(), part.node) == s.nodes.end()) continue;
      // The spin multiplies from the left because pivot and axis are in model space, after the
      // node's own transform. The first spinner that lists the node wins.
      local = render::mul(draw_matrix(spin_matrix(s, clock)), part.node_transform);
      break;
    }
    engine::push_part_draws(list, *m.model, part, render::mul(instance, local), std::nullopt);
  }
}

}  // namespace

// Copies the raw floats, so both matrix types must have the same size and element order.
render::Mat4 draw_matrix(const engine::Mat4& m) {
  render::Mat4 out;
  std::memcpy(out.data(), glm::value_ptr(m), sizeof(out));
  return out;
}

engine::Mat4 pickup_matrix(const ModelBox& box, const engine::Vec3& position, float yaw) {
  const float ex = box.max[0] - box.min[0], ey = box.max[1] - box.min[1], ez = box.max[2] - box.min[2];
  engine::Mat4 side(1);
  if (ey > ex && ey > ez) {
    // Tips the box about its shorter level axis. One 0.1 wide, 1 tall and 0.3 deep turns about x,
    // so the depth of 0.3 becomes its height.
    const engine::Vec3 about = ex < ez ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 0, 1};
    side = glm::rotate(engine::Mat4(1), std::numbers::pi_v<float> / 2, about);
  }
  float lowest = INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec4 p{corner & 1 ? box.max[0] : box.min[0], corner & 2 ? box.max[1] : box.min[1],
                      corner & 4 ? box.max[2] : box.min[2], 1};
    lowest = std::min(lowest, (side * p).y);
  }
  // Raises the model until its lowest corner meets the pickup's height: with z from -0.15 to 0.15
  // in that example the lift is 0.15. A model that already lies above zero is not lowered.
  const float lift = std::max(0.0f, -lowest);
  return placed(position, yaw) * glm::translate(engine::Mat4(1), {0, lift, 0}) * side;
}

DeliveryDraws draw_deliveries(const DeliveryState& state, engine::DrawList& list, std::span<const VehicleInPlay> vehicles) {
  DeliveryDraws out;
  for (const auto& f : state.flights) {
    const engine::Mat4 world = aircraft_transform(f);
    const DeliveryModel* aircraft = f.model ? loaded(state.supply, *f.model) : nullptr;
    if (aircraft) draw_aircraft(*aircraft, list, world, f.clock);
    // Once released, the loads are drawn as crates or as vehicles with their own bodies, so
    // neither they nor the slings are drawn here again.
    if (f.released) continue;
    const float bottom = f.model && loaded_bounds(state.supply, *f.model) ? loaded_bounds(state.supply, *f.model)->min[1] : 0;
    const engine::Vec3 hook_top = engine::Vec3(world * glm::vec4(0, bottom, 0, 1));
    for (const auto& load : f.loads) {
      const LoadPose pose = delivery_flight_pose(state, f, load, vehicles);
      engine::Mat4 at = glm::mat4_cast(pose.rotation);
      at[3] = glm::vec4(pose.position, 1);
      // Height of the sling's lower end above the load's origin when no box is known; it matches
      // the anchor delivery_flight_pose falls back to.
      float top = 2;
      if (load.model) {
        if (const auto* box = loaded_bounds(state.supply, *load.model)) top = box->max[1];
        if (const auto* crate = loaded(state.supply, *load.model)) engine::draw_model_parts(list, *crate->model, draw_matrix(at));
      } else {
        for (std::uint32_t i = 0; i < vehicles.size(); ++i) {
          if (vehicles[i].guid != load.guid) continue;
          top = vehicles[i].model_box.max[1];
          // The scene draws the vehicle itself, at this matrix in place of its usual one. The
          // index is valid for the span passed in.
          out.vehicles.push_back({i, at});
          break;
        }
      }
      out.slings.push_back({hook_top, pose.position + engine::Vec3{0, top, 0}});
    }
  }
  for (const auto& c : state.crates) {
    const DeliveryModel* m = loaded(state.supply, c.model);
    if (!m) continue;
    // Equal switch states mean that the model has no separate broken look, so a broken crate of
    // that kind disappears instead of being drawn whole.
    if (c.broken && m->switch_states[0] == m->switch_states[1]) continue;
    engine::draw_model_parts_in_state(list, *m->model, draw_matrix(placed(c.position, c.yaw)), c.broken ? 1 : 0);
  }
  for (const auto& p : state.pickups) {
    if (!p.leaves.model) continue;
    const DeliveryModel* m = loaded(state.supply, *p.leaves.model);
    if (!m) continue;
    engine::draw_model_parts(list, *m->model, draw_matrix(pickup_matrix(m->bounds, p.position, p.yaw)));
  }
  return out;
}

}  // namespace kq::alpha::traffic
