/*
 * Lays out a typed table as four UCFX leaf sections, with cells written row by row as 32-bit
 * words.
 */
#include "kq-assets/testing/typed_table_builder.hpp"

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

std::uint32_t TableBuilder::add_list(const std::vector<std::uint32_t>& items) {
  // Taken before the count word goes in, so the index points at the count: on an empty store {7,
  // 9} gives 0 and stores 2, 7, 9, and the next list gets 3.
  const auto index = static_cast<std::uint32_t>(store.size());
  store.push_back(static_cast<std::uint32_t>(items.size()));
  store.insert(store.end(), items.begin(), items.end());
  return index;
}

std::vector<std::uint8_t> TableBuilder::build() const {
  ByteWriter info;
  info.u16(1).u16(static_cast<std::uint16_t>(columns.size()))
      .u16(static_cast<std::uint16_t>(rows.size()));
  ByteWriter type;
  for (const auto& c : columns) type.cstr(c.name).u16(c.code);
  ByteWriter valu;
  for (const auto& r : rows) {
    for (auto v : r) valu.u32(v);
  }
  ByteWriter asto;
  // This word is not part of `store`, so list index 0 means the second ASTO word.
  asto.u32(0xA5A5A5A5u);
  for (auto v : store) asto.u32(v);
  return build_ucfx({ucfx_leaf("INFO", info.take()), ucfx_leaf("TYPE", type.take()),
                     ucfx_leaf("VALU", valu.take()), ucfx_leaf("ASTO", asto.take())});
}

}  // namespace kq::assets::testing
