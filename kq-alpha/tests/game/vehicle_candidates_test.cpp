/*
 * Checks which records and start-up entities island_vehicle_candidates lets through for a point at
 * the origin. Each call passes the taken ids, the named records, the start-up list, an optional id
 * filter and the point. Results are read by index, so their order is checked as well.
 */
#include "kq-alpha/game/vehicle_candidates.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kq::alpha::game {
namespace {

engine::NamedPlacement named(const char* name, std::uint32_t id, engine::Vec3f at,
                             engine::QuatXyzw rotation = {0, 0, 0, 1}) {
  engine::NamedPlacement r;
  r.name = name;
  r.entity = id;
  r.position = at;
  r.rotation = rotation;
  return r;
}

TEST(VehicleCandidates, RangeHeightAndTakenFilters) {
  const float s = std::sqrt(0.5f);
  const std::vector<engine::NamedPlacement> records = {
      named("jeep", 1, {400, 0, 0}, {0, s, 0, s}),  // exactly 400 m, turned a quarter left
      named("far", 2, {400.01f, 0, 0}),
      named("sunk", 3, {0, -1000, 0}),
      named("taken", 4, {10, 0, 0}),
      named("up", 5, {0, 300, 0}),
  };
  const std::vector<scene::StateLayerEntity> startup = {
      {"boat", "layer_a", 6, {0, 0, 5}, 1.5f},
      {"gone", "layer_a", 4, {0, 0, 5}, 0.0f},
  };
  // Id 4 occurs in both lists, so this one entry drops "taken" and "gone".
  const std::unordered_set<std::uint32_t> taken = {4};
  const auto got = island_vehicle_candidates(taken, records, startup, nullptr, {0, 0, 0});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "jeep");
  EXPECT_FLOAT_EQ(got[0].distance, 400.0f);
  // The quaternion holds sin and cos of half the angle; both are sqrt(0.5), so half is 45 degrees
  // and the yaw 90.
  EXPECT_NEAR(got[0].yaw, 1.5707964f, 1e-6f);
  EXPECT_EQ(got[1].entity, 5u);
  EXPECT_EQ(got[1].distance, 300.0f);
  // The boat is nearest at 5 m yet comes last: start-up entities follow the records, unsorted by
  // distance.
  EXPECT_EQ(got[2], (VehicleCandidate{5.0f, "boat", 6, {0, 0, 5}, 1.5f}));
}

TEST(VehicleCandidates, StartUpIdsLimitOnlyTheNamedRecords) {
  const std::vector<engine::NamedPlacement> records = {named("jeep", 1, {1, 0, 0}),
                                                       named("truck", 2, {2, 0, 0})};
  const std::vector<scene::StateLayerEntity> startup = {{"boat", "l", 6, {3, 0, 0}, 0.0f}};
  const std::unordered_set<std::uint32_t> none, loaded = {2};
  // A pointer to an empty set rejects both records, unlike nullptr, which filters nothing.
  auto got = island_vehicle_candidates(none, records, startup, &none, {0, 0, 0});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].name, "boat");
  got = island_vehicle_candidates(none, records, startup, &loaded, {0, 0, 0});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "truck");
}

}  // namespace
}  // namespace kq::alpha::game
