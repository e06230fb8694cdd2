// The placed check over a flat Bullet world: the things the layers put out tried once each in
// id order, a crate broken with what it leaves, a gun she stands behind, and her health and
// ammunition put back afterwards.
#include "kq-alpha/testruns/placed_check.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::lines_starting;

constexpr std::uint32_t kCrateClass = 0x600, kPickupClass = 0x601, kGunClass = 0x602;

TEST(PlacedCheck, ACratesPickupsByTheirKey) {
  EXPECT_TRUE(left_by_crate(0x80000000u | 0x1234, 0x1234));
  EXPECT_TRUE(left_by_crate(0x80000000u | (2u << 29) | 0x1234, 0x1234));
  EXPECT_FALSE(left_by_crate(0x1234, 0x1234));  // bit 31 clear
  EXPECT_FALSE(left_by_crate(0x80000000u | 0x1235, 0x1234));
  engine::WorldTables tables;
  tables.name_by_id[5] = "Ammo Crate";
  EXPECT_EQ(placed_name(tables, 5), "Ammo Crate");
  EXPECT_EQ(placed_name(tables, 0xab), "0xab");
}

struct PlacedGame : ::testing::Test {
  testing::FlatGame flat;

  PlacedGame() {
    flat.her_at(Vec3(0, 0, 0)).placed = true;
    flat.world->tables.name_by_id[kCrateClass] = "Supply Crate";
    flat.world->tables.name_by_id[kGunClass] = "DShK";
    auto& props = flat.game.scene.props;
    for (const std::uint32_t key : {kCrateClass, kPickupClass, kGunClass})
      props::testing::add_template(props, key, props::testing::box_template({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}));
  }
  void put_out(std::uint32_t id, std::uint32_t key, game::UsableKind kind, Vec3 at) {
    props::testing::add_placed(flat.game.scene.props, id, key, {at.x, at.y, at.z});
    flat.game.placed.registry[id] = destruct::PlacedEntry{key, static_cast<std::uint8_t>(kind)};
    if (kind == game::UsableKind::Crate) flat.game.placed.health[id] = 100;
  }
};

TEST_F(PlacedGame, EachThingIsTriedOnceInIdOrderWithinReach) {
  put_out(0x30, kPickupClass, game::UsableKind::Pickup, Vec3(5, 0, 0));
  put_out(0x20, kCrateClass, game::UsableKind::Crate, Vec3(0, 0, 5));
  put_out(0x40, kPickupClass, game::UsableKind::Pickup, Vec3(1600, 0, 0));
  PlacedTried tried;
  {
    kq::ScopedLogCapture log;
    run_placed_check(flat.game, tried, kScenarioStep);
    const auto lines = lines_starting(log, "placed-check: ");
    ASSERT_EQ(lines.size(), 2u) << kq::join_texts(log.lines(), "\n");
    // A crate that breaks and holds nothing still logs its line.
    EXPECT_EQ(lines[0], "placed-check: crate Supply Crate (0x20) broken true: 0 left: []");
    EXPECT_EQ(lines[1], "placed-check: pickup 0x601 (0x30): not lying");
  }
  EXPECT_EQ(tried, (PlacedTried{0x20, 0x30}));
  // Nothing new near her: no line; the far pickup is tried once she comes within reach.
  {
    kq::ScopedLogCapture log;
    run_placed_check(flat.game, tried, kScenarioStep);
    EXPECT_TRUE(lines_starting(log, "placed-check: ").empty());
    game::put_down_to_land(*flat.game.scene.hero, Vec3(1000, 0, 0));
    flat.game.scene.hero->placed = true;
    run_placed_check(flat.game, tried, kScenarioStep);
    EXPECT_EQ(lines_starting(log, "placed-check: "),
              (std::vector<std::string>{"placed-check: pickup 0x601 (0x40): not lying"}));
  }
}

TEST_F(PlacedGame, AGunSheStandsBehindAndHerStatePutBack) {
  put_out(0x50, kGunClass, game::UsableKind::Emplaced, Vec3(10, 0, 10));
  // A crate whose prop has gone: skipped without a line, and not tried again.
  flat.game.placed.registry[0x60] = destruct::PlacedEntry{kCrateClass, 1};
  combat::HeroCombat& c = flat.game.scene.combat;
  c.health = 55;
  c.rifle_rounds = {7, 40};
  c.grenades = 3;
  c.launcher_rounds = combat::Rounds{1, 4};
  PlacedTried tried;
  kq::ScopedLogCapture log;
  run_placed_check(flat.game, tried, kScenarioStep);
  const auto lines = lines_starting(log, "placed-check: ");
  ASSERT_EQ(lines.size(), 1u) << kq::join_texts(log.lines(), "\n");
  // Not manned, the held trigger fires her rifle: its rounds are the hits.
  EXPECT_TRUE(lines[0].starts_with("placed-check: emplaced DShK (0x50) prompt \"\" 1.0 m off: manned false, rounds "
                                   "None -> None, hits "))
      << lines[0];
  EXPECT_EQ(tried, (PlacedTried{0x50}));
  EXPECT_EQ(c.health, 55.0f);
  EXPECT_EQ(c.rifle_rounds, (combat::Rounds{7, 40}));
  EXPECT_EQ(c.grenades, 3u);
  EXPECT_EQ(c.launcher_rounds, (combat::Rounds{1, 4}));
  const Vec3 her = flat.game.scene.hero->body.position;
  EXPECT_NEAR(her.x, 0, 1e-3f);
  EXPECT_NEAR(her.z, 0, 1e-3f);
  EXPECT_TRUE(flat.game.scene.hero->body.grounded);
}

TEST_F(PlacedGame, WithoutHerNothingIsDone) {
  put_out(0x30, kPickupClass, game::UsableKind::Pickup, Vec3(5, 0, 0));
  flat.game.scene.hero.reset();
  PlacedTried tried;
  kq::ScopedLogCapture log;
  run_placed_check(flat.game, tried, kScenarioStep);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(tried.empty());
  EXPECT_EQ(flat.game.ticks, 0u);
}

TEST(PlacedCheck, ASettleStepsElevenTimesAtLeastAndStopsOnceSheStands) {
  testing::FlatGame flat;
  flat.her_at(Vec3(0, 0.0f, 0)).placed = true;
  settle_her(flat.game, kScenarioStep);
  EXPECT_EQ(flat.game.ticks, 11u);
  // Without her the settle runs its whole 20 s.
  flat.game.scene.hero.reset();
  settle_her(flat.game, kScenarioStep);
  EXPECT_EQ(flat.game.ticks, 11u + 1200u);
}

}  // namespace
}  // namespace kq::alpha::testruns
