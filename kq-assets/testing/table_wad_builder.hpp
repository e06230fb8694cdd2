#pragma once
// String tables and archives of loose members, as the fixtures that stand in for the game's
// front-end and loading archives write them.
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kq::assets::testing {

// A string table's KEYS and STRS: each key with the offset of its text, the texts in UTF-16
// with a terminating zero.
std::vector<std::uint8_t> build_string_table(const std::vector<std::pair<std::uint32_t, std::u16string>>& texts);

// A WAD whose blocks each hold one member (name, raw type hash, bytes), each listed in the asset
// table under its name.
std::vector<std::uint8_t> build_wad_one_block_each(
    const std::vector<std::tuple<std::string, std::uint32_t, std::vector<std::uint8_t>>>& members);

}  // namespace kq::assets::testing
