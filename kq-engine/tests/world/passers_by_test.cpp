/*
 * Covers two linked steps: finding the traffic zone at a point, and placing walkers along roads
 * from the population of such a zone. The zone tests use bare squares. The walker tests build a
 * small town with one large zone, add roads, and then call the builder, which appends to the
 * world's walkers. Roads must be added before that call, and each case starts from a new town
 * because the builder changes the world.
 */
#include "kq-engine/world/passers_by.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kq::engine;

// The corners run around the square in order. With lo equal to hi the square has no area and holds
// no point.
TrafficZone square_zone(std::uint32_t entity, std::uint32_t priority, float lo, float hi, std::string name = "Zone") {
  TrafficZone z;
  z.name = std::move(name);
  z.entity = entity;
  z.priority = priority;
  z.polygon = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
  return z;
}

// 0 stands for no zone, so the zones given to this helper need nonzero ids.
std::uint32_t entity_at(const std::vector<TrafficZone>& zones, float x, float z) {
  const TrafficZone* found = zone_at_point(zones, x, z);
  return found ? found->entity : 0;
}

TEST(ZoneAtPoint, PriorityThenEntity) {
  const std::vector<TrafficZone> zones = {square_zone(7, 2, 0, 100), square_zone(9, 5, 50, 150),
                                          square_zone(3, 5, 60, 70), square_zone(4, 5, 60, 70),
                                          square_zone(8, 0, 0, 0)};
  EXPECT_EQ(entity_at(zones, 10, 10), 7u);
  EXPECT_EQ(entity_at(zones, 55, 55), 9u);   // priority 5 over 2
  EXPECT_EQ(entity_at(zones, 65, 65), 3u);   // equal priority: the smaller id
  EXPECT_EQ(entity_at(zones, 500, 500), 0u);

  // Full tie: the earlier zone.
  std::vector<TrafficZone> twins = {square_zone(5, 1, 0, 10, "first"), square_zone(5, 1, 0, 10, "second")};
  EXPECT_EQ(zone_at_point(twins, 5, 5)->name, "first");

  // An edge whose x at the point's z equals the point's x is not crossed.
  const std::vector<TrafficZone> one = {square_zone(1, 0, 0, 10)};
  EXPECT_EQ(entity_at(one, 10, 5), 0u);
  // The edge at x 10 lies beyond the point and is crossed, the one at x 0 is not: one crossing
  // means inside. At x 10 above neither is crossed, so the left side belongs to the square and the
  // right does not.
  EXPECT_EQ(entity_at(one, 0, 5), 1u);
  // A zone without corners has no edges to cross and so contains nothing.
  TrafficZone empty;
  EXPECT_EQ(zone_at_point(std::vector<TrafficZone>{empty}, 0, 0), nullptr);
}

// A world whose one zone covers everything, with a population of one walking human.
struct Town {
  World world;
  Town() {
    auto& t = world.tables;
    t.name_by_id[1] = "Farmer";
    t.entry_by_id[1] = NameEntry{.model_present = 1, .model_key = 0xF00D, .is_human = 1};
    // The entry is stored under the id and the lowered name, as the lookups may use either.
    t.entry_by_name["farmer"] = t.entry_by_id[1];
    t.name_by_id[2] = "Cart";  // not human: left out
    t.entry_by_id[2] = NameEntry{.model_present = 1, .model_key = 0xCA, .is_human = 0};
    t.entry_by_name["cart"] = t.entry_by_id[2];
    t.population_tables.population_lists[0x55] = {{1, 0.75f}, {2, 1.0f}};
    // A list with the cart alone, used to show that a population without humans places no one.
    t.population_tables.population_lists[0x66] = {{2, 1.0f}};
    TrafficZone zone = square_zone(40, 1, -10000, 10000, "Harbour");
    // Word 1 must be nonzero for walkers to appear, and word 3 is the key of the population list.
    zone.properties = {0, 1, 0, 0x55};
    zone.layer_key = 0xABC;
    zone.is_static = true;
    world.traffic_zones.push_back(zone);
  }
  // By default one traffic lane (kind 0) and one walking lane (kind 1) of equal weight; kind 3
  // marks an unused slot. The returned reference is valid until the next road is added.
  RoadRecord& add_road(float length, std::array<std::pair<std::uint32_t, float>, 4> lanes = {
                                         {{0, 1.0f}, {1, 1.0f}, {3, 0}, {3, 0}}}) {
    RoadRecord road;
    road.lane = LaneRecord{std::nullopt, lanes};
    road.width = 12.0f;
    road.points = {{0, 0, 0}, {length, 0, 0}};
    world.roads.push_back(road);
    return world.roads.back();
  }
};

TEST(PathWalkers, GroupsByRoadLength) {
  struct Case {
    float length;
    std::vector<float> starts;  // the first walk point's distance along the road
  };
  // Starts lie at 15, 105 and 195, 90 apart, and each needs its start plus 60 to be less than the
  // road's length. So 75 gives none, 76 gives one, 165 still gives one because 105 + 60 is not
  // below it, and 255.5 gives three.
  const Case cases[] = {
      {75, {}}, {76, {15}}, {165, {15}}, {200, {15, 105}}, {255.5f, {15, 105, 195}},
  };
  for (const auto& c : cases) {
    Town town;
    town.add_road(c.length);
    build_path_walkers(town.world);
    // Stops the test on a wrong count, since the loop below indexes the walkers by the expected
    // starts.
    ASSERT_EQ(town.world.walkers.size(), c.starts.size()) << c.length;
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_NEAR(town.world.walkers[i].position[0], c.starts[i], 1e-4f) << c.length;
    }
  }
}

TEST(PathWalkers, FieldsSidesAndIds) {
  Town town;
  // A walker present beforehand must survive, and it must not use up one of the generated ids.
  town.world.walkers.push_back(Walker{.name = "already there"});
  town.add_road(76);
  town.add_road(76, {{{1, 1.0f}, {0, 1.0f}, {1, 2.0f}, {3, 0}}});  // the last walking lane counts
  build_path_walkers(town.world);
  const auto& walkers = town.world.walkers;
  ASSERT_EQ(walkers.size(), 3u);
  EXPECT_EQ(walkers[0].name, "already there");

  const Walker& a = walkers[1];
  // Ids count up from 0xF1000000 by walkers built, not by position in the list: this one is at
  // index 1 but gets the first id.
  EXPECT_EQ(a.entity, 0xF1000000u);
  EXPECT_EQ(a.name, "walker of Harbour");
  EXPECT_EQ(a.layer_key, 0xABCu);
  EXPECT_TRUE(a.is_static);
  EXPECT_EQ(a.model_flag, 0u);
  EXPECT_FALSE(a.ai);
  EXPECT_FALSE(a.weapon_record);
  EXPECT_FALSE(a.weapon_template);
  EXPECT_FALSE(a.seconds_per_cycle);
  EXPECT_FALSE(a.template_name);
  EXPECT_EQ(a.rotation, kIdentityRotation);
  // The cart is filtered out as not human, and the farmer keeps the weight from the list.
  EXPECT_EQ(a.population, (std::vector<PopulationMember>{{"Farmer", 0xF00D, 0.75f}}));
  ASSERT_EQ(a.route.size(), 7u);
  EXPECT_EQ(a.position, a.route.front());
  // Half width 6 in two equal lanes: the walking lane's centre is 4.5, to the right (side +1).
  for (const auto& p : a.route) EXPECT_FLOAT_EQ(p[2], -4.5f);
  // Seven points 10 apart, starting at 15, end at 75, just inside the road's 76.
  EXPECT_NEAR(a.route.back()[0], 75.0f, 1e-4f);

  const Walker& b = walkers[2];
  EXPECT_EQ(b.entity, 0xF1000001u);
  // Weights 1, 1, 2 on half width 6: the last walking lane's centre is 4.5, to the left.
  for (const auto& p : b.route) EXPECT_FLOAT_EQ(p[2], 4.5f);
}

TEST(PathWalkers, RoadsAndZonesThatPlaceNoOne) {
  struct Case {
    const char* what;
    // Each change spoils one condition of a town that would otherwise get two walkers on its road
    // of length 200.
    void (*change)(Town&);
  };
  const Case cases[] = {
      {"traffic lanes only", [](Town& t) { t.world.roads[0].lane->pairs = {{{0, 1.0f}, {0, 1.0f}, {3, 0}, {3, 0}}}; }},
      {"no lane record", [](Town& t) { t.world.roads[0].lane.reset(); }},
      {"no zone", [](Town& t) { t.world.traffic_zones.clear(); }},
      {"walkers word 0", [](Town& t) { t.world.traffic_zones[0].properties[1] = 0; }},
      {"list key 0", [](Town& t) { t.world.traffic_zones[0].properties[3] = 0; }},
      {"no humans", [](Town& t) { t.world.traffic_zones[0].properties[3] = 0x66; }},
      {"unknown list", [](Town& t) { t.world.traffic_zones[0].properties[3] = 0x77; }},
      {"an infinite point", [](Town& t) { t.world.roads[0].points.push_back({std::numeric_limits<float>::infinity(), 0, 0}); }},
  };
  for (const auto& c : cases) {
    Town town;
    town.add_road(200);
    c.change(town);
    build_path_walkers(town.world);
    EXPECT_TRUE(town.world.walkers.empty()) << c.what;
  }
}

}  // namespace
