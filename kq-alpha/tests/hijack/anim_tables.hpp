#pragma once
// The vehicle animation tables of the hijack tests, written in code: a blank first row, then
// the rows given.
#include <cstdint>
#include <utility>
#include <vector>

#include "kq-assets/table/typed_table.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"

namespace kq::alpha::hijack::testing {

inline assets::TypedTable anim_table(std::vector<assets::testing::TableBuilder::Column> columns,
                                     const std::vector<std::vector<std::uint32_t>>& rows) {
  assets::testing::TableBuilder b;
  b.columns = std::move(columns);
  b.rows.push_back(std::vector<std::uint32_t>(b.columns.size(), 0));
  b.rows.insert(b.rows.end(), rows.begin(), rows.end());
  return *assets::read_typed_table(b.build());
}

// The stance table's columns: stance and action (and their qualifiers) to a handle.
inline std::vector<assets::testing::TableBuilder::Column> stance_columns() {
  return {{"Stance", 5},
          {"Action", 5},
          {"AimState", 5},
          {"Tandem", 5},
          {"Seat", 5},
          {"Target", 5},
          {"ActionDirection", 5},
          {"DamageDirection", 5},
          {"AnimationHandles", 5}};
}

// The stance table and the seat table (handle, vehicle and seat to a clip), with the rows given.
inline assets::TypedTable stance_table(const std::vector<std::vector<std::uint32_t>>& rows) {
  return anim_table(stance_columns(), rows);
}
inline assets::TypedTable seat_table(const std::vector<std::vector<std::uint32_t>>& rows) {
  return anim_table({{"Handle", 5},
                     {"VehicleClass", 5},
                     {"VehicleName", 5},
                     {"SeatName", 5},
                     {"MountedEquipmentClass", 5},
                     {"MountedEquipmentName", 5},
                     {"Animation", 5}},
                    rows);
}

}  // namespace kq::alpha::hijack::testing
