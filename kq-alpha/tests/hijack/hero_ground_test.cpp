/*
 * Checks how the hero is put back on the ground and how her weapon pose is stored.
 * settle_hero_on_ground is given a probe result and either leaves her alone or resets her height,
 * fall speed and placed flag together; ground_below_hero is the probe, run here against a flat
 * physics world.
 */
#include "kq-alpha/hijack/hero_ground.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/player/hero_step.hpp"
#include "kq-alpha/tests/player/hero_world.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::hijack {
namespace {

using player::HeroCharacter;
using player::Vec3;
using player::testing::standing_at;
using player::testing::world_with_ground;

TEST(HeroGround, SettleLeavesHerOrResetsHer) {
  struct Case {
    const char* what;
    bool found;
    float ground;
    bool standing;
    float reference;
    float feet;
    bool moved;
    float feet_after;
  };
  // A reset onto ground below her puts her feet 0.05 m over it: 9.7 gives 9.75. A reset can also
  // keep her height, as with no ground 1.5 m over the reference, so moved means that she was reset
  // and not that her height changed.
  for (const Case& c : {
           Case{"ground 0.2 m under her reference", true, 9.8f, true, 10, 10, false, 10},
           Case{"ground 0.3 m under her reference", true, 9.7f, true, 10, 10, true, 9.75f},
           Case{"no ground, 1 m over the reference", false, 0, true, 10, 11, false, 11},
           Case{"no ground, higher", false, 0, true, 10, 11.5f, true, 11.5f},
           Case{"ground above her is no lift", true, 12, true, 10, 10, true, 10},
           Case{"falling", true, 9.9f, false, 10, 10, true, 9.95f},
       }) {
    HeroCharacter h = standing_at(Vec3(0, c.feet, 0));
    // A fall speed of -3 and a cleared placed flag make both outcomes visible: a reset must change
    // the two, and leaving her must keep them.
    h.body.vertical_velocity = -3;
    h.placed = false;
    EXPECT_EQ(settle_hero_on_ground(h, c.found, c.ground, c.standing, c.reference), c.moved)
        << c.what;
    EXPECT_FLOAT_EQ(h.body.position.y, c.feet_after) << c.what;
    EXPECT_EQ(h.body.vertical_velocity, c.moved ? 0.0f : -3.0f) << c.what;
    EXPECT_EQ(h.placed, c.moved) << c.what;
  }
}

TEST(HeroGround, ProbeReachesFiftyNineAndAHalfMetresDown) {
  const engine::PhysicsWorld w = world_with_ground(0);
  // The heights 59.4 and 59.6 lie on either side of the 59.5 m limit; past it the probe returns no
  // value.
  EXPECT_NEAR(*ground_below_hero(standing_at(Vec3(0, 59.4f, 0)), w), 0.0f, 1e-3f);
  EXPECT_FALSE(ground_below_hero(standing_at(Vec3(0, 59.6f, 0)), w));
}

TEST(HeroWeaponPose, PistolFlagAndTheSetChosen) {
  const std::uint32_t pistol = assets::hash_name("pistol"), rocket = assets::hash_name("rocket");
  HeroCharacter h;
  h.figure = player::testing::figure_with({{0x51, 1.0f}});
  player::set_hero_weapon_pose(h, pistol, player::Hand::Right);
  EXPECT_TRUE(player::hero_pistol_pose(h));
  // The rocket comes after the pistol so that the flag is seen to be cleared, not merely never
  // set.
  player::set_hero_weapon_pose(h, rocket, player::Hand::Left);
  EXPECT_FALSE(player::hero_pistol_pose(h));
  EXPECT_EQ(h.shown_weapon, rocket);
  EXPECT_EQ(h.shown_hand, player::Hand::Left);
  // No set at all: the weapon is stored, her gait is not restarted.
  EXPECT_FALSE(h.figure->player.current);
}

}  // namespace
}  // namespace kq::alpha::hijack
