/*
 * Decides from a ground height and a reference height whether the character may stay as she is,
 * and otherwise clears her motion and air state, restarts her gait clip and corrects her height.
 * The ray probe yields an optional height that fits the ground arguments.
 */
#include "kq-alpha/hijack/hero_ground.hpp"

#include <cmath>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::hijack {

namespace {

constexpr float kSettleTolerance = 0.25f;
constexpr float kHoverTolerance = 1.0f;
constexpr float kSettleAnimation = 0.3f;  // seconds played at once so she stands in her pose
constexpr float kOverGround = 0.05f;
constexpr float kProbeAbove = 0.5f;
constexpr float kProbeLength = 60.0f;

}  // namespace

bool settle_hero_on_ground(player::HeroCharacter& hero, bool ground_found, float ground,
                           bool standing, float reference) {
  engine::CharacterMotion& body = hero.body;
  if (standing && ground_found && std::fabs(reference - ground) < kSettleTolerance) return false;
  // The negated comparison lets a NaN height difference leave her alone too.
  if (standing && !ground_found && !(body.position.y - reference > kHoverTolerance)) return false;

  body.velocity_x = body.vertical_velocity = body.velocity_z = 0;
  hero.air = player::air::OnHerFeet{};
  hero.jump_queued = false;
  hero.floor_gone = false;
  body.grounded = true;
  hero.placed = true;
  if (hero.figure) {
    hero.action = {};
    scene::start_gait_clip(*hero.figure);
    scene::advance_figure_animation(*hero.figure, kSettleAnimation);
  }
  // She is only ever lowered: ground at or above her position keeps her height, yet the reset
  // still answers true.
  if (ground_found && ground < body.position.y) body.position.y = ground + kOverGround;
  return true;
}

std::optional<float> ground_below_hero(const player::HeroCharacter& hero,
                                       const engine::PhysicsWorld& world) {
  const engine::Vec3 p = hero.body.position;
  const auto hit = engine::ray_cast(world, engine::Vec3(p.x, p.y + kProbeAbove, p.z),
                                    engine::Vec3(0, -1, 0), kProbeLength);
  if (!hit) return std::nullopt;
  // The distance counts from the raised start: feet at 2 and a hit after 0.7 give ground at 1.8.
  return p.y + kProbeAbove - hit->distance;
}

}  // namespace kq::alpha::hijack
