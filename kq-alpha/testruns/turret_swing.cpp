#include "kq-alpha/testruns/turret_swing.hpp"

#include <cmath>

#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {

namespace {

// The hull's heading: atan2 of the forward axis's x and z; 0 without a placed body.
float hull_yaw(game::Game& game, const traffic::VehicleInPlay& v) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || !v.body) return 0;
  const auto m = engine::vehicle_matrix(*physics, *v.body);
  if (!m) return 0;
  const engine::Vec3 forward =
      transform_point(*m, engine::Vec3(0, 0, 1)) - transform_point(*m, engine::Vec3(0));
  return std::atan2(forward.x, forward.z);
}

}  // namespace

float degrees(float radians) { return radians * kDegreesPerRadian; }

double degrees_round(float d) {
  double r = std::fmod(static_cast<double>(d), 360.0);
  if (r < 0) r += 360.0;
  return r;
}

std::string turret_line(game::Game& game) {
  if (!game.scene.hero || !game.scene.hero->seat) return {};
  const std::uint32_t index = game.scene.hero->seat->vehicle;
  if (index >= game.scene.vehicles.size()) return {};
  const traffic::VehicleInPlay& v = game.scene.vehicles[index];
  const float hull = hull_yaw(game, v);
  const auto& hero = *game.scene.hero;
  return kq::format(
      "drive: turret at {} deg on the hull ({} deg on the island, hull {}), gun raised {:.1} deg, "
      "camera yaw {} "
      "deg, pitch {} deg",
      degrees(v.turret_yaw), degrees_round(degrees(hull + v.turret_yaw)),
      degrees_round(degrees(hull)), degrees(v.turret_pitch), degrees_round(degrees(hero.yaw)),
      degrees(hero.pitch));
}

void swing_turret(game::Game& game, float look, bool gunner) {
  if (look == 0) return;
  player::HeroControls brake = game::neutral_controls();
  brake.up = true;
  ticks(game, kSwingBrakeTicks, brake);
  const float step = look / static_cast<float>(kSwingTurnTicks);
  for (std::uint32_t i = 0; i < kSwingTicks; ++i) {
    player::HeroControls c = brake;
    c.look_yaw = i < kSwingTurnTicks ? step : 0.0f;
    c.seat = i == 0 && gunner;
    tick(game, c);
    if (i % kSwingLineEvery == kSwingLineEvery - 1)
      if (const std::string line = turret_line(game); !line.empty()) log_line(line);
  }
}

}  // namespace kq::alpha::testruns
