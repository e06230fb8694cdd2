// The designator's hold on her controls, the "PDA Close" cue when she loses control with the
// PDA open, and the clamps whose bounds come from data.
#include "kq-alpha/game/use_action.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kq-alpha/game/crossing_clamp.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::game {
namespace {

namespace dz = player::designator;

// Starts each test with her placed, on the ground and followed by the camera, a state in which she
// has control. The tests pass run_designator a set of controls that it edits in place, then
// compare what is left of them.
struct DesignatorHold : ::testing::Test {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  void SetUp() override {
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
    game.scene.hero->body.grounded = true;
    game.camera_follows_hero = true;
  }
  // Sets movement, fire, look and aim to values other than neutral, so a comparison shows which of
  // them the designator let through.
  player::HeroControls moving() {
    player::HeroControls c;
    c.move_y = 1;
    c.fire = true;
    c.look_yaw = 0.25f;
    c.look_pitch = -0.1f;
    c.aim = true;
    return c;
  }
  bool closed_this_tick() const {
    // The cue must be there exactly once and come last, after whatever else the tick raised.
    return std::count(game.designator.events.begin(), game.designator.events.end(), "PDA Close") ==
               1 &&
           game.designator.events.back() == "PDA Close";
  }
};

TEST_F(DesignatorHold, LosingControlWithThePdaOpenClosesItForOneTick) {
  struct Case {
    const char* what;
    // Lambdas without captures convert to plain function pointers, so each case can carry its own
    // way to lose and regain control.
    void (*lose)(Game&);
    void (*regain)(Game&);
  };
  const Case cases[] = {
      {"she left the ground", [](Game& g) { g.scene.hero->body.grounded = false; },
       [](Game& g) { g.scene.hero->body.grounded = true; }},
      {"a hijack began", [](Game& g) { g.hijack.stage = hijack::HijackStage::Zero; },
       [](Game& g) { g.hijack.stage.reset(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    game.designator.pda_open = true;
    k.lose(game);
    player::HeroControls c = moving();
    run_designator(game, c, 1.0f / 60);
    EXPECT_FALSE(game.designator.pda_open);
    EXPECT_TRUE(closed_this_tick());
    // The tick that closes the PDA still withholds her controls, so a press made while it was open
    // does not act in that same tick.
    EXPECT_EQ(c, neutral_controls());

    // Control is still lost on this second tick, but the PDA is already closed: the cue does not
    // come again and the controls pass through unchanged.
    c = moving();
    run_designator(game, c, 1.0f / 60);
    EXPECT_TRUE(std::find(game.designator.events.begin(), game.designator.events.end(),
                          "PDA Close") == game.designator.events.end());
    EXPECT_EQ(c, moving());
    // Undoes this case's loss, so the next one begins with her in control and tests its own cause
    // alone.
    k.regain(game);
  }
}

TEST_F(DesignatorHold, WhileThePdaIsOpenHerControlsAreNeutral) {
  game.designator.pda_open = true;
  player::HeroControls c = moving();
  c.use = true;  // a press the designator takes never reaches the seat change
  run_designator(game, c, 1.0f / 60);
  EXPECT_EQ(c, neutral_controls());
}

TEST_F(DesignatorHold, UseTakesTheMenusRowAndAWeaponChoiceBacksOut) {
  // The menu needs a row for use or jump to request.
  game.designator.items = {{"Jet Flyby", "Jet Flyby", 1}};
  struct Case {
    const char* what;
    bool use, jump;
    // Slot 0 is a real weapon choice; kNoSlot means no choice was made.
    std::uint8_t weapon_slot;
    bool requested;
  };
  const Case cases[] = {
      {"use", true, false, player::kNoSlot, true},
      {"jump while the menu is up", false, true, player::kNoSlot, true},
      {"a weapon choice", false, false, 0, false},
      {"nothing", false, false, player::kNoSlot, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // All cases share one game, so the menu is opened again and the last request cleared before
    // each.
    game.designator.state = dz::Menu{};
    game.designator.requested.reset();
    player::HeroControls c;
    c.use = k.use;
    c.jump = k.jump;
    c.weapon_slot = k.weapon_slot;
    run_designator(game, c, 1.0f / 60);
    EXPECT_EQ(game.designator.requested.has_value(), k.requested);
    // A request and a weapon choice both end the menu in Idle, though only the first leaves
    // something requested. With no input the menu stays up.
    EXPECT_EQ(std::holds_alternative<dz::Idle>(game.designator.state), k.requested || k.weapon_slot == 0);
  }
}

TEST_F(DesignatorHold, AimingTheLaserShesStillLooksAndAims) {
  game.designator.state = dz::Designating{player::DesignatorKind::Laser, {0, 0}, 0, 0};
  player::HeroControls c = moving();
  run_designator(game, c, 1.0f / 60);
  // Movement and fire are left at their defaults here: the laser's aim takes those away and keeps
  // only the look and the aim.
  player::HeroControls kept;
  kept.look_yaw = 0.25f;
  kept.look_pitch = -0.1f;
  kept.aim = true;
  EXPECT_EQ(c, kept);
  EXPECT_FALSE(game.designator_up);  // the laser's aim shows no screen
}

// Designating alone does not settle the answer, its kind does: the satellite's aim shows the
// screen, the laser's does not.
TEST(DesignatorScreen, ShowsForTheMapTheWheelAndTheSatellitesAim) {
  struct Case {
    player::DesignatorState state;
    bool showing;
  };
  const Case cases[] = {
      {dz::Idle{}, false},
      {dz::Menu{}, false},
      {dz::Holding{1}, true},
      {dz::Viewing{}, true},
      {dz::Timing{}, true},
      {dz::Confirmed{}, true},
      {dz::Designating{player::DesignatorKind::Satellite, {}, 0, 0}, true},
      {dz::Designating{player::DesignatorKind::Laser, {}, 0, 0}, false},
  };
  for (const Case& k : cases) EXPECT_EQ(designator_showing(k.state), k.showing) << k.state.index();
}

TEST(DataClamp, TheLowerBoundWinsWhenTheBoundsCross) {
  struct Case {
    float value, lo, hi, want;
  };
  // The second row has bounds that cross, where std::clamp would be undefined. The results match
  // applying the upper bound first and the lower one last: 5 becomes -0.3, then 0.3. The other
  // order would end at -0.3.
  const Case cases[] = {
      {0.5f, 0.0f, 1.0f, 0.5f},  {-2.0f, -1.0f, 1.0f, -1.0f}, {2.0f, -1.0f, 1.0f, 1.0f},
      {0.0f, 0.3f, -0.3f, 0.3f}, {5.0f, 0.3f, -0.3f, 0.3f},   {-5.0f, 0.3f, -0.3f, 0.3f},
  };
  for (const Case& k : cases) EXPECT_EQ(clamp_lower_wins(k.value, k.lo, k.hi), k.want) << k.value;
}

TEST(Turret, TurnsTheShortWayAtItsRateAndLiftsTheGunWithinCrossingLimits) {
  struct Case {
    bool tracked;
    float yaw_speed;  // the template's, rad/s
    float turned;     // in one tick of 1/60 s
  };
  const float dt = 1.0f / 60;
  // The tracked vehicle turns at 1.2 rad/s despite the template's 0.5, which is 0.02 rad in this
  // tick. The other one follows the template and turns 0.5 / 60, about 0.0083 rad.
  for (const Case k : {Case{true, 0.5f, -1.2f / 60}, Case{false, 0.5f, -0.5f / 60}}) {
    testing::IslandGame island;
    Game& game = island.game;
    // A copy of the shared rig, so the changes below stay within this case.
    auto rig = std::make_shared<engine::DrivableRig>(*traffic::testing::car_rig());
    rig->tracked = k.tracked;
    rig->gun_pivot = engine::Vec3(0, 1.5f, 0);
    engine::VehiclePhysicsTemplate block;
    block.turret = engine::TurretTemplate{};
    block.turret->yaw_speed = k.yaw_speed;
    block.turret->pitch_speed = 0.3f;
    rig->template_block = block;
    traffic::VehicleInPlay v;
    v.rig = rig;
    traffic::enter_play(v);
    v.model_box = {{-0.9f, 0, -2.2f}, {0.9f, 1.2f, 2.2f}};
    v.min_pitch = 0.3f;  // limits from data that cross: the lower one wins
    v.max_pitch = -0.3f;
    v.body = engine::spawn_vehicle_body(game.scene.stream_world->physics,
                                        engine::vehicle_rig_view(*rig), engine::Vec3(0, 50, 0), 0);
    game.scene.vehicles.push_back(std::move(v));
    game.scene.hero->seat = player::SeatRef{0, 0};
    // 350 degrees is the same heading as -10, so the turret must turn negative from 0. Those 10
    // degrees are about 0.17 rad, far more than one tick allows, so the rate alone sets the
    // result.
    game.scene.hero->yaw = 350.0f * 3.14159265f / 180;  // 10 degrees to the right, the short way
    step_seat_or_foot(game, player::HeroControls{}, dt);
    const auto& after = game.scene.vehicles[0];
    EXPECT_NEAR(after.turret_yaw, k.turned, 1e-4) << k.tracked;
    // With the limits crossed the gun heads for 0.3, the lower bound, so it rises. One tick gives
    // 0.01 rad for the tracked vehicle and 0.005 at the template's 0.3 rad/s for the other.
    EXPECT_NEAR(after.gun_pitch, (k.tracked ? 0.6f : 0.3f) * dt, 1e-6) << k.tracked;
    EXPECT_TRUE(game.scene.hero->seat);
  }
}

}  // namespace
}  // namespace kq::alpha::game

namespace kq::alpha::game {
namespace {

// She comes down on level ground after her floor went: the tick she stands again tells what
// stands around her, once; an ordinary landing tells nothing.
TEST(LandingReport, AfterHerFloorWentTheLayerModelsAroundHerAreListedOnce) {
  testing::IslandGame island;
  Game& game = island.game;
  auto& physics = game.scene.stream_world->physics;
  player::HeroCharacter& hero = *game.scene.hero;
  // Slightly above the ground placed at height 0, so she has a short fall and the landing happens
  // inside the step.
  const engine::Vec3 at(500, 0.05f, 500);
  engine::add_object_body(physics, engine::testing::owner(0, 0xA11000), engine::testing::flat_ground(0, 40),
                          engine::Vec3(at.x, 0, at.z), engine::Quat(1, 0, 0, 0));
  auto& placed = game.scene.props.placed;
  // Put in before 0x3001, yet the report lists 0x3001 first. The last field is what makes its line
  // end in "wrecked".
  placed[0x3002] = props::PropPlacement{{0, 0, 0, 1}, 0, {at.x + 30, 2.5f, at.z}, 0xBEEF, true};
  placed[0x3001] = props::PropPlacement{{0, 0, 0, 1}, 0, {at.x, 7, at.z - 10}, 0xCAFE, false};
  // At 41 m it is just past the 40 m limit, so the report counts two models.
  placed[0x3003] = props::PropPlacement{{0, 0, 0, 1}, 0, {at.x + 41, 0, at.z}, 0xF00D, false};  // too far
  // Only this model gets a layer name; the report prints "-" for one without.
  game.scene.props.names[0x3001] = std::make_shared<const std::string>("parked_cars");
  const float dt = 1.0f / 60;
  for (const bool floor_went : {true, false}) {
    SCOPED_TRACE(floor_went);
    hero.placed = true;
    hero.body.position = at;
    hero.body.grounded = false;
    // This flag is what separates the two passes: set, the landing is reported and the flag
    // cleared; unset, the same fall logs no report.
    hero.floor_gone_logged = floor_went;  // her put-down after the floor went was logged
    kq::ScopedLogCapture log;
    // Gives her at most one second to land and stops at the first tick on the ground.
    for (int tick = 0; tick < 60 && !hero.body.grounded; ++tick)
      step_seat_or_foot(game, player::HeroControls{}, dt);
    ASSERT_TRUE(hero.body.grounded) << hero.body.position.y << " swimming " << hero.swimming;
    // One more tick on the ground, which would add a second report if the first had not cleared
    // the flag.
    step_seat_or_foot(game, player::HeroControls{}, dt);
    EXPECT_FALSE(hero.floor_gone_logged);
    // Keeps just the heading and the model lines, so other messages logged during the fall do not
    // matter.
    std::vector<std::string> report;
    for (const auto& l : log.lines())
      if (l.starts_with("player: landed") || l.starts_with("  0x")) report.push_back(l);
    if (!floor_went) {
      EXPECT_TRUE(report.empty());
      continue;
    }
    // Written to one decimal like the log line, so the text does not depend on the exact height at
    // which she comes to rest.
    const std::string where = kq::format("{:.1}", std::array{hero.body.position.x, hero.body.position.y,
                                                             hero.body.position.z});
    EXPECT_EQ(report, (std::vector<std::string>{
                          "player: landed at " + where + " after her floor went; 2 layer models within 40 m:",
                          "  0x3001 model 0000cafe at y 7.0 layer parked_cars loaded false collision false",
                          "  0x3002 model 0000beef at y 2.5 layer - loaded false collision false wrecked"}));
  }
}

}  // namespace
}  // namespace kq::alpha::game
