/*
 * Stages one rocket shot at an explosive prop and logs each stage. The spot search tries points on
 * a circle around the prop and takes the first with a clear enough ray; the run then puts her
 * there, lets her settle, aims, fires and ticks the game until the blast count rises or a cap is
 * reached. The order matters, since each stage works on the state left by the ticks before it.
 * Finding no explosive counts as success, and the errors returned come from taking frames.
 */
#include "kq-alpha/testruns/blast_run.hpp"

#include <array>
#include <cmath>

#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-alpha/testruns/fight_run.hpp"
#include "kq-alpha/testruns/run_controls.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/particles/particles.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/stream/stream_stats.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;
using engine::Vec3Form;
using Controls = player::HeroControls;

Vec3 vec(const std::array<float, 3>& a) { return Vec3(a[0], a[1], a[2]); }
std::optional<Vec3Form> form(const std::optional<Vec3>& v) {
  if (!v) return std::nullopt;
  return Vec3Form{shown(*v)};
}

// Logs nothing at all when the scene has no particle system, so a missing line differs from a
// count of zero.
void log_particles(const game::Game& game, std::string_view after) {
  if (game.scene.particles)
    log_line(kq::format("blast: {} particles alive{}",
                        engine::live_particle_count(game.scene.particles->live), after));
}

}  // namespace

// Returns an index into the list, so it is good only while the list keeps its order. The strict
// comparison keeps the earlier of two equal distances.
std::optional<std::uint32_t> nearest_explosive(std::span<const scene::ExplosiveProp> explosives,
                                               const Vec3& from) {
  std::optional<std::uint32_t> best;
  float best_distance = 0;
  for (std::uint32_t i = 0; i < explosives.size(); ++i) {
    const float d = glm::length(vec(explosives[i].position) - from);
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

std::array<Vec3, kBlastDirections> blast_spot_candidates(const Vec3& explosive, const Vec3& from) {
  const Vec3 d = from - explosive;
  // The angle is taken in the ground plane, from x towards z. With the explosive at the origin and
  // `from` at (0, 0, 5) it is a quarter turn, so the first candidate is (0, 0, 20). If both points
  // coincide, atan2 gives 0 and the circle starts along +x.
  const float base =
      static_cast<float>(std::atan2(static_cast<double>(d.z), static_cast<double>(d.x)));
  std::array<Vec3, kBlastDirections> out;
  for (std::uint32_t i = 0; i < kBlastDirections; ++i) {
    const float angle = static_cast<float>(i) * kTurn * kTurnShare + base;
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    // Candidates keep the explosive's own height; the ground beneath them is not looked up.
    out[i] = Vec3(explosive.x + kBlastStandOff * c, explosive.y, explosive.z + kBlastStandOff * s);
  }
  return out;
}

std::optional<Vec3> blast_spot(const engine::PhysicsWorld& physics, const Vec3& explosive,
                               const Vec3& from) {
  for (const Vec3& candidate : blast_spot_candidates(explosive, from)) {
    const Vec3 origin = candidate + Vec3(0, kBlastRayRaise, 0);
    // The raise makes the ray slightly longer than the stand-off: about 20.06 m for 20 m across. A
    // hit at 15 m then passes and one at 12 m blocks, as the limit is 14.06 m. The margin lets the
    // ray end on the prop itself or on something close beside it.
    const float distance = glm::length(explosive - origin);
    const auto hit = engine::ray_cast(physics, origin, explosive - origin, distance);
    if (!hit || hit->distance > distance - kBlastClearance) return candidate;
  }
  return std::nullopt;
}

std::expected<void, Error> run_blast_shot(ScenarioInputs& in, float wait_seconds) {
  game::Game& game = in.game;
  const auto& explosives = game.scene.explosives;
  const Vec3 from = view_point(game);
  const auto nearest = nearest_explosive(explosives, from);
  if (!nearest) {
    log_line("blast: no explosives");
    return {};
  }

  // The explosive and its neighbours.
  const Vec3 target = vec(explosives[*nearest].position);
  // The target counts itself at distance 0, and the wider count includes the nearer one, so a lone
  // explosive logs 1 and 1.
  std::uint32_t within_10 = 0, within_30 = 0;
  for (const auto& e : explosives) {
    const float d = glm::length(vec(e.position) - target);
    within_10 += d < 10.0f ? 1 : 0;
    within_30 += d < 30.0f ? 1 : 0;
  }
  log_line(kq::format("blast: explosive at {:.1} ({} m off); {} within 10 m, {} within 30 m",
                      shown(target), glm::length(target - from), within_10, within_30));

  // Her spot, clear of what stands between.
  std::optional<Vec3> spot;
  if (engine::PhysicsWorld* physics = physics_of(game)) spot = blast_spot(*physics, target, from);
  log_line(kq::format("blast: standing at {:.1?}", form(spot)));
  // With no physics world or no clear candidate she still gets a stand-off spot at the same
  // distance, but without the ray test.
  if (game.scene.hero) {
    const Vec3 at = spot ? *spot + Vec3(0, kDropHeight, 0)
                         : stand_off_spot(target, from, kBlastStandOff, kDropHeight);
    game::put_down_to_land(*game.scene.hero, at);
  }
  // She is put down from a height, so these ticks give her time to land before the aim is taken
  // from where she stands.
  ticks(game, kBlastSettleTicks, game::neutral_controls());
  aim_her_at(game, target);

  // Her aim line.
  if (physics_of(game) && game.scene.hero) {
    // The aim ray serves the log only; a blocked line is reported but does not stop the shot.
    const AimLine line = her_aim_line(*game.scene.hero);
    std::optional<float> hit;
    if (const auto h = engine::ray_cast(*physics_of(game), line.eye, line.direction, kBlastAimReach))
      hit = h->distance;
    log_line(kq::format("blast: eye {:.1}, {:.1} m to it, aim ray hits at {:?}", shown(line.eye),
                        glm::length(target - line.eye), hit));
  }

  // The rocket.
  tick(game, aiming(player::kSlotLauncher));
  // The launcher slot is passed on one tick before this loop. Aiming again before each tick
  // corrects for any movement of hers while the aim is held.
  for (std::uint32_t i = 0; i < kBlastAimTicks; ++i) {
    aim_her_at(game, target);
    tick(game, aiming());
  }
  tick(game, aiming(player::kNoSlot, true));
  const auto& combat = game.scene.combat;
  std::optional<Vec3> launched, towards;
  if (combat.last_launch) {
    launched = combat.last_launch->muzzle;
    towards = combat.last_launch->aim_point;
  }
  log_line(kq::format("blast: rocket from {:.1?} towards {:.1?}", form(launched), form(towards)));

  // The blast.
  const std::uint32_t blasts_before = combat.explosions;
  for (std::uint32_t i = 0; i < kBlastWaitCap; ++i) {
    tick(game, game::neutral_controls());
    // The wait stops at the first new blast, so the spent count below leaves out props that go off
    // later in a chain.
    if (game.scene.combat.explosions > blasts_before) break;
  }
  std::uint32_t spent = 0;
  for (const auto& e : game.scene.explosives) spent += e.set_off ? 1 : 0;
  log_line(kq::format("blast: {} blasts, the last at {:.1?}; {} of {} explosives spent; player hp {}",
                      game.scene.combat.explosions, form(game.scene.combat.last_explosion), spent,
                      game.scene.explosives.size(), game.scene.combat.health));
  log_particles(game, "");

  // The wait, then the last look at it.
  const std::uint32_t waited = wait_ticks(wait_seconds);
  // Frames are taken on the first tick and then at every kWaitFrameEvery-th one; the one after the
  // loop is taken even when there are no ticks to wait.
  for (std::uint32_t i = 0; i < waited; ++i) {
    tick(game, game::neutral_controls());
    if (i % kWaitFrameEvery == 0)
      if (auto e = frame(in)) return std::unexpected(std::move(*e));
  }
  // Aim, then tick, then frame: the tick lets the game act on the new aim before the last picture.
  aim_her_at(game, target);
  tick(game, game::neutral_controls());
  if (auto e = frame(in)) return std::unexpected(std::move(*e));
  log_particles(game, " at the picture");
  return {};
}

}  // namespace kq::alpha::testruns
