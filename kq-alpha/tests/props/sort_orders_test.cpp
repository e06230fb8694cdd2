/*
 * Pins three sort rules with literal expected values: the rank of a vehicle kind, the order of
 * names and the order of hijack candidates.
 */
#include "kq-alpha/props/sort_orders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kq::alpha::props {
namespace {

TEST(SortOrders, VehicleClassRanksAreExact) {
  // The match is exact: "Car", an empty kind and the unknown "boat" share rank 7, one past the
  // last known kind, so they sort after it.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"car", 0}, {"truck", 1}, {"apc", 2}, {"tank", 3}, {"bus", 4},
      {"van", 5}, {"semi", 6},  {"Car", 7}, {"", 7},     {"boat", 7}};
  for (const auto& [kind, rank] : cases) EXPECT_EQ(vehicle_class_rank(kind), rank) << kind;
}

TEST(SortOrders, NamesFoldCaseThenGoByBytes) {
  std::vector<std::string> names{"beta", "Alpha", "alpha", "ALP", "b"};
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return name_before(a, b); });
  // "ALP" folds to a prefix of "alpha" and so comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"ALP", "Alpha", "alpha", "b", "beta"}));
  EXPECT_FALSE(name_before("same", "same"));
}

TEST(SortOrders, HijackCandidatesByWantedPreferredNameNumber) {
  const std::unordered_set<std::string> preferred{"van"};
  const auto before = [&](HijackCandidate a, HijackCandidate b) {
    return hijack_candidate_before(a, b, "jeep", preferred);
  };
  EXPECT_TRUE(before({"jeep", 9}, {"van", 1}));
  EXPECT_TRUE(before({"van", 9}, {"apc", 1}));
  EXPECT_TRUE(before({"apc", 9}, {"bus", 1}));
  EXPECT_TRUE(before({"bus", 1}, {"bus", 2}));
  // Equal candidates must not come before one another, or the comparison breaks the strict order
  // that the standard sorts need.
  EXPECT_FALSE(before({"bus", 2}, {"bus", 2}));
  // Both wanted: the later tests decide.
  EXPECT_TRUE(before({"jeep", 1}, {"jeep", 2}));
}

}  // namespace
}  // namespace kq::alpha::props
