#pragma once
// Skeletons built from a model's node records, local poses (one bone transform per bone), the
// walk that turns a local pose into model-space matrices, and the small queries the animation
// runtime and the posing code ask of a skeleton: its root and the root's top child, bone masks
// for overlay animation, and a distance between two rotation sets.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/anim/animation.hpp"
#include "kq-assets/anim/animation_sample.hpp"
#include "kq-assets/model/model_node.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::engine {

// Rotation (unit quaternion x, y, z, w), translation in the parent's space, per-axis scale:
// the same record the clip decoders give per track.
using BoneTransform = assets::TrackTransform;
// x, y, z, w, as in a bone transform.
using QuatXyzw = std::array<float, 4>;

inline constexpr QuatXyzw kIdentityQuat{0, 0, 0, 1};
inline constexpr BoneTransform kIdentityBone{};

struct Skeleton {
  std::vector<std::uint32_t> bone_ids;  // node name hashes, in node order
  // Each below the bone count (build_skeleton drops the others); a hand-built skeleton must
  // keep that too.
  std::vector<std::optional<std::uint32_t>> parents;
  std::vector<BoneTransform> rest;
  std::vector<Mat4> inverse_bind;  // skin matrix = model-space pose matrix x inverse bind

  std::uint32_t bone_count() const { return static_cast<std::uint32_t>(bone_ids.size()); }
};

// One flag per bone (1: the bone belongs to the masked part), shared read-only.
using BoneMask = std::shared_ptr<const std::vector<std::uint8_t>>;

// The node's local matrix split into scale, rotation and translation; the rotation
// renormalised, the identity when any component is not finite.
void skeleton_rest_transforms(std::span<const assets::ModelNode> nodes,
                              std::vector<BoneTransform>& out);
// Each node's second stored matrix, unchanged.
void skeleton_inverse_binds(std::span<const assets::ModelNode> nodes, std::vector<Mat4>& out);

Skeleton build_skeleton(std::span<const assets::ModelNode> nodes);

// For each bone b of [first, end), output[offset + (b - first)] = 1 when `c` is on b's chain
// (b, then the parents reached through set links; a parent past the links ends it once
// appended), else 0. A cyclic chain ends after as many steps as there are links.
void bone_chain_mask(std::span<const std::optional<std::uint32_t>> parents, std::uint32_t first,
                     std::uint32_t end, std::uint32_t c, std::span<std::uint8_t> output,
                     std::size_t offset);
// The entries of a that also occur in b, in a's order: the common part of two ancestor chains.
std::vector<std::uint32_t> common_ancestors(std::span<const std::uint32_t> a,
                                              std::span<const std::uint32_t> b);

// translation x rotation x scale (scale applied first).
Mat4 bone_matrix(const BoneTransform& t);
Quat to_glm(const QuatXyzw& q);
QuatXyzw from_glm(const Quat& q);
using assets::quat_normalised_or_identity;

// One matrix per bone of the skeleton. Bones past the pose's end take the identity (not their
// rest transform); a cyclic parent chain ends after bone count + 1 steps.
std::vector<Mat4> pose_to_model_space(const Skeleton& skeleton, std::span<const BoneTransform> pose);

// The first bone without a parent; 0 when there is none.
std::uint32_t skeleton_root(const Skeleton& skeleton);
// The child of the root standing highest in the rest pose (the later of equals).
std::optional<std::uint32_t> root_top_child(const Skeleton& skeleton);
// The same rule over an already walked model-space pose.
std::optional<std::uint32_t> top_child_in(const Skeleton& skeleton, std::span<const Mat4> model);

// The bone itself, its parent, and so on; a bone out of range is its chain alone.
std::vector<std::uint32_t> ancestor_chain(const Skeleton& skeleton, std::uint32_t bone);

std::optional<BoneMask> shared_branch_mask(const Skeleton& skeleton, std::uint32_t a,
                                           std::uint32_t b);
std::optional<BoneMask> split_branch_mask(const Skeleton& skeleton, std::uint32_t a,
                                          std::uint32_t b);

// Sum of 1 - |dot| over the common length, from -0.0.
float rotation_set_distance(std::span<const QuatXyzw> a, std::span<const QuatXyzw> b);

}  // namespace kq::engine
