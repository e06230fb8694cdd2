/*
 * Builds the entrance frame by copying the vehicle's matrix and replacing only its translation
 * with the seat point.
 */
#include "kq-alpha/combat/helicopter_frame.hpp"

#include "kq-alpha/combat/selfplay_choices.hpp"

namespace kq::alpha::combat {

std::optional<engine::Mat4> helicopter_frame(const std::vector<traffic::VehicleInPlay>& vehicles,
                                             const engine::PhysicsWorld* physics,
                                             std::uint32_t index) {
  if (index >= vehicles.size() || !vehicles[index].model) return std::nullopt;
  const auto point = helicopter_seat_point(vehicles, physics, index);
  if (!point) return std::nullopt;
  // Dereferenced without a test, relying on a seat point being found only when the matrix exists
  // too.
  engine::Mat4 frame = *vehicle_matrix_by_index(vehicles, physics, index);
  frame[3] = glm::vec4(*point, 1.0f);
  return frame;
}

}  // namespace kq::alpha::combat
