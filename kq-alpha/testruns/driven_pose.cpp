/*
 * Finds the pose of the vehicle she sits in by going from her seat to the vehicle's place, its
 * body and its matrix, giving up at the first one absent, and edits single actions in an input
 * state.
 */
#include "kq-alpha/testruns/driven_pose.hpp"

#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {

std::optional<DrivenPose> driven_vehicle_pose(const game::Game& game) {
  const auto& scene = game.scene;
  if (!scene.stream_world || !scene.hero || !scene.hero->seat) return std::nullopt;
  const std::size_t index = scene.hero->seat->vehicle;
  // The bound comes first because the same condition then reads the element.
  if (index >= scene.vehicles.size() || !scene.vehicles[index].body) return std::nullopt;
  const auto& physics = scene.stream_world->physics;
  const std::uint32_t body = *scene.vehicles[index].body;
  const auto matrix = engine::vehicle_matrix(physics, body);
  if (!matrix) return std::nullopt;
  return DrivenPose{transform_point(*matrix, Vec3(0)), engine::vehicle_speed(physics, body)};
}

void set_action_state(input::InputState& state, input::Action action, bool press) {
  if (press) {
    state.pressed.insert(action);
    state.held.insert(action);
  } else {
    state.held.erase(action);
  }
}

}  // namespace kq::alpha::testruns
