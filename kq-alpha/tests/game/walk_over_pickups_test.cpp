// Walking over loose pickups on the small island: what is wanted is taken, what she has no use
// for is reported once and left lying, ammunition of her own weapon and a weapon to equip wait
// for `use`, cash is credited, and nothing is taken while she sits in a vehicle.
#include "kq-alpha/game/walk_over_pickups.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/game/step_pickups.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

constexpr std::uint32_t kHealth = 0x110, kCash = 0x111, kRifle = 0x120, kOther = 0x121,
                        kRifleAmmo = 0x122;

struct WalkOver : ::testing::Test {
  testing::IslandGame island;
  Game& g = island.game;
  kq::ScopedLogCapture log;

  void SetUp() override {
    // A failed assertion in SetUp keeps the test body from running, so the dereferences below and
    // in the tests rely on this check.
    ASSERT_TRUE(g.scene.stream_world && g.scene.stream_world->world && g.scene.hero);
    // The tables are edited in a copy, which replaces the island's world at the end of the setup;
    // the original object stays unchanged.
    auto world = std::make_shared<engine::World>(*g.scene.stream_world->world);
    auto& t = world->tables;
    t.name_by_id[kHealth] = "Health Pickup";
    t.name_by_id[kCash] = "Cash Pickup";
    t.name_by_id[kOther] = "Other Rifle";
    t.pickup_tables.pickups[kHealth] = engine::PickupTemplate{};
    engine::PickupTemplate cash;
    cash.kind = 5;
    cash.ammo_value = 100;
    t.pickup_tables.pickups[kCash] = cash;
    t.pickup_tables.pickups[kOther] = engine::PickupTemplate{};
    // Her rifle's pickup counts its ammunition; a dropped one gives two clips of it.
    engine::PickupTemplate rifle;
    rifle.ammo = {{kRifleAmmo, 1}};
    rifle.ammo_of_kind_1 = {{kRifleAmmo, 2}};
    t.pickup_tables.pickups[kRifle] = rifle;
    engine::WeaponTemplate other;
    other.entity = kOther;
    other.name = "Other Rifle";
    other.clip_size = 20;
    t.weapon_templates[kOther] = other;
    g.scene.stream_world->world = world;
    g.scene.hero->body.position = {0, 0, 0};
    g.scene.hero->seat.reset();
    // Makes kRifle her own weapon, so a kRifle pickup means ammunition and a kOther pickup a
    // weapon to equip.
    g.scene.combat.held.template_id = kRifle;
    // Removes what the island laid out, so the tests can count pickups and read index 0.
    g.scene.flights.pickups.clear();
  }

  // Lays the pickup 0.5 m from her at the origin and overwrites its reach with 1 m, so distance
  // never stops her from taking it.
  void lay(combat::Leaves leaves, std::uint32_t source) {
    leaves.reach = 1.0f;
    g.scene.flights.pickups.push_back({leaves, source, {0.5f, 0, 0}, 0});
  }
  static combat::Leaves health(float amount) {
    combat::Leaves l;
    l.template_key = kHealth;
    l.health = amount;
    return l;
  }
  // The gun's id serves as template key too, which is how the tests recognise the pickup in the
  // list.
  static combat::Leaves weapon(std::uint32_t gun) {
    combat::Leaves l;
    l.template_key = gun;
    l.weapon = combat::WeaponSlot::Rifle;
    l.gun = gun;
    l.gives = combat::SlotRounds{combat::WeaponSlot::Rifle, 20};
    return l;
  }
  // Compares only the start of each line, so a test can leave out the reason that ends a message.
  std::size_t lines_starting(std::string_view head) {
    std::size_t n = 0;
    for (const auto& l : log.lines()) n += l.starts_with(head) ? 1 : 0;
    return n;
  }
};

TEST_F(WalkOver, AHealthPickupAtFullHealthIsReportedOnceAndTakenOnceSheIsHurt) {
  g.scene.combat.health = g.scene.combat.health_max;
  lay(health(25), 0x70000001);
  walk_over_pickups(g, false);
  // The second pass finds the same pickup still in reach, but must not log it again.
  walk_over_pickups(g, false);
  EXPECT_EQ(g.scene.flights.pickups.size(), 1u);
  EXPECT_EQ(lines_starting("pickup: she leaves Health Pickup (0x110) at [0.5, 0.0, 0.0] lying "
                           "(Walk): "),
            1u);
  // Having been reported does not bar the pickup: once she is hurt it is taken, and 50 + 25 gives
  // 75.
  g.scene.combat.health = 50;
  walk_over_pickups(g, false);
  EXPECT_TRUE(g.scene.flights.pickups.empty());
  EXPECT_EQ(g.scene.combat.health, 75.0f);
}

TEST_F(WalkOver, CashIsTakenByWalkingAndCreditedToTheMissions) {
  combat::Leaves cash;
  cash.template_key = kCash;
  cash.cash = 100;
  lay(cash, 0x70000002);
  walk_over_pickups(g, false);
  EXPECT_TRUE(g.scene.flights.pickups.empty());
  EXPECT_EQ(g.cash_taken, (std::vector<CashTaken>{{100, 0}}));
  EXPECT_EQ(lines_starting("pickup: she takes Cash Pickup (0x111) at [0.5, 0.0, 0.0]: cash 100, "
                           "fuel 0"),
            1u);
}

TEST_F(WalkOver, HerOwnWeaponsAmmunitionAndAWeaponToEquipWaitForUse) {
  struct Case {
    const char* what;
    std::uint32_t gun;
  };
  for (const Case& c :
       {Case{"her own rifle's ammunition", kRifle}, Case{"a rifle to equip", kOther}}) {
    SCOPED_TRACE(c.what);
    g.scene.flights.pickups.clear();
    // Both cases run on one fixture and the first pass may change what she holds, so the weapon
    // and rounds are set anew for each.
    g.scene.combat.held.template_id = kRifle;
    g.scene.combat.rifle_rounds.stored = 0;  // she needs rounds
    lay(weapon(c.gun), 0x70000003);
    walk_over_pickups(g, false);
    ASSERT_EQ(g.scene.flights.pickups.size(), 1u);
    EXPECT_EQ(g.scene.flights.pickups[0].leaves.template_key, c.gun);
    walk_over_pickups(g, true);
    // The list need not be empty after `use`: another pickup may lie there, as long as the first
    // one is not the one she used.
    EXPECT_TRUE(g.scene.flights.pickups.empty() ||
                g.scene.flights.pickups[0].leaves.template_key != c.gun);
  }
  // The equipped rifle is in her hands.
  EXPECT_EQ(g.scene.combat.held.template_id, kOther);
}

TEST_F(WalkOver, APlacedPickupIsLaidOutWhereItsObjectStandsAndTakenAwayWithIt) {
  props::PropPlacement at;
  at.template_key = kHealth;
  at.position = {0.5f, 0, 0};
  // This key becomes the pickup's source and its key in the registry, which ties the loose pickup
  // to the placed object.
  g.scene.props.placed[0x5001] = at;
  register_placed_objects(g, 1.0f);
  ASSERT_EQ(g.scene.flights.pickups.size(), 1u);
  const traffic::LoosePickup& laid = g.scene.flights.pickups[0];
  EXPECT_EQ(laid.source, 0x5001u);
  EXPECT_EQ(laid.leaves.template_key, kHealth);
  EXPECT_EQ(laid.position, engine::Vec3(0.5f, 0, 0));
  EXPECT_EQ(g.placed.registry.at(0x5001).kind, static_cast<std::uint8_t>(UsableKind::Pickup));
  // Taken, its registry entry goes too.
  g.scene.combat.health = 50;
  // The health template is a default one, so the test sets the amount and a reach that covers the
  // 0.5 m.
  g.scene.flights.pickups[0].leaves.health = 25;
  g.scene.flights.pickups[0].leaves.reach = 1.0f;
  walk_over_pickups(g, false);
  EXPECT_TRUE(g.scene.flights.pickups.empty());
  EXPECT_FALSE(g.placed.registry.contains(0x5001));
}

TEST_F(WalkOver, NothingIsTakenWhileSheSitsInAVehicle) {
  g.scene.combat.health = 50;
  lay(health(25), 0x70000004);
  g.scene.hero->seat = player::SeatRef{0, 0};
  // She is hurt, the pickup is in reach and `use` is pressed, so the seat alone must hold it back.
  walk_over_pickups(g, true);
  EXPECT_EQ(g.scene.flights.pickups.size(), 1u);
  EXPECT_EQ(g.scene.combat.health, 50.0f);
}

}  // namespace
}  // namespace kq::alpha::game
