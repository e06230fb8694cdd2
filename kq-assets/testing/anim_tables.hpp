#pragma once
// The vehicle animation tables written in code: the stance table (stance and action, with their
// qualifiers, to a handle) and the seat table (handle, vehicle and seat to a clip), each a blank
// first row and then the rows given.
#include <cstdint>
#include <utility>
#include <vector>

#include "kq-assets/testing/typed_table_builder.hpp"

namespace kq::assets::testing {

inline std::vector<TableBuilder::Column> stance_columns() {
  return {{"Stance", 5},          {"Action", 5},          {"AimState", 5},
          {"Tandem", 5},          {"Seat", 5},            {"Target", 5},
          {"ActionDirection", 5}, {"DamageDirection", 5}, {"AnimationHandles", 5}};
}

inline std::vector<TableBuilder::Column> seat_columns() {
  return {{"Handle", 5},    {"VehicleClass", 5},          {"VehicleName", 5},         {"SeatName", 5},
          {"MountedEquipmentClass", 5}, {"MountedEquipmentName", 5}, {"Animation", 5}};
}

inline std::vector<std::uint8_t> anim_table_bytes(std::vector<TableBuilder::Column> columns,
                                                  const std::vector<std::vector<std::uint32_t>>& rows) {
  TableBuilder b;
  b.columns = std::move(columns);
  b.rows.push_back(std::vector<std::uint32_t>(b.columns.size(), 0));
  b.rows.insert(b.rows.end(), rows.begin(), rows.end());
  return b.build();
}

}  // namespace kq::assets::testing
