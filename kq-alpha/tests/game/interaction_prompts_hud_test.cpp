// The player's part of the HUD frame: explosives by kind, ammunition, health on foot and in a
// vehicle, and the prompt the scripts offer, cleared while the PDA is open.
#include "kq-alpha/game/interaction_prompts_hud.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"

namespace kq::alpha::game {
namespace {

struct Hud : ::testing::Test {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  HudFrame frame() {
    HudFrame f;
    offer_interaction_prompts(f, game, nullptr);
    return f;
  }
};

TEST_F(Hud, ExplosivesByTheSelectedKind) {
  combat::HeroCombat& c = game.scene.combat;
  c.grenades = 9, c.c4 = 2, c.mines = 3;
  struct Case {
    std::uint32_t kind;
    bool has_template;
    const char* name;
    std::uint32_t count;
  };
  for (const Case& k : {Case{0, true, "", 9}, Case{1, false, "Grenade", 2}, Case{2, true, "Mine", 3}}) {
    c.slot = k.kind;
    c.explosives[k.kind].reset();
    if (k.has_template) {
      combat::ExplosiveSlot s;
      s.name = "Mine";
      c.explosives[k.kind] = s;
    }
    const HudFrame f = frame();
    EXPECT_EQ(f.explosive_name, k.name) << k.kind;
    EXPECT_EQ(f.explosive_count, k.count) << k.kind;
  }
}

TEST_F(Hud, AmmunitionAndHealth) {
  combat::HeroCombat& c = game.scene.combat;
  EXPECT_EQ(frame().ammo, (std::pair<std::uint32_t, std::uint32_t>{30, 270}));
  c.weapon = 1;
  EXPECT_EQ(frame().ammo, (std::pair<std::uint32_t, std::uint32_t>{1, 3}));
  c.launcher_rounds.reset();
  EXPECT_EQ(frame().ammo, std::nullopt);
  c.health = 50, c.health_max = 200;
  EXPECT_EQ(frame().health_percent, 25.0f);
  c.health_max = 0.5f;  // on foot the percent is not clamped
  EXPECT_EQ(frame().health_percent, 5000.0f);

  traffic::VehicleInPlay car;
  car.name = "jeep";
  car.damage = 250;
  game.scene.vehicles = {car};
  game.scene.hero.emplace();
  game.scene.hero->seat = player::SeatRef{0, 0};
  HudFrame f = frame();
  EXPECT_EQ(f.health_percent, 50.0f);  // of 500 without a template's health
  EXPECT_EQ(f.vehicle_name, "jeep");
  game.scene.vehicles[0].wrecked = true;
  EXPECT_EQ(frame().health_percent, 0.0f);
}

TEST_F(Hud, TheOfferedActionIsThePromptUnlessThePdaIsOpen) {
  game.offered_context = OfferedContext{0x2a, "Plant the charge"};
  game.camera_follows_hero = true;
  EXPECT_EQ(frame().prompt, "Plant the charge");
  game.scripts_hold_controls = true;
  EXPECT_EQ(frame().prompt, std::nullopt);
  game.scripts_hold_controls = false;
  game.designator.pda_open = true;
  EXPECT_EQ(frame().prompt, std::nullopt);
}

}  // namespace
}  // namespace kq::alpha::game
