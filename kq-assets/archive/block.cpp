/*
 * Parses the directory at the head of a decoded block and looks assets up in it. Entries store
 * sizes but no offsets, so read_block_directory derives each offset by summing the sizes before
 * it. It accepts the block only if that sum matches the bytes after the table exactly, which is
 * what lets find_block_entry slice without a bounds check. The remaining functions render entries
 * and errors as text.
 */
#include "kq-assets/archive/block.hpp"

namespace kq::assets {

void debug_fmt(kq::DebugFormatter& f, const BlockDirectoryEntry& v) {
  f.record("BlockDirectoryEntry")
      .field("name", v.name)
      .field("type", v.type)
      .field("variant", v.variant)
      .field("offset", v.offset)
      .field("size", v.size)
      .finish();
}

void debug_fmt(kq::DebugFormatter& f, const BlockDirectoryError& e) {
  if (const auto* t = e.as<Truncated>()) {
    debug_fmt(f, *t);
  } else if (const auto* m = e.as<BlockDirectoryError::LengthMismatch>()) {
    f.record("LengthMismatch").field("expected", m->expected).field("actual", m->actual).finish();
  }
}

void display_fmt(std::string& out, const BlockDirectoryError& e) {
  if (const auto* t = e.as<Truncated>()) {
    out += kq::format("block directory truncated: needed {} bytes at offset {:#x}", t->len,
                      t->offset);
  } else if (const auto* m = e.as<BlockDirectoryError::LengthMismatch>()) {
    // The sum is printed first, so the arguments run opposite to the order of the struct's fields.
    out += kq::format("asset lengths add up to {:#x} bytes, but {:#x} follow the directory",
                      m->actual, m->expected);
  }
}

std::expected<BlockDirectory, BlockDirectoryError> read_block_directory(Bytes bytes) {
  ByteCursor c(bytes);
  auto count = c.u32();
  if (!count) return std::unexpected(BlockDirectoryError{count.error()});
  // A larger count would wrap the 32-bit table size; at this limit 16 * count is 0xFFFFFFF0, and
  // adding 4 still fits.
  if (*count > 0x0FFFFFFFu) return std::unexpected(BlockDirectoryError{Truncated{4, 0xFFFFFFFFu}});
  const std::uint32_t table = 16u * *count;
  // Must precede the reserve and the loop: it bounds the allocation by the real data and makes the
  // unchecked reads below valid.
  if (!c.has(table)) return std::unexpected(BlockDirectoryError{Truncated{4, table}});

  BlockDirectory dir;
  dir.bytes = c.bytes();
  dir.entries.reserve(*count);
  const std::uint32_t first = 4 + table;
  // For two entries the table takes 32 bytes, so data starts at 36; sizes 10 and 20 give offsets
  // 36 and 46 and need exactly 30 bytes to follow.
  std::uint64_t at = first;
  for (std::uint32_t i = 0; i < *count; ++i) {
    BlockDirectoryEntry e;
    e.name = *c.u32();
    e.type = *c.u32();
    e.variant = *c.u32();
    e.size = *c.u32();
    // Offsets past 4 GiB only arise when the sizes do not fit, which fails below.
    e.offset = static_cast<std::uint32_t>(at);
    at += e.size;
    dir.entries.push_back(e);
  }
  const std::uint32_t follow = c.size() - first;
  if (at - first != follow) {
    return std::unexpected(
        BlockDirectoryError{BlockDirectoryError::LengthMismatch{follow, at - first}});
  }
  return dir;
}

std::optional<Bytes> find_block_entry(const BlockDirectory& dir, NameHash name, NameHash type,
                                      std::uint32_t variant) {
  // A linear scan in file order, so the earliest of any duplicates wins.
  for (const auto& e : dir.entries) {
    if (e.name == name && e.type == type && e.variant == variant) return block_bytes(dir, e);
  }
  return std::nullopt;
}

}  // namespace kq::assets
