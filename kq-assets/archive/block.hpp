#pragma once
// The block directory: the decoded bytes of a WAD block, a count and one entry per asset
// (name hash, type hash, variant, size), with the assets' bytes packed after the entries.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::assets {

struct BlockDirectoryEntry {
  NameHash name = 0;
  NameHash type = 0;
  std::uint32_t variant = 0;  // 0 is the asset itself
  std::uint32_t offset = 0;   // of its bytes, from the start of the block
  std::uint32_t size = 0;
  friend bool operator==(const BlockDirectoryEntry&, const BlockDirectoryEntry&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const BlockDirectoryEntry& v);

// Borrows the block's bytes.
struct BlockDirectory {
  std::vector<BlockDirectoryEntry> entries;
  Bytes bytes;
};

struct BlockDirectoryError {
  using Truncated = assets::Truncated;
  struct LengthMismatch {
    std::uint32_t expected;  // the bytes that follow the entry table
    std::uint64_t actual;    // the sum of the entries' sizes
    friend bool operator==(const LengthMismatch&, const LengthMismatch&) = default;
  };
  using Kind = std::variant<Truncated, LengthMismatch>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const BlockDirectoryError&, const BlockDirectoryError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const BlockDirectoryError& e);
void display_fmt(std::string& out, const BlockDirectoryError& e);

std::expected<BlockDirectory, BlockDirectoryError> read_block_directory(Bytes bytes);

// The bytes of one entry of that directory. The directory was validated, so the range lies
// inside the block.
inline Bytes block_bytes(const BlockDirectory& dir, const BlockDirectoryEntry& entry) {
  return dir.bytes.subspan(entry.offset, entry.size);
}

// The bytes of the first entry with this name hash, type hash and variant.
std::optional<Bytes> find_block_entry(const BlockDirectory& dir, NameHash name, NameHash type,
                                      std::uint32_t variant = 0);

}  // namespace kq::assets
