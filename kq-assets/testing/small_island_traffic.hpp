#pragma once
// The small island's car traffic (`SmallIslandOptions::car_traffic`), kept apart from the rest
// of the island: what it adds to the global database, and its own blocks.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

// The global database's components the car traffic adds rows to.
struct CarTrafficRows {
  ComponentSpec& names;
  ComponentSpec& models;
  ComponentSpec& human;
  ComponentSpec& car;
  ComponentSpec& people;
};

// The car template becomes a car with a crew of two and seats to draw them in, its rider
// template is added and a population list names the car; the components the island has no
// rows of otherwise come back to be added to the database.
std::vector<ComponentSpec> add_car_traffic_templates(const CarTrafficRows& rows);

// The crewed car (SmallIslandOptions::crewed_car): its name, the car's model and a car physics
// row, and its riders' rows in `riders` (the car traffic's "Rider" component).
void add_crewed_car_template(const CarTrafficRows& rows, ComponentSpec& riders);

// The spawner's static layer, its path and the seats' animation tables; with `road_traffic`
// the layer also holds the second road and the traffic zone, with `crewman_loop` the tables
// hold the crewman's loop too (`SmallIslandOptions`).
void add_car_traffic_blocks(WadBuilder& wad, bool road_traffic, bool crewman_loop);

// The crewman's loop: the car's animation set row (the car traffic adds it itself), the seats'
// animation tables (`sitting`: with the car traffic's row) and the clip in a block of its own.
ComponentSpec crewman_loop_set();
void add_seat_tables(WadBuilder& wad, bool sitting, bool crewman_loop);
void add_crewman_loop_clip(WadBuilder& wad, std::vector<std::uint8_t> clip);

// A Path asset of these points (the island's own form).
std::vector<std::uint8_t> path_asset(const std::vector<std::array<float, 3>>& points);
// A LineRegion asset of this (x, z) outline.
std::vector<std::uint8_t> outline_asset(const std::vector<std::array<float, 2>>& points);

}  // namespace kq::assets::testing
