#pragma once
// A figure's branch mask: the mask of the branch that separates two fixed bones of its
// skeleton, worked out the first time it is asked for and then shared by every copy of the
// figure and by the gait clips that play under it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "kq-engine/anim/skeleton.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kBranchBoneA = 0xD34F7713;
inline constexpr std::uint32_t kBranchBoneB = 0xEB6F1B2D;

// Computed at most once, also when two threads ask together; copies share the value.
class FigureBranchMask {
 public:
  FigureBranchMask();
  // The split branch mask of the two bones, or none when either is missing; later calls give
  // the first answer without searching again.
  std::optional<BoneMask> get(const Skeleton& skeleton) const;

 private:
  struct Slot {
    std::once_flag once;
    std::optional<BoneMask> value;
  };
  std::shared_ptr<Slot> slot_;
};

std::optional<BoneMask> figure_branch_mask(const Skeleton& skeleton);

}  // namespace kq::engine
