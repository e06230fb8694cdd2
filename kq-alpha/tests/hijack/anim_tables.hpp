#pragma once
// The vehicle animation tables of the hijack tests, written in code: a blank first row, then
// the rows given.
#include <cstdint>
#include <utility>
#include <vector>

#include "kq-assets/table/typed_table.hpp"
#include "kq-assets/testing/anim_tables.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"

namespace kq::alpha::hijack::testing {

using assets::testing::seat_columns;
using assets::testing::stance_columns;

inline assets::TypedTable anim_table(std::vector<assets::testing::TableBuilder::Column> columns,
                                     const std::vector<std::vector<std::uint32_t>>& rows) {
  return *assets::read_typed_table(assets::testing::anim_table_bytes(std::move(columns), rows));
}

// The stance table and the seat table, with the rows given.
inline assets::TypedTable stance_table(const std::vector<std::vector<std::uint32_t>>& rows) {
  return anim_table(assets::testing::stance_columns(), rows);
}
inline assets::TypedTable seat_table(const std::vector<std::vector<std::uint32_t>>& rows) {
  return anim_table(assets::testing::seat_columns(), rows);
}

}  // namespace kq::alpha::hijack::testing
