/*
 * Pins the state a new game of combat starts with and the tag numbers of the frame's sound events.
 * Other tests build on these starting values, above all the rounds and the random seed, so a
 * change here shows up in them too.
 */
#include "kq-alpha/combat/hero_combat.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-assets/archive/hash.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::assets::hash_name;

TEST(NewCombatState, HoldsTheStartingLoadout) {
  const HeroCombat c = new_combat_state();
  EXPECT_EQ(c.held.name, "Carbine");
  EXPECT_EQ(c.held.kind, "m4");
  EXPECT_EQ(c.held.model, hash_name("global_weapon_m4"));
  EXPECT_EQ(c.held.interval, 0.10676157f);
  EXPECT_EQ(c.held.clip_size, 30u);
  EXPECT_EQ(c.held.stored, 270u);
  EXPECT_EQ(c.held.fire_kind, FireKind::Round);
  EXPECT_FALSE(c.held.semi_auto);
  // The held and second weapons repeat entries of the carried list, and must agree with weapon 0
  // and second_slot 1 below.
  EXPECT_EQ(c.carried[0], c.held);
  EXPECT_EQ(c.second, c.carried[1]);
  EXPECT_EQ(c.second.kind, "rpg");
  EXPECT_TRUE(c.second.semi_auto);
  EXPECT_EQ(c.second.fire_kind, FireKind::Straight);
  EXPECT_EQ(c.carried[2].kind, "mgl");
  EXPECT_EQ(c.carried[2].interval, 0.8f);
  EXPECT_EQ(c.carried[2].clip_size, 6u);
  EXPECT_EQ(c.carried[2].stored, 12u);
  EXPECT_EQ(c.carried[2].fire_kind, FireKind::Lobbed);
  EXPECT_EQ(c.rifle_rounds, (Rounds{30, 270}));
  EXPECT_EQ(c.launcher_rounds, (Rounds{1, 3}));
  EXPECT_EQ(c.weapon, 0);
  EXPECT_EQ(c.second_slot, 1);
  EXPECT_TRUE(c.own_rifle);
  EXPECT_EQ(c.grenades, 9u);
  EXPECT_EQ(c.c4 + c.mines + c.slot, 0u);
  EXPECT_EQ(c.health, 100.0f);
  EXPECT_EQ(c.health_max, 100.0f);
  EXPECT_EQ(c.damage_scales, (HeroDamage{0.2f, 0.5f, 0.4f}));
  // The seed is fixed, so two new states draw the same numbers, which the gunfire tests depend on
  // when they compare states.
  EXPECT_EQ(c.rng.words(), (std::array<std::uint32_t, 2>{0x4F6CDD1Du, 0x2545F491u}));
  EXPECT_FALSE(c.manned);
  EXPECT_FALSE(c.modifiers);
  EXPECT_EQ(c.bash_kind, kNoBash);
}

// A shot has two tags: 0 without a sound set, 1 with one. The other kinds tested have one fixed
// number each here.
TEST(FrameSoundEvent, TagsFollowTheKind) {
  EXPECT_EQ((FrameSoundEvent{sound::Shot{std::nullopt, {}, 0, 0}}).tag(), 0u);
  EXPECT_EQ((FrameSoundEvent{sound::Shot{7u, {}, 0, 0}}).tag(), 1u);
  EXPECT_EQ(keyed_sound(sound::kReload, 3u, {}).tag(), 6u);
  EXPECT_EQ(sound_at(sound::kLargeExplosion, {}).tag(), 8u);
  EXPECT_EQ((FrameSoundEvent{sound::Break{{}, 5}}).tag(), 10u);
}

}  // namespace
