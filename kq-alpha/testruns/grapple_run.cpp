#include "kq-alpha/testruns/grapple_run.hpp"

#include <cmath>
#include <string>

#include "kq-alpha/combat/helicopter_frame.hpp"
#include "kq-alpha/game/grapple_aim.hpp"
#include "kq-alpha/game/grapple_line.hpp"
#include "kq-alpha/testruns/hijack_run.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

using engine::Vec3;

namespace {

// Her way out from the entrance across the ground, +x when she stands right above it.
Vec3 away_from(const Vec3& her, const Vec3& entrance) {
  const float dx = her.x - entrance.x, dz = her.z - entrance.z;
  const float length = std::sqrt(dx * dx + dz * dz);
  if (!(length > 0) || !std::isfinite(length)) return Vec3(1, 0, 0);
  return Vec3(dx / length, 0, dz / length);
}

}  // namespace

game::GrappleRecord idle_grapple() {
  game::GrappleRecord g;
  g.leading[0] = 0;
  g.state = game::kGrappleIdle;
  g.arrive_distance = 3.0f;
  g.reach_limit = 65.0f;
  g.reel_speed = 10.0f;
  g.hook_speed = 55.0f;
  g.hook_time_limit = 10.0f;
  g.flags = {1, 0};
  return g;
}

std::expected<bool, Error> run_grapple_test(ScenarioInputs& in, std::uint32_t vehicle,
                                            input::InputState& input) {
  game::Game& game = in.game;
  const std::string name =
      vehicle < game.scene.vehicles.size() ? game.scene.vehicles[vehicle].name : std::string();
  // 1. Only a helicopter has an entrance to hook.
  const auto entrance_frame = combat::helicopter_frame(game.scene.vehicles, physics_of(game), vehicle);
  if (!entrance_frame) {
    log_line(kq::format("grapple: the {} is no helicopter", name));
    return false;
  }
  // 2. She stands 40 m off, on her side of it.
  const Vec3 entrance((*entrance_frame)[3]);
  if (auto& hero = game.scene.hero) {
    const Vec3 d = away_from(hero->body.position, entrance);
    hero->body.position.x = entrance.x + kGrappleStandOff * d.x;
    hero->body.position.z = entrance.z + kGrappleStandOff * d.z;
    hero->body.velocity_x = hero->body.vertical_velocity = hero->body.velocity_z = 0;
    hero->seat.reset();
  }
  // 3. and 4. Settling there.
  for (std::uint32_t i = 0; i < kGrappleSettleTicks; ++i) hijack_scripts_tick(game, input);
  if (!game.scene.hero) return false;
  const Vec3 her = game.scene.hero->body.position;
  // 5. Where she stands against it.
  log_line(kq::format("grapple: {:.1} m from the {}'s entrance ({:.1} m up)",
                      glm::length(her - entrance), name, entrance.y - her.y));
  // 6. to 8. The hook fired from the idle form.
  const game::GrappleRecord kept = game.grapple;
  game.grapple = idle_grapple();
  const hijack::GrappleAim aim = hijack::grapple_aim_test(game.grapple, game, entrance - her);
  if (!aim.found || aim.code != hijack::kGrappleCleanHit) {
    game.grapple = kept;
    log_line(kq::format("grapple: the {} is not in her sights within reach", name));
    return false;
  }
  game.grapple = kept;
  hijack::attach_grapple_line(game.grapple, aim.vehicle, name);
  // 9. and 10. The world step flies the hook and reels her in; the scripts start the hijack.
  for (std::uint32_t i = 0; i < kGrappleWaitTicks; ++i) {
    hijack_scripts_step(game, input);
    if (game::hijacking(game)) {
      log_line(kq::format("grapple: the {}'s hijack started", name));
      return true;
    }
    tick(game, game::neutral_controls());
  }
  log_line("grapple: no hijack started in 20 s");
  return false;
}

}  // namespace kq::alpha::testruns
