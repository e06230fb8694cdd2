// Strikes the designator landed come down on the ground under their point.
#include "kq-alpha/game/step_strikes.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::alpha::game {
namespace {

namespace et = engine::testing;

TEST(Strikes, LandOnTheGroundUnderTheirPointOrAtHerHeightOverOpenSea) {
  testing::IslandGame island;
  Game& game = island.game;
  auto& physics = game.scene.stream_world->physics;
  engine::add_object_body(physics, et::owner(0, 0x5111), et::flat_ground(-3, 20),
                          engine::Vec3(500, 0, 500), engine::Quat(1, 0, 0, 0));
  EXPECT_FLOAT_EQ(strike_height(physics, 500, 500, 12), -3);
  EXPECT_FLOAT_EQ(strike_height(physics, 4000, 4000, 12), 12);  // no ground within 1200 m

  game.scene.hero->body.position = engine::Vec3(480, 12, 480);
  game.designator.expired = {{0, {500, 500}}, {1, {500, 500}}};  // one landed, one blast ending
  kq::ScopedLogCapture log;
  land_strikes(game);
  const auto lines = log.lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "support: the bomb lands at [500.0, -3.0, 500.0]"), 1);
  EXPECT_EQ(game.scene.combat.explosions, 1u);
  // The list is the designator's: read, not emptied.
  EXPECT_EQ(game.designator.expired.size(), 2u);
}

TEST(Strikes, TheLayerBlastFallsBackToItsDefaultsWithoutATemplate) {
  engine::WorldTables tables;
  const destruct::LayerBlast b =
      strike_blast(tables, "Explosion (Airstrike Frag)", {1, 2, 3}, 50, 300);
  EXPECT_EQ(b.centre, (destruct::Vec3{1, 2, 3}));
  EXPECT_EQ(b.radius, 50);
  EXPECT_EQ(b.centre_damage, 300);
  EXPECT_EQ(b.edge_damage, 0);
  EXPECT_EQ(b.damage_class, 0u);
}

}  // namespace
}  // namespace kq::alpha::game
