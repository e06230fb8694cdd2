#pragma once
// Builds typed table files for tests: columns with their kind codes, rows of cells and the
// list store, written as the INFO, TYPE, VALU and ASTO sections of a UCFX file.
#include <cstdint>
#include <string>
#include <vector>

namespace kq::assets::testing {

struct TableBuilder {
  struct Column {
    std::string name;
    std::uint16_t code;
  };
  std::vector<Column> columns;
  std::vector<std::vector<std::uint32_t>> rows;  // each as long as `columns`
  std::vector<std::uint32_t> store;              // ASTO words after the dropped first word

  // Appends a list to the store and gives the index a list cell holds for it.
  std::uint32_t add_list(const std::vector<std::uint32_t>& items);
  std::vector<std::uint8_t> build() const;
};

// The character animation table's columns: the handle, gender, character and the two
// equipment pairs a row matches on, then its clip list.
inline std::vector<TableBuilder::Column> character_animation_columns(
    std::uint16_t animation_code = 8) {
  return {{"Handle", 5},
          {"Gender", 5},
          {"CharacterName", 5},
          {"PrimaryEquipmentClass", 5},
          {"PrimaryEquipmentName", 5},
          {"InUseEquipmentClass", 5},
          {"InUseEquipmentName", 5},
          {"Animation", animation_code}};
}

}  // namespace kq::assets::testing
