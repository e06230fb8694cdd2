// The world step's spine: the phase labels in their order, the on-foot block only with a world
// and a followed, placed hero, the countdown's floor and the controls gate; and 600 ticks on the
// small island over Bullet with the frame's streaming update between them.
#include "kq-alpha/game/step_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kq-alpha/scene/streaming_update.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-core/profile.hpp"

namespace kq::alpha::game {
namespace {

// The labels of a tick in which the on-foot block does not run. "game: on foot" is still among
// them, so the phase is recorded even when its inner work is skipped.
const std::vector<std::string> kMainLabels = {
    "game: moving",   "game: arrival", "game: player and physics",
    "game: vehicles", "game: people",  "game: on foot",
    "game: pickups",  "game: effects", "game: scene"};

// The three "on foot:" labels stand before "game: on foot" because a label is recorded with its
// elapsed time, once its phase has ended, and the inner phases end first.
const std::vector<std::string> kOnFootLabels = {"game: moving",
                                                "game: arrival",
                                                "game: player and physics",
                                                "game: vehicles",
                                                "game: people",
                                                "on foot: combat",
                                                "on foot: vehicles hit her",
                                                "on foot: hit world",
                                                "game: on foot",
                                                "game: pickups",
                                                "game: effects",
                                                "game: scene"};

// Collects the labels a step records. The recorder holds a pointer to this object, so the object
// must stay in place and outlive each recorder it gave out.
struct Labels {
  std::vector<std::string> seen;
  PhaseRecorder recorder() {
    return [this](std::string_view label, std::chrono::nanoseconds elapsed) {
      EXPECT_GE(elapsed.count(), 0);
      seen.emplace_back(label);
    };
  }
  // Empties the list as it returns it, so the next comparison sees one tick's labels and not the
  // sum of several.
  std::vector<std::string> take() { return std::exchange(seen, {}); }
};

// Controls with several fields set away from neutral, so that a step which clears them, or leaves
// them alone, can be told by comparison.
player::HeroControls busy_controls() {
  player::HeroControls c;
  c.fire = true;
  c.use = true;
  c.move_x = 0.5f;
  c.move_y = 1.0f;
  c.look_yaw = 0.1f;
  c.weapon_slot = player::kSlotLauncher;
  return c;
}

TEST(StepWorld, WithoutAWorldRecordsTheNineLabelsAndCountsTheCountdownDown) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  // At 1/60 s a tick, the first leaves about 0.0033, the second would reach about -0.0133 and is
  // held at 0, and the third starts from 0 and must stay there.
  game.hud_countdown = 0.02f;
  Labels labels;
  const float dt = 1.0f / 60;
  for (int tick = 0; tick < 3; ++tick) {
    player::HeroControls controls = busy_controls();
    step_world(game, controls, dt, labels.recorder());
    EXPECT_EQ(labels.take(), kMainLabels) << "tick " << tick;
    // The countdown stops at 0 and never goes below it.
    EXPECT_GE(game.hud_countdown, 0.0f);
    // Without a world nothing takes her controls.
    EXPECT_EQ(controls, busy_controls());
  }
  EXPECT_EQ(game.hud_countdown, 0.0f);
}

TEST(StepWorld, TheScriptsHoldingHerControlsMakeThemNeutralForTheTick) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  game.scripts_hold_controls = true;
  player::HeroControls controls = busy_controls();
  Labels labels;
  // The step takes the controls by reference and changes them in place, so the caller's own copy
  // shows whether the gate closed.
  step_world(game, controls, 1.0f / 60, labels.recorder());
  EXPECT_EQ(controls, neutral_controls());
  EXPECT_EQ(controls.weapon_slot, player::kNoSlot);
}

// The collapses' clocks run in the vehicles phase with the rest of the destruction's work,
// which needs a world: without one they stand still.
TEST(StepWorld, EachTickAddsItsTimeToEveryCollapseAndWallsGoneAtOnceStayGone) {
  testing::IslandGame island;
  render::RecordingGpu gpu;
  Game without_world = game_from_scene(testing::scene_without_world(gpu));
  // Both games get the same two collapses and the same three ticks, so the world is what makes
  // their clocks differ.
  for (Game* game : {&island.game, &without_world}) {
    game->scene.props.collapsing[0x21] = props::PropCollapse{0.5f, 0.1f, {1, 0, 0}};
    // An infinite elapsed time marks a wall gone at once. Adding a tick to infinity leaves
    // infinity, so such a wall can be aged with the others and needs no special case.
    game->scene.props.collapsing[0x22] =
        props::PropCollapse{std::numeric_limits<float>::infinity(), 0.0f, {1, 0, 0}};
    Labels labels;
    kq::ScopedLogCapture quiet;
    for (int tick = 0; tick < 3; ++tick) {
      player::HeroControls controls;
      step_world(*game, controls, 0.25f, labels.recorder());
    }
  }
  const auto& aged = island.game.scene.props.collapsing;
  // 0.5 + 3 * 0.25 = 1.25; the lean is not touched by the ageing.
  EXPECT_FLOAT_EQ(aged.at(0x21).elapsed, 1.25f);
  EXPECT_EQ(aged.at(0x21).lean, 0.1f);
  EXPECT_EQ(aged.at(0x22).elapsed, std::numeric_limits<float>::infinity());
  EXPECT_EQ(without_world.scene.props.collapsing.at(0x21).elapsed, 0.5f);
}

TEST(StepWorld, TheStartUpLayersAnswerIsTakenOnceItComes) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  auto [tx, rx] = kq::unbounded_channel<scene::StartUpLayersMessage>();
  game.startup_probe.rx = std::move(rx);
  Labels labels;
  kq::ScopedLogCapture log;
  player::HeroControls controls;
  // The channel is open but empty here, and the step must go on without waiting for the answer.
  step_world(game, controls, 1.0f / 60, labels.recorder());
  EXPECT_FALSE(game.startup_layers_taken);  // still waiting

  scene::StartUpLayersAnswer answer;
  answer.layers = {0x11, 0x22};
  answer.entities = {{"Gate", "camp", 0x501, {0, 0, 0}, 0}};
  ASSERT_TRUE(tx.send(answer));
  step_world(game, controls, 1.0f / 60, labels.recorder());
  EXPECT_TRUE(game.startup_layers_taken);
  EXPECT_EQ(game.startup_layers, (std::set<std::uint32_t>{0x11, 0x22}));
  EXPECT_EQ(game.scene.people.loaded_layers, game.startup_layers);
  // The entity's name is kept under its id even though no model is put up for it.
  ASSERT_TRUE(game.scene.props.names.contains(0x501));
  EXPECT_EQ(*game.scene.props.names.at(0x501), "Gate");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"start-up layers: 2 (1 entities in state layers)",
                                      "start-up state layers: 0 models put up"}));

  // A probe that stops without an answer leaves every static layer in.
  Game other = game_from_scene(testing::scene_without_world(gpu));
  auto [tx2, rx2] = kq::unbounded_channel<scene::StartUpLayersMessage>();
  other.startup_probe.rx = std::move(rx2);
  // Starts with a set so that the nullopt below can only come from the step clearing it. An empty
  // optional means no layer filter, which is not the same as an empty set of loaded layers.
  other.startup_layers = std::set<std::uint32_t>{1};
  ASSERT_TRUE(tx2.send(std::unexpected(std::string("no boot"))));
  step_world(other, controls, 1.0f / 60, labels.recorder());
  EXPECT_TRUE(other.startup_layers_taken);
  EXPECT_EQ(other.startup_layers, std::nullopt);
}

// The island's world, copied so a test can give it what the small island lacks.
// The first world is kept by the caller: what the island set up may still point into it.
engine::World& own_world(Game& game, std::shared_ptr<const engine::World>& first) {
  first = game.scene.stream_world->world;
  // The copy is made non-const and then shared with the stream world, so writes through the
  // returned reference show in the game's world. The reference is good only while something still
  // holds that copy.
  auto copy = std::make_shared<engine::World>(*first);
  game.scene.stream_world->world = copy;
  return *copy;
}

TEST(StepWorld, TheStartUpAnswerPutsUpThePropsOfItsNamedObjects) {
  testing::IslandGame island;
  Game& game = island.game;
  std::shared_ptr<const engine::World> first;
  engine::World& world = own_world(game, first);
  constexpr std::uint32_t kBarrel = assets::testing::small_island::kBarrelModel;
  world.placed_by_id[0x501] = props::testing::layer_object(kBarrel, {4, 0, 4});
  // A second object with the same model that the answer does not name: it shows that props are put
  // up by the answer's ids and not for whatever the world has placed.
  world.placed_by_id[0x502] = props::testing::layer_object(kBarrel, {8, 0, 4});
  const auto install = engine::resolve_data_dir(island.dir.path());
  ASSERT_TRUE(install);
  game.prop_source = props::PropWorkerConfig{*install};
  auto [tx, rx] = kq::unbounded_channel<scene::StartUpLayersMessage>();
  game.startup_probe.rx = std::move(rx);
  scene::StartUpLayersAnswer answer;
  answer.layers = {0x11};
  // One named object with a prop, one without: only the first is put up.
  answer.entities = {{"Gate", "camp", 0x501, {0, 0, 0}, 0}, {"Sign", "camp", 0x777, {0, 0, 0}, 0}};
  // Sent before the first step, so a single tick is enough to take the answer and put up its
  // props.
  ASSERT_TRUE(tx.send(answer));
  Labels labels;
  kq::ScopedLogCapture log;
  player::HeroControls controls;
  step_world(game, controls, 1.0f / 60, labels.recorder());
  ASSERT_TRUE(game.startup_layers_taken);
  const auto lines = log.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "start-up state layers: 1 models put up"), 1);
  EXPECT_TRUE(game.scene.props.placed.contains(0x501));
  EXPECT_FALSE(game.scene.props.placed.contains(0x502));  // not among the answer's objects
  EXPECT_FALSE(game.scene.props.placed.contains(0x777));
}

// The zone's people count applies when she stands inside its polygon and its layer is loaded;
// otherwise the count is 0.
TEST(StepWorld, TheZoneSheStandsInGivesThePeopleCount) {
  struct Case {
    const char* name;
    float her_x;
    std::optional<std::set<std::uint32_t>> layers;
    std::uint32_t people;
  };
  const Case cases[] = {
      {"inside the zone", 500, std::nullopt, 7},
      {"outside every zone", 900, std::nullopt, 0},
      {"inside, its layer among those loaded", 500, std::set<std::uint32_t>{0x2001}, 7},
      {"inside, its layer not loaded", 500, std::set<std::uint32_t>{0x2002}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::IslandGame island;
    Game& game = island.game;
    std::shared_ptr<const engine::World> first;
    engine::World& world = own_world(game, first);
    engine::TrafficZone zone;
    zone.name = "Test Zone";
    // A square from 400 to 600 on both ground axes. She stands at z = 500, so x = 500 is inside
    // and x = 900 is outside.
    zone.polygon = {{400, 400}, {600, 400}, {600, 600}, {400, 600}};
    // The zone's entity is the id looked up among the loaded layers: {0x2001} lets the zone count,
    // {0x2002} does not, and nullopt filters nothing.
    zone.entity = 0x2001;
    zone.properties = {3, 7, 0, 0};
    world.traffic_zones = {zone};
    game.startup_layers = c.layers;
    // 99 is neither of the expected counts, so a step that failed to write the value would show.
    game.zone_people = 99;
    game.scene.hero->body.position = engine::Vec3(c.her_x, 50, 500);
    game.scene.hero->body.grounded = true;
    Labels labels;
    kq::ScopedLogCapture quiet;
    player::HeroControls controls;
    step_world(game, controls, 1.0f / 60, labels.recorder());
    EXPECT_EQ(game.zone_people, c.people);
  }
}

TEST(StepWorld, TheProfileGetsEveryLabelOfATick) {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  (void)kq::take_profile();
  player::HeroControls controls;
  // With no recorder given, the labels go to the shared profile. It was emptied just before, so
  // entries from earlier work cannot mix with this tick's.
  step_world(game, controls, 1.0f / 60);
  std::vector<std::string> labels;
  for (const auto& entry : kq::take_profile()) labels.emplace_back(entry.label);
  EXPECT_EQ(labels, kMainLabels);
}

TEST(StepWorld, SixHundredTicksOnTheSmallIsland) {
  testing::IslandGame island;
  Game& game = island.game;
  ASSERT_TRUE(game.scene.stream_world);
  Labels labels;
  kq::ScopedLogCapture log;
  for (int tick = 0; tick < 600; ++tick) {
    player::HeroControls controls;
    // Walks for 60 ticks and stands for 60, one second each, over 10 s in all.
    controls.move_y = tick % 120 < 60 ? 1.0f : 0.0f;  // walks now and then once she stands
    step_world(game, controls, 1.0f / 60, labels.recorder());
    // With a world and a hero to follow (placed, or waiting to land) the on-foot block runs.
    ASSERT_EQ(labels.take(), kOnFootLabels) << "tick " << tick;
    // Streaming follows the focus point after each step, as in a frame, so what is loaded keeps up
    // with her as she walks.
    const engine::Vec3 focus = focus_point(game);
    auto streamed = scene::update_streaming(game.scene, island.gpu, {focus.x, focus.y, focus.z});
    ASSERT_TRUE(streamed) << streamed.error().report();
    // Stops at the first bad height, since a NaN or an infinity would carry on into the ticks
    // after it.
    ASSERT_TRUE(std::isfinite(game.scene.hero->body.position.y)) << "tick " << tick;
  }
  EXPECT_NE(hero_mode(game), kNoHeroPlaced);

  // With the free camera the people go on but the on-foot block does not run.
  game.camera_follows_hero = false;
  player::HeroControls controls;
  step_world(game, controls, 1.0f / 60, labels.recorder());
  EXPECT_EQ(labels.take(), kMainLabels);
}

TEST(StepWorld, ThePeopleSeeHerArmourAsHerVehiclesWhileSheSitsInOne) {
  testing::IslandGame island;
  Game& g = island.game;
  player::HeroControls controls = neutral_controls();
  const auto armoured = [](std::optional<std::uint8_t> armor) {
    auto rig = std::make_shared<engine::DrivableRig>();
    rig->template_block = engine::VehiclePhysicsTemplate{};
    rig->template_block->armor = armor;
    traffic::VehicleInPlay v;
    v.rig = std::move(rig);
    return v;
  };
  // Seats 0, 1 and 2 below are indexes into this list: armour 3, a template with no armour, and
  // armour 9.
  g.scene.vehicles = {armoured(3), armoured(std::nullopt), armoured(9)};
  struct Case {
    std::optional<std::uint32_t> seat;
    std::uint32_t armor;
  };
  // Only the first case takes the vehicle's value. No armour, the 9, a seat in vehicle 7, which is
  // not in the list, and being on foot all give 1.
  for (const Case& c : {Case{0, 3}, Case{1, 1}, Case{2, 1}, Case{7, 1}, Case{std::nullopt, 1}}) {
    // Cleared for every case, so the last one leaves her on foot, as the step below needs.
    g.scene.hero->seat.reset();
    if (c.seat) g.scene.hero->seat = player::SeatRef{*c.seat, 0};
    EXPECT_EQ(hero_armor_class(g), c.armor) << c.seat.value_or(99);
  }
  // The step stores it for the people's turn (on foot here: 1).
  g.scene.people.hero_armor = 0;
  step_world(g, controls, 1.0f / 60.0f);
  EXPECT_EQ(g.scene.people.hero_armor, 1u);
}

}  // namespace
}  // namespace kq::alpha::game
