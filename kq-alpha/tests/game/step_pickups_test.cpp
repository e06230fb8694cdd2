// The extra pickup a dead soldier leaves, drawn from the drops' generator at its start state,
// and the end of the emplaced gun she mans.
#include "kq-alpha/game/step_pickups.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"

namespace kq::alpha::game {
namespace {

Xorshift64 start_generator() { return *Xorshift64::from_state(kDropSeed); }

TEST(SoldierDrops, ExtraPickupByKindCounterAndDraws) {
  struct Case {
    const char* what;
    SoldierKind kind;
    std::uint32_t counter;
    std::uint32_t grenades;
    float health;
    std::optional<std::string_view> left;
  };
  const Case cases[] = {
      {"the first ordinary soldier", {}, 1, 9, 100, std::nullopt},
      {"the second", {}, 2, 9, 100, std::nullopt},
      {"the third", {}, 3, 9, 100, "Ammo Pickup (Small)"},
      {"a rocket soldier's third", {false, true, false}, 6, 9, 100, "Ammo Pickup (Rocket)"},
      {"a heavy soldier, any count", {true, false, false}, 1, 9, 100, "Ammo Pickup (Bullet)"},
      {"heavy with rockets", {true, true, false}, 4, 9, 100, "Ammo Pickup (Rocket)"},
      {"heavy with rockets and a machine gun",
       {true, true, true},
       4,
       9,
       100,
       "Ammo Pickup (Bullet)"},
      {"she has no grenades", {}, 3, 0, 100, "Ammo Pickup (Grenades)"},
      {"she is at 0 health: health wins", {}, 3, 0, 0, "Health Pickup"},
  };
  for (const Case& k : cases) {
    Xorshift64 rng = start_generator();
    EXPECT_EQ(extra_drop(k.kind, k.counter, rng, k.grenades, k.health), k.left) << k.what;
    // Two draws when a pickup is left, none otherwise.
    Xorshift64 expect = start_generator();
    if (k.left) {
      expect.next();
      expect.next();
    }
    EXPECT_EQ(rng.state(), expect.state()) << k.what;
  }
  // The cases above rest on the two draws from the start state being above 0.
  Xorshift64 rng = start_generator();
  EXPECT_GT(rng.draw(), 0.0f);
  EXPECT_GT(rng.draw(), 0.0f);
}

TEST(MannedGun, SheLetsGoWhenDownSeatedOrTheGunsPropIsGone) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  game.scene.hero.emplace();
  auto man = [&] {
    game.scene.combat.manned.emplace();
    game.manned_gun_prop = 0x42;
    game.scene.props.placed[0x42] = props::PropPlacement{};
  };
  man();
  end_manned_gun(game);
  EXPECT_TRUE(game.scene.combat.manned);  // the gun stands and she is fine

  man();
  game.scene.combat.respawn_left = 1;
  end_manned_gun(game);
  EXPECT_FALSE(game.scene.combat.manned);
  game.scene.combat.respawn_left = 0;

  man();
  game.scene.hero->seat = player::SeatRef{0, 0};
  end_manned_gun(game);
  EXPECT_FALSE(game.scene.combat.manned);
  game.scene.hero->seat.reset();

  man();
  game.scene.props.placed.erase(0x42);
  end_manned_gun(game);
  EXPECT_FALSE(game.scene.combat.manned);
  EXPECT_FALSE(game.manned_gun_prop);
}

}  // namespace
}  // namespace kq::alpha::game
