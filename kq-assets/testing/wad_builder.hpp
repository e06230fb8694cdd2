#pragma once
// Builds WAD archives for tests: the 72-byte header, the type, INDX, CSUM, ASET and PTHS
// tables, and blocks of whole 32 KiB sectors, each an sges container of a block directory.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/sges_builder.hpp"

namespace kq::assets::testing {

inline constexpr std::uint32_t kWadSector = 32768;
inline constexpr std::uint16_t kNoBlock = 0xFFFF;

// Byte offsets inside the header, for corrupting a built archive.
inline constexpr std::size_t kWadVersionAt = 4;
// Section record i (INDX, DATA, CSUM, ASET, PTHS) starts at 12 + 12 i: tag, offset, count.
constexpr std::size_t wad_section_at(int i) { return 12 + 12 * static_cast<std::size_t>(i); }

struct WadBlockSpec {
  std::string path;
  std::vector<BlockEntry> entries;
  SgesOptions sges;
  // The container's bytes as given, instead of one built from `entries`.
  std::optional<std::vector<std::uint8_t>> container;
  // The INDX entry's sector count, when not the container's length in whole sectors.
  std::optional<std::uint16_t> sector_count;
  std::array<std::uint16_t, 3> kept{};  // the entry's three uninterpreted u16
};

struct WadAssetSpec {
  NameHash name = 0;
  std::uint32_t type_index = 0;
  std::uint16_t primary = 0;
  std::array<std::uint16_t, 3> further{kNoBlock, kNoBlock, kNoBlock};
};

// A block of these entries at this path, the rest as the defaults.
WadBlockSpec block_spec(std::string path, std::vector<BlockEntry> entries);

class WadBuilder {
 public:
  std::vector<std::uint32_t> types;
  std::vector<WadBlockSpec> blocks;
  std::vector<WadAssetSpec> assets;
  std::uint32_t header_u32 = 0;  // the header's uninterpreted value at offset 8

  // Adds a block and returns its index.
  std::uint16_t add_block(WadBlockSpec block);
  // The index of a type in the type table (holding the type name's hash), added if new.
  std::uint32_t type_index(std::string_view type_name);
  // An asset in a block of its own: the block's path is the name, its directory holds the
  // bytes as variant 0 under the name's and the type's hashes. Returns the block index.
  std::uint16_t add_asset(std::string_view name, std::string_view type_name,
                          std::vector<std::uint8_t> bytes, const SgesOptions& sges = {});
  // The same in a block at `path`, under a name hash that need not be the path's.
  std::uint16_t add_asset(std::string path, NameHash name, std::string_view type_name,
                          std::vector<std::uint8_t> bytes);

  // The archive file. Blocks start at the first sector after the tables, in block order.
  std::vector<std::uint8_t> build() const;
};

}  // namespace kq::assets::testing
