#include "kq-alpha/game/candidate_models.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::traffic {
namespace {

// The catalogue's vehicles as its scan labels them: the texture name up to the kind and one
// further part.
const std::vector<catalogue::Vehicle> kCatalogue = {
    {"car", "civ_veh_car", 0x11},
    {"truck", "vz_veh_truck", 0x12},
    {"car", "pmc_veh_car", 0x13},
    {"tank", "vz_veh_tank_t72", 0x14},
    {"helicopter", "global_veh_helicopter", 0x15},
    {"boat", "vz_veh_boat", 0x16},
    {"car", "vz_veh_car", 0x17},
    {"apc", "global_veh_apc", 0x18},
};

engine::WorldTables name_table() {
  engine::WorldTables t;
  engine::NameEntry car;  // a template the world knows as a car, with its model
  car.model_present = 1;
  car.model_key = 0x77;
  car.vehicle_kind = 0;
  t.entry_by_name["civ_veh_car"] = car;
  engine::NameEntry person;  // no vehicle
  person.model_present = 1;
  person.model_key = 0x78;
  person.vehicle_kind = engine::kNoVehicleKind;
  t.entry_by_name["villager"] = person;
  engine::NameEntry boat;  // a boat without a model: nothing to load
  boat.vehicle_kind = 2;
  t.entry_by_name["fishing boat"] = boat;
  return t;
}

TEST(CandidateModels, ForANameAgainstTheNameTableAndTheCatalogue) {
  using List = std::vector<scene::VehicleCandidate>;
  const struct Case {
    std::string name;
    List want;
  } cases[] = {
      // Known to the name table as a car: that single entry, whatever the catalogue holds.
      {"civ_veh_car 0x2a", {{"car", "civ_veh_car", 0x77}}},
      {"Villager", {}},
      {"Fishing Boat", {}},
      // The words: every road kind whose last piece is a word, the faction's first, in the
      // catalogue's order.
      {"Civilian Car",
       {{"car", "vz_veh_car", 0x17}, {"car", "civ_veh_car", 0x11}, {"car", "pmc_veh_car", 0x13}}},
      {"Civilian Car (CIV)",
       {{"car", "civ_veh_car", 0x11}, {"car", "pmc_veh_car", 0x13}, {"car", "vz_veh_car", 0x17}}},
      {"Army Truck (PMC)", {{"truck", "vz_veh_truck", 0x12}}},
      {"Tank T72", {{"tank", "vz_veh_tank_t72", 0x14}}},
      // A global template of a kind the search passes over, and one it takes.
      {"Helicopter", {}},
      {"Global APC", {{"apc", "global_veh_apc", 0x18}}},
      {"Patrol Boat", {}},
      // No vehicle: a ruin, a wreck, a leading underscore, nothing matching.
      {"Ruined Car", {}},
      {"Car WRECK", {}},
      {"_Car", {}},
      {"Lighthouse", {}},
      {"", {}},
  };
  const engine::WorldTables names = name_table();
  for (const Case& c : cases)
    EXPECT_EQ(candidate_models_for_name(c.name, names, kCatalogue), c.want) << c.name;
}

TEST(CandidateModels, TheSceneAnswersOnceTheWorldAndTheCatalogueAreThere) {
  render::RecordingGpu gpu;
  scene::SceneState scene = scene::new_scene_state(gpu).value();
  scene.catalogue_tables = scene::CatalogueLists{kCatalogue, {}, {}};
  EXPECT_FALSE(scene_candidate_models(scene));  // no world yet
  auto world = std::make_shared<engine::World>();
  world->tables = name_table();
  engine::StreamWorld stream;
  stream.world = world;
  scene.stream_world = std::move(stream);
  scene.catalogue_tables.reset();
  EXPECT_FALSE(scene_candidate_models(scene));  // the catalogue's lists not come yet
  scene.catalogue_tables = scene::CatalogueLists{kCatalogue, {}, {}};
  const auto models = scene_candidate_models(scene);
  ASSERT_TRUE(models);
  EXPECT_EQ((*models)("civ_veh_car"),
            (std::vector<scene::VehicleCandidate>{{"car", "civ_veh_car", 0x77}}));
  EXPECT_EQ((*models)("Tank T72"),
            (std::vector<scene::VehicleCandidate>{{"tank", "vz_veh_tank_t72", 0x14}}));
}

}  // namespace
}  // namespace kq::alpha::traffic
