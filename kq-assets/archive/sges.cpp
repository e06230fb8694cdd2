/*
 * Reads a container made of a header, a segment table and the segments' data, and joins the
 * segments into one decoded block. parse_sges checks the header and the whole table without
 * reading segment data, and decode_sges calls it first, so it can index the input and size its
 * output from the table alone. Segments are copied or inflated with zlib, in table order. The
 * first failure returns an SgesError and no partial output; the formatting functions turn that
 * error into text.
 */
#include "kq-assets/archive/sges.hpp"

#include <zlib.h>

namespace kq::assets {

namespace {

constexpr std::uint32_t kSgesMagic = make_tag("sges");

std::unexpected<SgesError> fail(SgesError::Kind k) { return std::unexpected(SgesError{std::move(k)}); }

// A 16-bit length field where 0 stands for 65,536.
std::uint32_t length16(std::uint16_t v) { return v == 0 ? 65536u : v; }

// zlib sets msg only for some failures; for the rest zError gives a general text for the code. The
// result is a copy, so it outlives the stream.
std::string zlib_status(const z_stream& z, int rc) {
  if (z.msg != nullptr) return z.msg;
  return zError(rc);
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const SgesError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        using E = SgesError;
        if constexpr (std::is_same_v<T, E::BadMagic>) {
          f.tuple("BadMagic").field(v.found).finish();
        } else if constexpr (std::is_same_v<T, E::UnsupportedVersion>) {
          f.tuple("UnsupportedVersion").field(v.version).finish();
        } else if constexpr (std::is_same_v<T, Truncated>) {
          debug_fmt(f, v);
        } else if constexpr (std::is_same_v<T, E::SegmentOutOfBounds>) {
          f.record("SegmentOutOfBounds")
              .field("index", v.index)
              .field("offset", v.offset)
              .field("len", v.len)
              .field("size", v.size)
              .finish();
        } else if constexpr (std::is_same_v<T, E::LengthMismatch>) {
          f.record("LengthMismatch").field("expected", v.expected).field("actual", v.actual).finish();
        } else if constexpr (std::is_same_v<T, E::TooLarge>) {
          f.tuple("TooLarge").field(v.length).finish();
        } else if constexpr (std::is_same_v<T, E::StoredLengthMismatch>) {
          f.record("StoredLengthMismatch")
              .field("index", v.index)
              .field("stored", v.stored)
              .field("len", v.len)
              .finish();
        } else if constexpr (std::is_same_v<T, E::Inflate>) {
          f.record("Inflate").field("index", v.index).field("status", v.status).finish();
        } else {
          f.record("InflatedLength")
              .field("index", v.index)
              .field("expected", v.expected)
              .field("actual", v.actual)
              .finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const SgesError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        using E = SgesError;
        if constexpr (std::is_same_v<T, E::BadMagic>) {
          out += kq::format("not an sges container (magic {})", four_bytes_text(v.found));
        } else if constexpr (std::is_same_v<T, E::UnsupportedVersion>) {
          out += kq::format("unsupported sges version {}", v.version);
        } else if constexpr (std::is_same_v<T, Truncated>) {
          out += kq::format("container truncated: needed {} bytes at offset {:#x}", v.len, v.offset);
        } else if constexpr (std::is_same_v<T, E::SegmentOutOfBounds>) {
          out += kq::format("segment {} ({:#x}+{:#x}) lies outside the {:#x}-byte container",
                            v.index, v.offset, v.len, v.size);
        } else if constexpr (std::is_same_v<T, E::LengthMismatch>) {
          out += kq::format("segment lengths add up to {:#x}, header says {:#x}", v.actual,
                            v.expected);
        } else if constexpr (std::is_same_v<T, E::TooLarge>) {
          out += kq::format("decoded block length {:#x} exceeds the {:#x}-byte limit", v.length,
                            kSgesMaxDecoded);
        } else if constexpr (std::is_same_v<T, E::StoredLengthMismatch>) {
          out += kq::format("stored segment {} has stored length {:#x} but decoded length {:#x}",
                            v.index, v.stored, v.len);
        } else if constexpr (std::is_same_v<T, E::Inflate>) {
          // The zlib status is left out here because error_chain adds it as an entry of its own.
          out += kq::format("segment {} failed to inflate", v.index);
        } else {
          out += kq::format("segment {} inflated to {:#x} bytes, expected {:#x}", v.index,
                            v.actual, v.expected);
        }
      },
      e.kind);
}

void error_chain(std::vector<std::string>& out, const SgesError& e) {
  out.push_back(kq::display(e));
  if (const auto* inflate = e.as<SgesError::Inflate>(); inflate && !inflate->status.empty()) {
    out.push_back(inflate->status);
  }
}

std::expected<SgesContainer, SgesError> parse_sges(Bytes bytes) {
  ByteCursor c(bytes);
  auto magic = c.u32();
  if (!magic) return fail(magic.error());
  if (*magic != kSgesMagic) return fail(SgesError::BadMagic{tag_bytes(*magic)});
  auto version = c.u16();
  if (!version) return fail(version.error());
  if (*version != 4) return fail(SgesError::UnsupportedVersion{*version});
  auto count = c.u16();
  if (!count) return fail(count.error());
  auto decoded = c.u32();
  if (!decoded) return fail(decoded.error());
  auto header_u32 = c.u32();
  if (!header_u32) return fail(header_u32.error());
  const std::uint32_t table_len = 8u * *count;
  // The header takes 16 bytes (4 + 2 + 2 + 4 + 4), which is where the table starts. This one check
  // covers all the 8-byte entries, so the loop below dereferences its reads without testing them.
  if (!c.has(table_len)) return fail(Truncated{16, table_len});

  SgesContainer out;
  out.version = *version;
  out.decoded_len = *decoded;
  out.header_u32 = *header_u32;
  out.segments.reserve(*count);
  const std::uint64_t size = c.size();
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::uint32_t stored = length16(*c.u16());
    const std::uint32_t decoded_len = length16(*c.u16());
    const std::uint32_t word = *c.u32();
    // Bit 0 of the word is the compression flag and the rest is the offset: 0x1001 means a
    // compressed segment at 0x1000, and 0x1000 a plain one at the same place.
    const std::uint32_t offset = word & ~1u;
    // Added in 64 bits, because an offset near 4 GiB plus the length would wrap in 32 bits and
    // pass the check.
    if (static_cast<std::uint64_t>(offset) + stored > size) {
      return fail(SgesError::SegmentOutOfBounds{i, offset, stored, static_cast<std::uint32_t>(size)});
    }
    const bool compressed = (word & 1u) != 0;
    // A plain segment is copied byte for byte, so its two lengths must agree for the output to
    // reach the declared total.
    if (!compressed && stored != decoded_len) {
      return fail(SgesError::StoredLengthMismatch{i, stored, decoded_len});
    }
    sum += decoded_len;
    out.segments.push_back(SgesSegment{offset, stored, decoded_len, compressed});
  }
  // A container without segments passes only with a decoded length of 0. Both tests come before
  // decode_sges reserves memory for that length.
  if (sum != out.decoded_len) return fail(SgesError::LengthMismatch{out.decoded_len, sum});
  if (out.decoded_len > kSgesMaxDecoded) return fail(SgesError::TooLarge{out.decoded_len});
  return out;
}

std::expected<std::vector<std::uint8_t>, SgesError> decode_sges(Bytes bytes) {
  auto parsed = parse_sges(bytes);
  if (!parsed) return std::unexpected(parsed.error());

  std::vector<std::uint8_t> out;
  out.reserve(parsed->decoded_len);
  z_stream z{};
  bool z_ready = false;
  // Frees zlib's state on every return path, errors included, but only once inflateInit2 has
  // succeeded, as ready refers to z_ready.
  struct End {
    z_stream& z;
    bool& ready;
    ~End() {
      if (ready) inflateEnd(&z);
    }
  } end{z, z_ready};

  const auto count = static_cast<std::uint32_t>(parsed->segments.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    const SgesSegment& s = parsed->segments[i];
    const std::uint8_t* src = bytes.data() + s.offset;
    if (!s.compressed) {
      out.insert(out.end(), src, src + s.stored_len);
      continue;
    }
    // Window bits of -15 select raw deflate data with no zlib header or checksum. The state is set
    // up at the first compressed segment and only reset for later ones, as each is a stream of its
    // own.
    int rc = z_ready ? inflateReset(&z) : inflateInit2(&z, -15);
    if (rc != Z_OK) return fail(SgesError::Inflate{i, zlib_status(z, rc)});
    z_ready = true;
    const std::size_t start = out.size();
    out.resize(start + s.decoded_len);
    z.next_in = const_cast<Bytef*>(src);
    z.avail_in = s.stored_len;
    z.next_out = out.data() + start;
    z.avail_out = s.decoded_len;
    rc = inflate(&z, Z_FINISH);
    // Taken before the probe below redirects the output, so the probe byte is not counted. If 100
    // bytes are expected and the stream ends after 60, avail_out is 40 and produced is 60, which
    // ends in InflatedLength.
    std::uint32_t produced = s.decoded_len - z.avail_out;
    if (rc != Z_STREAM_END && z.avail_out == 0) {
      // The output is full: the stream must end here without another byte.
      std::uint8_t extra = 0;
      // With no room left, inflate may stop before it has read the end-of-stream mark, and a spare
      // byte lets it go on. Reaching the end with the byte unused is success; a byte written means
      // the stream is longer than declared and is reported as an Inflate error.
      z.next_out = &extra;
      z.avail_out = 1;
      rc = inflate(&z, Z_FINISH);
      if (z.avail_out == 0) rc = Z_BUF_ERROR;
    }
    if (rc != Z_STREAM_END) return fail(SgesError::Inflate{i, zlib_status(z, rc)});
    if (produced != s.decoded_len) {
      return fail(SgesError::InflatedLength{i, s.decoded_len, produced});
    }
  }
  return out;
}

}  // namespace kq::assets
