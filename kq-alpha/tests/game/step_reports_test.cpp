// The life census: its line, its interval, who it counts and its zone.
#include "kq-alpha/game/step_reports.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/game/hero_setup.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

TEST(LifeCensus, ItsLineWholeSecondsAndTheIntervalStartsAgainFromZero) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  game.census = census_from("2.5");
  ASSERT_TRUE(game.census);
  kq::ScopedLogCapture log;
  census_line(game, 2.0f);
  EXPECT_TRUE(log.lines().empty());
  census_line(game, 3.02f);  // 5.02 s in all: the excess over the interval is not kept
  EXPECT_EQ(
      log.lines(),
      std::vector<std::string>{
          "life at 5 s: 0 vehicles moving within 150 m (0 road traffic), 0 people within 100 m "
          "not fighting, 0 soldiers; zone none"});
  EXPECT_EQ(game.census->since, 0.0f);
  census_line(game, 2.0f);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(LifeCensus, CountsTheLivingWithinAHundredMetresBySide) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  auto person = [&](float x, std::uint8_t soldier, std::uint8_t alive) {
    npc::PersonState p;
    p.position = engine::Vec3(x, 0, 0);
    p.soldier = soldier;
    p.hostile = 1 - soldier;  // the census goes by the soldier flag, not by who fights now
    p.alive = alive;
    game.scene.people.people.push_back(p);
  };
  person(10, 0, 1);
  person(99.9f, 1, 1);
  person(100, 0, 1);  // exactly 100 m away: not counted
  person(20, 1, 0);   // dead
  person(-50, 1, 1);
  const CensusCounts c = count_life(game, engine::Vec3(0, 30, 0));
  EXPECT_EQ(c.not_fighting, 1u);
  EXPECT_EQ(c.soldiers, 2u);
  EXPECT_EQ(c.moving, 0u);
}

TEST(LifeCensus, NamesTheZoneAtTheCentreOnTheIsland) {
  testing::IslandGame island;
  // The island's harbour zone covers the square within 1000 of the origin.
  EXPECT_TRUE(census_zone_text(island.game, engine::Vec3(0, 0, 0)).starts_with("Harbour Zone ("))
      << census_zone_text(island.game, engine::Vec3(0, 0, 0));
  EXPECT_EQ(census_zone_text(island.game, engine::Vec3(5000, 0, 5000)), "none");
}

}  // namespace
}  // namespace kq::alpha::game
