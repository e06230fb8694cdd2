// Saves written from the running game and put back into it: the round trip, the clamps of
// what a file may hold, the launcher rules, the refused saves and the vehicles.
#include "kq-alpha/game/apply_save.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {
namespace {

// A game with an empty world and a placed hero, since saving and applying both refuse without
// either. The order of the members matters: they are initialised as declared, and make() builds
// the scene on gpu, so gpu has to stand before game.
struct Saves : ::testing::Test {
  render::RecordingGpu gpu;
  Game game = make();

  Game make() {
    scene::SceneState scene = testing::scene_without_world(gpu);
    engine::StreamWorld stream;
    stream.physics = engine::new_physics_world();
    stream.world = std::make_shared<engine::World>();
    scene.stream_world = std::move(stream);
    scene.hero.emplace();
    scene.hero->placed = true;
    return game_from_scene(std::move(scene));
  }
  combat::HeroCombat& combat() { return game.scene.combat; }
  // EXPECT is used because an ASSERT can only stand in a function returning void. A failed save is
  // recorded and an empty record returned, so the calling test runs on.
  SaveRecord saved() {
    auto r = save_player_weapons(game);
    EXPECT_TRUE(r);
    return r.value_or(SaveRecord{});
  }
};

TEST_F(Saves, WhatIsWrittenComesBack) {
  game.scene.hero->body.position = {4, 5, 6};
  game.scene.hero->yaw = 0.5f;
  combat().health = 42;
  combat().grenades = 3;
  combat().c4 = 2;
  combat().slot = 1;
  combat().rifle_rounds = {12, 40};
  combat().launcher_rounds = combat::Rounds{0, 2};
  combat().weapon = 1;
  // The set sorts its keys, so 9 and 3 given in this order reach the record as 3, 9.
  game.scene.people.killed = {9, 3};
  const SaveRecord first = saved();
  EXPECT_EQ(first.player.weapon, "rpg");
  EXPECT_EQ(first.player.second, "rpg");
  EXPECT_EQ(first.player.guns, (std::array<std::string, 2>{"Carbine", "RPG"}));
  EXPECT_EQ(first.killed, (std::vector<std::uint32_t>{3, 9}));

  // Somebody stands in the scene before the load. Applying the record has to empty that list while
  // the set of the killed is filled from the file.
  game.scene.people.people.emplace_back();
  ASSERT_TRUE(apply_save(game, first));
  EXPECT_TRUE(game.scene.people.people.empty());
  EXPECT_EQ(game.scene.people.killed, (std::set<std::uint32_t>{3, 9}));
  EXPECT_EQ(hero_mode(game), kLandingAtPoint);  // she lands at the saved place
  EXPECT_EQ(game.scene.hero->spawn, (engine::Vec3{4, 5, 6}));
  // Saving again while she is still landing gives an equal record, so applying one loses and
  // alters nothing that it holds.
  EXPECT_EQ(saved(), first);
}

TEST_F(Saves, CountsAndHealthAreClampedToWhatSheCanHold) {
  struct Case {
    float hp;
    std::uint32_t grenades, kind;
    std::array<std::uint32_t, 2> rifle;
    float health;
    std::uint32_t grenades_after, kind_after;
    combat::Rounds rifle_after;
  };
  // The first three columns after hp go in and the last four come out. The first row goes over
  // every upper bound: 20 grenades become 9, kind 5 becomes 2, and the rounds {99, 999} become
  // {30, 270}, while health 0 is raised to 1. The second row changes health alone, from 500 to
  // 100. The third has 9 grenades exactly on the bound and a negative health that also ends at 1.
  const Case cases[] = {
      {0, 20, 5, {99, 999}, 1, 9, 2, {30, 270}},
      {500, 4, 1, {5, 6}, 100, 4, 1, {5, 6}},
      {-7, 9, 0, {0, 0}, 1, 9, 0, {0, 0}},
  };
  for (const Case& k : cases) {
    SaveRecord r = saved();
    r.player.hp = k.hp;
    r.player.grenades = k.grenades;
    r.player.explosives[0] = k.kind;
    r.player.rifle = k.rifle;
    ASSERT_TRUE(apply_save(game, r));
    EXPECT_EQ(combat().health, k.health) << k.hp;
    EXPECT_EQ(combat().grenades, k.grenades_after);
    EXPECT_EQ(combat().slot, k.kind_after);
    EXPECT_EQ(combat().rifle_rounds, k.rifle_after);
  }
  // A maximum below 1 crosses the clamp's bounds: the lower one wins.
  combat().health_max = 0.5f;
  SaveRecord r = saved();
  // With bounds of 1 and 0.5 std::clamp would be undefined, as its lower bound may not exceed the
  // upper. Here 0.25 has to come out as 1, even though that is above health_max.
  r.player.hp = 0.25f;
  ASSERT_TRUE(apply_save(game, r));
  EXPECT_EQ(combat().health, 1.0f);
}

TEST_F(Saves, TheLauncherByKindAndRounds) {
  struct Case {
    const char* kind;
    std::optional<std::array<std::uint32_t, 2>> rounds;
    std::uint8_t slot;
    std::optional<combat::Rounds> after;
  };
  // Without rounds in the record an rpg still comes with one loaded and three in reserve, but a
  // grenade launcher is then not given at all.
  const Case cases[] = {
      {"rpg", std::nullopt, 1, combat::Rounds{1, 3}},
      {"rpg", std::array<std::uint32_t, 2>{0, 1}, 1, combat::Rounds{0, 1}},
      {"grenade launcher", std::array<std::uint32_t, 2>{2, 4}, 2, combat::Rounds{2, 4}},
      {"grenade launcher", std::nullopt, combat::kNoSecond, std::nullopt},
      {"", std::nullopt, combat::kNoSecond, std::nullopt},
  };
  for (const Case& k : cases) {
    SaveRecord r = saved();
    // A saved record can name its launcher here as well, so this is cleared to leave the choice to
    // second and launcher.
    r.player.guns[1] = "";
    r.player.second = k.kind;
    r.player.launcher = k.rounds;
    r.player.weapon = "rpg";
    ASSERT_TRUE(apply_save(game, r));
    EXPECT_EQ(combat().second_slot, k.slot) << k.kind;
    EXPECT_EQ(combat().launcher_rounds, k.after) << k.kind;
    // The record asks for "rpg" in every row. She holds whichever launcher she was given, slot 2
    // for the grenade launcher, and goes back to weapon 0 if there is none.
    EXPECT_EQ(combat().weapon, k.slot == combat::kNoSecond ? 0 : k.slot) << k.kind;
  }
  EXPECT_EQ(default_save_launcher(), "rpg");
}

TEST_F(Saves, RefusedWithoutAWorldAHeroOrWithNumbersThatAreNot) {
  const SaveRecord good = saved();
  // Health is set to a known value before each try, so the check shows that a refused record
  // leaves it untouched and was not applied halfway.
  const auto refused = [&](SaveRecord r) {
    combat().health = 77;
    const bool applied = apply_save(game, std::move(r));
    EXPECT_EQ(combat().health, 77.0f);
    return !applied;
  };
  // Each pass copies the good record and spoils a single number, so every field is shown to be
  // enough for a refusal by itself.
  for (int i = 0; i < 5; ++i) {
    SaveRecord r = good;
    (i == 0 ? r.player.hp : i == 1 ? r.player.position[1] : i == 2 ? r.player.yaw : i == 3 ? r.player.facing
                                                                                   : r.player.pitch) = NAN;
    EXPECT_TRUE(refused(r)) << i;
  }
  game.scene.hero->placed = false;  // no hero placed
  EXPECT_TRUE(refused(good));
  EXPECT_FALSE(save_player_weapons(game));
  // She is placed again so that the missing world is the only reason left to refuse.
  game.scene.hero->placed = true;
  game.scene.stream_world.reset();
  EXPECT_TRUE(refused(good));
  EXPECT_FALSE(save_player_weapons(game));
}

TEST_F(Saves, VehiclesLoseTheirBodiesAndUnplacedOnesAreWrittenAgain) {
  engine::PhysicsWorld& physics = game.scene.stream_world->physics;
  traffic::VehicleInPlay car;
  auto rig = std::make_shared<engine::DrivableRig>();
  rig->model_key = 0x77;
  car.rig = rig;
  car.model_box = {{-1, 0, -2}, {1, 1.5f, 2}};
  car.body = engine::spawn_vehicle_body(physics, traffic::testing::car_view(), {10, 0, 20}, 0);
  car.damage = 30;
  game.scene.vehicles = {car};
  game.scene.hero->seat = player::SeatRef{0, 0};
  const auto m = engine::vehicle_matrix(physics, *car.body);
  ASSERT_TRUE(m);

  SaveRecord r = saved();
  // Written while she drives: 1 m beyond the box's near side.
  const engine::Vec3 beside = engine::Vec3(*m * glm::vec4(-2, 0, 0, 1));
  EXPECT_NEAR(r.player.position[0], beside.x, 1e-4f);
  EXPECT_NEAR(r.player.position[2], beside.z, 1e-4f);
  ASSERT_EQ(r.vehicles.size(), 1u);
  EXPECT_EQ(r.vehicles[0].model, 0x77u);
  EXPECT_NEAR(r.vehicles[0].yaw, 0.0f, 1e-5f);

  ASSERT_TRUE(apply_save(game, r));
  EXPECT_FALSE(game.scene.vehicles[0].body);
  EXPECT_EQ(game.scene.vehicles[0].damage, 0.0f);
  EXPECT_FALSE(game.scene.hero->seat);
  // The car has lost its body, so its place is kept here until it is put back. A save made in
  // between takes the vehicle from this entry.
  ASSERT_EQ(game.saved_spots.size(), 1u);
  // Not placed again yet: the next save writes it as it was.
  EXPECT_EQ(saved().vehicles, r.vehicles);
}

}  // namespace
}  // namespace kq::alpha::game
