/*
 * Finds the vehicle a grapple shot at the aim point would take, by running the boarding search
 * with the grapple's reach limit and helicopter entrances as the candidate points.
 */
#include "kq-alpha/game/grapple_aim.hpp"

#include "kq-alpha/combat/helicopter_frame.hpp"
#include "kq-alpha/traffic/boarding_check.hpp"

namespace kq::alpha::hijack {

GrappleAim grapple_aim_test(const game::GrappleRecord& grapple, const game::Game& game,
                            const Vec3& aim) {
  const auto& hero = game.scene.hero;
  // A line already flying or reeling gives the default result, so its target cannot be changed
  // midway.
  if (grapple.state != game::kGrappleIdle || !hero) return {};
  const engine::PhysicsWorld* physics =
      game.scene.stream_world ? &game.scene.stream_world->physics : nullptr;
  const traffic::BoardingWindow window{true, 0.0f, grapple.reach_limit};
  const traffic::BoardingHero her{game::hero_mode(game) == game::kOnFoot, hero->figure.has_value(),
                                  hero->seat.has_value(), hero->body.position};
  // The search passes vehicle indices; one without a helicopter frame yields no point. The index
  // found becomes the target.
  const traffic::HelicopterPoint entrance =
      [&](std::size_t i) -> std::optional<engine::Vec3> {
    const auto frame =
        combat::helicopter_frame(game.scene.vehicles, physics, static_cast<std::uint32_t>(i));
    if (!frame) return std::nullopt;
    return Vec3((*frame)[3]);
  };
  // Only the aim's x and z are passed on, so its height plays no part.
  const auto found = traffic::nearest_enterable_vehicle(window, her, game.scene.vehicles.size(),
                                                         entrance, {aim.x, aim.z});
  if (!found) return {};
  return {true, static_cast<std::uint32_t>(*found), kGrappleCleanHit};
}

}  // namespace kq::alpha::hijack
