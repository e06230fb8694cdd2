/*
 * Turns presses of Use into state changes of the grapple record, from idle to a flying hook and
 * from any other state back to idle.
 */
#include "kq-alpha/game/grapple_line.hpp"

#include <cmath>

#include "kq-alpha/game/grapple_aim.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::hijack {

void attach_grapple_line(game::GrappleRecord& grapple, std::uint32_t vehicle, std::string_view name) {
  grapple.state = game::kGrappleHookFlying;
  grapple.target = vehicle;
  grapple.hook_reach = 0;
  grapple.hook_time = 0;
  log_line(kq::format("grapple: hook fired at the {}", name));
}

bool step_grapple_line(game::Game& game, input::InputState& input, bool allowed) {
  game::GrappleRecord& grapple = game.grapple;
  grapple.flags[game::kGrappleAllowedFlag] = allowed ? 1 : 0;
  if (grapple.state != game::kGrappleIdle) {
    // Returning from this branch means the press that lets go cannot also fire a new hook in the
    // same tick.
    if (input::take_pressed(input, input::Action::Use)) {
      log_line("grapple: she lets go of the line");
      grapple.state = game::kGrappleIdle;
    }
    return grapple.state != game::kGrappleIdle;
  }
  if (!allowed || !game.scene.hero) return false;
  const float heading = game.camera_follows_hero ? game.scene.hero->yaw : game.free_camera.yaw;
  // The aim is level: yaw 0 points along +z and a quarter turn along +x.
  const GrappleAim aim =
      grapple_aim_test(grapple, game, Vec3(std::sin(heading), 0, std::cos(heading)));
  // The found test stands first because take_pressed would otherwise consume a press that had no
  // target.
  if (!aim.found || !input::take_pressed(input, input::Action::Use)) return false;
  attach_grapple_line(grapple, aim.vehicle, game.scene.vehicles[aim.vehicle].name);
  return true;
}

}  // namespace kq::alpha::hijack
