/*
 * Each function here gives one sort key or comparison and keeps no state. A test that can't tell
 * two items apart passes them to the next.
 */
#include "kq-alpha/props/sort_orders.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "kq-core/ascii.hpp"

namespace kq::alpha::props {

std::uint32_t vehicle_class_rank(std::string_view kind) {
  static constexpr std::array<std::string_view, 7> kRanks = {"car", "truck", "apc", "tank",
                                                             "bus", "van",   "semi"};
  const auto it = std::find(kRanks.begin(), kRanks.end(), kind);
  // A kind not in the list gives 7, so it ranks after "semi" at 6.
  return static_cast<std::uint32_t>(it - kRanks.begin());
}

bool name_before(std::string_view a, std::string_view b) {
  const std::string fa = kq::ascii_lower(a), fb = kq::ascii_lower(b);
  if (fa != fb) return fa < fb;
  // Names alike but for case fall back to the raw text, which puts "Ammo" before "ammo".
  return a < b;
}

bool hijack_candidate_before(const HijackCandidate& a, const HijackCandidate& b,
                             std::string_view wanted,
                             const std::unordered_set<std::string>& preferred) {
  const bool aw = a.name == wanted, bw = b.name == wanted;
  if (aw != bw) return aw;
  const bool ap = preferred.contains(a.name), bp = preferred.contains(b.name);
  if (ap != bp) return ap;
  if (a.name != b.name) return a.name < b.name;
  return a.number < b.number;
}

}  // namespace kq::alpha::props
