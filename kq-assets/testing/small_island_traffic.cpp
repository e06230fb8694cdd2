#include "kq-assets/testing/small_island_traffic.hpp"

#include "kq-assets/table/typed_table.hpp"
#include "kq-assets/testing/anim_tables.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"

namespace kq::assets::testing {

namespace {

using namespace small_island;

constexpr NameHash kAnimationTableType = hash_name("animationtable");
constexpr NameHash kStanceTableKey = 0x6802c321;  // the vehicle animation table
constexpr NameHash kSeatTableKey = 0x182624e1;    // its seat table
constexpr NameHash kCarClass = hash_name("CarClass");
constexpr NameHash kSitHandle = hash_name("SitIdle");
constexpr NameHash kSeatDriver = hash_name("seat_driver");
constexpr NameHash kSeatFrontRight = hash_name("seat_front_right");
// Nodes of the car's model the seats sit at: its body, 0.9 m up, and the front wheel on +x.
constexpr NameHash kDriverHardpoint = 0xB0D8;
constexpr NameHash kRiderHardpoint = 0x2002;

ComponentSpec named(std::string name, std::vector<FieldSpec> fields = {}) {
  ComponentSpec c;
  c.name = std::move(name);
  c.fields = std::move(fields);
  return c;
}

FieldSpec at(NameHash name, std::uint16_t offset) { return field_at(name, offset); }
FieldSpec at(std::string_view name, std::uint16_t offset) { return at(hash_name(name), offset); }

constexpr NameHash kCrewmanLoopHandle = hash_name("CrewmanSitLoop");

// Sitting in the car's seats plays her standing clip: in the vehicle, idle, any seat; with the
// crewman's loop, its action in the vehicle plays that clip.
std::vector<BlockEntry> seat_tables(bool sitting, bool crewman_loop) {
  constexpr std::uint32_t W = kWildcardHash;
  std::vector<std::vector<std::uint32_t>> stance_rows, seat_rows;
  if (sitting) {
    stance_rows.push_back({hash_name("InVehicle"), hash_name("Idle"), W, W, W, W, W, W, kSitHandle});
    seat_rows.push_back({kSitHandle, kCarClass, W, W, W, W, kHeroIdle});
  }
  if (crewman_loop) {
    stance_rows.push_back(
        {hash_name("InVehicle"), hash_name(kCrewmanLoopAction), W, W, W, W, W, W, kCrewmanLoopHandle});
    seat_rows.push_back({kCrewmanLoopHandle, kCarClass, W, W, W, W, kCrewmanLoop});
  }
  return {BlockEntry{kStanceTableKey, kAnimationTableType, 0, anim_table_bytes(stance_columns(), stance_rows)},
          BlockEntry{kSeatTableKey, kAnimationTableType, 0, anim_table_bytes(seat_columns(), seat_rows)}};
}

// The seat tables' block is named as the hijack data loader looks for them.
void add_seat_table_block(WadBuilder& wad, bool sitting, bool crewman_loop) {
  const auto tables =
      wad.add_block(block_spec("data\\anims\\hijack_car_seats.block", seat_tables(sitting, crewman_loop)));
  const std::uint32_t type = wad.type_index("animationtable");
  wad.assets.push_back({kStanceTableKey, type, tables});
  wad.assets.push_back({kSeatTableKey, type, tables});
}

// The second road's points: along +z at x = 380, 38 m apart, so that every point but the
// last lies 140 to 320 m from her start.
std::vector<std::array<float, 3>> hill_road_points() {
  std::vector<std::array<float, 3>> out;
  for (int k = 0; k <= 10; ++k) out.push_back({380, 0, 38.0f * static_cast<float>(k)});
  return out;
}

// The second road and the zone that wants three of the car traffic's list around her start.
void add_road_traffic(ComponentSpec& transform, ComponentSpec& names,
                      std::vector<ComponentSpec>& components) {
  transform.transform_row(kHillRoad, {0, 0, 0}, {0, 0, 0, 1}, kCoastRoad);
  transform.transform_row(kTrafficZone, {0, 0, 0}, {0, 0, 0, 1});
  names.name_row(kHillRoad, "Hill Road").name_row(kTrafficZone, "Traffic Zone");
  auto road = named("Road");
  road.row(kHillRoad, ByteWriter()
                          .u32(hash_name("hill_road_path"))
                          .u32(hash_name("Coast Road"))
                          .zeros(8)
                          .f32(374).f32(-1).f32(-6).f32(386).f32(1).f32(386)
                          .take());
  // Words: vehicles wanted, walkers, the vehicles' list, the people's list; then its priority
  // (over the harbour zone's 1) and faction.
  auto density = named("PopulationDensity",
                       {at(0x263C1369u, 0), at(0xC63C9ABCu, 4), at(0x77E838E4u, 8),
                        at(0xAFB45FD9u, 12), at("Priority", 16), at("faction", 20)});
  density.row(kTrafficZone, u32_words({3, 0, kCarList, 0, 2, 2}));
  auto line = named("LineRegion");
  line.row_u32(kTrafficZone, hash_name("traffic_zone"));
  components.insert(components.end(), {road, density, line});
}

// The spawner 30 m past the usual spawn, its route three points along +x; 60 m reach, a
// vehicle every 30 s.
std::vector<std::uint8_t> spawner_layer(bool road_traffic) {
  ComponentDbSpec db;
  auto transform = named("Transform");
  transform.transform_row(kCarSpawner, {190, 0, 230}, {0, 0, 0, 1});
  auto names = named("Name");
  names.name_row(kCarSpawner, "Car Spawner");
  auto spawner = named("PopulationSimpleSpawner");
  spawner.row(kCarSpawner, ByteWriter()
                               .zeros(44)
                               .u32(kCarList)
                               .zeros(4)
                               .f32(30)
                               .zeros(4)
                               .f32(60)
                               .zeros(20)
                               .u32(1)
                               .take());
  auto path = named("Path");
  path.row_u32(kCarSpawner, hash_name("car_traffic_path"));
  std::vector<ComponentSpec> more;
  if (road_traffic) add_road_traffic(transform, names, more);
  db.components = {transform, names, spawner, path};
  db.components.insert(db.components.end(), more.begin(), more.end());
  return build_component_db(db);
}

}  // namespace

std::vector<ComponentSpec> add_car_traffic_templates(const CarTrafficRows& rows) {
  rows.names.name_row(kCarRider, "civ_rider").name_row(kCarList, "Car Traffic");
  rows.models.row_u32(kCarRider, kHeroModel);
  rows.human.row(kCarRider, u32_words({0, 0, 0}));
  rows.car.row_u32(kCar, 0);
  rows.people.row(kCarList, ByteWriter().u32(kCar).f32(1.0f).take());
  auto riders = named("Rider");
  riders.row(kCar, u32_words({kSeatDriver, kCarDriver})).row(kCar, u32_words({kSeatFrontRight, kCarRider}));
  auto set = crewman_loop_set();
  auto seats = named("SeatLink", {at("Name", 0), at("Hardpoint", 4)});
  seats.row(kCar, u32_words({kSeatDriver, kDriverHardpoint}))
      .row(kCar, u32_words({kSeatFrontRight, kRiderHardpoint}));
  return {riders, set, seats};
}

void add_crewed_car_template(const CarTrafficRows& rows, ComponentSpec& riders) {
  rows.names.name_row(kCrewedCar, kCrewedCarName);
  rows.models.row_u32(kCrewedCar, kCarModel);
  rows.car.row_u32(kCrewedCar, 0);
  riders.row(kCrewedCar, u32_words({kSeatDriver, kCarDriver}))
      .row(kCrewedCar, u32_words({kSeatFrontRight, kCarRider}));
}

ComponentSpec crewman_loop_set() {
  auto set = named("VehicleAnimationSet", {at("VehicleClass", 0), at("VehicleName", 4)});
  set.row(kCar, u32_words({kCarClass, 0}));
  return set;
}

void add_seat_tables(WadBuilder& wad, bool sitting, bool crewman_loop) {
  add_seat_table_block(wad, sitting, crewman_loop);
}

// The clip's block is named after it, as the archive's paths name the clips they hold.
void add_crewman_loop_clip(WadBuilder& wad, std::vector<std::uint8_t> clip) {
  const auto block = wad.add_block(
      block_spec("data\\anims\\crewman_sit_loop.block",
                 {BlockEntry{kCrewmanLoop, hash_name("animation"), 0, std::move(clip)}}));
  wad.assets.push_back({kCrewmanLoop, wad.type_index("animation"), block});
}

void add_car_traffic_blocks(WadBuilder& wad, bool road_traffic, bool crewman_loop) {
  const NameHash layer = hash_name("car_traffic");
  const auto layer_block =
      wad.add_block(block_spec("data\\layers_static\\car_traffic.block",
                               {BlockEntry{layer, hash_name("Layer"), 0, spawner_layer(road_traffic)}}));
  wad.assets.push_back({layer, wad.type_index("Layer"), layer_block});
  wad.add_asset("car_traffic_path", "Path", path_asset({{0, 0, 0}, {30, 0, 0}, {60, 0, 0}}));
  if (road_traffic) {
    wad.add_asset("hill_road_path", "Path", path_asset(hill_road_points()));
    wad.add_asset("traffic_zone", "LineRegion",
                  outline_asset({{100, -20}, {420, -20}, {420, 400}, {100, 400}}));
  }
  add_seat_table_block(wad, true, crewman_loop);
}

}  // namespace kq::assets::testing
