// Vehicle part and seat queries and the props' draws, as tables of cases.
#include "kq-alpha/traffic/vehicle_queries.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace kq::alpha::scene {
namespace {

// Two parts: a 2 m box at the origin and a 1 m box 3 m ahead (+z), in the vehicle's frame.
VehicleInPlay two_part_vehicle() {
  auto source = std::make_shared<engine::DamageSource>();
  source->part_boxes = {{1, {-1, -1, -1}, {1, 1, 1}}, {1, {-0.5f, -0.5f, 2.5f}, {0.5f, 0.5f, 3.5f}}};
  VehicleInPlay v;
  v.damage_source = source;
  v.damage_model.emplace();
  v.damage_model->health = {{1, 100, 0, 100, 1, 0}, {1, 100, 0, 100, 1, 0}};
  v.damage_model->fired.resize(2);
  v.part_keys = {{10, 11}, {20, 21}};
  return v;
}

TEST(ObjectPartAt, FindsThePartInTheVehiclesFrame) {
  const VehicleInPlay v = two_part_vehicle();
  // The vehicle stands at x = 100, turned a quarter about y: its +z points along world +x.
  const engine::Mat4 t = glm::rotate(glm::translate(engine::Mat4(1.0f), {100, 0, 0}),
                                     1.5707964f, engine::Vec3{0, 1, 0});
  struct Case {
    engine::Vec3 point;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> part;
  };
  const Case cases[] = {
      {{100, 0, 0}, std::pair{10u, 11u}},
      {{103, 0, 0}, std::pair{20u, 21u}},
      {{103.64f, 0, 0}, std::pair{20u, 21u}},  // 0.14 m outside the box: within the margin
      {{103.7f, 0, 0}, std::nullopt},
      {{100, 0, 3}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(object_part_at(v, t, c.point), c.part) << c.point.x << " " << c.point.z;
  }
  VehicleInPlay short_keys = two_part_vehicle();
  short_keys.part_keys.resize(1);
  EXPECT_FALSE(object_part_at(short_keys, t, {103, 0, 0}));
  VehicleInPlay no_state = two_part_vehicle();
  no_state.damage_model.reset();
  EXPECT_FALSE(object_part_at(no_state, t, {100, 0, 0}));
}

TEST(DamageVehiclePartAt, HurtsThePartUnlessWrecked) {
  const engine::Mat4 t(1.0f);
  VehicleInPlay v = two_part_vehicle();
  damage_vehicle_part_at(v, t, {0, 0, 3}, 30);
  EXPECT_FLOAT_EQ(v.damage_model->health[1].health, 70);
  EXPECT_FLOAT_EQ(v.damage_model->health[0].health, 100);
  v.wrecked = true;
  damage_vehicle_part_at(v, t, {0, 0, 3}, 30);
  EXPECT_FLOAT_EQ(v.damage_model->health[1].health, 70);
}

TEST(FreeSeatsOfVehicle, BoardingRules) {
  const auto rig = std::make_shared<const engine::DrivableRig>();
  const MountPlace taken{{5u, std::nullopt}, {}, 4};
  const MountPlace free4{{}, {}, 4};
  const MountPlace free0{{}, {}, 0};
  struct Case {
    const char* kind;
    std::optional<float> drive;
    std::vector<MountPlace> mounts;
    std::uint32_t riders;
    bool rig;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> seats;
  };
  const Case cases[] = {
      {"tank", std::nullopt, {free4}, 1, true, std::pair{0u, 3u}},  // a tank needs no drive state
      {"car", std::nullopt, {free4}, 0, true, std::nullopt},
      {"car", 119.0f, {taken, free4}, 0, true, std::pair{1u, 4u}},
      {"car", 120.0f, {free4}, 0, true, std::nullopt},
      {"car", 0.0f, {free4}, 5, true, std::pair{0u, 0u}},  // never a negative count
      {"car", 0.0f, {free0}, 0, true, std::nullopt},
      {"car", 0.0f, {taken}, 0, true, std::nullopt},
      {"car", 0.0f, {}, 0, true, std::nullopt},
      {"tank", 0.0f, {free4}, 0, false, std::nullopt},  // no rig, no boarding
  };
  for (const Case& c : cases) {
    VehicleInPlay v;
    v.kind = c.kind;
    v.drive_state = c.drive;
    v.mounts = c.mounts;
    v.riders = c.riders;
    if (c.rig) v.rig = rig;
    EXPECT_EQ(free_seats_of_vehicle(v), c.seats) << c.kind << " " << c.mounts.size();
  }
}

TEST(FindFreeMount, ThreeOutcomes) {
  EXPECT_TRUE(std::holds_alternative<NoMounts>(find_free_mount({})));
  const std::vector<MountPlace> busy = {{{}, {7u, std::nullopt}, 2}};
  EXPECT_TRUE(std::holds_alternative<NoMountFree>(find_free_mount(busy)));
}

TEST(PointingRotation, TakesPlusZOntoTheDirection) {
  struct Case {
    std::array<float, 3> direction;
    engine::Vec3 expected;
  };
  const Case cases[] = {{{0, 0, 5}, {0, 0, 1}},  {{0, 0, -1}, {0, 0, -1}},
                        {{1, 0, 0}, {1, 0, 0}},  {{0, 2, 0}, {0, 1, 0}},
                        {{0, 0, 0}, {0, -1, 0}}, {{NAN, 0, 0}, {0, -1, 0}}};
  for (const Case& c : cases) {
    const engine::Vec3 z = engine::to_glm(pointing_rotation(c.direction)) * engine::Vec3{0, 0, 1};
    EXPECT_NEAR(z.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(z.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(z.z, c.expected.z, 1e-6f);
  }
  // Straight down the arc is half a turn about x.
  EXPECT_EQ(pointing_rotation({0, 0, -1}), (engine::QuatXyzw{1, 0, 0, 0}));
}

TEST(AddPlacedInstances, DrawsShownPropsWhoseModelHasStreamedIn) {
  auto model = std::make_shared<engine::RenderModel>();
  model->parts.resize(1);
  model->parts[0].ranges = {{0, 3, {}, false}};
  ModelTable models{{1, model}, {2, nullptr}};
  PropDrawLists props;
  props.facing = {{1, 1, {5, 0, 7}, 1, 0}, {0, 1, {0, 0, 0}, 0, 1}, {1, 2, {0, 0, 0}, 0, 1},
                  {1, 9, {0, 0, 0}, 0, 1}};
  props.pointed = {{1, 1, {1, 2, 3}, {0, 0, -1}}};
  engine::DrawList list;
  add_placed_instances(props, list, models);
  ASSERT_EQ(list.entries.size(), 2u);
  const render::Mat4& facing = list.entries[0].record.world;
  // Facing +x: the model's +z column points along world +x; placed at (5, 0, 7).
  EXPECT_NEAR(facing[8], 1.0f, 1e-6f);
  EXPECT_NEAR(facing[10], 0.0f, 1e-6f);
  EXPECT_EQ(facing[12], 5.0f);
  EXPECT_EQ(facing[14], 7.0f);
  const render::Mat4& pointed = list.entries[1].record.world;
  EXPECT_NEAR(pointed[10], -1.0f, 1e-6f);  // half a turn about x
  EXPECT_NEAR(pointed[5], -1.0f, 1e-6f);
  EXPECT_EQ(pointed[13], 2.0f);

  // Once the model arrives it is drawn.
  models[2] = model;
  engine::DrawList later;
  add_placed_instances(props, later, models);
  EXPECT_EQ(later.entries.size(), 3u);
}

}  // namespace
}  // namespace kq::alpha::scene
