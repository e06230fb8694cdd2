/*
 * Supplies the rows of a boat template, which extend a database the caller is building, and a
 * separate, complete database for a layer with one crate. In both, rows of different components
 * belong together by sharing an object id.
 */
#include "kq-assets/testing/island_boat.hpp"

#include "kq-assets/testing/island_fights.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace kq::assets::testing {

ComponentSpec add_boat_template(ComponentSpec& names, ComponentSpec& models) {
  using namespace small_island;
  names.name_row(kPatrolBoat, kPatrolBoatName);
  models.row_u32(kPatrolBoat, kBoatModel);
  // A row without fields: the physics takes its own boat tuning and top speed.
  ComponentSpec boat;
  boat.name = "_BoatPhysics";
  // With no fields declared, no name refers to this zero word.
  boat.row_u32(kPatrolBoat, 0);
  return boat;
}

std::vector<std::uint8_t> lookout_layer() {
  using namespace small_island;
  ComponentSpec transform;
  transform.name = "Transform";
  transform.transform_row(kLookoutCrate, kLookoutCrateAt, {0, 0, 0, 1}, kGateCrateModel);
  ComponentSpec models;
  models.name = "ModelName";
  // The same id as in the transform and name rows, which is what joins the three.
  models.row_u32(kLookoutCrate, kGateCrateModel);
  ComponentSpec names;
  names.name = "Name";
  names.name_row(kLookoutCrate, "Lookout Crate");
  ComponentDbSpec db;
  db.components = {transform, models, names};
  return build_component_db(db);
}

}  // namespace kq::assets::testing
