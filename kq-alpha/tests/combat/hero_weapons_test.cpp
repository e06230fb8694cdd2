/*
 * Follows a weapon from its template into the hero's hands. Templates or a person's stats are
 * first made into a HeroWeapon, with kind, fire kind, interval and rounds worked out; equipping
 * then puts it in the rifle or the launcher place and returns what it replaced with its rounds.
 * build_hero_weapons does this for the whole loadout from a store, and the slung slots are derived
 * from what she holds. The equip tests run several calls on one state, so each expects the rounds
 * the last one left.
 */
#include "kq-alpha/combat/hero_weapons.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::assets::hash_name;

kq::engine::WeaponTemplate weapon_template(std::uint32_t id, std::string name, std::string_view model, float rate,
                                           std::uint16_t clip, std::uint8_t reserve) {
  kq::engine::WeaponTemplate t;
  t.entity = id;
  t.name = std::move(name);
  t.model = hash_name(model);
  t.rate_of_fire = rate;
  t.clip_size = clip;
  t.max_ammo_reserve = reserve;
  t.automatic = true;
  return t;
}

kq::engine::BlastTemplate some_blast() {
  kq::engine::BlastTemplate b;
  b.state = kq::engine::kBlastWithoutKey;
  b.radius = 4;
  b.damage = 100;
  return b;
}

// Homing ammunition or a homing lock wins over a blast and gravity. Otherwise a blast without
// gravity flies straight, one with gravity is lobbed, and no blast means plain rounds. A model
// that is not known becomes m4.
TEST(MakeHeroWeapon, KindAndFireKindFollowTheTemplate) {
  struct Case {
    const char* model;
    bool homing_ammo, homing_lock, blast, timer_blast;
    float gravity;
    const char* kind;
    FireKind fire;
  } cases[] = {
      {"global_weapon_bullpup", false, false, false, false, 0, "bullpup", FireKind::Round},
      {"global_weapon_ak47", false, false, false, false, 0, "ak47", FireKind::Round},
      {"global_weapon_rpg", false, false, true, false, 0, "rpg", FireKind::Straight},
      {"global_weapon_mgl", false, false, false, true, 1, "mgl", FireKind::Lobbed},
      {"something_else", true, false, true, false, 1, "m4", FireKind::Homing},
      {"global_weapon_rpg", false, true, false, false, 0, "rpg", FireKind::Homing},
  };
  for (const Case& c : cases) {
    auto t = weapon_template(7, "W", c.model, 600, 10, 3);
    if (c.homing_ammo) t.projectile.homing = kq::engine::HomingTurn{30, 90};
    if (c.homing_lock) t.homing = kq::engine::HomingLock{1, 200};
    if (c.blast) t.projectile.on_death = some_blast();
    if (c.timer_blast) t.projectile.on_timer = some_blast();
    t.projectile.gravity_scale = c.gravity;
    const HeroWeapon w = make_hero_weapon(t);
    EXPECT_EQ(w.kind, c.kind) << c.model;
    EXPECT_EQ(w.fire_kind, c.fire) << c.model;
    // The reserve counts clips, so 10 rounds times 3 is 30; the interval is 60 / 600 = 0.1 s.
    EXPECT_EQ(w.stored, 30u);
    EXPECT_FLOAT_EQ(w.interval, 0.1f);
  }
  auto no_model = weapon_template(1, "W", "", 0, 5, 2);
  no_model.model.reset();
  const HeroWeapon w = make_hero_weapon(no_model);
  EXPECT_EQ(w.kind, "m4");
  EXPECT_FLOAT_EQ(w.interval, 60.0f);  // a rate of 0 counts as 1
}

TEST(MakePersonRifle, GuardsAZeroRateAndClip) {
  kq::engine::WeaponStats s;
  s.model = hash_name("global_weapon_ak47");
  // A rate of 0 would divide by zero and a clip of 0 could never be fired, so both count as 1: the
  // interval is 60 s and the store 1 * 4 = 4.
  s.rate_of_fire = 0;
  s.clip_size = 0;
  s.max_ammo_reserve = 4;
  s.damage = 9;
  const HeroWeapon w = make_person_rifle("AK", s);
  EXPECT_EQ(w.kind, "ak47");
  EXPECT_FLOAT_EQ(w.interval, 60.0f);
  EXPECT_EQ(w.clip_size, 1u);
  EXPECT_EQ(w.stored, 4u);
  EXPECT_EQ(w.fire_kind, FireKind::Round);
  s.model = hash_name("global_weapon_rpg");
  EXPECT_EQ(make_person_rifle("x", s).kind, "m4");  // people's rifles are never launchers
}

TEST(EquipHeroWeapon, RiflesAreCappedAndLaunchersAreNot) {
  HeroCombat c = new_combat_state();
  const HeroWeapon carbine = c.carried[0];
  c.reloading = true;
  // Saved rounds of 0 mean a full load. What comes back is the replaced weapon with clip and store
  // added, 30 + 270 = 300.
  auto given = equip_hero_weapon(c, carbine, 0);
  EXPECT_EQ(c.rifle_rounds, (Rounds{30, 270}));
  ASSERT_TRUE(given);
  EXPECT_EQ(given->second, 300u);
  EXPECT_FALSE(c.own_rifle);
  EXPECT_FALSE(c.reloading);
  // 500 would leave 470 after the clip, but a rifle stores no more than its own 270.
  equip_hero_weapon(c, carbine, 500);
  EXPECT_EQ(c.rifle_rounds, (Rounds{30, 270}));

  c.lock = LockOn{3, 1};
  // A launcher keeps all it is given: 6 go into the clip and 94 into the store, far above its
  // usual 12. The rocket launcher goes back with 1 + 3 = 4.
  given = equip_hero_weapon(c, c.carried[2], 100);
  EXPECT_EQ(c.launcher_rounds, (Rounds{6, 94}));
  EXPECT_EQ(c.second_slot, 2);
  EXPECT_EQ(c.weapon, 2);
  EXPECT_FALSE(c.lock);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->first.kind, "rpg");
  EXPECT_EQ(given->second, 4u);

  // The rocket launcher while she holds the grenade launcher gives the grenade launcher back.
  const auto [slot, rounds] = equip_from_slot(c, 1, 0);
  EXPECT_EQ(slot, 2);
  EXPECT_EQ(rounds, 100u);
  EXPECT_EQ(c.second_slot, 1);
}

TEST(EquipHeroWeapon, ALauncherWhenSheHasNoneGivesNothingBack) {
  HeroCombat c = new_combat_state();
  reset_loadout(c);
  EXPECT_EQ(c.rifle_rounds, (Rounds{30, 0}));
  EXPECT_EQ(c.second_slot, kNoSecond);
  EXPECT_FALSE(c.launcher_rounds);
  EXPECT_EQ(c.grenades, 0u);
  // kNoSecond with 0 rounds tells the caller that there is nothing to hand back.
  EXPECT_EQ(equip_from_slot(c, 1, 0), (std::pair<std::uint8_t, std::uint32_t>{kNoSecond, 0}));
  EXPECT_EQ(c.launcher_rounds, (Rounds{1, 3}));
  HeroWeapon homing = c.carried[1];
  homing.fire_kind = FireKind::Homing;
  equip_hero_weapon(c, homing, 0);
  EXPECT_EQ(c.second_slot, 1);
}

TEST(EquipHeroWeapon, SavedRoundsAddWithoutWrapping) {
  HeroCombat c = new_combat_state();
  HeroWeapon big = c.carried[2];
  // Clip and store together would pass the 32-bit limit and wrap round to 5. The sum stops at the
  // largest value instead, and the 6 in the clip are taken from it.
  big.stored = 0xFFFFFFFFu;
  equip_hero_weapon(c, big, 0);
  EXPECT_EQ(c.launcher_rounds->clip, 6u);
  EXPECT_EQ(c.launcher_rounds->stored, 0xFFFFFFFFu - 6u);
}

// 255 marks an empty place. With nothing in hand both weapons are slung; with the rifle in hand
// the launcher moves up to the first place.
TEST(SlungWeaponSlots, ShowWhatIsNotInHerHands) {
  HeroCombat c = new_combat_state();
  c.second_slot = 2;
  struct Case {
    std::uint8_t weapon;
    bool in_hand;
    std::array<std::uint8_t, 2> slung;
  } cases[] = {{0, false, {0, 2}}, {0, true, {2, 255}}, {2, true, {0, 255}}};
  for (const Case& k : cases) {
    c.weapon = k.weapon;
    EXPECT_EQ(slung_weapon_slots(c, k.in_hand), k.slung) << int(k.weapon) << k.in_hand;
  }
}

TEST(BuildHeroWeapons, RebuildsFromTheStoreAndKeepsHerOwnRifle) {
  kq::engine::WeaponTemplates store;
  store.weapons[10] = weapon_template(10, "carbine", "global_weapon_m4", 600, 20, 5);
  auto gl = weapon_template(12, "Grenade Launcher", "global_weapon_mgl", 75, 6, 0);
  gl.projectile.on_death = some_blast();
  gl.projectile.gravity_scale = 1;
  store.weapons[12] = gl;
  kq::engine::ThrownTemplate grenade;
  grenade.entity = 20;
  grenade.name = "Grenade";
  store.thrown[20] = grenade;
  kq::engine::ThrownTemplate c4;
  c4.entity = 21;
  c4.name = "C4";
  c4.projectile.sticky = 1;
  store.thrown[21] = c4;

  HeroCombat c = new_combat_state();
  // The grenade launcher is made her second weapon, so the rebuild must refresh c.second and its
  // rounds from template 12, not just the carried list.
  c.second_slot = 2;
  build_hero_weapons(c, store, kq::engine::ModifierTable{});
  EXPECT_EQ(c.carried[0].clip_size, 20u);
  EXPECT_EQ(c.held.clip_size, 30u);  // her own rifle stays
  EXPECT_EQ(c.carried[1].name, "RPG");  // not in the store: the default stands
  EXPECT_EQ(c.carried[2].stored, 12u);  // the template's 0 becomes 12
  EXPECT_EQ(c.second.template_id, 12u);
  EXPECT_EQ(c.launcher_rounds, (Rounds{6, 12}));
  ASSERT_TRUE(c.explosives[0] && c.explosives[1]);
  EXPECT_TRUE(c.explosives[1]->sticks);
  EXPECT_FALSE(c.explosives[2]);
  EXPECT_TRUE(c.modifiers);

  // Once the rifle is no longer her own, the next rebuild replaces the held one with the store's
  // carbine and its clip of 20.
  c.own_rifle = false;
  build_hero_weapons(c, store, std::nullopt);
  EXPECT_EQ(c.held.clip_size, 20u);
}

}  // namespace
