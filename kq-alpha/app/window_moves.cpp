/*
 * Turns the launch options' moves into one tick's seat and controls. The seating attempt comes
 * first and writes straight to the hero's seat, until moves.boarded records a success; after that
 * the gait overwrites part of the controls. The two steps are independent, so a tick that finds no
 * vehicle still walks her forward.
 */
#include "kq-alpha/app/window_moves.hpp"

#include <unordered_set>

#include "kq-alpha/game/interaction_prompts.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha {

namespace {

void get_in_nearest(WindowMoves& moves, game::Game& game) {
  scene::SceneState& scene = game.scene;
  // Leaving here keeps `boarded` false, so the attempt is repeated on the next tick.
  if (!scene.hero || scene.hero->seat || !scene.stream_world) return;
  const std::unordered_set<std::uint32_t> hidden(game.hidden_model_keys.begin(),
                                                 game.hidden_model_keys.end());
  const std::unordered_set<std::uint32_t> blocked(game.blocked_vehicle_guids.begin(),
                                                  game.blocked_vehicle_guids.end());
  player::HeroCharacter& hero = *scene.hero;
  const auto i = game::nearest_vehicle_with_driver_seat(scene.vehicles, hidden, blocked,
                                                        scene.stream_world->physics,
                                                        hero.body.position, kWindowDriveReach);
  // One driven by its crew waits: putting them out is the use key's.
  if (!i || !scene.vehicles[*i].crew.empty()) return;
  const traffic::VehicleInPlay& v = scene.vehicles[*i];
  // A vehicle that names no driver seat puts her in seat 0.
  hero.seat = player::SeatRef{*i, v.driver_seat.value_or(0)};
  hero.body.grounded = true;
  moves.boarded = true;
  const engine::Vec3 at = hero.body.position;
  log_line(kq::format("drive: she gets in the {} from [{:.1}, {:.1}, {:.1}]", v.name, at.x, at.y,
                      at.z));
}

}  // namespace

void apply_window_moves(WindowMoves& moves, game::Game& game, player::HeroControls& controls) {
  if (moves.drive && !moves.boarded) get_in_nearest(moves, game);
  // Without a gait, or with Idle, the controls stay just as the caller filled them.
  if (!moves.gait || *moves.gait == Gait::Idle) return;
  controls.move_y = 1.0f;
  controls.walk = *moves.gait == Gait::Walk;
  controls.sprint = *moves.gait == Gait::Sprint;
}

}  // namespace kq::alpha
