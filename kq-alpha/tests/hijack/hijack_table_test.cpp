/*
 * Checks the table of hijackable vehicle models and the search that uses it. build_hijack_table()
 * turns the world's entrance lists into rows keyed by model; crewman_name() and vehicle_matches()
 * decide whether a vehicle in play qualifies; find_hijack_entry() applies such rules to a scene,
 * picks the nearest vehicle left and puts her beside it.
 */
#include "kq-alpha/hijack/hijack_table.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/hijack/hijack_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::hijack {
namespace {

using testing::HijackScene;
using testing::kCarModel;

// Class 0x90 is added first, but 0x20 has the lower id and wins the shared model. The two
// entrances are its own; the loser's is not merged in. 0x30 has no model and 0x40 no name, so
// neither gets a row.
TEST(HijackTable, ClassesWithAModelInIdOrderFirstKeepsTheRow) {
  engine::WorldTables t;
  testing::name_class(t, 0x90, "Late Car", kCarModel);
  testing::name_class(t, 0x20, "Early Car", kCarModel);
  testing::name_class(t, 0x30, "Prop Class", std::nullopt);
  t.vehicle_entrances[0x90] = {testing::entrance(1, 0)};
  t.vehicle_entrances[0x20] = {testing::entrance(2, 0), testing::entrance(3, 1)};
  t.vehicle_entrances[0x30] = {testing::entrance(4, 0)};
  t.vehicle_entrances[0x40] = {testing::entrance(5, 0)};  // no name at all
  const HijackTable table = build_hijack_table(t);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.at(kCarModel).class_name, "Early Car");
  EXPECT_EQ(table.at(kCarModel).entrances.size(), 2u);
}

TEST(HijackTable, CrewmanAndFilter) {
  using Seats = std::vector<std::pair<std::string, std::string>>;
  traffic::VehicleInPlay v;
  // The driver is found by seat, not by position in the list. Without one the fallback name is
  // used, and without a fallback there is no crewman.
  v.crew = {{"gunner", "A"}, {"Driver", "B"}};
  EXPECT_EQ(crewman_name(v, std::nullopt), "B");
  v.crew = Seats{{"gunner", "A"}, {"passenger", "C"}};
  EXPECT_EQ(crewman_name(v, "Fallback"), "Fallback");
  EXPECT_EQ(crewman_name(v, std::nullopt), std::nullopt);

  // The filter may match the kind or a part of the lower-cased name: "tank" is found in
  // "heavy_tank".
  v.name = "Heavy_Tank";
  v.kind = "helicopter";
  EXPECT_TRUE(vehicle_matches(std::nullopt, v));
  EXPECT_TRUE(vehicle_matches("helicopter", v));
  EXPECT_TRUE(vehicle_matches("tank", v));
  EXPECT_FALSE(vehicle_matches("Tank", v));  // the name is lower-cased, the filter is not
}

TEST(FindHijackEntry, PutsHerBesideTheNearestCandidate) {
  HijackScene s;
  s.car(40, 0, {{"Driver", "Soldier"}});
  s.car(10, 0, {{"gunner", "Soldier"}});  // no crewman: not a candidate
  s.car(20, 0, {{"seat_driver", "Soldier"}});
  s.car(5, 0, {{"Driver", "Soldier"}}, 0, 0x999);  // not hijackable
  s.hero_at(Vec3(0, 0, 0));
  bool follows = false;
  ScopedLogCapture log;
  // The cars at 5 m and 10 m are nearer but ruled out, so the one at 20 m wins over the one at 40
  // m. The result is its index in the scene, 2.
  const auto got = find_hijack_entry(s.scene, follows, Vec3(0, 0, 0), s.state, std::nullopt);
  ASSERT_EQ(got, 2u);
  EXPECT_TRUE(follows);
  const Vec3 at = s.scene.hero->body.position;
  // The box reaches 1 m past the car's centre at 20, so its edge is at 21 and she stands at 22.
  EXPECT_NEAR(at.x, 22, 1e-3f);  // box max x + 1 m
  EXPECT_NEAR(at.z, 0, 1e-3f);
  EXPECT_FALSE(s.scene.hero->body.grounded);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                R"(hijack: beside the civ_car (Car), crew [("seat_driver", "Soldier")])"}));
}

TEST(FindHijackEntry, NoPointWithoutASoundBox) {
  HijackScene s;
  // This car is the only candidate, so a box that can't be used means no entry at all, and she
  // must stay where she was.
  s.car(20, 0, {{"Driver", "Soldier"}}).model_box.min[2] = std::nanf("");
  s.hero_at(Vec3(0, 0, 0));
  bool follows = true;
  EXPECT_EQ(find_hijack_entry(s.scene, follows, Vec3(0, 0, 0), s.state, std::nullopt),
            std::nullopt);
  s.scene.vehicles[0].model_box.min[2] = 3;  // min above max
  EXPECT_EQ(find_hijack_entry(s.scene, follows, Vec3(0, 0, 0), s.state, std::nullopt),
            std::nullopt);
  EXPECT_EQ(s.scene.hero->body.position, Vec3(0, 0, 0));
}

}  // namespace
}  // namespace kq::alpha::hijack
