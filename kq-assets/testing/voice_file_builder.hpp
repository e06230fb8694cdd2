#pragma once
// Builds the "data" section of sound definition files for tests: the header, the entries'
// bytes, their offset table and the index region, each placed as the reader finds them.
#include <cstdint>
#include <vector>

namespace kq::assets::testing {

// A data section: header (format 29, the file id, the entry count), entry bytes from `base`,
// the offset table, then `region` as the index region ending at `index_end`. Wrap it with
// `bank_file` (sound_bank_builder.hpp) for a whole file.
std::vector<std::uint8_t> voice_definitions_data(std::uint32_t file_id,
                                                 const std::vector<std::vector<std::uint8_t>>& entries,
                                                 const std::vector<std::uint8_t>& region,
                                                 std::uint32_t base = 32,
                                                 std::uint32_t index_end = 0xFFFFFFFF);

}  // namespace kq::assets::testing
