// The parking search, the island vehicles chosen near her and the boats' spray.
#include "kq-alpha/game/step_arrivals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kq-alpha/combat/combat_lists.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::game {
namespace {

TEST(ParkingGrid, GrowsWithTheAttemptsAndKeepsAwayFromHer) {
  const engine::Vec3 her(100, 5, -40);
  struct Case {
    std::uint32_t attempt;
    std::size_t side;
  };
  // Eight grid points lie within 6 m of her, on the line in front of her (facing 0: +z).
  for (const Case k : {Case{1, 25}, Case{2, 27}, Case{10, 35}, Case{40, 65}}) {
    const auto points = parking_candidates(her, 0.0f, k.attempt);
    EXPECT_EQ(points.size(), k.side * k.side - 8) << k.attempt;
    for (const auto& p : points) EXPECT_GT(glm::distance(p, her), 6.0f);
    // Nearest the centre 14 m in front of her first.
    EXPECT_EQ(points.front(), her + engine::Vec3(0, 0, 14));
    for (std::size_t i = 1; i < points.size(); ++i) {
      EXPECT_LE(glm::distance(points[i - 1], points.front()),
                glm::distance(points[i], points.front()));
    }
  }
  // Turned by her facing: a quarter turn puts the centre along +x.
  const auto turned = parking_candidates(her, std::numbers::pi_v<float> / 2, 1);
  EXPECT_NEAR(turned.front().x, her.x + 14, 1e-4);
  EXPECT_NEAR(turned.front().z, her.z, 1e-4);
}

TEST(ParkingGrid, GroundTenAndAHalfMetresBelowHerIsNeverTaken) {
  // The tolerance grows with the distance but stops at 8 m, and the ground test allows 2 m
  // more: ground 10.5 m below her fails at any distance.
  struct Case {
    float distance, tolerance;
  };
  for (const Case k :
       {Case{0, 1.5f}, Case{10, 3.0f}, Case{30, 6.0f}, Case{50, 8.0f}, Case{5000, 8.0f}}) {
    EXPECT_FLOAT_EQ(parking_tolerance(k.distance), k.tolerance) << k.distance;
    EXPECT_LT(parking_tolerance(k.distance) + 2, 10.5f);
  }
}

}  // namespace
}  // namespace kq::alpha::game

namespace kq::alpha::game {
namespace {

namespace et = engine::testing;

// The small island's world with level ground laid where each test wants it, and cars.
struct IslandArrivals : ::testing::Test {
  testing::IslandGame island;
  Game& game = island.game;
  engine::PhysicsWorld& physics = game.scene.stream_world->physics;
  std::uint32_t next_ground = 0xA11000;

  void ground_at(float x, float z, float half = 40) {
    engine::add_object_body(physics, et::owner(0, next_ground++), et::flat_ground(0, half),
                            engine::Vec3(x, 0, z), engine::Quat(1, 0, 0, 0));
  }
  traffic::VehicleInPlay& car(std::uint32_t model_key = 0x77) {
    auto rig = std::make_shared<engine::DrivableRig>(*traffic::testing::car_rig());
    rig->model_key = model_key;
    game.scene.vehicles.push_back(testing::car_in_play(std::move(rig), "civ_car"));
    return game.scene.vehicles.back();
  }
  engine::Vec3 her() const { return game.scene.hero->body.position; }
  bool parked(const traffic::VehicleInPlay& v) {
    const auto* body = engine::find_vehicle(physics, v.body.value_or(0));
    return body && body->parked;
  }
};

TEST_F(IslandArrivals, AnIslandVehicleIsPlacedAtItsRecordedSpot) {
  const engine::Vec3 spot = her() + engine::Vec3(20, 0, 0);
  ground_at(spot.x, spot.z);
  car().spawn = traffic::SpawnPlace{0x2001, {spot.x, 0, spot.z}, 0};
  kq::ScopedLogCapture log;
  place_recorded_vehicles(game);
  ASSERT_TRUE(game.scene.vehicles[0].body);
  EXPECT_EQ(log.lines(), std::vector<std::string>{kq::format(
                             "island vehicle 0x2001: civ_car parked at ({:.0}, {:.0}, {:.0})",
                             spot.x, 0.0f, spot.z)});
  // Placed once: a second pass leaves it be.
  place_recorded_vehicles(game);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(IslandArrivals, ASavedSpotGoesToTheVehicleOfItsModelWreckedAsSaved) {
  const engine::Vec3 spot = her() + engine::Vec3(0, 0, 30);
  ground_at(spot.x, spot.z);
  car(0x55);
  car(0x77);
  game.saved_spots = {{0x77, spot.x, 0.5f, spot.z, 0.0f, true}, {0x99, 0, 0, 0, 0, false}};
  give_saved_spots(game);
  EXPECT_FALSE(game.scene.vehicles[0].body);
  ASSERT_TRUE(game.scene.vehicles[1].body);
  EXPECT_TRUE(game.scene.vehicles[1].wrecked);
  EXPECT_EQ(game.saved_spots, (std::vector<SavedSpot>{{0x99, 0, 0, 0, 0, false}}));
}

TEST_F(IslandArrivals, FarVehiclesParkAndNearOnesWakeOverLoadedGround) {
  const float range = game.scene.stream_world->settings.cell_radius;
  const engine::Vec3 h = her();
  struct Case {
    float distance;
    bool parked_before, ground, parked_after;
  };
  const Case cases[] = {
      {range + 50, false, true, true},  // beyond the range: parked
      {range - 50, true, true, true},   // in the band: as it was
      {range - 50, false, true, false},
      {range - 150, true, true, false},  // well inside, over ground: wakes
      {range - 200, true, false, true},  // over a hole in the loaded ground: stays parked
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    const float x = h.x + k.distance * 0.6f, z = h.z + k.distance * 0.8f;
    if (k.ground) ground_at(x, z, 10);
    auto& v = car();
    v.body = engine::spawn_vehicle_body(physics, engine::vehicle_rig_view(*v.rig),
                                        engine::Vec3(x, 1, z), 0);
    engine::set_vehicle_parked(physics, *v.body, k.parked_before);
  }
  keep_simulation_range(game, 1.0f / 60);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(parked(game.scene.vehicles[i]), cases[i].parked_after) << "case " << i;
  }
}

TEST_F(IslandArrivals, AWaitingVehicleParksInFrontOfHerOnlyWhileSheStands) {
  ground_at(her().x, her().z, 200);
  game.scene.hero->body.position.y = 0;
  car();
  game.scene.hero->body.grounded = false;
  park_waiting_vehicles(game, 1.0f / 60);
  EXPECT_FALSE(game.scene.vehicles[0].body);
  EXPECT_EQ(game.parking_attempts, 0u);

  game.scene.hero->body.grounded = true;
  park_waiting_vehicles(game, 1.0f / 60);
  EXPECT_EQ(game.parking_attempts, 1u);
  ASSERT_TRUE(game.scene.vehicles[0].body);
  const auto m = engine::vehicle_matrix(physics, *game.scene.vehicles[0].body);
  ASSERT_TRUE(m);
  // Beyond 6 m of her, near the grid's centre 14 m ahead.
  const engine::Vec3 at((*m)[3]);
  EXPECT_GT(flat_distance(at, her()), 6.0f);
  EXPECT_LT(glm::distance(engine::Vec3(at.x, 0, at.z),
                          her() + engine::Vec3(std::sin(game.scene.hero->facing) * 14, 0,
                                               std::cos(game.scene.hero->facing) * 14)),
            8.0f);
}

TEST_F(IslandArrivals, RotorsTurnForHerHelicopterAndByTheDistanceOthersRoll) {
  const engine::Vec3 h = her();
  struct Case {
    std::string kind;
    bool hers, wrecked;
    float forward;  // m/s along its heading
    float turned;   // expected after one second
  };
  const Case cases[] = {
      {"helicopter", true, false, 0, 30},  // hers: 30 rad/s
      {"helicopter", true, true, 0, 0},    // hers, wrecked: still
      {"helicopter", false, false, 4, 0},  // another's keeps its angle
      {"car", false, true, 3, 3},          // by the distance it rolls, wrecked or not
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind + (k.hers ? " hers" : "") + (k.wrecked ? " wrecked" : ""));
    auto& v = car();
    v.kind = k.kind;
    v.wrecked = k.wrecked;
    v.rotor_angle = 1;
    v.body = engine::spawn_vehicle_body(physics, engine::vehicle_rig_view(*v.rig),
                                        h + engine::Vec3(0, 500, 0), 0);
    engine::set_vehicle_velocity(physics, *v.body, engine::Vec3(0, 0, k.forward));
    const float speed = engine::vehicle_forward_speed(physics, *v.body);
    ASSERT_NEAR(std::abs(speed), k.forward, 1e-4f);
    advance_rotor_angle(v, physics, k.hers, 1.0f);
    EXPECT_NEAR(v.rotor_angle, 1 + (k.kind == "car" ? speed : k.turned), 1e-5f);
  }
}

TEST_F(IslandArrivals, NoAttemptAfterTheFortieth) {
  car();  // no ground anywhere near: every attempt fails
  game.scene.hero->body.grounded = true;
  for (int i = 0; i < 50; ++i) park_waiting_vehicles(game, 0.5f);
  EXPECT_EQ(game.parking_attempts, kParkingAttempts);
  EXPECT_FALSE(game.scene.vehicles[0].body);
}

}  // namespace
}  // namespace kq::alpha::game

namespace kq::alpha::game {
namespace {

// The island's parked vehicles near her: "Jeep" is a car the island's name table knows, so it
// has a load plan; "Mystery" names nothing and has none.
struct IslandVehicleChoice : ::testing::Test {
  testing::IslandGame island;
  Game& game = island.game;
  std::vector<traffic::VehicleOrder> orders;
  traffic::StartVehicleLoad start = [this](traffic::VehicleOrder o) { orders.push_back(std::move(o)); };

  IslandVehicleChoice() {
    game.scene.catalogue_tables = scene::CatalogueLists{};
    game.scene.hero->body.grounded = true;
    // A copy of the island's world whose named records each test lays out.
    // The first is kept: what the island set up may still point into it.
    first = game.scene.stream_world->world;
    auto copy = std::make_shared<engine::World>(*first);
    copy->named.clear();
    world = copy.get();
    game.scene.stream_world->world = std::move(copy);
  }
  std::shared_ptr<const engine::World> first;
  engine::World* world = nullptr;
  engine::Vec3 her() const { return game.scene.hero->body.position; }
  void parked(std::uint32_t id, std::string name, float metres, std::uint32_t layer = 0) {
    engine::NamedPlacement r;
    r.name = std::move(name);
    r.entity = id;
    r.position = {her().x + metres, her().y, her().z};
    r.layer_key = layer;
    world->named.push_back(std::move(r));
  }
  // Island vehicles already in play, at recorded spots.
  void in_play(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      traffic::VehicleInPlay v;
      v.spawn = traffic::SpawnPlace{0x9000 + i, {0, 0, 0}, 0};
      game.scene.vehicles.push_back(std::move(v));
    }
  }
  std::vector<std::uint32_t> ordered() const {
    std::vector<std::uint32_t> ids;
    for (const auto& o : orders) ids.push_back(o.guid);
    return ids;
  }
};

TEST_F(IslandVehicleChoice, NearestFirstOnceASecondUpToTwelveInPlay) {
  parked(0xA1, "Jeep", 50);
  parked(0xA2, "Jeep", 20);
  parked(0xA3, "Jeep", 401);  // beyond the reach
  kq::ScopedLogCapture log;
  choose_island_vehicles(game, 1.0f / 60, start);
  EXPECT_EQ(ordered(), (std::vector<std::uint32_t>{0xA2, 0xA1}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"island vehicle 0xa2: Jeep as Jeep",
                                                   "island vehicle 0xa1: Jeep as Jeep"}));
  ASSERT_FALSE(orders.empty());
  EXPECT_EQ(orders[0].place, (std::array<float, 3>{her().x + 20, her().y, her().z}));
  EXPECT_EQ(orders[0].models.front().template_name, "Jeep");
  // Each is asked for once; nothing more happens for the next second.
  parked(0xA4, "Jeep", 30);
  for (int tick = 0; tick < 59; ++tick) choose_island_vehicles(game, 1.0f / 60, start);
  EXPECT_EQ(orders.size(), 2u);
  for (int tick = 0; tick < 2; ++tick) choose_island_vehicles(game, 1.0f / 60, start);
  EXPECT_EQ(ordered(), (std::vector<std::uint32_t>{0xA2, 0xA1, 0xA4}));

  // With eleven island vehicles in play one more is chosen; with twelve none.
  for (const auto& [playing, more] : {std::pair{11u, 1u}, std::pair{12u, 0u}}) {
    game.scene.vehicles.clear();
    game.chosen_island_vehicles.clear();
    orders.clear();
    in_play(playing);
    game.island_vehicle_timer = 0;
    choose_island_vehicles(game, 1.0f / 60, start);
    EXPECT_EQ(orders.size(), more) << playing;
  }
}

TEST_F(IslandVehicleChoice, WithoutAPlanOrWhileSheIsUpNothingIsTaken) {
  parked(0xB1, "Mystery", 10);
  choose_island_vehicles(game, 1.0f / 60, start);
  EXPECT_TRUE(orders.empty());
  // Not marked as chosen: a second later it is asked about again.
  EXPECT_FALSE(game.chosen_island_vehicles.contains(0xB1));
  parked(0xB2, "Jeep", 10);
  game.scene.hero->body.grounded = false;
  game.island_vehicle_timer = 0;
  choose_island_vehicles(game, 1.0f / 60, start);
  EXPECT_TRUE(orders.empty());
  // Before the catalogue's vehicle list has come there is nothing to load them by.
  game.scene.hero->body.grounded = true;
  game.scene.catalogue_tables.reset();
  game.island_vehicle_timer = 0;
  choose_island_vehicles(game, 1.0f / 60, start);
  EXPECT_TRUE(orders.empty());
  // A non-finite position is never near her.
  game.scene.catalogue_tables = scene::CatalogueLists{};
  world->named.back().position[0] = std::numeric_limits<float>::quiet_NaN();
  game.island_vehicle_timer = 0;
  choose_island_vehicles(game, 1.0f / 60, start);
  EXPECT_TRUE(orders.empty());
}

TEST_F(IslandVehicleChoice, ACarOfALoadedStateLayerIsAskedForOnce) {
  const std::uint32_t layer = 0x5151, other = 0x6161;
  parked(0xC1, "Jeep", 15, layer);
  parked(0xC2, "Jeep", 12, other);  // on a layer the scripts did not load
  scene::StartUpLayersAnswer answer;
  answer.layers = {layer};
  answer.entities.push_back({"Jeep", "cars", 0xC1, {her().x + 15, her().y, her().z}, 0});
  game.startup_probe.answer = answer;
  choose_island_vehicles(game, 1.0f / 60, start);
  EXPECT_EQ(ordered(), std::vector<std::uint32_t>{0xC1});
}

}  // namespace
}  // namespace kq::alpha::game

namespace kq::alpha::game {
namespace {

// A boat on the island's sea, facing +z, its hull the test car's box.
struct BoatSpray : ::testing::Test {
  testing::IslandGame island;
  Game& game = island.game;
  engine::PhysicsWorld& physics = game.scene.stream_world->physics;
  const std::shared_ptr<const engine::DrivableRig> rig = traffic::testing::car_rig();

  traffic::VehicleInPlay& boat(float height, float speed) {
    physics.sea_level = 0.0f;
    auto v = testing::car_in_play(rig, "patrol boat");
    v.kind = "boat";
    v.body = engine::spawn_vehicle_body(physics, engine::vehicle_rig_view(*rig), engine::Vec3(300, height, 300), 0);
    engine::set_vehicle_velocity(physics, *v.body, engine::Vec3(0, 0, speed));
    engine::physics_step(physics, 1.0f / 60);  // the body's speed is read after a step
    game.scene.vehicles.push_back(std::move(v));
    return game.scene.vehicles.back();
  }
  std::vector<combat::TimedEffect> raised() {
    game.scene.combat.effects.clear();
    game.boat_spray_timer = 0;
    raise_boat_spray(game, 1.0f / 60);
    return game.scene.combat.effects;
  }
};

TEST_F(BoatSpray, AFastBoatThrowsSprayBesideItsBowAndLeavesFoamAtItsStern) {
  boat(0.5f, 10);
  const float speed = engine::vehicle_speed(physics, *game.scene.vehicles[0].body);
  ASSERT_GT(speed, 4.0f);
  const float k = std::clamp((speed - 4) / 12, 0.0f, 1.0f);
  const auto m = *engine::vehicle_matrix(physics, *game.scene.vehicles[0].body);
  const engine::Vec3 p(m[3]);
  const engine::RigBox hull = rig->hull_box;
  const float along = hull.min.z + 0.3f * (hull.max.z - hull.min.z);
  const auto effects = raised();
  ASSERT_EQ(effects.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    const float side = i == 0 ? hull.min.x : hull.max.x, out = i == 0 ? -1.0f : 1.0f;
    const auto& e = effects[i];
    EXPECT_EQ(e.kind, combat::EffectKind::Spray);
    EXPECT_FLOAT_EQ(e.length, 0.7f);
    EXPECT_NEAR(e.point.x, p.x + side, 1e-3);
    EXPECT_NEAR(e.point.y, 0.2f, 1e-5);  // just over the sea, whatever the hull's height
    EXPECT_NEAR(e.point.z, p.z + along, 1e-3);
    // Out to its side and back along the hull, rising.
    EXPECT_NEAR(e.end.x, (4 * k + 2) * out, 1e-3);
    EXPECT_NEAR(e.end.y, 2 * k + 1, 1e-3);
    EXPECT_NEAR(e.end.z, -(2 * k + 1), 1e-3);
    EXPECT_NEAR(e.size, 0.6f + k, 1e-4);
  }
  EXPECT_EQ(effects[2].kind, combat::EffectKind::Foam);
  EXPECT_FLOAT_EQ(effects[2].length, 1.2f);
  EXPECT_NEAR(effects[2].point.z, p.z + hull.min.z, 1e-3);
  EXPECT_NEAR(effects[2].point.y, 0.03f, 1e-5);
  EXPECT_NEAR(effects[2].size, (hull.max.x - hull.min.x) * (0.6f + 0.6f * k), 1e-4);

  // Every 0.05 s, not every tick.
  game.scene.combat.effects.clear();
  raise_boat_spray(game, 1.0f / 60);
  EXPECT_TRUE(game.scene.combat.effects.empty());
}

TEST_F(BoatSpray, NoneFromASlowBoatABoatOutOfTheWaterAWreckOrWithoutASea) {
  struct Case {
    const char* what;
    float height, speed;
    bool wrecked, sea;
  };
  const Case cases[] = {
      {"slow", 0.5f, 3.0f, false, true},
      {"out of the water", 2.0f, 10.0f, false, true},
      {"wrecked", 0.5f, 10.0f, true, true},
      {"no sea", 0.5f, 10.0f, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    game.scene.vehicles.clear();
    boat(k.height, k.speed).wrecked = k.wrecked;
    if (!k.sea) physics.sea_level.reset();
    EXPECT_TRUE(raised().empty());
  }
}

}  // namespace
}  // namespace kq::alpha::game
