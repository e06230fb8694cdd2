#pragma once
// Two small operations the scenario runs share with the mission run and the hijack run: where
// the vehicle she drives is and how fast it goes, and a press or release of one game action
// in an input state, as a key would make it.
#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/input/input_state.hpp"
#include "kq-engine/physics/point_transform.hpp"

namespace kq::alpha::testruns {

using engine::transform_point;
using engine::Vec3;

struct DrivenPose {
  Vec3 position{0, 0, 0};  // the vehicle's matrix translation
  float speed = 0;         // m/s, negative backwards
  friend bool operator==(const DrivenPose&, const DrivenPose&) = default;
};

// Present only with a physics world, her character, a current vehicle inside the vehicles in
// play, a body for it and its world matrix.
std::optional<DrivenPose> driven_vehicle_pose(const game::Game& game);

// A press adds the action to the pressed set, then the held set; a release takes it out of the
// held set only, so a press stays until a step takes it.
void set_action_state(input::InputState& state, input::Action action, bool press);

}  // namespace kq::alpha::testruns
