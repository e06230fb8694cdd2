#include "kq-engine/anim/skeleton.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/anim/branch_mask.hpp"
#include "kq-engine/tests/anim/anim_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

Vec3 position(const Mat4& m) { return Vec3(m[3]); }

std::vector<std::uint8_t> flags_of(const std::optional<BoneMask>& m) {
  return m && *m ? **m : std::vector<std::uint8_t>{};
}

TEST(SkeletonTest, BuildReadsIdsParentsRestAndInverseBinds) {
  auto nodes = humanoid_nodes();
  nodes[2].parent = static_cast<std::uint16_t>(nodes.size());  // past the records: a root
  nodes[3].local[0] = {-2, 0, 0, 0};                            // mirrored x
  nodes[4].local[0] = {std::nanf(""), 0, 0, 0};
  nodes[5].second[3] = {7, 8, 9, 1};
  const Skeleton s = build_skeleton(nodes);
  ASSERT_EQ(s.bone_count(), kBoneCount);
  EXPECT_EQ(s.bone_ids[kHand], bone_hash(kHand));
  EXPECT_EQ(s.parents[kPelvis], std::optional<std::uint32_t>(kRoot));
  EXPECT_EQ(s.parents[kSpine], std::nullopt);
  EXPECT_EQ(s.rest[kPelvis].translation, (std::array<float, 3>{0, 1, 0}));
  EXPECT_FLOAT_EQ(s.rest[kChest].scale[0], -2.0f);
  EXPECT_EQ(s.rest[kHead].rotation, kIdentityQuat);
  EXPECT_EQ(position(s.inverse_bind[kArm]), Vec3(7, 8, 9));
  EXPECT_EQ(build_skeleton({}).bone_count(), 0u);
}

TEST(SkeletonTest, ModelSpaceWalkComposesChainsAndUsesIdentityPastThePose) {
  const Skeleton s = humanoid();
  const auto rest = pose_to_model_space(s, s.rest);
  EXPECT_EQ(position(rest[kHand]), Vec3(0.7f, 1.5f, 0));
  EXPECT_NEAR(position(rest[kFootL]).y, 0.05f, 1e-6f);
  // A pose of three bones: the others take the identity, not their rest transforms.
  const std::vector<BoneTransform> short_pose(s.rest.begin(), s.rest.begin() + 3);
  const auto m = pose_to_model_space(s, short_pose);
  EXPECT_EQ(position(m[kChest]), Vec3(0, 1.2f, 0));
  EXPECT_EQ(position(m[kHand]), Vec3(0, 1.2f, 0));
}

TEST(SkeletonTest, CyclicParentsEndTheWalkAndRootFallsBackToZero) {
  Skeleton s;
  s.bone_ids = {1, 2, 3};
  s.parents = {2u, 0u, 1u};
  s.rest = {at(1, 0, 0), at(0, 1, 0), at(0, 0, 1)};
  EXPECT_EQ(skeleton_root(s), 0u);
  EXPECT_EQ(skeleton_root(Skeleton{}), 0u);
  const auto m = pose_to_model_space(s, s.rest);
  ASSERT_EQ(m.size(), 3u);
  for (const Mat4& x : m) EXPECT_TRUE(all_finite(x));
  EXPECT_EQ(ancestor_chain(s, 0).size(), 4u);  // capped at bone count + 1
  EXPECT_EQ(ancestor_chain(s, 9), std::vector<std::uint32_t>{9});
}

TEST(SkeletonTest, RootTopChildTakesTheHighestAndTheLaterOfEquals) {
  Skeleton s = humanoid();
  EXPECT_EQ(root_top_child(s), std::optional<std::uint32_t>(kPelvis));
  s.parents[kLegL] = kRoot;
  s.rest[kLegL] = at(0, 1, 0);
  EXPECT_EQ(root_top_child(s), std::optional<std::uint32_t>(kLegL));
  s.parents = {std::nullopt, std::nullopt};
  s.bone_ids.resize(2);
  s.rest.resize(2);
  EXPECT_EQ(root_top_child(s), std::nullopt);
}

TEST(SkeletonTest, SharedBranchMaskClimbsToTheSpineButNotPastThePelvis) {
  const Skeleton s = humanoid();
  const std::vector<std::uint8_t> upper{0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(flags_of(shared_branch_mask(s, kHand, kHand)), upper);
  EXPECT_EQ(flags_of(shared_branch_mask(s, kHand, kHead)), upper);
  // Legs share only the pelvis and root; the root stops the climb.
  EXPECT_EQ(flags_of(shared_branch_mask(s, kFootL, kFootR)),
            (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(shared_branch_mask(s, 40, 41), std::nullopt);
  EXPECT_EQ(shared_branch_mask(s, 40, 40), std::nullopt);
}

TEST(SkeletonTest, SplitBranchMaskFlagsTheBranchLeavingTheOtherChain) {
  const Skeleton s = humanoid();
  EXPECT_EQ(flags_of(split_branch_mask(s, kHand, kHead)),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
  // a is an ancestor of b: the subtree of a.
  EXPECT_EQ(flags_of(split_branch_mask(s, kArm, kHand)),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(split_branch_mask(s, kRoot, kHand), std::nullopt);  // a chain of one bone
  Skeleton two = s;
  two.parents[kLegR] = std::nullopt;  // a second tree: the chains never meet
  EXPECT_EQ(split_branch_mask(two, kFootR, kHand), std::nullopt);
}

TEST(SkeletonTest, BoneChainMaskMarksTheBoneAndItsDescendantsOnly) {
  // 0 <- 1 <- 2 <- 3, and 4 whose parent lies past the links.
  const std::vector<std::optional<std::uint32_t>> parents = {std::nullopt, 0u, 1u, 2u, 9u};
  std::vector<std::uint8_t> out(7, 7);
  bone_chain_mask(parents, 0, 5, 1, out, 1);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{7, 0, 1, 1, 1, 0, 7}));
  bone_chain_mask(parents, 4, 5, 9, out, 0);  // the index past the links still ends the chain
  EXPECT_EQ(out[0], 1);
  // A cycle (1 -> 2 -> 1) ends instead of looping.
  const std::vector<std::optional<std::uint32_t>> cyclic = {std::nullopt, 2u, 1u};
  std::vector<std::uint8_t> c(3, 7);
  bone_chain_mask(cyclic, 0, 3, 0, c, 0);
  EXPECT_EQ(c, (std::vector<std::uint8_t>{1, 0, 0}));
}

TEST(SkeletonTest, CommonAncestorsKeepTheFirstChainsOrder) {
  const std::uint32_t a[] = {5, 3, 1, 0}, b[] = {7, 1, 0};
  EXPECT_EQ(common_ancestors(a, b), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_TRUE(common_ancestors(a, {}).empty());
}

TEST(SkeletonTest, RotationSetDistanceIgnoresSignAndUsesTheShorterList) {
  const std::vector<QuatXyzw> a{kIdentityQuat, about_y(1.0f)};
  const std::vector<QuatXyzw> neg{{0, 0, 0, -1}, {0, -std::sin(0.5f), 0, -std::cos(0.5f)}};
  EXPECT_EQ(rotation_set_distance(a, a), 0.0f);
  EXPECT_NEAR(rotation_set_distance(a, neg), 0.0f, 1e-6f);
  const std::vector<QuatXyzw> b{about_y(1.0f)};
  EXPECT_NEAR(rotation_set_distance(a, b), 1.0f - std::cos(0.5f), 1e-6f);
  const float empty = rotation_set_distance({}, a);
  EXPECT_EQ(empty, 0.0f);
  EXPECT_TRUE(std::signbit(empty));
}

TEST(SkeletonTest, PosedRigTwistsBonesAboutTheirOwnX) {
  const Skeleton s = humanoid();
  PosedRig rig{&s, {{kArm, 1.5707964f}, {99, 1.0f}}, nullptr};
  const auto m = pose_for_clip_frame(rig, 3.0f);
  // The arm turned a quarter about x carries the hand's offset along x unchanged.
  EXPECT_NEAR(position(m[kHand]).x, 0.7f, 1e-5f);
  EXPECT_NEAR(m[kArm][1][2], 1.0f, 1e-5f);  // the arm's y axis now points along z
  // With a clip the time wraps into the clip's length: 3 s of a 2 s clip is 1 s.
  auto d = decoded_clip({bone_hash(kHand)}, {{at(0, 0, 0)}, {at(2, 0, 0)}}, 2.0f);
  const AnimClip clip = *bind_clip(std::move(d), s, 5);
  const PosedRig clipped{&s, {}, &clip};
  EXPECT_NEAR(position(pose_for_clip_frame(clipped, 3.0f)[kHand]).x, 1.2f, 1e-5f);
}

TEST(FigureBranchMaskTest, ComputedOnceAndSharedByCopies) {
  Skeleton s = humanoid();
  FigureBranchMask slot;
  const FigureBranchMask copy = slot;
  // No bone of either hash: none, and a later skeleton that has them is not searched.
  EXPECT_EQ(slot.get(s), std::nullopt);
  s.bone_ids[kHand] = kBranchBoneA;
  s.bone_ids[kHead] = kBranchBoneB;
  EXPECT_EQ(copy.get(s), std::nullopt);
  FigureBranchMask fresh;
  const auto m = fresh.get(s);
  ASSERT_TRUE(m);
  EXPECT_EQ(**m, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(fresh.get(humanoid())->get(), m->get());  // the same shared mask
}

}  // namespace
}  // namespace kq::engine
