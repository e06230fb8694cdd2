// The view and place queries: the zone at a point.
#include "kq-alpha/game/view_queries.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::game {
namespace {

engine::TrafficZone square(std::string name, std::uint32_t id, std::uint32_t priority, std::uint32_t second,
                           float from = 0, float to = 10) {
  engine::TrafficZone z;
  z.name = std::move(name);
  z.entity = id;
  z.priority = priority;
  z.layer_key = second;
  z.polygon = {{from, from}, {to, from}, {to, to}, {from, to}};
  return z;
}

TEST(ZoneAtPoint, HighestPriorityThenSmallerSecondKeyThenEarlier) {
  engine::TrafficZone empty;
  empty.name = "empty";
  const std::vector<engine::TrafficZone> zones = {
      empty,
      square("low", 1, 1, 0),
      square("high", 2, 5, 9),
      square("high, smaller key", 3, 5, 4),
      square("high, smaller key, later", 4, 5, 4),
      square("far", 5, 99, 0, 20, 30),
  };
  const std::set<std::uint32_t> only_low = {1, 5};
  const std::set<std::uint32_t> none;
  struct Case {
    const std::set<std::uint32_t>* enabled;
    float x, z;
    const char* zone;  // null for none
  };
  const Case cases[] = {
      {nullptr, 5, 5, "high, smaller key"},
      {&only_low, 5, 5, "low"},
      {&none, 5, 5, nullptr},
      {nullptr, 25, 25, "far"},
      {nullptr, 15, 15, nullptr},
      {nullptr, 10, 5, nullptr},  // on the right edge: outside by the strict comparison
      {nullptr, 0, 5, "high, smaller key"},
  };
  for (const Case& k : cases) {
    const engine::TrafficZone* found = zone_at_point(zones, k.enabled, k.x, k.z);
    if (k.zone == nullptr) {
      EXPECT_EQ(found, nullptr) << k.x << ", " << k.z;
    } else {
      ASSERT_NE(found, nullptr) << k.zone;
      EXPECT_EQ(found->name, k.zone);
    }
  }
}

}  // namespace
}  // namespace kq::alpha::game
