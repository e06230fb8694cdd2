#pragma once
// Drawing the deliveries each frame: the aircraft with its spinning parts, the crates hanging
// under it and on the ground, and the loose pickups; the slings and the carried vehicles are
// handed back for the scene draw.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kq-alpha/traffic/delivery_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/model/render_model.hpp"

namespace kq::alpha::traffic {

struct SlingSegment {
  engine::Vec3 from{0, 0, 0};
  engine::Vec3 to{0, 0, 0};
};

struct VehicleOverride {
  std::uint32_t index = 0;  // in the vehicles in play
  engine::Mat4 world{1};
};

struct DeliveryDraws {
  std::vector<SlingSegment> slings;
  std::vector<VehicleOverride> vehicles;
};

DeliveryDraws draw_deliveries(const DeliveryState& state, engine::DrawList& list, std::span<const VehicleInPlay> vehicles);

// Where a loose pickup's model is drawn: laid on its side when it stands taller than it is
// wide and deep, resting on the pickup's height, turned by its yaw.
engine::Mat4 pickup_matrix(const ModelBox& box, const engine::Vec3& position, float yaw);

render::Mat4 draw_matrix(const engine::Mat4& m);

}  // namespace kq::alpha::traffic
