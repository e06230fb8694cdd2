#include "kq-alpha/mission/vehicle_templates.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-alpha/tests/mission/fake_mission_world.hpp"

namespace kq::alpha::mission {
namespace {

const std::vector<VehicleTemplateEntry> kList = {
    {"car", "vz_jeep2", 1},    {"car", "pmc_jeep", 2},        {"car", "vz_car2", 3},
    {"car", "vz_jeeps", 4},    {"plane", "global_jeep", 5},   {"boat", "global_jeepboat", 6},
    {"apc", "global_jeep", 7}, {"helicopter", "pmc_jeep", 8},
};

std::vector<std::uint32_t> entities(const std::vector<VehicleTemplateEntry>& list) {
  std::vector<std::uint32_t> out;
  for (const auto& e : list) out.push_back(e.entity);
  return out;
}

TEST(VehicleTemplates, WordSearchAndFactionOrder) {
  const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> cases = {
      {"Jeep", {2, 7}},              // "jeep" is no stem: the last piece must be "jeep"
      {"Jeep2 0x1f", {1, 4, 2, 7}},  // jeep2's stem jeep starts jeep2, jeeps, jeep; vz_ first
      {"Car2", {3}},                 // car2's stem is too short: only the piece car2
      {"Jeep (PMC)", {2, 7}},        // pmc_ first; the token is no word
      {"Jeep (VZ) (PMC)", {2, 7}},   // (vz) wins, and no vz_ template is called jeep
      {"Ruined Jeep", {}},
      {"Tank WRECK", {}},
      {"_Jeep", {}},
      {" 0x12", {}},
      {"", {}},
      {"JP", {}},
      {"Big)Jeep(x", {}},  // a closing bracket first: the depth goes below zero
  };
  for (const auto& [name, want] : cases)
    EXPECT_EQ(entities(vehicle_templates_for_name(name, empty_world_tables(), kList)), want)
        << name;
}

TEST(VehicleTemplates, TheNameTableAnswersFirst) {
  engine::WorldTables t;
  engine::NameEntry tank;
  tank.model_present = 1;
  tank.model_key = 0x99;
  tank.vehicle_kind = 1;
  t.entry_by_name["heavy tank"] = tank;
  engine::NameEntry none;
  none.vehicle_kind = engine::kNoVehicleKind;
  t.entry_by_name["jeep"] = none;
  EXPECT_EQ(vehicle_templates_for_name("_Heavy Tank 12", t, kList),
            (std::vector<VehicleTemplateEntry>{{"tank", "Heavy Tank", 0x99}}));
  EXPECT_TRUE(vehicle_templates_for_name("Jeep", t, kList).empty());
}

TEST(VehicleTemplates, ObjectLookupFallsBackToTheEntityName) {
  testing::FakeMissionWorld world;
  EXPECT_TRUE(object_faction_or_template("Jeep", 5, world).empty());  // no template list yet
  world.templates = kList;
  world.world_tables.emplace();
  world.world_tables->name_by_id[5] = "Jeep2";
  EXPECT_EQ(entities(object_faction_or_template("Crate 3", 5, world)),
            (std::vector<std::uint32_t>{1, 4, 2, 7}));
  EXPECT_EQ(entities(object_faction_or_template("Crate 3", 6, world)),
            std::vector<std::uint32_t>{});
}

}  // namespace
}  // namespace kq::alpha::mission
