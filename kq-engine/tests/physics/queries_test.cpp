/*
 * Tests the world queries against flat ground at y = 0: plain, owner and shot rays, ground height,
 * sphere casts, box overlaps and prop contacts. The fixture gives each test its own world with the
 * ground already in it, and tests add props, debris or ragdoll bodies to see which collision
 * groups a query passes through. Distances are worked out from the shapes' sizes and positions.
 * The last test builds two worlds in the same way and compares the resulting matrices bit for bit.
 */
#include "kq-engine/physics/queries.hpp"

#include <gtest/gtest.h>

#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

class QueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_object_body(w, owner(0, 1), flat_ground(0, 50, 7, 9), Vec3(0), Quat(1, 0, 0, 0));
  }
  PhysicsWorld w = new_physics_world();
};

TEST_F(QueriesTest, RayDownOntoGroundAndShotMaterial) {
  // The direction has length 2, yet the distance is expected in metres (10) and not in multiples
  // of the direction (5), so the cast has to normalise it.
  const auto hit = ray_cast(w, Vec3(10, 10, -10), Vec3(0, -2, 0), 100);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 10.0f, 1e-4f);
  EXPECT_NEAR(hit->normal.y, 1.0f, 1e-5f);
  // Triangle 0 covers x > z, triangle 1 the rest.
  const auto a = shot_ray_cast(w, Vec3(10, 10, -10), Vec3(0, -1, 0), 100);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->owner, owner(0, 1));
  EXPECT_EQ(a->material, 7u);
  const auto b = shot_ray_cast(w, Vec3(-10, 10, 10), Vec3(0, -1, 0), 100);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->material, 9u);
  // The ground is 10 m below the origin, so a reach of 9.5 m must miss.
  EXPECT_FALSE(ray_cast(w, Vec3(10, 10, -10), Vec3(0, -1, 0), 9.5f));
}

TEST_F(QueriesTest, BackFaceHitMapsToTheSameTriangle) {
  // Casts straight through the engine to see the raw triangle number. The ground has two
  // triangles, so its triangle 0 hit from below comes back as 2, and shot_ray_cast must bring that
  // back to 0 before it looks up material 7.
  const auto up = w.engine->ray_cast(Vec3(10, -5, -10), Vec3(0, 1, 0), 100, kQueryGroups);
  ASSERT_TRUE(up && up->triangle);
  EXPECT_EQ(*up->triangle, 0u + 2u);  // beyond the triangle count on a back face
  const auto shot = shot_ray_cast(w, Vec3(10, -5, -10), Vec3(0, 1, 0), 100);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->material, 7u);
  EXPECT_NEAR(shot->distance, 5.0f, 1e-4f);
}

TEST_F(QueriesTest, SurfaceMaterialRunsAndCounts) {
  ModelCollision c;
  c.triangle_count = 4;
  // Each run is a first triangle and a material that holds until the next run starts: triangle 1
  // has 5, triangle 2 has 0, triangle 3 has 8.
  c.material_runs = std::make_shared<const std::vector<MaterialRun>>(
      std::vector<MaterialRun>{{1, 5}, {2, 0}, {3, 8}});
  EXPECT_EQ(surface_material(c, 0), 0u);  // no run starts at or before it
  EXPECT_EQ(surface_material(c, 1), 5u);
  EXPECT_EQ(surface_material(c, 2), 0u);
  EXPECT_EQ(surface_material(c, 3), 8u);
  // Index 5 on a mesh of 4 triangles is the back face of triangle 1, hence material 5 again.
  EXPECT_EQ(surface_material(c, 4 + 1), 5u);
  // With an empty run list the lookup must fall back to 0 without reading an entry.
  c.material_runs = std::make_shared<const std::vector<MaterialRun>>();
  EXPECT_EQ(surface_material(c, 1), 0u);
}

TEST_F(QueriesTest, RaysAreSolidAndSkipRagdollsAndDebris) {
  add_object_body(w, owner(3, 2), box_collision(Vec3(1)), Vec3(20, 1, 0), Quat(1, 0, 0, 0));
  // The ray starts at the centre of a solid box, so it hits at once with distance 0 and does not
  // travel to the far face.
  const auto inside = ray_cast_with_owner(w, Vec3(20, 1, 0), Vec3(1, 0, 0), 50);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->hit.distance, 0.0f);
  EXPECT_EQ(inside->owner, owner(3, 2));
  // The ground mesh has no inside: a ray from just below it goes down freely.
  EXPECT_FALSE(ray_cast(w, Vec3(0, -0.5f, 0), Vec3(0, -1, 0), 10));

  // Debris at 6 m and a ragdoll-group body at 4 m above the ground; a loose piece elsewhere.
  const auto debris = spawn_debris_body(w, box_piece(Vec3(0.5f), 2), translation(Vec3(0, 6, 0)),
                                        Vec3(0), Vec3(0));
  const auto ragdoll = spawn_dynamic_body(w, box_piece(Vec3(0.5f), 2), translation(Vec3(0, 4, 0)),
                                          Vec3(0), Vec3(0), kRagdollGroups);
  const auto shard = spawn_shard_body(w, box_piece(Vec3(0.5f), 2), translation(Vec3(5, 4, 0)),
                                      Vec3(0), Vec3(0));
  (void)debris;
  (void)ragdoll;
  (void)shard;
  // Both the debris and the ragdoll body lie on this line at x = 0; the ray must still reach the
  // ground at 10 m.
  const auto through = ray_cast(w, Vec3(0, 10, 0), Vec3(0, -1, 0), 100);
  ASSERT_TRUE(through);
  EXPECT_NEAR(through->distance, 10.0f, 1e-4f);
  const auto stopped = ray_cast(w, Vec3(5, 10, 0), Vec3(0, -1, 0), 100);
  ASSERT_TRUE(stopped);
  // The loose piece is centred at y = 4 with a half height of 0.5, so its top is at 4.5 and the
  // ray from y = 10 stops after 5.5 m.
  EXPECT_NEAR(stopped->distance, 5.5f, 1e-3f);
  // The wheel rays' filter passes loose pieces too.
  const auto wheel = w.engine->ray_cast(Vec3(5, 10, 0), Vec3(0, -1, 0), 100, kWheelRayGroups);
  ASSERT_TRUE(wheel);
  EXPECT_NEAR(wheel->distance, 10.0f, 1e-4f);
}

TEST_F(QueriesTest, GroundHeightIgnoresProps) {
  // This box covers y = 0 to 2 below the start of the ray, and the loose piece hangs above it;
  // neither may count as ground.
  add_object_body(w, owner(3, 4), box_collision(Vec3(1)), Vec3(0, 1, 0), Quat(1, 0, 0, 0));
  spawn_shard_body(w, box_piece(Vec3(0.5f), 2), translation(Vec3(0, 4, 0)), Vec3(0), Vec3(0));
  const auto h = ground_height_below(w, Vec3(0, 10, 0), 50);
  ASSERT_TRUE(h);
  EXPECT_NEAR(*h, 0.0f, 1e-4f);
  // Inside the prop: it is still not ground.
  EXPECT_NEAR(*ground_height_below(w, Vec3(0, 1, 0), 50), 0.0f, 1e-4f);
}

TEST_F(QueriesTest, SphereCastWithRadiusZeroCastsASmallBall) {
  const auto d = sphere_cast(w, Vec3(0, 10, 0), Vec3(0, -1, 0), 100, 0, std::nullopt);
  ASSERT_TRUE(d);
  // The travel ends when the ball touches, so 9.999 means a ball of about 0.001 m stands in for
  // radius 0. With radius 1 the same cast gives 10 - 1 = 9.
  EXPECT_NEAR(*d, 9.999f, 1e-3f);
  const auto r = sphere_cast(w, Vec3(0, 10, 0), Vec3(0, -1, 0), 100, 1, std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_NEAR(*r, 9.0f, 1e-3f);
  EXPECT_FALSE(sphere_cast(w, Vec3(0, 10, 0), Vec3(0, 1, 0), 100, 1, std::nullopt));
}

TEST_F(QueriesTest, OverlapBoxOfZeroSizeStillFindsNearbyColliders) {
  add_object_body(w, owner(1, 3), box_collision(Vec3(1)), Vec3(30, 1, 0), Quat(1, 0, 0, 0));
  // A point 0.005 m above the box top finds the box, once; 0.02 m above finds nothing.
  const auto near = overlapping_owners(w, translation(Vec3(30, 2.005f, 0)), Vec3(0), Vec3(0));
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0], owner(1, 3));
  EXPECT_TRUE(overlapping_owners(w, translation(Vec3(30, 2.02f, 0)), Vec3(0), Vec3(0)).empty());
  // The box of a rotated object is turned with it: two metres long in object z, which the
  // quarter turn lays along world x, reaching back over the collider from x = 31.5.
  const Mat4 turned = translation(Vec3(31.5f, 2.1f, 0)) *
                      glm::mat4_cast(glm::angleAxis(1.5707964f, Vec3(0, 1, 0)));
  // Turned, the box spans x = 30.5 to 32.5 and overlaps the collider, which ends at x = 31.
  // Unturned, it starts at x = 31.5 and misses by half a metre.
  EXPECT_EQ(overlapping_owners(w, turned, Vec3(0, -0.2f, -1), Vec3(0.01f, 0, 1)).size(), 1u);
  const Mat4 unturned = translation(Vec3(31.5f, 2.1f, 0));
  EXPECT_TRUE(overlapping_owners(w, unturned, Vec3(0, -0.2f, -1), Vec3(0.01f, 0, 1)).empty());
}

TEST_F(QueriesTest, PropContactsListTheGroundOnce) {
  // The piece starts 1 cm deep in the ground and is stepped until it rests. A flat face can touch
  // at several points, but the ground's owner must be listed once.
  const auto i = spawn_dynamic_body(w, box_piece(Vec3(0.5f, 0.5f, 1.0f), 20),
                                    translation(Vec3(0, 0.49f, 0)), Vec3(0), Vec3(0), kShardGroups);
  step_n(w, 30);
  const auto owners = prop_body_contacts(w, i);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0], owner(0, 1));
  remove_prop_body(w, i);
  // A removed body and an index that was not handed out both give an empty list.
  EXPECT_TRUE(prop_body_contacts(w, i).empty());
  EXPECT_TRUE(prop_body_contacts(w, 77).empty());
}

TEST(PhysicsDeterminismTest, TwoFreshWorldsStepAlike) {
  // Drops twelve pieces in a stack that leans a little, so that they collide on the way, and
  // returns their final matrices as floats. Both runs make the same calls in the same order.
  auto run = [] {
    PhysicsWorld w = new_physics_world();
    add_object_body(w, owner(0, 1), flat_ground(), Vec3(0), Quat(1, 0, 0, 0));
    for (int k = 0; k < 12; ++k) {
      spawn_shard_body(w, box_piece(Vec3(0.3f, 0.2f, 0.4f), 3),
                       translation(Vec3(0.1f * k, 1 + 0.7f * k, 0.05f * k)), Vec3(0.3f, 0, 0),
                       Vec3(0, 0.5f * k, 0.1f));
    }
    step_n(w, 180);
    std::vector<float> out;
    for (std::uint32_t k = 0; k < 12; ++k) {
      const Mat4 m = *prop_body_matrix(w, k);
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out.push_back(m[c][r]);
    }
    return out;
  };
  const auto a = run();
  const auto b = run();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Comparing the bits catches a difference in the last place, and also 0 against -0, which a
    // float comparison would let through.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])) << i;
  }
}

}  // namespace
}  // namespace kq::engine
