/*
 * Collects types, blocks and assets, then lays them out as one archive. Adding an asset puts its
 * bytes in a new block, registers its type and appends a record that refers to both by index.
 * Building works out the table offsets, packs the blocks into containers, writes the header and
 * tables, and then places each container at a sector boundary. Sector positions are computed
 * twice, for the index and for the data, and both loops must advance alike.
 */
#include "kq-assets/testing/wad_builder.hpp"

#include "kq-assets/testing/byte_writer.hpp"

namespace kq::assets::testing {

std::uint16_t WadBuilder::add_block(WadBlockSpec block) {
  blocks.push_back(std::move(block));
  return static_cast<std::uint16_t>(blocks.size() - 1);
}

// Compares hashes, not names, and only appends, so indexes already stored in assets stay valid.
std::uint32_t WadBuilder::type_index(std::string_view type_name) {
  const NameHash h = hash_name(type_name);
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (types[i] == h) return static_cast<std::uint32_t>(i);
  }
  types.push_back(h);
  return static_cast<std::uint32_t>(types.size() - 1);
}

WadBlockSpec block_spec(std::string path, std::vector<BlockEntry> entries) {
  WadBlockSpec b;
  b.path = std::move(path);
  b.entries = std::move(entries);
  return b;
}

std::uint16_t WadBuilder::add_asset(std::string_view name, std::string_view type_name,
                                    std::vector<std::uint8_t> bytes, const SgesOptions& sges) {
  WadBlockSpec b;
  b.path = std::string(name);
  b.entries.push_back(BlockEntry{hash_name(name), hash_name(type_name), 0, std::move(bytes)});
  b.sges = sges;
  const std::uint16_t index = add_block(std::move(b));
  WadAssetSpec a;
  a.name = hash_name(name);
  a.type_index = type_index(type_name);
  a.primary = index;
  assets.push_back(a);
  return index;
}

std::uint16_t WadBuilder::add_asset(std::string path, NameHash name, std::string_view type_name,
                                    std::vector<std::uint8_t> bytes) {
  const std::uint16_t index =
      add_block(block_spec(std::move(path), {BlockEntry{name, hash_name(type_name), 0, std::move(bytes)}}));
  assets.push_back(WadAssetSpec{name, type_index(type_name), index});
  return index;
}

std::vector<std::uint8_t> WadBuilder::build() const {
  const auto n_types = static_cast<std::uint32_t>(types.size());
  const auto n_blocks = static_cast<std::uint32_t>(blocks.size());
  const auto n_assets = static_cast<std::uint32_t>(assets.size());
  // The header is a 12-byte start and five 12-byte section records.
  const std::uint32_t type_at = 72;
  const std::uint32_t indx_at = type_at + 4 * n_types;
  const std::uint32_t csum_at = indx_at + 12 * n_blocks;
  // CSUM is written with no entries, so ASET starts at the same offset.
  const std::uint32_t aset_at = csum_at;
  const std::uint32_t pths_at = aset_at + 16 * n_assets;
  std::uint32_t data_offset = pths_at;
  for (const auto& b : blocks) data_offset += static_cast<std::uint32_t>(b.path.size() + 1);

  // Built before anything is written, because the index entries need the container sizes.
  std::vector<std::vector<std::uint8_t>> containers;
  for (const auto& b : blocks) {
    if (b.container) {
      containers.push_back(*b.container);
    } else {
      auto dir = build_block_directory(b.entries);
      containers.push_back(build_sges(Bytes(dir), b.sges));
    }
  }

  ByteWriter w;
  w.tag("FFCS").u32(2).u32(header_u32);
  w.tag("INDX").u32(indx_at).u32(n_blocks);
  // This record pairs the data offset with the type count; the type table has no record of its own
  // and directly follows the header.
  w.tag("DATA").u32(data_offset).u32(n_types);
  w.tag("CSUM").u32(csum_at).u32(0);
  w.tag("ASET").u32(aset_at).u32(n_assets);
  w.tag("PTHS").u32(pths_at).u32(n_blocks);
  for (auto t : types) w.u32(t);
  std::uint32_t sector = (data_offset + kWadSector - 1) / kWadSector;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto whole = static_cast<std::uint32_t>((containers[i].size() + kWadSector - 1) / kWadSector);
    const std::uint16_t count =
        blocks[i].sector_count ? *blocks[i].sector_count : static_cast<std::uint16_t>(whole);
    w.u32(sector).u16(blocks[i].kept[0]).u16(blocks[i].kept[1]).u16(count).u16(blocks[i].kept[2]);
    // The larger count wins: a 40000-byte container fills 2 sectors, so a given count of 5 moves
    // the next block by 5, and a count of 1 still moves it by 2.
    sector += std::max<std::uint32_t>(whole, count);
  }
  for (const auto& a : assets) {
    w.u32(a.name).u16(a.further[0]).u16(a.further[1]).u16(a.further[2]).u16(a.primary);
    w.u32(a.type_index);
  }
  for (const auto& b : blocks) w.cstr(b.path);
  // The blocks, each in its own run of sectors.
  sector = (data_offset + kWadSector - 1) / kWadSector;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The difference cannot go below zero, because each step forward covers at least the whole
    // container before it.
    w.zeros(static_cast<std::size_t>(sector) * kWadSector - w.size());
    w.raw(containers[i]);
    const auto whole = static_cast<std::uint32_t>((containers[i].size() + kWadSector - 1) / kWadSector);
    const std::uint16_t count =
        blocks[i].sector_count ? *blocks[i].sector_count : static_cast<std::uint16_t>(whole);
    sector += std::max<std::uint32_t>(whole, count);
  }
  w.zeros(static_cast<std::size_t>(sector) * kWadSector - w.size());
  return w.take();
}

}  // namespace kq::assets::testing
