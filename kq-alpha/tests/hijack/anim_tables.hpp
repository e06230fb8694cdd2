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

}  // namespace kq::alpha::hijack::testing
