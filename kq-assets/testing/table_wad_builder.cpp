/*
 * Writes string tables and one-block-per-member archives as bytes. The two builders are
 * independent: the first pairs keys with text offsets, the second gathers types, blocks and asset
 * rows in a `WadBuilder` before building it.
 */
#include "kq-assets/testing/table_wad_builder.hpp"

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

std::vector<std::uint8_t> build_string_table(const std::vector<std::pair<std::uint32_t, std::u16string>>& texts) {
  ByteWriter keys, strs;
  keys.u32(static_cast<std::uint32_t>(texts.size()));
  strs.u32(0);
  std::uint32_t at = 0;
  for (const auto& [key, text] : texts) {
    keys.u32(key).u32(at);
    for (char16_t c : text) strs.u16(c);
    strs.u16(0);
    // Offsets are in bytes and don't count the leading zero word of STRS: a one-letter text at 0
    // takes 4 bytes with its terminator, so the next is at 4.
    at += static_cast<std::uint32_t>(text.size() + 1) * 2;
  }
  return build_ucfx({ucfx_leaf("KEYS", keys.take()), ucfx_leaf("STRS", strs.take())});
}

std::vector<std::uint8_t> build_wad_one_block_each(
    const std::vector<std::tuple<std::string, std::uint32_t, std::vector<std::uint8_t>>>& members) {
  WadBuilder wad;
  for (const auto& [name, type, bytes] : members) {
    // The index is taken before the push, so it points at the type just added; two members of one
    // type get a type row each.
    const auto t = static_cast<std::uint32_t>(wad.types.size());
    wad.types.push_back(type);
    const std::uint16_t block = wad.add_block(block_spec(name, {BlockEntry{hash_name(name), type, 0, bytes}}));
    wad.assets.push_back({hash_name(name), t, block});
  }
  return wad.build();
}

}  // namespace kq::assets::testing
