/*
 * Checks the hero's one-shot actions and what hits do to other people. Starting an action looks at
 * her state, then picks a clip, marks the action active and logs a line that the tests read back;
 * clearing undoes all of it. For people, hit_person changes life and push, and
 * person_world_transform lays a corpse down according to its time since death.
 */
#include "kq-alpha/player/hero_actions.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/npc/person_transform.hpp"
#include "kq-alpha/tests/player/hero_world.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::player {
namespace {

using testing::figure_with;

// A hero with nothing in the way of a pickup. Clips are used by position, so index 0 is 0x61, 1 is
// 0x62 and 2 is 0x63, each with its length in seconds.
HeroCharacter ready_to_pick_up() {
  HeroCharacter h;
  h.figure = figure_with({{0x61, 1.0f}, {0x62, 2.0f}, {0x63, 1.5f}});
  h.pickup_clip = 0;
  return h;
}

TEST(HeroActions, APickupIsRefusedWhileSheIsBusyAndChangesNothing) {
  const std::pair<const char*, void (*)(HeroCharacter&)> refusals[] = {
      {"landing",
       [](HeroCharacter& h) {
         h.air = air::Landing{0, 1};
       }},
      {"in the air", [](HeroCharacter& h) { h.air = air::InTheAir{0.2f}; }},
      {"throwing", [](HeroCharacter& h) { h.throwing = true; }},
      {"seated",
       [](HeroCharacter& h) {
         h.seat = SeatRef{1, 0};
       }},
      {"bashing", [](HeroCharacter& h) { h.action.kind = 0; }},
      {"no clip", [](HeroCharacter& h) { h.pickup_clip.reset(); }},
      {"no figure", [](HeroCharacter& h) { h.figure.reset(); }},
  };
  for (const auto& [what, set] : refusals) {
    // A fresh hero for each case, so the one change made to her is the sole cause of the refusal.
    HeroCharacter h = ready_to_pick_up();
    set(h);
    EXPECT_FALSE(start_pickup_anim(h)) << what;
    EXPECT_FALSE(h.pickup.active) << what;
  }
  ScopedLogCapture log;
  HeroCharacter h = ready_to_pick_up();
  ASSERT_TRUE(start_pickup_anim(h));
  EXPECT_EQ(h.pickup, (OneShot{true, 0, 0}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"anim: pickup 0x61"}));
  // The clip takes over at full weight at once, with no blend from the pose before it.
  EXPECT_FALSE(h.figure->player.fading);
  EXPECT_EQ(h.figure->player.weight, 1.0f);
}

TEST(HeroActions, AReloadRunsFromJustAboveOneMetreASecond) {
  WeaponPoseSet rifle;
  // Keyed by whether she runs: clip 1 standing, clip 2 running.
  rifle.reload = {{false, 1}, {true, 2}};
  struct Case {
    float speed;
    bool has_running;
    const char* line;
  };
  for (const Case c : {Case{1.0f, true, "anim: reload 0x62 (2.00 s)"},
                       Case{1.01f, true, "anim: reload 0x63 (1.50 s, running)"},
                       Case{1.01f, false, "anim: reload 0x62 (2.00 s, running)"}}) {
    HeroCharacter h = ready_to_pick_up();
    h.shown_weapon = 0x1234;  // without a set of its own: the default set
    WeaponPoseSet set = rifle;
    // Without a running clip the standing one plays, though the log line still says running.
    if (!c.has_running) set.reload.erase(true);
    h.weapon_poses = {set};
    h.body.velocity_x = c.speed;
    ScopedLogCapture log;
    ASSERT_TRUE(start_reload_anim(h)) << c.line;
    EXPECT_EQ(log.lines().back(), c.line);
  }
  HeroCharacter none = ready_to_pick_up();
  // With no pose sets at all there is no clip to play, so the reload does not start.
  EXPECT_FALSE(start_reload_anim(none));
}

TEST(HeroActions, ACorpseWithoutADeathClipFallsFlatInSixTenthsOfASecond) {
  npc::PersonState p;
  p.alive = 0;
  // The tilt grows with the square of time: at 0.3 s, 90 * (0.3 / 0.6)^2 = 22.5 degrees. From 0.6
  // s on it stays at 90.
  for (const auto& [t, degrees] :
       {std::pair{0.0f, 0.0f}, {0.3f, 22.5f}, {0.6f, 90.0f}, {2.0f, 90.0f}}) {
    p.dead_time = t;
    const engine::Mat4 m = npc::person_world_transform(p);
    // m[1][1] is the cosine of the tilt. Rounding can lift it just above 1, where acos gives NaN,
    // hence the min.
    const float tilt = std::acos(std::min(1.0f, m[1][1])) / 0.017453292f;  // the up axis leans
    EXPECT_NEAR(tilt, degrees, 1e-3f) << t;
  }
  p.anims.die = 0;  // with a death clip it stays as the clip poses it
  EXPECT_FLOAT_EQ(npc::person_world_transform(p)[1][1], 1.0f);
}

TEST(HeroActions, HitsOnACorpseAddTheirPushesAndTheKillingHitReplacesOne) {
  npc::PersonState p;
  p.hostile = 1;
  p.push = Vec3(9, 9, 9);
  // The result says whether this hit killed. The first hit does not, and leaves the push alone.
  EXPECT_FALSE(hit_person(p, 50, Vec3(1, 0, 0)));
  EXPECT_EQ(p.fighting, 1);
  EXPECT_EQ(p.push, Vec3(9, 9, 9));
  EXPECT_TRUE(hit_person(p, 50, Vec3(2, 0, 0)));
  // The killing hit overwrites the old push of 9, 9, 9.
  EXPECT_EQ(p.push, Vec3(2, 0, 0));
  EXPECT_EQ(p.alive, 0);
  EXPECT_EQ(p.just_died, 1);
  EXPECT_FALSE(hit_person(p, 50, Vec3(2, 0, 0)));
  // She is already dead here, so the push adds up, 2 + 2 = 4, and the hit does not count as a
  // second kill.
  EXPECT_EQ(p.push, Vec3(4, 0, 0));
}

TEST(HeroActions, ClearingEndsEveryOneShotAndPutsTheHeldPoseBack) {
  HeroCharacter h = ready_to_pick_up();
  h.air = air::InTheAir{0.1f};
  h.throwing = true;
  h.jump_queued = true;
  h.pickup.active = true;
  h.reload.active = true;
  h.weapon_switch = WeaponSwitch{};
  h.held_weapon = 0x99;
  h.figure->aim = Vec3(0, 0, 1);
  clear_hero_action(h);
  EXPECT_TRUE(std::holds_alternative<air::OnHerFeet>(h.air));
  EXPECT_FALSE(h.throwing || h.jump_queued || h.pickup.active || h.reload.active);
  EXPECT_FALSE(h.weapon_switch);
  // With the weapon switch dropped midway, the weapon shown must go back to the one actually held.
  EXPECT_EQ(h.shown_weapon, 0x99u);
  EXPECT_FALSE(h.figure->aim);
}

}  // namespace
}  // namespace kq::alpha::player
