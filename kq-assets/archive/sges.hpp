#pragma once
// The sges container that holds each WAD block: a segment table, then segments stored as
// they are or compressed as raw DEFLATE, concatenated in table order.
#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"

namespace kq::assets {

// Decoded blocks are capped at 1 GiB.
inline constexpr std::uint32_t kSgesMaxDecoded = 0x40000000;

struct SgesSegment {
  std::uint32_t offset = 0;  // from the start of the container
  std::uint32_t stored_len = 0;
  std::uint32_t decoded_len = 0;
  bool compressed = false;
  friend bool operator==(const SgesSegment&, const SgesSegment&) = default;
};

struct SgesContainer {
  std::vector<SgesSegment> segments;
  std::uint32_t decoded_len = 0;
  std::uint32_t header_u32 = 0;  // the u32 at offset 12, not interpreted
  std::uint16_t version = 0;
};

struct SgesError {
  struct BadMagic {
    FourBytes found;
    friend bool operator==(const BadMagic&, const BadMagic&) = default;
  };
  struct UnsupportedVersion {
    std::uint16_t version;
    friend bool operator==(const UnsupportedVersion&, const UnsupportedVersion&) = default;
  };
  using Truncated = assets::Truncated;
  struct SegmentOutOfBounds {
    std::uint32_t index, offset, len, size;
    friend bool operator==(const SegmentOutOfBounds&, const SegmentOutOfBounds&) = default;
  };
  struct LengthMismatch {
    std::uint64_t expected, actual;
    friend bool operator==(const LengthMismatch&, const LengthMismatch&) = default;
  };
  struct TooLarge {
    std::uint64_t length;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };
  struct StoredLengthMismatch {
    std::uint32_t index, stored, len;
    friend bool operator==(const StoredLengthMismatch&, const StoredLengthMismatch&) = default;
  };
  // `status` is zlib's own name for what stopped the inflation ("invalid block type",
  // "buffer error" when the stream ends early or would pass the segment's length). It is
  // the error's cause, not part of its text, and is ignored by comparisons.
  struct Inflate {
    std::uint32_t index;
    std::string status;
    friend bool operator==(const Inflate& a, const Inflate& b) { return a.index == b.index; }
  };
  struct InflatedLength {
    std::uint32_t index, expected, actual;
    friend bool operator==(const InflatedLength&, const InflatedLength&) = default;
  };
  using Kind = std::variant<BadMagic, UnsupportedVersion, Truncated, SegmentOutOfBounds,
                            LengthMismatch, TooLarge, StoredLengthMismatch, Inflate,
                            InflatedLength>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const SgesError&, const SgesError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const SgesError& e);
void display_fmt(std::string& out, const SgesError& e);
void error_chain(std::vector<std::string>& out, const SgesError& e);

std::expected<SgesContainer, SgesError> parse_sges(Bytes bytes);

// The decoded bytes, exactly the header's decoded length. Bytes after the last segment
// (sector padding) are ignored.
std::expected<std::vector<std::uint8_t>, SgesError> decode_sges(Bytes bytes);

}  // namespace kq::assets
