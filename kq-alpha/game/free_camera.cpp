/*
 * Turns look input and held actions into a camera's yaw, pitch and position, and finds the angles
 * from one point to another. Both functions share one convention: yaw 0 looks along +z and
 * positive pitch looks up.
 */
#include "kq-alpha/game/free_camera.hpp"

#include <algorithm>
#include <cmath>

namespace kq::alpha::hijack {

namespace {

// Just short of a quarter turn (about 1.571), so the cosine of the pitch stays positive and
// forward keeps a horizontal part.
constexpr float kPitchLimit = 1.55f;
constexpr float kSprintFactor = 5.0f;

}  // namespace

void apply_mouse_look(FreeCamera& camera, input::InputState& input, const CameraConfig& config,
                      bool mouse_steers, float step) {
  const auto mouse = input.mouse_delta;
  const auto pad = input.look;
  // Both totals are cleared even when the mouse does not steer, so unused motion cannot build up
  // and swing the camera later.
  input.mouse_delta = {0, 0};
  input.look = {0, 0};

  double vertical = pad[1] + (mouse_steers ? mouse[1] : 0.0);
  const float look_y = static_cast<float>(vertical) * config.mouse_sensitivity;
  camera.pitch += config.invert_y ? look_y : -look_y;
  camera.pitch = std::clamp(camera.pitch, -kPitchLimit, kPitchLimit);
  const double horizontal = pad[0] + (mouse_steers ? mouse[0] : 0.0);
  camera.yaw -= config.mouse_sensitivity * static_cast<float>(horizontal);

  float speed = config.speed;
  if (input::action_held(input, input::Action::Sprint)) speed *= kSprintFactor;
  using input::Action;
  const float f = input::action_axis(input, Action::MoveBack, Action::MoveForward);
  const float s = input::action_axis(input, Action::MoveLeft, Action::MoveRight);
  const float v = input::action_axis(input, Action::MoveDown, Action::MoveUp);

  const float sy = std::sin(camera.yaw), cy = std::cos(camera.yaw);
  const float sp = std::sin(camera.pitch), cp = std::cos(camera.pitch);
  // Forward follows the pitch, while up and down act along the world's y axis.
  const engine::Vec3 move(sy * cp * f - cy * s, sp * f + v, cy * cp * f + sy * s);
  const float len = std::sqrt(move.x * move.x + move.y * move.y + move.z * move.z);
  // A zero or broken vector is no direction: the camera stays.
  if (!std::isfinite(len) || len == 0.0f) return;
  // Dividing by the length keeps diagonals at the same speed: forward plus right has length 1.41
  // but moves no faster.
  camera.position += move * (speed * step / len);
}

FreeCamera look_angles_toward(engine::Vec3 from, engine::Vec3 to) {
  const engine::Vec3 d = to - from;
  const float inv = 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  FreeCamera out{from, 0, 0};
  // Equal points make the inverse infinite, so the zero angles are returned.
  if (!(std::isfinite(inv) && inv > 0.0f)) return out;
  const engine::Vec3 n = d * inv;
  out.yaw = std::atan2(n.x, n.z);
  out.pitch = std::asin(std::clamp(n.y, -1.0f, 1.0f));
  return out;
}

}  // namespace kq::alpha::hijack
