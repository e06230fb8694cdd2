#include "kq-assets/testing/island_boat.hpp"

#include "kq-assets/testing/small_island.hpp"

namespace kq::assets::testing {

ComponentSpec add_boat_template(ComponentSpec& names, ComponentSpec& models) {
  using namespace small_island;
  names.name_row(kPatrolBoat, kPatrolBoatName);
  models.row_u32(kPatrolBoat, kBoatModel);
  // A row without fields: the physics takes its own boat tuning and top speed.
  ComponentSpec boat;
  boat.name = "_BoatPhysics";
  boat.row_u32(kPatrolBoat, 0);
  return boat;
}

}  // namespace kq::assets::testing
