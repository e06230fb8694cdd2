// The view zoom's blend toward the weapon's aim zoom, the scope level and the look's scale;
// the binoculars' level.
#include "kq-alpha/game/action_context.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {
namespace {

constexpr std::uint32_t kScoped = 0x40;

struct AimZoom : ::testing::Test {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();
  player::HeroControls controls;

  void SetUp() override {
    engine::WeaponTemplate t;
    t.entity = kScoped;
    t.camera = engine::CameraModifier{1.0f, 2.0f, 1, 1, 0.5f, 0.25f};
    t.scope = engine::ScopeZoom{2.0f, 6.0f};
    world->tables.weapon_templates[kScoped] = t;
    engine::StreamWorld stream;
    stream.world = world;
    game.scene.stream_world = std::move(stream);
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
    game.scene.combat.held.template_id = kScoped;
    controls.look_yaw = 1, controls.look_pitch = 1;
  }
  player::HeroCharacter& hero() { return *game.scene.hero; }
};

TEST_F(AimZoom, ABlendOfTwoFifteenthsATick) {
  hero().aiming = true;
  blend_aim_zoom(game, controls, 0, kTickSeconds);
  EXPECT_NEAR(hero().zoom, 1.1333f, 1e-4f);  // toward CrouchFov 2.0
  EXPECT_EQ(hero().aim_zoom, 2.0f);          // the scope starts at its lowest level
  EXPECT_EQ(controls.look_yaw, 0.5f);
  EXPECT_EQ(controls.look_pitch, 0.25f);
}

TEST_F(AimZoom, TheScopeLevelStepsWithinItsLevelsOnlyOnFoot) {
  hero().aiming = true;
  struct Case {
    std::int32_t delta;
    float level;
  };
  for (const Case& k : {Case{1, 3}, Case{10, 6}, Case{-1, 5}, Case{-10, 2}}) {
    blend_aim_zoom(game, controls, k.delta, kTickSeconds);
    EXPECT_EQ(hero().aim_zoom, k.level) << k.delta;
  }
  hero().seat = player::SeatRef{0, 0};
  blend_aim_zoom(game, controls, 1, kTickSeconds);
  EXPECT_FALSE(hero().aim_zoom);
  hero().seat.reset();
  hero().aiming = false;
  blend_aim_zoom(game, controls, 0, kTickSeconds);
  EXPECT_FALSE(hero().aim_zoom);
  // Levels whose bounds cross: the lower one.
  world->tables.weapon_templates[kScoped].scope = engine::ScopeZoom{5.0f, 3.0f};
  hero().aiming = true;
  blend_aim_zoom(game, controls, 0, kTickSeconds);
  EXPECT_EQ(hero().aim_zoom, 5.0f);
}

TEST_F(AimZoom, NothingWithoutAHero) {
  game.scene.hero->placed = false;
  hero().zoom = 3;
  blend_aim_zoom(game, controls, 0, kTickSeconds);
  EXPECT_EQ(hero().zoom, 3.0f);
}

TEST(Binoculars, LevelsStepClampAndWrap) {
  struct Case {
    std::uint8_t level;
    bool just_up;
    std::int32_t delta;
    bool switch_pressed;
    std::uint8_t after;
  };
  const Case cases[] = {
      {5, true, 0, false, 2},  {5, true, -1, false, 1}, {7, false, 1, false, 7}, {7, false, 0, true, 1},
      {3, false, 0, true, 4},  {3, false, 1, true, 4},  {1, false, -1, false, 1}, {6, false, 0, true, 7},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(binocular_level_after(k.level, k.just_up, k.delta, k.switch_pressed), k.after)
        << int(k.level) << " " << k.just_up << " " << k.delta << " " << k.switch_pressed;
  }
}

}  // namespace
}  // namespace kq::alpha::game
