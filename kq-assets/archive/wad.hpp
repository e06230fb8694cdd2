#pragma once
// WAD archives: a file of 32 KiB sectors with a table area (a 72-byte header and the type,
// INDX, ASET and PTHS tables) and blocks, each an sges container of a block directory.
// An open archive moves its file position on every block read, so each thread that reads
// an archive opens its own.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/sges.hpp"

namespace kq::assets {

inline constexpr std::uint32_t kWadSectorSize = 32768;
inline constexpr std::uint32_t kWadHeaderSize = 72;
inline constexpr std::uint32_t kWadTableLimit = 0x4000000;
inline constexpr std::uint16_t kWadNoBlock = 0xFFFF;

struct IoError {
  std::error_code code;
  std::string message;  // the system's own text for the failure
  friend bool operator==(const IoError& a, const IoError& b) { return a.code == b.code; }
};
void debug_fmt(kq::DebugFormatter& f, const IoError& e);
void display_fmt(std::string& out, const IoError& e);

// The archive's file behind a buffered reader: reads at an offset and the file's length.
class WadFile {
 public:
  virtual ~WadFile() = default;
  // Fills `out` from `offset`; a file that ends first is an error.
  virtual std::expected<void, IoError> read_at(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
  virtual std::expected<std::uint64_t, IoError> length() = 0;
};

// A file on disk read through a buffer of `buffer_size` bytes (the asset cache uses 8 KiB).
// Every store opens its own; the file may meanwhile be removed, renamed or replaced, and an
// open one keeps reading what it opened (on Windows it shares reading, writing and deletion).
std::expected<std::unique_ptr<WadFile>, IoError> open_wad_file(const std::filesystem::path& path,
                                                               std::size_t buffer_size = 8192);
// An archive held in memory (tests, and archives already read whole).
std::unique_ptr<WadFile> memory_wad_file(std::vector<std::uint8_t> bytes);

struct WadSectionRecord {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
  friend bool operator==(const WadSectionRecord&, const WadSectionRecord&) = default;
};

struct WadHeader {
  std::uint32_t version = 0;
  std::uint32_t header_u32 = 0;  // the u32 at offset 8, not interpreted
  WadSectionRecord indx, data, csum, aset, pths;
  friend bool operator==(const WadHeader&, const WadHeader&) = default;
};

struct WadBlock {
  std::string path;  // as stored
  std::uint32_t first_sector = 0;
  std::uint16_t sector_count = 0;
  std::array<std::uint16_t, 3> kept{};  // the entry's u16 at 4, 6 and 10, not interpreted
  friend bool operator==(const WadBlock&, const WadBlock&) = default;
};

struct WadAsset {
  NameHash name = 0;
  std::uint32_t type_index = 0;
  std::array<std::uint16_t, 3> further{kWadNoBlock, kWadNoBlock, kWadNoBlock};
  std::uint16_t primary = 0;  // always a block index
  friend bool operator==(const WadAsset&, const WadAsset&) = default;
};

struct WadTables {
  WadHeader header;
  std::vector<std::uint32_t> types;
  std::vector<WadBlock> blocks;
  std::vector<WadAsset> assets;
  // Normalised path (ASCII capitals lowered, '/' turned into '\') to the first block with it.
  std::unordered_map<std::string, std::uint32_t> paths;
};

struct WadArchive : WadTables {
  std::unique_ptr<WadFile> file;
};

struct WadError {
  using Io = IoError;
  struct BadMagic {
    FourBytes found;
    friend bool operator==(const BadMagic&, const BadMagic&) = default;
  };
  struct UnsupportedVersion {
    std::uint32_t version;
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };
  struct UnexpectedChunk {
    std::uint32_t index;
    FourBytes expected, found;
    friend bool operator==(const UnexpectedChunk&, const UnexpectedChunk&) = default;
  };
  using Truncated = assets::Truncated;
  struct TableOutOfBounds {
    std::string table;  // "type", "INDX", "ASET" or "PTHS"
    std::uint64_t offset;
    std::uint32_t data_offset;
    friend bool operator==(const TableOutOfBounds&, const TableOutOfBounds&) = default;
  };
  struct TablesTooLarge {
    std::uint32_t data_offset;
    friend bool operator==(const TablesTooLarge&, const TablesTooLarge&) = default;
  };
  struct PathCountMismatch {
    std::uint32_t blocks, paths;
    friend bool operator==(const PathCountMismatch&, const PathCountMismatch&) = default;
  };
  struct NonAsciiPath {
    std::uint32_t index;
    friend bool operator==(const NonAsciiPath&, const NonAsciiPath&) = default;
  };
  struct BadBlockIndex {
    std::uint32_t asset;
    std::uint16_t block;
    std::uint32_t blocks;
    friend bool operator==(const BadBlockIndex&, const BadBlockIndex&) = default;
  };
  struct BadTypeIndex {
    std::uint32_t asset, index, types;
    friend bool operator==(const BadTypeIndex&, const BadTypeIndex&) = default;
  };
  struct BlockOutOfBounds {
    std::uint32_t block, start;
    std::uint16_t count;
    friend bool operator==(const BlockOutOfBounds&, const BlockOutOfBounds&) = default;
  };
  struct NoSuchBlock {
    std::uint32_t index;
    friend bool operator==(const NoSuchBlock&, const NoSuchBlock&) = default;
  };
  struct Block {
    std::uint32_t block;
    std::shared_ptr<const SgesError> source;
    friend bool operator==(const Block& a, const Block& b) {
      return a.block == b.block && (a.source == b.source || (a.source && b.source && *a.source == *b.source));
    }
  };
  using Kind = std::variant<Io, BadMagic, UnsupportedVersion, UnexpectedChunk, Truncated,
                            TableOutOfBounds, TablesTooLarge, PathCountMismatch, NonAsciiPath,
                            BadBlockIndex, BadTypeIndex, BlockOutOfBounds, NoSuchBlock, Block>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const WadError&, const WadError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const WadError& e);
void display_fmt(std::string& out, const WadError& e);
// The display text, then the cause's chain: the I/O error for `Io`, the sges error for `Block`.
void error_chain(std::vector<std::string>& out, const WadError& e);

// Checks the header and gives it (on a buffer of any length).
std::expected<WadHeader, WadError> check_wad_header(Bytes bytes);
// Validates the header and reads every table from the bytes of the table area.
std::expected<WadTables, WadError> read_wad_tables(Bytes bytes);
// Reads the table area with one read, checks that every block lies inside the file, and
// gives the archive owning the file (released on failure).
std::expected<WadArchive, WadError> open_wad_archive(std::unique_ptr<WadFile> file);

// The decoded bytes of block `index`: a block directory.
std::expected<std::vector<std::uint8_t>, WadError> read_wad_block(WadArchive& archive,
                                                                  std::uint32_t index);

// The block indices that hold the asset of a name hash, in table order (each record's
// primary block, then its further blocks that are not 0xFFFF); repeats are kept, callers
// sort and drop them.
std::vector<std::uint32_t> asset_blocks(const WadTables& archive, NameHash hash);

// The form of a path the path map is keyed by.
std::string normalise_wad_path(std::string_view path);

}  // namespace kq::assets
