/*
 * Builds the matrix that turns a figure to its person's yaw and, for a corpse without a death
 * clip, tips it over about its position.
 */
#include "kq-alpha/npc/person_transform.hpp"

#include <algorithm>
#include <cmath>

namespace kq::alpha::npc {
namespace {

constexpr float kCorpseFall = 0.6f;  // seconds until a corpse without a death clip lies flat
constexpr float kHalfPi = 1.5707964f;

// Subtracted from the yaw so that the gait's own forward direction, not the model's z axis, ends
// up facing it.
float base_angle(const scene::Figure& f) {
  return f.gait_table ? std::atan2(f.gait_table->forward[0], f.gait_table->forward[1]) : 0.0f;
}

}  // namespace

engine::Mat4 person_world_transform(const PersonState& p) {
  const float a = p.yaw - base_angle(p.body.figure);
  engine::Mat4 m(1.0f);
  m[0] = glm::vec4(std::cos(a), 0.0f, -std::sin(a), 0.0f);
  m[2] = glm::vec4(std::sin(a), 0.0f, std::cos(a), 0.0f);
  m[3] = glm::vec4(p.position, 1.0f);
  if (p.alive != 0 || p.anims.die) return m;
  const float k = std::min(p.dead_time / kCorpseFall, 1.0f);
  // Squaring makes the fall speed up: at 0.3 s, k is 0.5 and the tilt 22.5 degrees.
  const float b = -kHalfPi * k * k;
  engine::Mat4 tilt(1.0f);
  tilt[1] = glm::vec4(0.0f, std::cos(b), std::sin(b), 0.0f);
  tilt[2] = glm::vec4(0.0f, -std::sin(b), std::cos(b), 0.0f);
  return m * tilt;
}

}  // namespace kq::alpha::npc
