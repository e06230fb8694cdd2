// Strikes the designator landed come down on the ground under their point.
#include "kq-alpha/game/step_strikes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::alpha::game {
namespace {

namespace et = engine::testing;

// Flat ground 3 m under the sea line around (500, 500), where the tests' strikes land.
engine::PhysicsWorld& lay_strike_ground(Game& game) {
  auto& physics = game.scene.stream_world->physics;
  engine::add_object_body(physics, et::owner(0, 0x5111), et::flat_ground(-3, 20),
                          engine::Vec3(500, 0, 500), engine::Quat(1, 0, 0, 0));
  return physics;
}

TEST(Strikes, LandOnTheGroundUnderTheirPointOrAtHerHeightOverOpenSea) {
  testing::IslandGame island;
  Game& game = island.game;
  auto& physics = lay_strike_ground(game);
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

// The step's own strike list: a bomb, the smart bomb's large explosion, the end marker; what
// it does not know, or a point that is not a number, changes nothing.
TEST(Strikes, EachKindLandsAsItselfAndWhatIsNoStrikeLandsNowhere) {
  testing::IslandGame island;
  Game& game = island.game;
  lay_strike_ground(game);
  game.scene.hero->body.position = engine::Vec3(480, 12, 480);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<LandingStrike> strikes;
    std::uint32_t explosions;   // the bombs' count
    std::size_t blast_points;   // every blast's
    std::uint64_t refused;
  };
  const Case cases[] = {
      {"a bomb", {{kStrikeBomb, 500, 500}}, 1, 1, 0},
      {"the large explosion", {{kStrikeLarge, 500, 500}}, 0, 1, 0},
      {"the end marker stops the list", {{kStrikeLarge, 500, 500}, {kStrikesEnd, 0, 0}, {kStrikeBomb, 500, 500}}, 0, 1, 0},
      {"an unknown kind", {{7, 500, 500}}, 0, 0, 1},
      {"no number", {{kStrikeBomb, nan, 500}, {kStrikeLarge, 500, inf}}, 0, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    game.scene.combat.explosions = 0;
    game.scene.combat.blast_points.clear();
    game.list_drops.refused_strikes = 0;
    kq::ScopedLogCapture log;
    land_strikes(game, k.strikes);
    EXPECT_EQ(game.scene.combat.explosions, k.explosions);
    EXPECT_EQ(game.scene.combat.blast_points.size(), k.blast_points);
    EXPECT_EQ(game.list_drops.refused_strikes, k.refused);
    if (k.blast_points == 1) EXPECT_EQ(game.scene.combat.blast_points[0], engine::Vec3(500, -3, 500));
    const auto lines = log.lines();
    const auto refused = std::count_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.starts_with("support: a strike of kind"); });
    EXPECT_EQ(refused, k.refused == 0 ? 0 : 1);  // the first only
  }
  // Of the designator's expiries only the landings are strikes: the blast that stops showing
  // 2 s after a bomb sets off nothing more.
  game.designator.expired = {{1, {500, 500}}, {0, {10, 20}}};
  EXPECT_EQ(designator_strikes(game.designator), (std::vector<LandingStrike>{{kStrikeBomb, 10, 20}}));
}

// A strike's landing and its blast are the same tick's: the missions hear of both together,
// and of the blast once, though the world's hits take it at the next tick.
TEST(Strikes, ABombsBlastIsToldInTheTickItLandsAndOnlyThen) {
  testing::IslandGame island;
  Game& game = island.game;
  lay_strike_ground(game);
  game.scene.hero->body.position = engine::Vec3(480, 12, 480);
  game.designator.inflight = {{{500, 500}, 0.001f}};
  player::HeroControls controls = neutral_controls();
  kq::ScopedLogCapture log;
  step_world(game, controls, 1.0f / 60);
  EXPECT_EQ(designator_strikes(game.designator), (std::vector<LandingStrike>{{kStrikeBomb, 500, 500}}));
  EXPECT_EQ(game.blasts_this_tick, (std::vector<engine::Vec3>{{500, -3, 500}}));
  step_world(game, controls, 1.0f / 60);
  EXPECT_TRUE(game.blasts_this_tick.empty());
}

// A world the test can give destruction links and explosive templates.
// The first world is kept by the caller: what the island set up may still point into it.
engine::World& own_world(Game& game, std::shared_ptr<const engine::World>& first) {
  first = game.scene.stream_world->world;
  auto copy = std::make_shared<engine::World>(*first);
  game.scene.stream_world->world = copy;
  return *copy;
}

TEST(Strikes, ArrivalsBlowUpWithTheBlastsOfTheirLinkedChain) {
  // The flying object 0x900 links to three explosive entities; 0x910 to one; 0x920 to none.
  const std::uint32_t kThree = 0x900, kOne = 0x910, kNone = 0x920;
  struct Case {
    const char* name;
    std::vector<OrdnanceArrival> arrivals;
    std::vector<std::string> lines;  // the blasts that reach her, in order
    std::uint32_t explosions;
  };
  const engine::Vec3 p(103, 1, 100);  // 3 m from her centre
  const Case cases[] = {
      {"one entry drops bomblets and applies no extra blast",
       {{kArrivalHasEntity, kOne, 0, p}},
       {"blast: at [103.0, 1.0, 100.0], she takes 14"},
       1},
      {"three entries: bomblets once, then two \"BulletLarge\" blasts",
       {{kArrivalHasEntity, kThree, 0, p}},
       {"blast: at [103.0, 1.0, 100.0], she takes 14", "blast: at [103.0, 1.0, 100.0], she takes 10",
        "blast: at [103.0, 1.0, 100.0], she takes 72"},
       1},
      {"a chain without explosives does nothing", {{kArrivalHasEntity, kNone, 0, p}}, {}, 0},
      {"without an entity nothing happens", {{0, kOne, 0, p}}, {}, 0},
      {"the end marker stops the list",
       {{kArrivalsEnd, 0, 0, p}, {kArrivalHasEntity, kOne, 0, p}},
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::IslandGame island;
    Game& game = island.game;
    std::shared_ptr<const engine::World> first;
    engine::World& world = own_world(game, first);
    world.destruction_links[kThree] = {0xA01, 0xA02, 0xA03};
    world.destruction_links[kOne] = {0xA01};
    world.destruction_links[kNone] = {0xB00};
    for (const std::uint32_t id : {0xA01u, 0xA02u, 0xA03u, 0xB00u}) world.destruction_links[id] = {};
    world.tables.explosive_templates[0xA01] = {10, 100, 0, 0};
    world.tables.explosive_templates[0xA02] = {6, 50, 0, 0};
    world.tables.explosive_templates[0xA03] = {30, 200, 0, 0};
    game.scene.hero->placed = true;
    game.scene.hero->body.position = engine::Vec3(100, 0, 100);
    game.scene.combat.health = 1000;
    game.scene.combat.health_max = 1000;
    kq::ScopedLogCapture log;
    land_arrivals(game, c.arrivals);
    std::vector<std::string> blasts;
    for (const auto& line : log.lines())
      if (line.starts_with("blast: ")) blasts.push_back(line);
    EXPECT_EQ(blasts, c.lines);
    EXPECT_EQ(game.scene.combat.explosions, c.explosions);
  }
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
