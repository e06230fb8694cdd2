/*
 * Builds skeletons from node records and answers questions about their bone trees. The builder
 * fills parallel arrays in node order, and pose_to_model_space multiplies local transforms down
 * the parent links. The mask functions compare ancestor chains to pick one bone, then flag that
 * bone and all below it. Height questions need the model-space rest pose first. Parents may come
 * after their children and hand-built links may form a cycle, so the walks follow links under a
 * step limit and do not rely on index order.
 */
#include "kq-engine/anim/skeleton.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-core/fatal.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/anim/rest_pose.hpp"

namespace kq::engine {

namespace {

bool on_chain(std::span<const std::uint32_t> chain, std::uint32_t bone) {
  return std::find(chain.begin(), chain.end(), bone) != chain.end();
}

// One flag per bone: 1 when `selected` is on the bone's ancestor chain.
BoneMask subtree_flags(const Skeleton& s, std::uint32_t selected) {
  std::vector<std::uint8_t> flags(s.bone_count(), 0);
  const auto parents =
      std::span(s.parents).first(std::min<std::size_t>(s.parents.size(), s.bone_count()));
  bone_chain_mask(parents, 0, s.bone_count(), selected, flags, 0);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(flags));
}

// glm matrices are column-major, so column 3 is the translation and this is the bone's height.
float model_y(const Mat4& m) { return m[3][1]; }

}  // namespace

// The glm constructor takes w first while the records keep it last; passing the components
// straight through would turn the identity into a half turn about z.
Quat to_glm(const QuatXyzw& q) { return Quat(q[3], q[0], q[1], q[2]); }
QuatXyzw from_glm(const Quat& q) { return {q.x, q.y, q.z, q.w}; }

void skeleton_rest_transforms(std::span<const assets::ModelNode> nodes,
                              std::vector<BoneTransform>& out) {
  // Entries are appended, so `out` must start empty if its positions are to match the bone
  // indices.
  out.reserve(out.size() + nodes.size());
  for (const assets::ModelNode& n : nodes) {
    const MatrixParts p = decompose_matrix(mat4_from_rows(n.local));
    BoneTransform t;
    t.rotation = all_finite(p.rotation) ? quat_normalised_or_identity(from_glm(p.rotation)) : kIdentityQuat;
    t.translation = {p.translation.x, p.translation.y, p.translation.z};
    t.scale = {p.scale.x, p.scale.y, p.scale.z};
    out.push_back(t);
  }
}

void skeleton_inverse_binds(std::span<const assets::ModelNode> nodes, std::vector<Mat4>& out) {
  out.reserve(out.size() + nodes.size());
  for (const assets::ModelNode& n : nodes) out.push_back(mat4_from_rows(n.second));
}

Skeleton build_skeleton(std::span<const assets::ModelNode> nodes) {
  Skeleton s;
  s.bone_ids.reserve(nodes.size());
  s.parents.reserve(nodes.size());
  for (const assets::ModelNode& n : nodes) {
    s.bone_ids.push_back(n.name_hash);
    // A parent index past the records makes the bone a root.
    if (n.parent && *n.parent < nodes.size()) {
      s.parents.push_back(std::uint32_t{*n.parent});
    } else {
      s.parents.push_back(std::nullopt);
    }
  }
  skeleton_rest_transforms(nodes, s.rest);
  skeleton_inverse_binds(nodes, s.inverse_bind);
  return s;
}

void bone_chain_mask(std::span<const std::optional<std::uint32_t>> parents, std::uint32_t first,
                     std::uint32_t end, std::uint32_t c, std::span<std::uint8_t> output,
                     std::size_t offset) {
  // With parents none, 0, 1, 0 and c = 1 the flags are 0, 1, 1, 0: bone 1 matches itself, bone 2
  // reaches it through its parent, and bone 3 goes straight to bone 0.
  for (std::uint32_t b = first; b < end; ++b) {
    const std::size_t at = offset + (b - first);
    if (at >= output.size()) fatal_stop("bone mask written past its buffer");
    bool found = b == c;
    std::uint32_t bone = b;
    // A hand-built skeleton may be cyclic; no chain is longer than the links plus its start.
    for (std::size_t step = 0; !found && step < parents.size(); ++step) {
      if (bone >= parents.size() || !parents[bone]) break;
      bone = *parents[bone];
      found = bone == c;
    }
    output[at] = found ? 1 : 0;
  }
}

std::vector<std::uint32_t> common_ancestors(std::span<const std::uint32_t> a,
                                              std::span<const std::uint32_t> b) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t x : a) {
    if (on_chain(b, x)) out.push_back(x);
  }
  return out;
}

Mat4 bone_matrix(const BoneTransform& t) {
  Mat4 r = glm::mat4_cast(to_glm(t.rotation));
  // Scaling the columns equals multiplying by a scale matrix on the right; scaling the rows would
  // apply the scale after the rotation.
  for (int c = 0; c < 3; ++c) r[c] *= t.scale[c];
  r[3] = glm::vec4(t.translation[0], t.translation[1], t.translation[2], 1.0f);
  return r;
}

std::vector<Mat4> pose_to_model_space(const Skeleton& skeleton, std::span<const BoneTransform> pose) {
  const std::uint32_t n = skeleton.bone_count();
  std::vector<Mat4> model(n, Mat4(1.0f));
  std::vector<std::uint8_t> known(n, 0);
  std::vector<std::uint32_t> stack;
  stack.reserve(16);
  auto parent_of = [&](std::uint32_t i) -> std::optional<std::uint32_t> {
    if (i >= skeleton.parents.size() || !skeleton.parents[i] || *skeleton.parents[i] >= n) {
      return std::nullopt;
    }
    return skeleton.parents[i];
  };
  for (std::uint32_t bone = 0; bone < n; ++bone) {
    if (known[bone]) continue;
    stack.clear();
    stack.push_back(bone);
    // Climbs to the nearest ancestor that is already done, so the parents are finished first when
    // the stack unwinds. If bone 0 has parent 2, the stack is 0, 2 and bone 2 is worked out before
    // bone 0. The size limit ends the climb in a cycle.
    while (stack.size() < std::size_t{n} + 1) {
      const auto p = parent_of(stack.back());
      if (!p || known[*p]) break;
      stack.push_back(*p);
    }
    while (!stack.empty()) {
      const std::uint32_t i = stack.back();
      stack.pop_back();
      const Mat4 local = i < pose.size() ? bone_matrix(pose[i]) : Mat4(1.0f);
      const auto p = parent_of(i);
      // In a cycle the top bone's parent is not known yet, so it takes its local matrix as a root
      // does; a bone stacked twice is worked out again once its parent is known.
      model[i] = p && known[*p] ? model[*p] * local : local;
      known[i] = 1;
    }
  }
  return model;
}

std::uint32_t skeleton_root(const Skeleton& skeleton) {
  for (std::uint32_t i = 0; i < skeleton.parents.size(); ++i) {
    if (!skeleton.parents[i]) return i;
  }
  return 0;
}

std::optional<std::uint32_t> top_child_in(const Skeleton& skeleton, std::span<const Mat4> model) {
  const std::uint32_t root = skeleton_root(skeleton);
  std::optional<std::uint32_t> best;
  for (std::uint32_t i = 0; i < skeleton.parents.size() && i < model.size(); ++i) {
    // Only children of the first root count; a bone without a parent never equals `root`.
    if (skeleton.parents[i] != root) continue;
    // The later of equal heights wins.
    if (!best || total_cmp(model_y(model[i]), model_y(model[*best])) >= 0) best = i;
  }
  return best;
}

std::optional<std::uint32_t> root_top_child(const Skeleton& skeleton) {
  return top_child_in(skeleton, rest_pose_matrices(skeleton));
}

std::vector<std::uint32_t> ancestor_chain(const Skeleton& skeleton, std::uint32_t bone) {
  std::vector<std::uint32_t> chain{bone};
  const std::uint32_t n = skeleton.bone_count();
  std::uint32_t at = bone;
  // The step cap ends a chain that a hand-built skeleton made cyclic.
  while (at < n && chain.size() <= n) {
    // Indexed by bone number, so `parents` needs an entry for each bone id.
    const auto& p = skeleton.parents[at];
    if (!p || *p >= n) break;
    at = *p;
    chain.push_back(at);
  }
  return chain;
}

// Starts at the nearest bone that a and b share and climbs towards the root, stopping before a
// step that would take in a sibling branch reaching down to the low bones. The mask is the subtree
// of the bone where the climb stops.
std::optional<BoneMask> shared_branch_mask(const Skeleton& skeleton, std::uint32_t a,
                                           std::uint32_t b) {
  const std::uint32_t n = skeleton.bone_count();
  const std::vector<std::uint32_t> common =
      common_ancestors(ancestor_chain(skeleton, a), ancestor_chain(skeleton, b));
  // A bone out of range has no height to measure from.
  if (common.empty() || common.front() >= n) return std::nullopt;
  const std::vector<Mat4> model = pose_to_model_space(skeleton, skeleton.rest);
  float lowest = std::numeric_limits<float>::infinity();
  for (const Mat4& m : model) lowest = nan_min(lowest, model_y(m));
  // One fifth of the way up from the lowest bone to the shared one: with these at 0 and 1, bones
  // at or below 0.2 count as low.
  const float threshold = lowest + (model_y(model[common.front()]) - lowest) * 0.2f;

  std::vector<std::vector<std::uint32_t>> chains;
  chains.reserve(n);
  // Worked out once here because the loops below test the same chains for many siblings.
  for (std::uint32_t k = 0; k < n; ++k) chains.push_back(ancestor_chain(skeleton, k));

  std::uint32_t selected = common.front();
  for (std::size_t at = 0; at + 1 < common.size(); ++at) {
    const std::uint32_t current = common[at], next = common[at + 1];
    bool sibling_reaches_low = false;
    for (std::uint32_t j = 0; j < n && !sibling_reaches_low; ++j) {
      if (j == current || skeleton.parents[j] != next) continue;
      for (std::uint32_t k = 0; k < n; ++k) {
        if (model_y(model[k]) <= threshold && on_chain(chains[k], j)) {
          sibling_reaches_low = true;
          break;
        }
      }
    }
    if (sibling_reaches_low) break;
    // The climb stops below the root, which would put the whole tree in the mask. For shared bones
    // 3, 1, 0 without low siblings, bone 1 is selected.
    if (next >= n || !skeleton.parents[next]) break;
    selected = next;
  }
  return subtree_flags(skeleton, selected);
}

std::optional<BoneMask> split_branch_mask(const Skeleton& skeleton, std::uint32_t a,
                                          std::uint32_t b) {
  const std::vector<std::uint32_t> chain_a = ancestor_chain(skeleton, a);
  const std::vector<std::uint32_t> chain_b = ancestor_chain(skeleton, b);
  if (chain_a.size() == 1) return std::nullopt;
  for (std::size_t at = 0; at + 1 < chain_a.size(); ++at) {
    // This is the last bone on a's side before the chains meet: for chains 5, 3, 1, 0 and 4, 1, 0
    // the parent of 3 is shared, so the mask covers 3 and its descendants. When a is itself above
    // b, the mask starts at a and holds b too.
    if (on_chain(chain_b, chain_a[at + 1])) return subtree_flags(skeleton, chain_a[at]);
  }
  // Reached when the two bones hang under different roots, so no link separates them.
  return std::nullopt;
}

float rotation_set_distance(std::span<const QuatXyzw> a, std::span<const QuatXyzw> b) {
  float sum = -0.0f;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const float d = a[i][0] * b[i][0] + a[i][1] * b[i][1] + a[i][2] * b[i][2] + a[i][3] * b[i][3];
    // A quaternion and its negative are the same rotation, so the sign is dropped: unit
    // quaternions with dot 1 or -1 add 0, those with dot 0 add 1.
    sum += 1.0f - std::fabs(d);
  }
  return sum;
}

}  // namespace kq::engine
