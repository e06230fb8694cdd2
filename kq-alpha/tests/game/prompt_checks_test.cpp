// The checks the test launches ask while they drive the world step: waiting for a prompt,
// checking one loose pickup, and whether a prop counts in the props check.
#include "kq-alpha/game/prompt_checks.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::game {
namespace {

struct Checks : ::testing::Test {
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  // Each world step lowers the countdown by dt: it counts the ticks.
  void SetUp() override { game.hud_countdown = 100; }
};

TEST_F(Checks, APromptIsWaitedForAtMostTwoSeconds) {
  EXPECT_EQ(wait_for_prompt(game, 1.0f / 60), "");
  // floor(2 / dt) rounds: the tick of 1/60 s in f32 is a little over 1/60, so 119 ticks.
  const float after = 100.0f - 119 * (1.0f / 60);
  EXPECT_NEAR(game.hud_countdown, after, 1e-3f);
  EXPECT_EQ(wait_for_prompt(game, -1.0f), "");  // no round at all
  EXPECT_NEAR(game.hud_countdown, after, 1e-3f);

  game.offered_context = OfferedContext{0x2a, "Open the gate"};
  game.camera_follows_hero = true;
  EXPECT_EQ(wait_for_prompt(game, 1.0f / 60), "Open the gate");
  EXPECT_NEAR(game.hud_countdown, after, 1e-3f);  // seen before any tick
}

TEST_F(Checks, APickupCheckLandsWaitsAndPressesUse) {
  traffic::LoosePickup p;
  p.source = 0x55;
  p.leaves.template_key = 0x77;
  game.scene.flights.pickups = {p};
  combat::HeroCombat& c = game.scene.combat;
  c.grenades = 4;

  // A pair that matches nothing is answered at once.
  EXPECT_EQ(check_placed_pickup(game, 0x55, 0x78, 0.125f), std::nullopt);
  EXPECT_EQ(game.hud_countdown, 100.0f);
  EXPECT_EQ(c.grenades, 4u);

  const auto check = check_placed_pickup(game, 0x55, 0x77, 0.125f);
  ASSERT_TRUE(check);
  EXPECT_EQ(*check, (PickupCheck{"", false, false}));
  // Every pickup made wanted.
  EXPECT_EQ(c.health, std::numeric_limits<float>::min());
  EXPECT_EQ(c.rifle_rounds.stored, 0u);
  EXPECT_EQ(c.launcher_rounds->stored, 0u);
  EXPECT_EQ(c.grenades, 0u);
  // No hero to land: 160 landing ticks, 16 waiting for the prompt, 10 pressing use.
  EXPECT_EQ(game.hud_countdown, 100.0f - 186 * 0.125f);
}

// What template 1's tables hold: its health, a prop physics record, a crashable record of a
// kind, its damage row's "Car" factor, and its recorded name.
struct Template {
  std::optional<float> health;
  bool physics = false;
  std::optional<std::uint8_t> crashable;
  std::optional<float> car;
  const char* name = nullptr;
};

engine::WorldTables tables_for(const Template& k) {
  constexpr std::uint32_t kRow = 0x10;
  engine::WorldTables t;
  if (k.health) t.health_values[1] = *k.health;
  if (k.physics) t.prop_physics_templates[1] = engine::PropPhysicsTemplate{40.0f, 0};
  if (k.crashable) t.crashable_set[1] = engine::CrashableValue{5.0f, *k.crashable};
  if (k.car) {
    t.modifiers = engine::ModifierTable{{kRow}, {assets::hash_name("Car")}, {*k.car}};
    t.modifier_keys[1] = kRow;
  }
  if (k.name) t.name_by_id[1] = k.name;
  return t;
}

TEST(PropsCheckCount, ByTheTemplatesDamageDataItsUseAndItsName) {
  using H = PropsCheckHit;
  struct Case {
    const char* what;
    Template with;
    H hit;
    std::uint32_t count;
    bool counts;
  };
  const Case cases[] = {
      {"a physics record for a gun", {.physics = true}, H::Gun, 0, true},
      {"a tank and a physics record", {.physics = true}, H::Tank, 0, true},
      {"a tank and a crashable record", {.crashable = 2}, H::Tank, 0, true},
      {"a tank, health and cars", {.health = 50, .car = 0.5f}, H::Tank, 0, true},
      {"a tank, cars harmless", {.health = 50, .car = 0}, H::Tank, 0, false},
      {"a tank, cars without health", {.car = 0.5f}, H::Tank, 0, false},
      {"a tank, nothing", {}, H::Tank, 0, false},
      {"crashable kind 2 for a gun", {.crashable = 2}, H::Gun, 0, false},
      {"crashable kind 1 for a gun", {.crashable = 1}, H::Gun, 0, true},
      {"nothing for a blast", {}, H::Blast, 0, false},
      {"nothing, one of it rammed", {}, H::Vehicle, 1, false},
      {"nothing, two of it rammed", {}, H::Vehicle, 2, true},
      {"named for cash", {.physics = true, .name = "BigCashPile"}, H::Gun, 0, false},
      {"cash in other letters", {.physics = true, .name = "cash box"}, H::Gun, 0, true},
      {"a short name", {.physics = true, .name = "Cas"}, H::Gun, 0, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(
        prop_counts_for_check(tables_for(k.with), PropsCheckContext{k.hit, {{1, k.count}}}, 1),
        k.counts)
        << k.what;
  }
  // A pickup never counts.
  engine::WorldTables pickup = tables_for({.physics = true});
  pickup.pickup_tables.pickups[1] = {};
  EXPECT_FALSE(prop_counts_for_check(pickup, PropsCheckContext{H::Gun, {}}, 1));
}

}  // namespace
}  // namespace kq::alpha::game
