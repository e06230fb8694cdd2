#pragma once
// Orders other parts of the game sort with (stably): catalogue vehicles by class, cheat rows
// by name without regard to case, and hijack candidates by what the set-up wants.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kq::alpha::props {

std::uint32_t vehicle_class_rank(std::string_view kind);
bool name_before(std::string_view a, std::string_view b);

struct HijackCandidate {
  std::string name;
  std::uint32_t number = 0;
};
bool hijack_candidate_before(const HijackCandidate& a, const HijackCandidate& b,
                             std::string_view wanted,
                             const std::unordered_set<std::string>& preferred);

}  // namespace kq::alpha::props
