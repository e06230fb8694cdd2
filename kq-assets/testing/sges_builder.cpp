/*
 * Compresses bytes with zlib and packs them into sges containers, and also writes block
 * directories. build_sges cuts its input into segments, stores or deflates each one, and hands
 * them to build_sges_segments, which writes the header, the segment table and the data. Tests that
 * need odd records call build_sges_segments directly, since it writes the given lengths and
 * offsets without checking them against the data.
 */
#include "kq-assets/testing/sges_builder.hpp"


#include <zlib.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-core/fatal.hpp"

namespace kq::assets::testing {

namespace {

// The sign of `window_bits` picks the format: negative gives raw DEFLATE, positive adds the zlib
// header and checksum. One Z_FINISH call must complete the stream, so the output is sized by
// deflateBound beforehand.
std::vector<std::uint8_t> deflate_with(Bytes bytes, int level, int window_bits) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    kq::fatal_stop("test builder: deflateInit2 failed");
  }
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 16);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) kq::fatal_stop("test builder: deflate did not finish");
  // `total_out` is still readable after deflateEnd, which frees zlib's internal state but not this
  // struct.
  out.resize(z.total_out);
  return out;
}

}  // namespace

std::vector<std::uint8_t> deflate_raw(Bytes bytes, int level, int window_bits) {
  return deflate_with(bytes, level, -window_bits);
}

std::vector<std::uint8_t> deflate_zlib(Bytes bytes, int level) {
  return deflate_with(bytes, level, 15);
}

std::vector<std::uint8_t> build_sges(Bytes decoded, const SgesOptions& options) {
  // A zero size would never advance the loop below, so it means 65536. With that size 150000 bytes
  // become segments of 65536, 65536 and 18928; empty input gives no segments.
  const std::uint32_t piece = options.segment_size == 0 ? 65536 : options.segment_size;
  std::vector<SgesSegmentSpec> segments;
  for (std::size_t at = 0; at < decoded.size(); at += piece) {
    Bytes part = decoded.subspan(at, std::min<std::size_t>(piece, decoded.size() - at));
    SgesSegmentSpec s;
    s.decoded_len = static_cast<std::uint32_t>(part.size());
    if (options.mode == SegmentMode::Deflated) {
      auto z = deflate_raw(part, options.level, options.window_bits);
      // A stream of exactly 65536 bytes still fits, because that length is recorded as 0. A longer
      // one leaves `compressed` false, and the piece is stored below.
      if (z.size() <= 65536) {
        s.stored = std::move(z);
        s.compressed = true;
      }
    }
    if (!s.compressed) s.stored.assign(part.begin(), part.end());
    segments.push_back(std::move(s));
  }
  auto out = build_sges_segments(segments);
  // build_sges_segments writes zero in this header word, so the option is patched in afterwards.
  patch_u32(out, 12, options.header_u32);
  return out;
}

std::vector<std::uint8_t> build_sges_segments(const std::vector<SgesSegmentSpec>& segments,
                                              std::optional<std::uint32_t> decoded_len,
                                              std::uint16_t version) {
  std::uint64_t sum = 0;
  for (const auto& s : segments) sum += s.decoded_len;
  ByteWriter w;
  w.tag("sges").u16(version).u16(static_cast<std::uint16_t>(segments.size()));
  w.u32(decoded_len ? *decoded_len : static_cast<std::uint32_t>(sum)).u32(0);
  const std::size_t table = w.size();
  // Reserves 8 bytes per segment after the 16-byte header; the loop fills each record once its
  // data offset is known.
  w.zeros(8 * segments.size());
  auto out = w.take();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& s = segments[i];
    // Offsets are even: bit 0 of the record's offset word is the compressed flag.
    if (out.size() % 2 != 0) out.push_back(0);
    // With three segments the table ends at 40, so the first starts there; if it holds 5 bytes,
    // one pad byte puts the second at 46.
    const auto at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), s.stored.begin(), s.stored.end());
    const std::uint32_t stored_len =
        s.stored_len ? *s.stored_len : static_cast<std::uint32_t>(s.stored.size());
    // A given offset changes only the record; the bytes stay at `at`.
    const std::uint32_t offset = s.offset ? *s.offset : at;
    patch_u16(out, table + 8 * i, static_cast<std::uint16_t>(stored_len));
    patch_u16(out, table + 8 * i + 2, static_cast<std::uint16_t>(s.decoded_len));
    // Bit 0 of a given offset is dropped to make room for the flag: 0x31 is written as 0x30 when
    // stored and 0x31 when compressed.
    patch_u32(out, table + 8 * i + 4, (offset & ~1u) | (s.compressed ? 1u : 0u));
  }
  return out;
}

std::vector<std::uint8_t> build_block_directory(const std::vector<BlockEntry>& entries) {
  ByteWriter w;
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    w.u32(e.name).u32(e.type).u32(e.variant).u32(static_cast<std::uint32_t>(e.bytes.size()));
  }
  // Entries carry sizes but no offsets, so the bytes must follow in entry order. Two entries of 10
  // and 20 bytes have their data at 36 and 46.
  for (const auto& e : entries) w.raw(e.bytes);
  return w.take();
}

}  // namespace kq::assets::testing
