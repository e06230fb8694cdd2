/*
 * Builds a game around a scene and derives the hero's mode and the focus point from it.
 */
#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

Game game_from_scene(scene::SceneState scene) {
  Game game{.scene = std::move(scene)};
  // Read from the game, since the scene parameter has been moved from.
  game.camera_follows_hero = hero_mode(game) != kNoHeroPlaced;
  game.previous_health = game.scene.combat.health;
  return game;
}

bool hijacking(const Game& game) { return game.hijack.stage.has_value(); }

std::uint8_t hero_mode(const Game& game) {
  const auto& hero = game.scene.hero;
  if (!hero) return kNoHeroPlaced;
  if (hero->placed) return kOnFoot;
  return hero->spawn ? kLandingAtPoint : kNoHeroPlaced;
}

engine::Vec3 focus_point(const Game& game) {
  // The mode check also guarantees that a hero exists before she is dereferenced.
  if (game.camera_follows_hero && hero_mode(game) != kNoHeroPlaced)
    return game.scene.hero->body.position;
  return game.free_camera.position;
}

}  // namespace kq::alpha::game
