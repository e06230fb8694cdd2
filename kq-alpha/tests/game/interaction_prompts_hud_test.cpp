// The player's part of the HUD frame: the loading status, explosives by kind, ammunition,
// health on foot and in a vehicle, the pickup prompts, and the prompt the scripts offer,
// cleared while the PDA is open.
#include "kq-alpha/game/interaction_prompts_hud.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {
namespace {

// Each call to frame() fills a new HudFrame, so nothing is carried over from the frame before and
// a test can change the game between two calls. With no string table passed, the prompts use their
// built-in English texts.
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
  // The count follows the selected slot whether or not it has a template: slot 0 reads the
  // grenades (9), slot 1 the C4 (2) and slot 2 the mines (3).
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
  // Weapon 1 is the launcher, whose rounds are kept apart from the rifle's clip and spare. Once
  // they are reset the frame has no ammunition pair at all, not a pair of zeros.
  c.weapon = 1;
  EXPECT_EQ(frame().ammo, (std::pair<std::uint32_t, std::uint32_t>{1, 3}));
  c.launcher_rounds.reset();
  EXPECT_EQ(frame().ammo, std::nullopt);
  c.health = 50, c.health_max = 200;
  EXPECT_EQ(frame().health_percent, 25.0f);
  // 50 of 0.5 would be 10000 percent. The expected 5000 is 50 of 1, so the maximum is raised to at
  // least 1 before the division, which also keeps a zero maximum from dividing by zero.
  c.health_max = 0.5f;  // on foot the percent is not clamped
  EXPECT_EQ(frame().health_percent, 5000.0f);

  traffic::VehicleInPlay car;
  car.name = "jeep";
  car.damage = 250;
  game.scene.vehicles = {car};
  game.scene.hero.emplace();
  // Once she is seated the percent is the vehicle's and not hers: damage counts upward, so 500 -
  // 250 leaves 250 of 500, or 50 percent.
  game.scene.hero->seat = player::SeatRef{0, 0};
  HudFrame f = frame();
  EXPECT_EQ(f.health_percent, 50.0f);  // of 500 without a template's health
  EXPECT_EQ(f.vehicle_name, "jeep");
  // A wreck shows 0 whatever its damage says, and the damage here is still 250.
  game.scene.vehicles[0].wrecked = true;
  EXPECT_EQ(frame().health_percent, 0.0f);
}

TEST_F(Hud, TheOfferedActionIsThePromptUnlessThePdaIsOpen) {
  game.offered_context = OfferedContext{0x2a, "Plant the charge"};
  game.camera_follows_hero = true;
  EXPECT_EQ(frame().prompt, "Plant the charge");
  // Either condition hides the prompt by itself. The controls are given back before the PDA is
  // opened, so that the second check does not pass because of the first.
  game.scripts_hold_controls = true;
  EXPECT_EQ(frame().prompt, std::nullopt);
  game.scripts_hold_controls = false;
  game.designator.pda_open = true;
  EXPECT_EQ(frame().prompt, std::nullopt);
  // The prompt goes, but the frame still has to say that the PDA is open.
  EXPECT_TRUE(frame().designator.pda_open);
}

TEST_F(Hud, TheDesignatorChoiceIsTheDesignatorsView) {
  EXPECT_EQ(frame().designator.designator, std::nullopt);
  game.designator.state =
      player::designator::Designating{player::DesignatorKind::Satellite, {10, 20}, 0, 0};
  const HudFrame f = frame();
  EXPECT_EQ(f.designator.designator, "Satellite Designator");
  ASSERT_TRUE(f.designator.point);
  // The designated point lies flat on the ground plane, so its second number is z and not a
  // height.
  EXPECT_EQ(f.designator.point->x, 10);
  EXPECT_EQ(f.designator.point->z, 20);
  EXPECT_EQ(f.prompt, std::nullopt);  // nothing is offered while she designates
}

// Several loading states can hold at once and one text is shown. Unfinished terrain comes first,
// then the search for vehicles and people, then the arrival, whose clock runs through the whole
// test and so shows up again when the others are done.
TEST_F(Hud, TheStatusLineFollowsTheLoading) {
  EXPECT_EQ(frame().status_text, std::nullopt);
  game.arrival_clock = 0.5f;
  EXPECT_EQ(frame().status_text, "Arriving...");

  auto world = std::make_shared<engine::World>();
  // Two terrain objects are expected, and the terrain counts as loading until both of their tiles
  // have finished. Tile 1 has failed and tile 2 is pending, so it is tile 2 that holds the text
  // back.
  world->low_res_terrain_objects = {{1, {}}, {2, {}}};
  engine::StreamWorld stream;
  stream.world = world;
  stream.tiles[1] = engine::FailedEntry{};
  stream.tiles[2] = engine::PendingEntry{};
  game.scene.stream_world = std::move(stream);
  EXPECT_EQ(frame().status_text, "Loading the island...");
  game.scene.stream_world->tiles[2] = engine::TerrainEntry{};  // a failed tile counts as finished
  auto [tx, rx] = kq::unbounded_channel<scene::SceneLoad>();
  // Holding the receiver is what marks the search as running; nothing is sent through the channel,
  // and resetting the receiver ends this stage.
  game.scene.island_loads = std::move(rx);
  EXPECT_EQ(frame().status_text, "Finding vehicles and people...");
  game.scene.island_loads.reset();
  EXPECT_EQ(frame().status_text, "Arriving...");
  game.arrival_clock.reset();
  EXPECT_EQ(frame().status_text, std::nullopt);
}

// She stands placed on a world beside a pickup of template 0x77 that a crate 0x55 left.
struct PickupPrompt : Hud {
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();
  PickupMode mode = PickupMode::Walk;
  Refill plan;
  // The rules read the fixture's mode and plan through the captured pointer, so a test changes the
  // answer by assigning to those members, without building new rules.
  PickupRules rules{[this](const traffic::LoosePickup&) { return mode; },
                    [this](const traffic::LoosePickup&) { return plan; }, nullptr};

  void SetUp() override {
    world->tables.name_by_id[0x77] = "Shotgun";
    engine::StreamWorld stream;
    stream.world = world;
    game.scene.stream_world = std::move(stream);
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
    game.scene.hero->body.grounded = true;
    game.scene.hero->body.position = {5, 1, 5};
    game.camera_follows_hero = true;
    traffic::LoosePickup p;
    p.source = 0x55;
    // The crate's id 0x55 has no name in the tables, so the "Shotgun" in the prompt has to come
    // from this template key.
    p.leaves.template_key = 0x77;
    p.leaves.reach = 1.5f;
    // About 0.54 m from her, well within the reach of 1.5.
    p.position = {5.5f, 1.2f, 5};
    game.scene.flights.pickups = {p};
    game.scene.combat.grenades = 3;
  }
  std::optional<std::string> prompt(const PickupRules* r) {
    HudFrame f;
    offer_interaction_prompts(f, game, nullptr, r);
    return f.prompt;
  }
};

TEST_F(PickupPrompt, ByTheWayThePickupIsTaken) {
  struct Case {
    PickupMode mode;
    Refill plan;
    std::optional<std::string> prompt;
  };
  // Walking into a pickup needs no prompt, even when she would gain something. Taking ammunition
  // is offered if the plan has at least one thing to refill, while equipping is offered whatever
  // the plan holds.
  const Case cases[] = {
      {PickupMode::Walk, {0, 0, 1}, std::nullopt},
      {PickupMode::TakeAmmo, {0, 0, 1}, "Take Ammo"},
      {PickupMode::TakeAmmo, {0, 0, 0}, std::nullopt},  // nothing she lacks
      {PickupMode::Equip, {}, "Equip Shotgun"},
  };
  for (const Case& k : cases) {
    mode = k.mode;
    plan = k.plan;
    EXPECT_EQ(prompt(&rules), k.prompt) << static_cast<int>(k.mode);
  }
  // Without the missions code's rules, and out of reach, nothing is offered.
  EXPECT_EQ(prompt(nullptr), std::nullopt);
  // Straight above her by 2.5 m, so the height counts toward the reach of 1.5.
  game.scene.flights.pickups[0].position = {5, 3.5f, 5};
  EXPECT_EQ(prompt(&rules), std::nullopt);
}

TEST_F(PickupPrompt, TheScriptsTableAndTheOfferedActionWin) {
  mode = PickupMode::Equip;
  assets::StringTable strings;
  strings.texts[kEquipText] = "Nimm %s";
  HudFrame f;
  offer_interaction_prompts(f, game, &strings, &rules);
  EXPECT_EQ(f.prompt, "Nimm Shotgun");
  // The pickup is still in reach and could be equipped, yet the action offered by the scripts
  // takes the prompt.
  game.offered_context = OfferedContext{0x2a, "Open the gate"};
  EXPECT_EQ(prompt(&rules), "Open the gate");
  // Seated she is offered no pickup.
  game.offered_context.reset();
  game.scene.hero->seat = player::SeatRef{0, 0};
  EXPECT_EQ(prompt(&rules), std::nullopt);
}

}  // namespace
}  // namespace kq::alpha::game
