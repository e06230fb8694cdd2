/*
 * Checks how a pickup is chosen, counted, refused and described, working on plain values with no
 * island or physics. The tests start from armed(), whose two weapons and one grenade slot carry
 * known template ids, and kMatches ties ammunition to the weapons by those ids. Each test then
 * changes rounds, grenades or health by hand to move just past a limit and back.
 */
#include "kq-alpha/combat/pickups.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/combat/selfplay_choices.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::traffic::LoosePickup;
using kq::engine::Vec3;

constexpr std::uint32_t kRifleAmmo = 50, kLauncherAmmo = 51, kGrenade = 52, kJunk = 53;

HeroCombat armed() {
  HeroCombat c = new_combat_state();
  c.held.template_id = 1;
  c.second.template_id = 2;
  ExplosiveSlot g;
  g.template_id = kGrenade;
  g.name = "Grenade";
  c.explosives[0] = g;
  return c;
}

// Knows nothing of kGrenade, so grenades have to be recognised through the template id in
// armed()'s explosive slot; kJunk fits neither way.
const SlotMatches kMatches = [](std::uint32_t pickup, std::uint32_t weapon, std::optional<std::uint32_t>) {
  return (pickup == kRifleAmmo && weapon == 1) || (pickup == kLauncherAmmo && weapon == 2);
};

LoosePickup pickup_at(Vec3 at, float reach = 2) {
  LoosePickup p;
  p.position = at;
  p.leaves.reach = reach;
  return p;
}

// Ranks compare by their low byte: 0x100 has low byte 0 and beats 1, though it is the larger
// number. Nearness then ignores height, since the pickup 1.9 m straight below beats those 0.5 m to
// the side.
TEST(PickupInReach, RankThenNearestThenFirst) {
  std::vector<LoosePickup> list{pickup_at({1, 0, 0}), pickup_at({0.5f, 0, 0}), pickup_at({0.5f, 0, 0}),
                                pickup_at({1.5f, 0, 0}), pickup_at({0, -1.9f, 0}), pickup_at({0, -2, 0})};
  list[3].source = 7;
  const UseRank rank = [](const LoosePickup& p) { return p.source == 7 ? 0x100u : 1u; };
  auto best = pickup_in_reach(list, {0, 0, 0}, rank);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->index, 3u);  // of use to her (low byte 0) beats nearer ones
  EXPECT_EQ(best->rank, 0x100u);
  list.erase(list.begin() + 3);
  best = pickup_in_reach(list, {0, 0, 0}, rank);
  EXPECT_EQ(best->index, 3u);  // 1.9 m below and right under her
  list.erase(list.begin() + 3);
  best = pickup_in_reach(list, {0, 0, 0}, rank);
  EXPECT_EQ(best->index, 1u);  // equal distances: the first; 2 m below is out of reach
}

// A rifle record counts magazines of 30, so 3 give 90 rounds; launcher and grenade records count
// single rounds.
TEST(CountPickupRounds, MagazinesAndGrenades) {
  const HeroCombat c = armed();
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> contents{
      {kRifleAmmo, 3}, {kLauncherAmmo, 2}, {kGrenade, 4}, {kJunk, 1}};
  EXPECT_EQ(count_pickup_rounds(c, contents, kMatches), (PickupRounds{90, 2, 4}));
}

TEST(HeroCanTake, FullAmmunitionAndHealth) {
  HeroCombat c = armed();
  c.rifle_rounds.stored = c.held.stored;
  c.grenades = 9;
  // The braces hold rifle, launcher and grenade rounds. At 9 grenades 3 more are refused, but at 8
  // they are accepted although only one fits.
  EXPECT_FALSE(hero_can_take(c, {0, 0, 3}, 0));
  c.grenades = 8;
  EXPECT_TRUE(hero_can_take(c, {0, 0, 3}, 0));
  EXPECT_FALSE(hero_can_take(c, {30, 0, 0}, 0));
  EXPECT_FALSE(hero_can_take(c, {}, 25));
  c.health = 99;
  EXPECT_TRUE(hero_can_take(c, {}, 25));
}

// kGrenade is left out of the names, so it prints as its id in hex: 52 is 0x34.
TEST(DescribePickups, EachPartAndTheEmptyLine) {
  const HeroCombat c = armed();
  const std::map<std::uint32_t, std::string> names{{kRifleAmmo, "Rifle Ammo"}};
  EXPECT_EQ(describe_pickups_in_reach(c, {}, 0, names, kMatches), "it gives nothing walked over");
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> contents{{kRifleAmmo, 2}, {kGrenade, 1}, {kJunk, 1}};
  EXPECT_EQ(describe_pickups_in_reach(c, contents, 10, names, kMatches),
            "Rifle Ammo 2 to her Carbine, full at 30+270 of 270 spare; 0x34 1 to her grenades, full at 9 of 9; "
            "1 of 3 records for no weapon of hers (her Carbine fires none, her RPG fires none, her grenades are "
            "Grenade); 10 health, she has 100 of 100");
}

TEST(PickupWorthTaking, WeaponsBySlotAndByContents) {
  HeroCombat c = armed();
  // Gives the same class for every pickup, so the differing answers below come from the slot, the
  // rounds and her health.
  const auto classify = [](const LoosePickup&) -> std::uint8_t { return 1; };
  LoosePickup rpg;
  rpg.leaves.weapon = WeaponSlot::Rpg;
  rpg.by_slot = true;
  LoosePickup gl = rpg;
  gl.leaves.weapon = WeaponSlot::GrenadeLauncher;
  EXPECT_FALSE(pickup_worth_taking(c, rpg, {}, classify, kMatches));
  EXPECT_TRUE(pickup_worth_taking(c, gl, {}, classify, kMatches));
  LoosePickup loose_rifle;
  loose_rifle.leaves.weapon = WeaponSlot::Rifle;
  c.second_slot = 2;
  c.launcher_rounds = Rounds{0, 0};
  EXPECT_TRUE(pickup_worth_taking(c, loose_rifle, {}, classify, kMatches));
  // One loaded round in the launcher is enough to turn the same rifle down.
  c.launcher_rounds = Rounds{1, 0};
  EXPECT_FALSE(pickup_worth_taking(c, loose_rifle, {}, classify, kMatches));
  LoosePickup health;
  health.leaves.health = 20;
  EXPECT_FALSE(pickup_worth_taking(c, health, {}, classify, kMatches));
  c.health = 50;
  EXPECT_TRUE(pickup_worth_taking(c, health, {}, classify, kMatches));
}

}  // namespace
