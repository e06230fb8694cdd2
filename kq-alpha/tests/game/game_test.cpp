// The game record around a scene: on the small island and in a scene without a world.
#include "kq-alpha/game/game.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"

namespace kq::alpha::game {
namespace {

TEST(GameRecord, StandsOnTheSmallIslandWithHerWaitingToLand) {
  testing::IslandGame island;
  const Game& game = island.game;
  ASSERT_TRUE(game.scene.stream_world);
  ASSERT_TRUE(game.scene.hero);
  EXPECT_EQ(hero_mode(game), kLandingAtPoint);
  EXPECT_TRUE(game.camera_follows_hero);
  EXPECT_EQ(focus_point(game), game.scene.hero->body.position);
  // The drops' generator starts from the golden ratio's bits, low word first.
  EXPECT_EQ(game.drop_random, (std::array<std::uint32_t, 2>{0x7F4A7C15u, 0x9E3779B9u}));
  EXPECT_EQ(game.previous_health, game.scene.combat.health);
  EXPECT_FALSE(game.startup_layers_taken);
  EXPECT_FALSE(game.startup_layers);
}

TEST(GameRecord, WithoutAWorldOrHeroTheFreeCameraIsTheFocus) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  EXPECT_FALSE(game.scene.stream_world);
  EXPECT_EQ(hero_mode(game), kNoHeroPlaced);
  EXPECT_FALSE(game.camera_follows_hero);
  game.free_camera.position = {3, 4, 5};
  EXPECT_EQ(focus_point(game), (engine::Vec3{3, 4, 5}));
  // A hero record that has neither landed nor a point to land at is not placed.
  game.scene.hero.emplace();
  game.camera_follows_hero = true;
  EXPECT_EQ(hero_mode(game), kNoHeroPlaced);
  EXPECT_EQ(focus_point(game), (engine::Vec3{3, 4, 5}));
  game.scene.hero->placed = true;
  EXPECT_EQ(hero_mode(game), kOnFoot);
}

}  // namespace
}  // namespace kq::alpha::game
