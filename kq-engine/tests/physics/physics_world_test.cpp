/*
 * Checks the engine wrapper and the world's bookkeeping on small scenes built from the shared
 * fixtures. Engine tests spawn a dynamic body, look up its handle with prop_body_handle, adjust
 * it, and step or cast rays. World tests add and remove bodies by owner or by index and then query
 * them, including after repeated removal. A last table covers water height. Each test builds its
 * own world, so nothing carries over between them.
 */
#include "kq-engine/physics/physics_world.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-engine/physics/queries.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

TEST(RigidEngineTest, DampingBecomesBulletsPerStepFactor) {
  struct Case {
    float d, expected;
  };
  // Bullet multiplies velocity by (1 - x)^dt, so a step of 1 / (1 + dt d) needs x = 1 - (1 + dt
  // d)^(-1/dt). For d = 2 at 60 steps a second that is 1 - (31/30)^-60, about 0.860. Bullet clamps
  // its damping to at most 1, so values such as 1.5 cannot be passed unconverted.
  for (const Case c : {Case{0.0f, 0.0f}, Case{0.02f, 0.0198f}, Case{0.1f, 0.0951f},
                       Case{0.2f, 0.181f}, Case{0.5f, 0.392f}, Case{1.5f, 0.773f},
                       Case{2.0f, 0.860f}}) {
    EXPECT_NEAR(engine_damping_for(c.d, 1.0f / 60.0f), c.expected, 0.0006f) << c.d;
  }
  // The factor really gives v / (1 + dt d) per step: a damped body in free space.
  PhysicsWorld w = new_physics_world();
  const auto i = spawn_dynamic_body(w, box_piece(Vec3(0.5f), 10), translation(Vec3(0, 100, 0)),
                                    Vec3(10, 0, 0), Vec3(0), kShardGroups);
  const EngineHandle h = *prop_body_handle(w, i);
  w.engine->set_damping(h, 1.5f, 1.5f);
  // With gravity off and nothing nearby, damping is the only thing that changes the velocity: 10 /
  // 1.025 is about 9.756.
  w.engine->set_gravity_scale(h, 0);
  w.engine->step(1.0f / 60.0f);
  EXPECT_NEAR(w.engine->linear_velocity(h).x, 10.0f / (1.0f + 1.5f / 60.0f), 1e-3f);
}

TEST(RigidEngineTest, FrictionCombinesAsTheMean) {
  // A box of friction 0.8 slides on ground of friction 0: Bullet's product would be 0 and
  // the box would not slow; the mean, 0.4, stops it.
  PhysicsWorld w = new_physics_world();
  // Half height 1 with the centre at -1 puts the top at y = 0, where the box with half extent 0.5
  // starts in contact.
  const EngineHandle ground = w.engine->add_fixed(make_box_shape(Vec3(50, 1, 50)),
                                                  Isometry{Quat(1, 0, 0, 0), Vec3(0, -1, 0)}, 0.0f,
                                                  0, kObjectGroups);
  ASSERT_TRUE(w.engine->contains(ground));
  const auto i = spawn_dynamic_body(w, box_piece(Vec3(0.5f), 10), translation(Vec3(0, 0.5f, 0)),
                                    Vec3(3, 0, 0), Vec3(0), kShardGroups);
  const EngineHandle h = *prop_body_handle(w, i);
  // Damping would also slow the box, so it is cleared to leave friction alone.
  w.engine->set_damping(h, 0, 0);
  // A mean of 0.4 slows the box by about 3.9 m/s each second, so 3 m/s is gone in under a second
  // of the two simulated.
  step_n(w, 120);
  EXPECT_LT(std::fabs(w.engine->linear_velocity(h).x), 0.5f);
}

TEST(RigidEngineTest, BodyOriginAndCentreOfMassStayApart) {
  // A piece whose box sits off its origin: its pose is reported for the origin frame.
  PhysicsWorld w = new_physics_world();
  PieceShape p;
  // The child offset of 2 moves the centre of mass but must not appear in the reported matrix,
  // which stays at the spawn point x = 1.
  p.shape = make_compound_shape(
      {CompoundChild{make_box_shape(Vec3(0.5f)), Isometry{Quat(1, 0, 0, 0), Vec3(2, 0, 0)}}});
  p.mass = 5;
  const auto i = spawn_dynamic_body(w, p, translation(Vec3(1, 50, 3)), Vec3(0), Vec3(0),
                                    kShardGroups);
  const EngineHandle h = *prop_body_handle(w, i);
  const auto mass = w.engine->mass_properties(h);
  ASSERT_TRUE(mass);
  EXPECT_NEAR(mass->centre_of_mass.x, 2.0f, 1e-5f);
  const Mat4 m = *prop_body_matrix(w, i);
  EXPECT_NEAR(m[3].x, 1.0f, 1e-5f);
  EXPECT_NEAR(m[3].z, 3.0f, 1e-5f);
  // The box itself is two metres along x: a ray down at x = 3 meets it.
  const auto hit = w.engine->ray_cast(Vec3(3, 60, 3), Vec3(0, -1, 0), 20, kObjectGroups);
  ASSERT_TRUE(hit);
  // Spawned at x = 1, the box is centred on x = 3 with its top at 50.5, and 60 - 50.5 = 9.5. No
  // step has run, so it has not fallen.
  EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
}

TEST(RigidEngineTest, GravityScaleZeroHoldsAndRegroupingKeepsGroups) {
  PhysicsWorld w = new_physics_world();
  const auto i = spawn_dynamic_body(w, box_piece(Vec3(0.5f), 10), translation(Vec3(0, 10, 0)),
                                    Vec3(0), Vec3(0), kRagdollGroups);
  const EngineHandle h = *prop_body_handle(w, i);
  w.engine->set_gravity_scale(h, 0);
  // Bullet gives a body the world's gravity again when it is added to the world, so the scale has
  // to be put back after the change. Groups and mass must survive it as well.
  w.engine->set_fixed(h, true, false);
  w.engine->set_fixed(h, false, true);  // taking it out and back must not reset gravity
  step_n(w, 60);
  EXPECT_FLOAT_EQ(w.engine->pose(h)->translation.y, 10.0f);
  EXPECT_EQ(w.engine->groups(h), kRagdollGroups);
  const auto mass = w.engine->mass_properties(h);
  EXPECT_NEAR(mass->mass, 10.0f, 1e-4f);
}

TEST(PhysicsWorldTest, AddingAgainReplacesTheOwnersCollider) {
  PhysicsWorld w = new_physics_world();
  const auto box = box_collision(Vec3(1));
  add_object_body(w, owner(1, 5), box, Vec3(0, 0, 0), Quat(1, 0, 0, 0));
  // The second add under the same owner has to take the first body out of the engine too;
  // otherwise the ray at x = 0 would still hit it.
  add_object_body(w, owner(1, 5), box, Vec3(10, 0, 0), Quat(1, 0, 0, 0));
  EXPECT_EQ(w.object_colliders.size(), 1u);
  EXPECT_EQ(w.collider_owners.size(), 1u);
  EXPECT_EQ(w.engine->objects().size(), 1u);
  EXPECT_FALSE(ray_cast(w, Vec3(0, 10, 0), Vec3(0, -1, 0), 20));
  const auto hit = ray_cast_with_owner(w, Vec3(10, 10, 0), Vec3(0, -1, 0), 20);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->hit.distance, 9.0f, 1e-4f);
  EXPECT_EQ(hit->owner, owner(1, 5));
  remove_object_body(w, owner(1, 5));
  // Removing an owner that is already gone does nothing.
  remove_object_body(w, owner(1, 5));
  EXPECT_FALSE(find_object_body(w, owner(1, 5)));
  EXPECT_TRUE(w.engine->objects().empty());
}

TEST(PhysicsWorldTest, OwnersOfKindTwoCompareBothIds) {
  PhysicsWorld w = new_physics_world();
  add_object_body(w, owner(2, 4, 9), box_collision(Vec3(1)), Vec3(0), Quat(1, 0, 0, 0));
  // Owners of kind 2 match only when both ids agree, so sub id 8 does not find the body stored
  // under 9.
  EXPECT_FALSE(find_object_body(w, owner(2, 4, 8)));
  EXPECT_EQ(owner(0, 4, 8), owner(0, 4, 9));  // kinds other than 2 have no second id
  const auto hit = ray_cast_with_owner(w, Vec3(0, 10, 0), Vec3(0, -1, 0), 20);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->owner.id, 4u);
  EXPECT_EQ(hit->owner.sub_id, 9u);
}

TEST(PhysicsWorldTest, RemovedDynamicBodiesAnswerAbsent) {
  PhysicsWorld w = new_physics_world();
  const auto a = spawn_shard_body(w, box_piece(Vec3(0.2f), 2), translation(Vec3(0, 5, 0)), Vec3(0),
                                  Vec3(0));
  const auto b = spawn_debris_body(w, box_piece(Vec3(0.2f), 2), translation(Vec3(3, 5, 0)),
                                   Vec3(0), Vec3(0));
  EXPECT_EQ(a, 0u);
  // Shards and debris draw indices from one shared sequence.
  EXPECT_EQ(b, 1u);
  remove_prop_body(w, a);
  // A second removal and an index past the end are both ignored, and the other body keeps its
  // index.
  remove_prop_body(w, a);
  remove_prop_body(w, 99);
  EXPECT_FALSE(prop_body_matrix(w, a));
  EXPECT_FALSE(prop_body_velocity(w, a));
  EXPECT_FALSE(prop_body_matrix(w, 99));
  EXPECT_TRUE(prop_body_matrix(w, b));
  // Indices are never reused.
  EXPECT_EQ(spawn_shard_body(w, box_piece(Vec3(0.2f), 2), translation(Vec3(0)), Vec3(0), Vec3(0)),
            2u);
  EXPECT_EQ(w.engine->groups(*prop_body_handle(w, b)), kDebrisGroups);
}

TEST(PhysicsWorldTest, WaterHeightFromGridAndSea) {
  auto grid = std::make_shared<assets::WaterGrid>();
  grid->columns = 2;
  grid->rows = 2;
  grid->cell_size = 10;
  // All heights lie below the sea level of -36 used in the table, so inside this grid the sea
  // wins.
  grid->heights = {-40, -40, -40, -40};
  auto high = std::make_shared<assets::WaterGrid>(*grid);
  high->heights = {5, 5, 5, 5};
  struct Case {
    std::shared_ptr<const assets::WaterGrid> water;
    std::optional<float> sea;
    float x;
    std::optional<float> expected;
  };
  // Inside the grid the higher of grid and sea is returned. Outside it, or without a grid, only
  // the sea counts, and without a sea there is no height. The cells are 10 wide, so x = 5 is
  // inside and x = 500 is not.
  const Case cases[] = {
      {grid, -36.0f, 500, -36.0f},  // outside the grid: the sea
      {grid, -36.0f, 5, -36.0f},    // raised to the sea
      {high, -36.0f, 5, 5.0f},
      {nullptr, -36.0f, 5, -36.0f},
      {nullptr, std::nullopt, 5, std::nullopt},
      {grid, std::nullopt, 500, std::nullopt},
  };
  for (const Case& c : cases) {
    PhysicsWorld w = new_physics_world();
    w.water = c.water;
    w.sea_level = c.sea;
    EXPECT_EQ(water_height(w, c.x, 5), c.expected);
  }
}

}  // namespace
}  // namespace kq::engine
