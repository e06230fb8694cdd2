#pragma once
// Builds sges containers and block directories for tests: stored or raw-DEFLATE segments
// made by zlib at a chosen level and window size, or segment tables stated field by field.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::assets::testing {

// A raw DEFLATE stream (no zlib header or checksum) of the bytes, by zlib.
std::vector<std::uint8_t> deflate_raw(Bytes bytes, int level = 6, int window_bits = 15);
// A zlib-wrapped stream of the bytes.
std::vector<std::uint8_t> deflate_zlib(Bytes bytes, int level = 6);

enum class SegmentMode { Stored, Deflated };

struct SgesOptions {
  SegmentMode mode = SegmentMode::Stored;
  int level = 6;
  int window_bits = 15;
  std::uint32_t segment_size = 65536;  // decoded bytes per segment, 1 to 65,536
  std::uint32_t header_u32 = 0;        // the header's uninterpreted value at offset 12
};

// A container whose segments decode to `decoded`, cut into `segment_size` pieces. A deflated
// piece whose stream would not fit a segment's 16-bit length is stored instead.
std::vector<std::uint8_t> build_sges(Bytes decoded, const SgesOptions& options = {});

// One segment record stated as stored: `stored` is written as the segment's bytes;
// the record's lengths are the given ones (65,536 written as 0), not checked.
struct SgesSegmentSpec {
  std::vector<std::uint8_t> stored;
  std::uint32_t decoded_len = 0;
  bool compressed = false;
  std::optional<std::uint32_t> stored_len;  // the record's stored length, when not stored.size()
  std::optional<std::uint32_t> offset;      // the record's offset, when not where it is written
};
// A container from segment records as given; the header's decoded length is the sum of the
// decoded lengths unless `decoded_len` is given.
std::vector<std::uint8_t> build_sges_segments(const std::vector<SgesSegmentSpec>& segments,
                                              std::optional<std::uint32_t> decoded_len = {},
                                              std::uint16_t version = 4);

struct BlockEntry {
  NameHash name = 0;
  NameHash type = 0;
  std::uint32_t variant = 0;
  std::vector<std::uint8_t> bytes;
};
// A block directory: count, 16-byte entries, then the entries' bytes back to back.
std::vector<std::uint8_t> build_block_directory(const std::vector<BlockEntry>& entries);

}  // namespace kq::assets::testing
