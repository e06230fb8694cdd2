// The view and place queries: the zone at a point.
#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/game/atmosphere_blend.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-engine/audio/engine_sounds.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::game {
namespace {

// Builds an axis-aligned square with the same bounds on both axes. The argument `second` becomes
// layer_key, which decides between zones of equal priority.
engine::TrafficZone square(std::string name, std::uint32_t id, std::uint32_t priority, std::uint32_t second,
                           float from = 0, float to = 10) {
  engine::TrafficZone z;
  z.name = std::move(name);
  z.entity = id;
  z.priority = priority;
  z.layer_key = second;
  z.polygon = {{from, from}, {to, from}, {to, to}, {from, to}};
  return z;
}

TEST(ZoneAtPoint, HighestPriorityThenSmallerSecondKeyThenEarlier) {
  // Has no polygon, so it can hold no point; standing first, it shows that the search passes over
  // it.
  engine::TrafficZone empty;
  empty.name = "empty";
  // Four squares hold (5, 5): priority 5 beats 1, then key 4 beats 9, then the earlier of the two
  // equal zones wins. "far" has priority 99 but does not contain the point.
  const std::vector<engine::TrafficZone> zones = {
      empty,
      square("low", 1, 1, 0),
      square("high", 2, 5, 9),
      square("high, smaller key", 3, 5, 4),
      square("high, smaller key, later", 4, 5, 4),
      square("far", 5, 99, 0, 20, 30),
  };
  const std::set<std::uint32_t> only_low = {1, 5};
  const std::set<std::uint32_t> none;
  struct Case {
    // Null switches the filter off, while an empty set enables no zone.
    const std::set<std::uint32_t>* enabled;
    float x, z;
    const char* zone;  // null for none
  };
  const Case cases[] = {
      {nullptr, 5, 5, "high, smaller key"},
      {&only_low, 5, 5, "low"},
      {&none, 5, 5, nullptr},
      {nullptr, 25, 25, "far"},
      {nullptr, 15, 15, nullptr},
      {nullptr, 10, 5, nullptr},  // on the right edge: outside by the strict comparison
      {nullptr, 0, 5, "high, smaller key"},
  };
  for (const Case& k : cases) {
    const engine::TrafficZone* found = zone_at_point(zones, k.enabled, k.x, k.z);
    if (k.zone == nullptr) {
      EXPECT_EQ(found, nullptr) << k.x << ", " << k.z;
    } else {
      // Stops the test before the null pointer would be dereferenced below.
      ASSERT_NE(found, nullptr) << k.zone;
      EXPECT_EQ(found->name, k.zone);
    }
  }
}

struct Views : ::testing::Test {
  // Declared before game, which is built from it: members are initialised in this order and
  // destroyed in reverse.
  render::RecordingGpu gpu;
  Game game = game_from_scene(testing::scene_without_world(gpu));
  std::shared_ptr<engine::World> world = std::make_shared<engine::World>();

  // The game shares the fixture's world pointer, so a test can change world->placed afterwards and
  // the game sees it.
  void with_world() {
    engine::StreamWorld stream;
    stream.physics = engine::new_physics_world();
    stream.world = world;
    game.scene.stream_world = std::move(stream);
  }
  // Starts a new hero each time, so a reference from an earlier call must not be used after
  // another one.
  player::HeroCharacter& place_her(engine::Vec3 at) {
    game.scene.hero.emplace();
    game.scene.hero->placed = true;
    game.scene.hero->body.position = at;
    game.camera_follows_hero = true;
    return *game.scene.hero;
  }
};

void expect_near(const engine::Vec3& a, const engine::Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST_F(Views, TheFreeCameraOrHerFollowCamera) {
  // Zero yaw and pitch look along +z.
  game.free_camera = {{1, 2, 3}, 0, 0};
  EXPECT_EQ(camera_view(game), (View{{1, 2, 3}, {0, 0, 1}}));  // no hero placed
  player::HeroCharacter& hero = place_her({10, 0, 10});
  hero.yaw = 0, hero.pitch = 0;
  hero.camera_distance = 0;
  expect_near(camera_view(game).eye, {10, 1.6f, 10});
  hero.camera_distance = 4;
  // The eye sits 1.6 above her position and moves back against the view: 10 - 4 = 6 on z.
  expect_near(camera_view(game).eye, {10, 1.6f, 6});
  hero.seat_camera = player::SeatCamera{{0, 5, 0}, 10};
  // The seat camera replaces both her position and the distance: 10 back from (0, 5, 0), with no
  // 1.6 added.
  expect_near(camera_view(game).eye, {0, 5, -10});
  game.camera_follows_hero = false;
  EXPECT_EQ(camera_view(game).eye, (engine::Vec3{1, 2, 3}));
}

TEST_F(Views, AHijackHoldsTheCameraOnItsSceneWhileItRuns) {
  player::HeroCharacter& hero = place_her({10, 0, 10});
  hero.yaw = 0, hero.pitch = 0;
  hero.camera_distance = 4;
  game.hijack_camera = {true, {3, 2, 1}, hijack::kHijackCameraDistance};
  // No hijack runs: the override left on by the last one holds nothing.
  expect_near(camera_view(game).eye, {10, 1.6f, 6});
  EXPECT_FALSE(hijack_view(game));
  // The override needs a running stage, its own flag and a camera that follows her; the steps
  // below take away the last two in turn.
  game.hijack.stage = hijack::HijackStage::One;
  expect_near(camera_view(game).eye, {3, 2, 1 - 2.8f});
  ASSERT_TRUE(hijack_view(game));
  // The frame's view looks from there along her view.
  const render::FrameDescription f = blend_atmosphere(game, 60, 1.0f, {});
  expect_near(engine::Vec3(render::eye_position(f)[0], render::eye_position(f)[1],
                           render::eye_position(f)[2]),
              {3, 2, 1 - 2.8f});
  game.hijack_camera.on = false;
  expect_near(camera_view(game).eye, {10, 1.6f, 6});
  game.hijack_camera.on = true;
  game.camera_follows_hero = false;  // the free camera wins
  EXPECT_FALSE(hijack_view(game));
}

TEST_F(Views, ABuildingNearTheViewButNoTree) {
  EXPECT_FALSE(building_within_150m_of_view(game));  // no world
  // At distance 0 the eye is at (0, 1.6, 0), the height of both objects, so their z is their
  // distance.
  place_her({0, 0, 0}).camera_distance = 0;
  with_world();
  engine::PlacedObject tree;
  tree.position = {0, 1.6f, 10};
  // At 10 m, distance cannot rule the tree out. The draw distance is the only other field set on
  // it and not on the house.
  tree.draw_distance = 80;
  engine::PlacedObject house;
  house.position = {0, 1.6f, 150};
  world->placed = {tree, house};
  EXPECT_FALSE(building_within_150m_of_view(game));  // 150 m is not less than 150
  world->placed[1].position = {0, 1.6f, 149.5f};
  EXPECT_TRUE(building_within_150m_of_view(game));
}

TEST_F(Views, EngineInputOnlyFromAStandingVehicleSheDrives) {
  place_her({0, 0, 0});
  with_world();
  EXPECT_FALSE(driven_vehicle_engine_state(game));  // on foot
  traffic::VehicleInPlay car;
  car.name = "jeep";
  car.kind = "car";
  car.rig = std::make_shared<engine::DrivableRig>();
  car.body = engine::spawn_vehicle_body(game.scene.stream_world->physics, traffic::testing::car_view(), {0, 0, 0}, 0);
  // The list holds a copy of car, so later changes have to go through game.scene.vehicles[0].
  game.scene.vehicles = {car};
  game.scene.hero->seat = player::SeatRef{0, 0};
  game.vehicle_throttle = 0.75f;
  const auto input = driven_vehicle_engine_state(game);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->bank, assets::hash_name(engine::engine_bank_for_vehicle("jeep", "car")));
  // No top speed was set on the car, and the result is 32; a speed of its own replaces that below.
  EXPECT_EQ(input->top_speed, 32.0f);
  EXPECT_EQ(input->throttle, 0.75f);
  game.scene.vehicles[0].top_speed = 20.0f;
  EXPECT_EQ(driven_vehicle_engine_state(game)->top_speed, 20.0f);
  game.scene.vehicles[0].wrecked = true;
  EXPECT_FALSE(driven_vehicle_engine_state(game));
  // Cleared again so that the missing body alone accounts for the next empty result.
  game.scene.vehicles[0].wrecked = false;
  game.scene.vehicles[0].body.reset();
  EXPECT_FALSE(driven_vehicle_engine_state(game));
}

}  // namespace
}  // namespace kq::alpha::game
