/*
 * Finds the branch on the first fixed bone's side of where the two bones' ancestor chains meet,
 * and caches it per figure.
 */
#include "kq-engine/anim/branch_mask.hpp"

#include <algorithm>

namespace kq::engine {

namespace {

std::optional<std::uint32_t> first_bone(const Skeleton& s, std::uint32_t hash) {
  // With duplicate hashes the lowest index wins.
  const auto it = std::find(s.bone_ids.begin(), s.bone_ids.end(), hash);
  if (it == s.bone_ids.end()) return std::nullopt;
  return static_cast<std::uint32_t>(it - s.bone_ids.begin());
}

}  // namespace

std::optional<BoneMask> figure_branch_mask(const Skeleton& skeleton) {
  const auto a = first_bone(skeleton, kBranchBoneA);
  if (!a) return std::nullopt;
  const auto b = first_bone(skeleton, kBranchBoneB);
  if (!b) return std::nullopt;
  return split_branch_mask(skeleton, *a, *b);
}

FigureBranchMask::FigureBranchMask() : slot_(std::make_shared<Slot>()) {}

std::optional<BoneMask> FigureBranchMask::get(const Skeleton& skeleton) const {
  // The first skeleton passed in settles the answer for all copies, and a missing bone is
  // remembered as none too.
  std::call_once(slot_->once, [&] { slot_->value = figure_branch_mask(skeleton); });
  return slot_->value;
}

}  // namespace kq::engine
