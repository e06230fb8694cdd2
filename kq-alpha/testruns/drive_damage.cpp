#include "kq-alpha/testruns/drive_damage.hpp"

#include <cmath>

#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {

namespace {

float body_speed(const engine::PhysicsWorld& physics, std::uint32_t body) {
  return glm::length(engine::vehicle_velocity(physics, body));
}

}  // namespace

std::string stop_text(std::optional<float> stopped_after) {
  return stopped_after ? kq::format("after {:.1} s", *stopped_after) : std::string("never");
}

void wreck_and_watch(game::Game& game) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || !game.scene.hero || !game.scene.hero->seat) return;
  const std::uint32_t index = game.scene.hero->seat->vehicle;
  if (index >= game.scene.vehicles.size() || !game.scene.vehicles[index].body) return;
  const std::uint32_t body = *game.scene.vehicles[index].body;
  const auto m = engine::vehicle_matrix(*physics, body);
  if (!m) return;
  const Vec3 start = transform_point(*m, Vec3(0));
  const float speed = body_speed(*physics, body);
  game.scene.vehicles[index].wrecked = true;
  engine::wreck_vehicle_body(*physics, body);
  std::optional<float> stopped;
  for (std::uint32_t i = 0; i < kWreckWatchTicks; ++i) {
    tick(game, game::neutral_controls());
    if (!stopped && body_speed(*physics, body) < kStoppedSpeed)
      stopped = static_cast<float>(i) * kScenarioStep;
  }
  const auto after = engine::vehicle_matrix(*physics, body);
  if (!after) return;
  const Vec3 end = transform_point(*after, Vec3(0));
  const float slid = std::hypot(end.x - start.x, end.z - start.z);
  log_line(kq::format(
      "drive: wrecked at {:.1} m/s; slid {:.1} m, {:.2} m lower, moving {:.2} m/s after 4 s, "
      "stopped {}",
      speed, slid, start.y - end.y, body_speed(*physics, body), stop_text(stopped)));
}

}  // namespace kq::alpha::testruns
