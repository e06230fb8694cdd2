/*
 * Tests two ways of moving people: the character mover, which sweeps a capsule through the world
 * tick by tick, and ragdolls, which turn a bone pose into engine bodies. The mover's state lives
 * in a CharacterMotion that each call reads and updates, so a test sets position and grounded
 * first and then calls character_move in a loop. The ragdoll tests build a pose from points, hand
 * it to add_ragdoll, and look at the bodies, joints, tethers and loose bones it made. Bone
 * matrices are then read back from those bodies.
 */
#include "kq-engine/physics/ragdoll.hpp"

#include <gtest/gtest.h>

#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

constexpr float kDt = 1.0f / 60.0f;

class CharacterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    add_object_body(w, owner(0, 1), flat_ground(), Vec3(0), Quat(1, 0, 0, 0));
  }
  // Walks at 2 m/s along +x from x = 0 for a second; gives the motion.
  CharacterMotion walk(int ticks = 60) {
    CharacterMotion m;
    m.position = Vec3(0, 0.02f, 0);
    m.grounded = true;
    // Sixty ticks of 1/60 s at 2 m/s cover 2 m, which is the x that the resting test expects.
    for (int i = 0; i < ticks; ++i) character_move(w, m, 2, 0, false, 0, kDt);
    return m;
  }
  PhysicsWorld w = new_physics_world();
};

TEST_F(CharacterTest, RestsOnTheGroundAndWalks) {
  const CharacterMotion m = walk();
  EXPECT_TRUE(m.grounded);
  EXPECT_NEAR(m.position.x, 2.0f, 0.05f);
  // Near the offset above the ground, never in it (sweeps resolve to about a centimetre).
  EXPECT_GE(m.position.y, 0.0f);
  EXPECT_LE(m.position.y, 0.03f);
  EXPECT_NEAR(m.velocity_x, 2.0f, 0.05f);
  EXPECT_EQ(m.vertical_velocity, 0.0f);
}

TEST_F(CharacterTest, JumpStartsFromJumpSpeedOnlyWhenGrounded) {
  CharacterMotion m;
  m.position = Vec3(0, 0.02f, 0);
  m.grounded = true;
  character_move(w, m, 0, 0, true, 5, kDt);
  EXPECT_FALSE(m.grounded);
  // Gravity already acts in the tick of the jump: 9.81 / 60 = 0.1635, so 5 becomes 4.8365. The
  // next tick takes off the same amount again, with no new jump.
  EXPECT_NEAR(m.vertical_velocity, 5 - 0.1635f, 1e-5f);
  const float w1 = m.vertical_velocity;
  character_move(w, m, 0, 0, true, 5, kDt);  // in the air a jump is ignored
  EXPECT_NEAR(m.vertical_velocity, w1 - 0.1635f, 1e-5f);
}

TEST_F(CharacterTest, LowCeilingStopsTheRise) {
  // The box is centred at y = 2.33 with a half height of 0.5, so its underside is at 1.83. A free
  // first tick would rise about 0.08 m; meeting the ceiling must set the upward speed to exactly
  // 0.
  add_object_body(w, owner(0, 2), box_collision(Vec3(5, 0.5f, 5)), Vec3(0, 2.33f, 0),
                  Quat(1, 0, 0, 0));
  CharacterMotion m;
  m.position = Vec3(0, 0.02f, 0);
  m.grounded = true;
  character_move(w, m, 0, 0, true, 5, kDt);
  EXPECT_EQ(m.vertical_velocity, 0.0f);
}

TEST_F(CharacterTest, StepsUpToTheStepHeight) {
  struct Case {
    float height;
    bool taken;
  };
  for (const Case c : {Case{0.3f, true}, Case{0.45f, true}, Case{0.6f, false}}) {
    PhysicsWorld s = new_physics_world();
    add_object_body(s, owner(0, 1), flat_ground(), Vec3(0), Quat(1, 0, 0, 0));
    // Half the height is used both as half extent and as centre, so the block stands on the ground
    // with its top at c.height. Its near face is at x = 3 - 2 = 1.
    add_object_body(s, owner(0, 2), box_collision(Vec3(2, c.height / 2, 2)),
                    Vec3(3, c.height / 2, 0), Quat(1, 0, 0, 0));
    CharacterMotion m;
    m.position = Vec3(0, 0.02f, 0);
    m.grounded = true;
    for (int i = 0; i < 90; ++i) character_move(s, m, 2, 0, false, 0, kDt);
    // Ninety ticks at 2 m/s are 3 m of walking. A blocked capsule stays in front of the face at x
    // = 1, so x above 1.2 means the step was climbed.
    EXPECT_EQ(m.position.x > 1.2f, c.taken) << c.height << " x " << m.position.x;
    if (c.taken) EXPECT_NEAR(m.position.y, c.height + 0.01f, 0.025f) << c.height;
  }
}

TEST_F(CharacterTest, SnapsDownSmallDropsOnly) {
  struct Case {
    float drop;
    bool snapped;
  };
  for (const Case c : {Case{0.2f, true}, Case{0.4f, false}}) {
    PhysicsWorld s = new_physics_world();
    // The lower ground lies c.drop below the ledge, whose top is at y = 0 and whose edge is at x =
    // 0.
    add_object_body(s, owner(0, 1), flat_ground(-c.drop), Vec3(0), Quat(1, 0, 0, 0));
    add_object_body(s, owner(0, 2), box_collision(Vec3(1, 0.5f, 2)), Vec3(-1, -0.5f, 0),
                    Quat(1, 0, 0, 0));
    CharacterMotion m;
    m.position = Vec3(-0.05f, 0.02f, 0);
    m.grounded = true;
    // One move over the edge: the capsule is past it at x = 0.35.
    character_move(s, m, 0.4f / kDt, 0, false, 0, kDt);
    EXPECT_EQ(m.grounded, c.snapped) << c.drop;
  }
}

// Makes one unrotated matrix per point, so a test can state a skeleton by bone positions alone.
std::vector<Mat4> chain_pose(const std::vector<Vec3>& points) {
  std::vector<Mat4> out;
  for (const Vec3& p : points) out.push_back(translation(p));
  return out;
}

TEST(RagdollTest, BodiesFollowBoneLengths) {
  PhysicsWorld w = new_physics_world();
  // 0 root; 1 at 0.5 from 0 (capsule towards 2); 2 at 0.5 from 1 (leaf); 3 at 0.05 from 0.
  const std::vector<std::optional<std::uint32_t>> bones{std::nullopt, 0u, 1u, 0u};
  const auto pose = chain_pose({{0, 5, 0}, {0, 5.5f, 0}, {0, 6, 0}, {0.05f, 5, 0}});
  const std::uint32_t id = add_ragdoll(w, bones, pose, Vec3(1, 0, 0));
  const Ragdoll& r = w.ragdolls[id];
  EXPECT_EQ(r.bone_bodies[0].present, 0u);  // no valid parent
  EXPECT_EQ(r.bone_bodies[1].present, 1u);
  EXPECT_EQ(r.bone_bodies[2].present, 1u);  // a leaf whose parent has a body
  EXPECT_EQ(r.bone_bodies[3].present, 0u);  // 0.05 m: no child, no body
  const auto& c = w.engine->colliders(r.bone_bodies[1].body);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(shape_kind(*c[0].shape), ShapeKind::Capsule);
  const auto [lo, hi] = shape_local_bounds(*c[0].shape);
  EXPECT_NEAR(hi.x, 0.09f, 1e-5f);  // radius 0.09
  // From 18 % to 82 % of the bone: centre at half, ends 0.09 + 0.32 / 2 from it.
  EXPECT_NEAR(c[0].place.translation.y, 0.25f, 1e-5f);
  // The capsule's straight part is 0.64 x 0.5 = 0.32 m long, so its top lies 0.16 + 0.09 = 0.25 m
  // from its centre.
  EXPECT_NEAR(hi.y, 0.16f + 0.09f, 1e-4f);
  // Bones 1 and 2 are the two bodies, so there is one joint and one tether, with the leaf held by
  // its parent.
  ASSERT_EQ(r.tethers.size(), 1u);
  EXPECT_EQ(r.tethers[0].bone, 2u);
  EXPECT_EQ(r.tethers[0].carrier, 1u);
  EXPECT_EQ(w.engine->joint_count(), 1u);
  EXPECT_EQ(w.engine->groups(r.bone_bodies[1].body), kRagdollGroups);
  // The loose bones 0 and 3 ride on the root body, bone 1.
  ASSERT_EQ(r.loose_bones.size(), 1u);
  EXPECT_EQ(r.loose_bones[0].bone, 0u);
  EXPECT_EQ(r.loose_bones[0].root, 1u);
  // Bones without a body must still get a matrix: bone 0 stays at y = 5 and bone 3 keeps its 0.05
  // m offset.
  const auto m = ragdoll_bone_matrices(w, id);
  ASSERT_TRUE(m);
  EXPECT_NEAR((*m)[0][3].y, 5.0f, 1e-5f);
  EXPECT_NEAR((*m)[3][3].x, 0.05f, 1e-5f);

  // Removal takes the bodies and the joint with it. A second removal changes nothing, and a
  // removed or unknown id gives no matrices.
  remove_ragdoll(w, id);
  EXPECT_FALSE(ragdoll_bone_matrices(w, id));
  EXPECT_EQ(w.engine->joint_count(), 0u);
  EXPECT_TRUE(w.engine->objects().empty());
  remove_ragdoll(w, id);
  EXPECT_FALSE(ragdoll_bone_matrices(w, 9));
}

TEST(RagdollTest, WithoutBodiesTheMatricesFollowThePose) {
  PhysicsWorld w = new_physics_world();
  const std::vector<std::optional<std::uint32_t>> bones{std::nullopt, 0u, 1u};
  // The bones are 0.03 m apart, too short for any body here, so there is no root body to carry
  // loose bones and the matrices must come from the pose.
  const auto pose = chain_pose({{0, 1, 0}, {0, 1.03f, 0}, {0, 1.06f, 0}});
  const std::uint32_t id = add_ragdoll(w, bones, pose, Vec3(0));
  EXPECT_TRUE(w.ragdolls[id].loose_bones.empty());
  const auto m = ragdoll_bone_matrices(w, id);
  ASSERT_TRUE(m);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR((*m)[k][3].y, pose[k][3].y, 1e-5f) << k;
}

TEST(RagdollTest, TethersPullBonesBackBeyondTheSlack) {
  struct Case {
    float gap;
    bool pulled;
  };
  for (const Case c : {Case{0.019f, false}, Case{0.3f, true}}) {
    PhysicsWorld w = new_physics_world();
    const std::vector<std::optional<std::uint32_t>> bones{std::nullopt, 0u, 1u};
    const auto pose = chain_pose({{0, 5, 0}, {0, 5.5f, 0}, {0, 6, 0}});
    const std::uint32_t id = add_ragdoll(w, bones, pose, Vec3(0));
    const EngineHandle leaf = w.ragdolls[id].bone_bodies[2].body;
    // Moves the leaf sideways by the gap while its carrier stays put, and gives it a speed away
    // from its place. No physics step follows, so what changes is the work of
    // enforce_ragdoll_tethers alone.
    w.engine->set_pose(leaf, Isometry{Quat(1, 0, 0, 0), Vec3(c.gap, 6, 0)});
    w.engine->set_linear_velocity(leaf, Vec3(3, 0, 0));
    enforce_ragdoll_tethers(w);
    const Vec3 at = w.engine->pose(leaf)->translation;
    // 0.019 m is within the slack and is left as it is, speed included. At 0.3 m the leaf goes
    // back to x = 0 and loses the 3 m/s that was carrying it away.
    EXPECT_NEAR(at.x, c.pulled ? 0.0f : c.gap, 1e-5f) << c.gap;
    EXPECT_NEAR(w.engine->linear_velocity(leaf).x, c.pulled ? 0.0f : 3.0f, 1e-4f) << c.gap;
  }
}

}  // namespace
}  // namespace kq::engine
