// The tick's action context: the free camera switch, the scripts' offered action, the
// binoculars, the weapon and vehicle-gun switch and the controls handed to the world step; the
// view zoom's blend toward the weapon's aim zoom, the scope level and the look's scale; the
// binoculars' level.
#include "kq-alpha/game/action_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {
namespace {

// The key under which the test's weapon is filed and the id the hero holds; the two must match for
// its zoom to be found.
constexpr std::uint32_t kScoped = 0x40;

struct AimZoom : ::testing::Test {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  // Shared with the scene, so a test can change the weapon's template after SetUp and the game
  // sees it.
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();
  player::HeroControls controls;

  void SetUp() override {
    engine::WeaponTemplate t;
    t.entity = kScoped;
    // The second number, 2.0, is the zoom that aiming blends toward, and the last two, 0.5 and
    // 0.25, scale the look's yaw and pitch.
    t.camera = engine::CameraModifier{1.0f, 2.0f, 1, 1, 0.5f, 0.25f};
    t.scope = engine::ScopeZoom{2.0f, 6.0f};
    world->tables.weapon_templates[kScoped] = t;
    engine::StreamWorld stream;
    stream.world = world;
    game.scene.stream_world = std::move(stream);
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
    game.scene.combat.held.template_id = kScoped;
    // At 1 each, so the scaled look reads directly as the weapon's factors.
    controls.look_yaw = 1, controls.look_pitch = 1;
  }
  player::HeroCharacter& hero() { return *game.scene.hero; }
};

TEST_F(AimZoom, ABlendOfTwoFifteenthsATick) {
  hero().aiming = true;
  blend_aim_zoom(game, controls, 0, kTickSeconds);
  // From a zoom of 1, one tick covers 2/15 of the way to 2: 1 + 2/15 = 1.1333.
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
  // Each step starts from the level the one before left: 2 and 1 make 3, 10 more stops at 6, one
  // back is 5, and 10 back stops at 2.
  for (const Case& k : {Case{1, 3}, Case{10, 6}, Case{-1, 5}, Case{-10, 2}}) {
    blend_aim_zoom(game, controls, k.delta, kTickSeconds);
    EXPECT_EQ(hero().aim_zoom, k.level) << k.delta;
  }
  // Taking a seat drops the scope level while she still aims; below, ending the aim on foot does
  // the same.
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

// The hero object exists but is not placed, and that alone has to leave her zoom at 3.
TEST_F(AimZoom, NothingWithoutAHero) {
  game.scene.hero->placed = false;
  hero().zoom = 3;
  blend_aim_zoom(game, controls, 0, kTickSeconds);
  EXPECT_EQ(hero().zoom, 3.0f);
}

using input::Action;

// A game without a world, with her standing placed; the world step is recorded, not run.
struct ActionTick : ::testing::Test {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  input::InputState input;
  CameraConfig camera;
  std::vector<player::HeroControls> stepped;
  kq::ScopedLogCapture log;

  void SetUp() override {
    game.scene.hero.emplace();
    hero().placed = true;
    hero().body.grounded = true;
    hero().body.position = {10, 2, 20};
    game.camera_follows_hero = true;
  }
  player::HeroCharacter& hero() { return *game.scene.hero; }
  // The presses are used up by the tick that reads them, so a test presses again before the next
  // one. Since pressed holds an action once, two equal presses count as one.
  void press(std::initializer_list<Action> actions) {
    for (Action a : actions) input.pressed.insert(a);
  }
  // Runs one tick and returns the controls the world step received, emptying the record so that
  // the check for exactly one step holds on the next tick too.
  player::HeroControls tick() {
    update_action_context(game, input, camera, true, kTickSeconds,
                          [this](Game&, player::HeroControls& c, float dt) {
                            EXPECT_EQ(dt, kTickSeconds);
                            stepped.push_back(c);
                          });
    EXPECT_EQ(stepped.size(), 1u);
    return std::exchange(stepped, {}).front();
  }
};

TEST_F(ActionTick, TheFreeCameraStartsWhereTheViewIsAndLeavingItLandsHerAgain) {
  hero().yaw = 0.5f, hero().pitch = -0.3f, hero().camera_distance = 4.0f;
  press({Action::ToggleFly});
  tick();
  EXPECT_FALSE(game.camera_follows_hero);
  // The camera looks at a point 1.6 above her position, 3.6 over a height of 2, and sits her
  // camera distance of 4 behind it along the view direction.
  const engine::Vec3 target(10, 3.6f, 20);
  const engine::Vec3 dir(std::sin(0.5f) * std::cos(-0.3f), std::sin(-0.3f), std::cos(0.5f) * std::cos(-0.3f));
  const engine::Vec3 want = target - 4.0f * dir;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(game.free_camera.position[i], want[i], 1e-5f) << i;
  EXPECT_EQ(game.free_camera.yaw, 0.5f);
  EXPECT_EQ(game.free_camera.pitch, -0.3f);

  // While it flies the world steps with neutral controls and the binoculars are down.
  hero().binoculars = true;
  // Fire is both pressed and held to show that neither way reaches the world step during the
  // flight.
  press({Action::Fire, Action::Use});
  input.held.insert(Action::Fire);
  EXPECT_EQ(tick(), neutral_controls());
  EXPECT_FALSE(hero().binoculars);

  // Back to her: standing on the ground, she is put down to land where she stands.
  press({Action::ToggleFly});
  tick();
  EXPECT_TRUE(game.camera_follows_hero);
  EXPECT_FALSE(hero().placed);
  EXPECT_FALSE(hero().body.grounded);
  ASSERT_TRUE(hero().spawn);
  EXPECT_EQ(*hero().spawn, engine::Vec3(10, 2, 20));
  EXPECT_EQ(hero_mode(game), kLandingAtPoint);
}

TEST_F(ActionTick, TheFreeCameraFromHerVehicleAndBackLeavesHerSeated) {
  hero().seat = player::SeatRef{0, 0};
  // A seat brings its own target and distance: looking along +z from 10 behind (0, 5, 0) gives (0,
  // 5, -10).
  hero().seat_camera = player::SeatCamera{{0, 5, 0}, 10};
  hero().yaw = 0, hero().pitch = 0;
  press({Action::ToggleFly});
  tick();
  EXPECT_EQ(game.free_camera.position, engine::Vec3(0, 5, -10));
  press({Action::ToggleFly});
  tick();
  EXPECT_TRUE(game.camera_follows_hero);
  EXPECT_TRUE(hero().placed);
  EXPECT_TRUE(hero().seat);
}

TEST_F(ActionTick, TheFreeCameraIsRefusedWhileTheScriptsHoldHerAndWithoutAHero) {
  game.scripts_hold_controls = true;
  press({Action::ToggleFly});
  tick();
  EXPECT_TRUE(game.camera_follows_hero);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"free camera: not while the scripts have her controls off"});

  // No hero placed: the press does nothing, and a weapon switch still chooses from her slot.
  game.scripts_hold_controls = false;
  hero().placed = false;
  hero().spawn.reset();
  game.scene.combat.weapon = 0;
  press({Action::ToggleFly, Action::SwitchWeapon});
  EXPECT_EQ(tick().weapon_slot, player::kSlotLauncher);
  EXPECT_TRUE(game.camera_follows_hero);
  // Still the one line from before: a press without a placed hero is refused silently.
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(ActionTick, AUsePressGoesToTheOfferedActionUnlessTheScriptsHoldHer) {
  game.offered_context = OfferedContext{0x1a2b, "Talk"};
  press({Action::Use});
  // The offered action swallows the press: it is noted as taken, and the world step sees no use.
  EXPECT_FALSE(tick().use);
  EXPECT_EQ(game.taken_context, 0x1a2bu);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"context: she takes the action at 0x1a2b"});

  game.taken_context.reset();
  // While the scripts hold her controls the press goes on to the world step and nothing is taken.
  game.scripts_hold_controls = true;
  press({Action::Use});
  EXPECT_TRUE(tick().use);
  EXPECT_FALSE(game.taken_context);

  game.scripts_hold_controls = false;
  game.offered_context.reset();
  press({Action::Use});
  EXPECT_TRUE(tick().use);
}

TEST_F(ActionTick, BinocularsComeUpGoDownAndScaleTheLook) {
  input.look = {100, 50};
  press({Action::Binoculars, Action::ZoomOut, Action::Fire});
  const player::HeroControls up = tick();
  EXPECT_TRUE(hero().binoculars);
  EXPECT_EQ(hero().binocular_level, 1);  // up at 2, one step out
  // Neutral apart from the look, so the fire press is swallowed too. The look is negated and
  // scaled by the sensitivity, and at level 1 it is not reduced.
  player::HeroControls want = neutral_controls();
  want.look_yaw = -100 * camera.mouse_sensitivity;
  want.look_pitch = -50 * camera.mouse_sensitivity;
  EXPECT_EQ(up, want);

  input.look = {100, 0};
  press({Action::ZoomIn, Action::ZoomIn});  // one press taken
  // Together with a zoom press the switch adds no second step: level 1 goes to 2, not 3.
  press({Action::SwitchWeapon});
  const player::HeroControls zoomed = tick();
  EXPECT_EQ(hero().binocular_level, 2);
  // The look is divided by the level, so at level 2 it turns half as fast.
  EXPECT_FLOAT_EQ(zoomed.look_yaw, -100 * camera.mouse_sensitivity / 2);

  struct Case {
    const char* what;
    std::function<void(ActionTick&)> arrange;
  };
  const Case downs[] = {
      {"a second press", [](ActionTick& t) { t.press({Action::Binoculars}); }},
      {"a PDA press", [](ActionTick& t) { t.press({Action::Pda}); }},
      {"a support press", [](ActionTick& t) { t.press({Action::Support}); }},
      {"the PDA open", [](ActionTick& t) { t.game.designator.pda_open = true; }},
      {"a seat", [](ActionTick& t) { t.hero().seat = player::SeatRef{0, 0}; }},
      {"off the ground", [](ActionTick& t) { t.hero().body.grounded = false; }},
      {"a hijack", [](ActionTick& t) { t.game.hijack.stage = hijack::HijackStage::One; }},
  };
  for (const Case& k : downs) {
    // Set by hand because the case before has put them down; the conditions are undone after the
    // checks so that each case tests its own cause.
    hero().binoculars = true;
    hero().binocular_level = 3;
    k.arrange(*this);
    tick();
    EXPECT_FALSE(hero().binoculars) << k.what;
    EXPECT_EQ(hero().binocular_level, 3) << k.what;  // kept while they are down
    game.designator.pda_open = false;
    hero().seat.reset();
    hero().body.grounded = true;
    game.hijack.stage.reset();
  }

  // A support press with a binoculars press while they are down brings them up.
  press({Action::Binoculars, Action::Support});
  tick();
  EXPECT_TRUE(hero().binoculars);
  // Coming up starts again at 2, whatever level was kept, here 3.
  EXPECT_EQ(hero().binocular_level, 2);
}

TEST_F(ActionTick, ASwitchFlipsTheVehicleGunOrChoosesTheOtherWeapon) {
  hero().seat = player::SeatRef{0, 0};
  press({Action::SwitchWeapon});
  // In a seat the switch flips between the two vehicle guns and asks for no weapon slot.
  EXPECT_EQ(tick().weapon_slot, player::kNoSlot);
  EXPECT_EQ(game.scene.combat.vehicle_gun, 1u);
  press({Action::SwitchWeapon});
  tick();
  EXPECT_EQ(game.scene.combat.vehicle_gun, 0u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"vehicle: machine gun chosen", "vehicle: main gun chosen"}));

  hero().seat.reset();
  struct Case {
    std::uint8_t active;
    bool rifle_press;
    std::uint8_t slot;
  };
  for (const Case& k : {Case{0, false, player::kSlotLauncher}, Case{1, false, player::kSlotRifle},
                        Case{0, true, player::kSlotRifle}}) {
    game.scene.combat.weapon = k.active;
    press({Action::SwitchWeapon});
    // A rifle press outranks the switch: from weapon 0 the switch alone would choose the launcher.
    if (k.rifle_press) press({Action::Rifle});
    EXPECT_EQ(tick().weapon_slot, k.slot) << int(k.active) << k.rifle_press;
  }
}

TEST(Binoculars, LevelsStepClampAndWrap) {
  struct Case {
    std::uint8_t level;
    bool just_up;
    std::int32_t delta;
    bool switch_pressed;
    std::uint8_t after;
  };
  // Levels run from 1 to 7. Just up, the kept level is ignored and the step counts from 2, so 5
  // with -1 gives 1. Zoom steps stop at the ends, while the switch steps up and wraps from 7 to 1.
  // A zoom in and a switch together make one step: 3 goes to 4.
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
