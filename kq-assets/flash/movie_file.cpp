/*
 * Takes a movie out of its container in stages and returns the first failure as a `MovieError`.
 * `read_movie_file` picks the section and `read_swf_header` does the rest: it checks the
 * signature, rebuilds the plain movie by copying or through `inflate_zlib_capped`, compares the
 * size with the declared one, and then reads the header values and the tags. Offsets count from
 * the start of the rebuilt bytes, with the 8 header bytes included, so stored and compressed
 * movies look alike to later code. The formatting functions at the end turn errors and records
 * into text.
 */
#include "kq-assets/flash/movie_file.hpp"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace kq::assets::flash {

namespace {

constexpr uint32_t kDataTag = 0x61746164;  // "data"

// Reads three bytes without a length check, so the caller makes sure they exist.
bool is_signature(const uint8_t* s, const char* sig) {
  return s[0] == static_cast<uint8_t>(sig[0]) && s[1] == static_cast<uint8_t>(sig[1]) &&
         s[2] == static_cast<uint8_t>(sig[2]);
}

MovieError truncated(uint64_t offset, uint64_t length) {
  return MovieError{MovieError::Truncated{static_cast<uint32_t>(offset),
                                          static_cast<uint32_t>(length)}};
}

// The header's frame RECT, read strictly from bit 64: a bit past the end is `Truncated` at
// that bit's byte. Gives the byte index after the RECT in `end`.
std::expected<FrameRect, MovieError> read_header_rect(Bytes movie, uint64_t& end) {
  uint64_t pos = 64;
  auto bits = [&](uint32_t n) -> std::expected<uint32_t, MovieError> {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++pos) {
      uint64_t byte = pos >> 3;
      if (byte >= movie.size()) return std::unexpected(truncated(byte, 1));
      // Bits are taken from the top of each byte downwards, and the first one read becomes the
      // highest bit of the value.
      v = (v << 1) | ((movie[byte] >> (7 - (pos & 7))) & 1u);
    }
    return v;
  };
  // Five bits give the width shared by the four values that follow, so it is at most 31. A width
  // of 0 reads no more bits and leaves the rectangle all zero.
  auto nbits = bits(5);
  if (!nbits) return std::unexpected(nbits.error());
  int32_t values[4] = {0, 0, 0, 0};
  for (int32_t& out : values) {
    auto v = bits(*nbits);
    if (!v) return std::unexpected(v.error());
    uint32_t raw = *v;
    // Extends the sign from the field's top bit: with a width of 5, 11000 is 24 as read and
    // becomes -8.
    if (*nbits > 0 && *nbits < 32 && (raw & (1u << (*nbits - 1)))) raw |= ~((1u << *nbits) - 1);
    out = static_cast<int32_t>(raw);
  }
  // What follows starts on a whole byte. A width of 15 uses 5 + 60 bits, so `pos` ends at 129 and
  // `end` is 17.
  end = (pos + 7) >> 3;
  return FrameRect{values[0], values[1], values[2], values[3]};
}

// Whether a stored movie's declared length leaves out the 8 header bytes: the section holds
// L + 8 bytes ending in an End tag and its tags scan cleanly to there.
bool length_excludes_header(Bytes section, uint32_t declared) {
  // Summed in 64 bits so that a declared length near the 32-bit limit cannot wrap and pass the
  // size test.
  uint64_t want = uint64_t{declared} + 8;
  if (want > 0xFFFFFFFFu || section.size() < want) return false;
  // An End tag is a header of two zero bytes. `want` is at least 8, so the indices are in range.
  if (section[want - 2] != 0 || section[want - 1] != 0) return false;
  Bytes movie = section.first(want);
  uint64_t p = 0;
  if (!read_header_rect(movie, p)) return false;
  if (p + 4 > want) return false;
  // Two zero bytes could also be the tail of some tag's body, so the tags must scan without error
  // and finish on an End tag as well.
  auto tags = scan_tags(movie, static_cast<uint32_t>(p + 4), static_cast<uint32_t>(want));
  return tags && !tags->empty() && tags->back().code == 0;
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> inflate_zlib_capped(Bytes input, uint64_t cap) {
  z_stream zs;
  // zlib reads the allocator fields before it starts, and zeros there select its own allocator.
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit(&zs) != Z_OK) return std::unexpected(std::string("inflater would not start"));
  std::vector<uint8_t> out;
  // Start near what the input suggests and grow by doubling; one byte of room past the cap
  // tells a stream that ends exactly at the cap from one that goes on.
  const uint64_t room = cap + 1;
  // Four times the input, but at least 4096 and at most `room`: 1000 bytes of input start with
  // 4096, 3000 with 12000, given a large enough cap.
  uint64_t size = std::min<uint64_t>(room, std::max<uint64_t>(4096, uint64_t{input.size()} * 4));
  out.resize(size);
  zs.next_in = const_cast<Bytef*>(input.data());
  zs.avail_in = static_cast<uInt>(std::min<uint64_t>(input.size(), 0xFFFFFFFFu));
  uint64_t produced = 0;
  std::string failure;
  for (;;) {
    // A full buffer at `room` means that more than `cap` bytes came out. Below that it doubles, so
    // there is free space for each `inflate` call.
    if (produced == out.size()) {
      if (out.size() >= room) {
        failure = "output passes the limit of " + std::to_string(cap) + " bytes";
        break;
      }
      out.resize(std::min<uint64_t>(room, out.size() * 2));
    }
    // zlib counts the space in an unsigned int, so a large buffer is offered in pieces of at most
    // 1 GiB.
    uint64_t space = std::min<uint64_t>(out.size() - produced, 0x40000000u);
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(space);
    int ret = inflate(&zs, Z_NO_FLUSH);
    // Counted before the result is looked at, because the call that ends the stream may also have
    // written bytes.
    produced += space - zs.avail_out;
    if (ret == Z_STREAM_END) {
      // The stream can end just as it fills the extra byte, before the check at the top of the
      // loop sees it.
      if (produced > cap) failure = "output passes the limit of " + std::to_string(cap) + " bytes";
      break;
    }
    if (ret == Z_OK) continue;
    if (ret == Z_BUF_ERROR && zs.avail_out == 0) continue;  // needs more room
    // There was room left for output, so the lack of progress comes from the input having run out.
    if (ret == Z_BUF_ERROR) {
      failure = "input ends before the end of the stream";
    } else {
      failure = zs.msg ? zs.msg : zError(ret);
    }
    break;
  }
  // The failure branches leave the loop instead of returning, so that the inflater's state is
  // released here for them too.
  inflateEnd(&zs);
  if (!failure.empty()) return std::unexpected(std::move(failure));
  out.resize(produced);
  out.shrink_to_fit();
  return out;
}

std::expected<std::vector<TagRecord>, MovieError> scan_tags(Bytes bytes, uint32_t start,
                                                            uint32_t end) {
  std::vector<TagRecord> tags;
  // An `end` past the buffer is pulled back to the buffer's size, so the reads below stay inside
  // it.
  uint64_t e = std::min<uint64_t>(end, bytes.size());
  uint64_t a = start;
  while (a + 2 <= e) {
    uint16_t h = u16_at(bytes, a);
    uint16_t code = h >> 6;
    uint64_t length = h & 63u;
    uint64_t body = a + 2;
    // 0x023F is code 8 with the marker 63: the real length is in the next four bytes and the body
    // starts 6 bytes after the header's start instead of 2.
    if (length == 63) {
      if (a + 6 > e) return std::unexpected(truncated(a + 2, 4));
      length = u32_at(bytes, a + 2);
      body = a + 6;
    }
    // Unlike `read_sprite_tags`, which shortens such a tag, this fails the whole scan and drops
    // the records gathered so far. The sum is in 64 bits and cannot wrap.
    if (body + length > e) return std::unexpected(truncated(body, length));
    tags.push_back(TagRecord{code, static_cast<uint32_t>(body), static_cast<uint32_t>(length)});
    if (code == 0) break;
    a = body + length;
  }
  return tags;
}

std::expected<MovieFile, MovieError> read_swf_header(Bytes section) {
  const uint64_t n = section.size();
  if (n < 3) return std::unexpected(truncated(0, 3));
  const uint8_t* s = section.data();
  bool stored = is_signature(s, "FWS") || is_signature(s, "GFX");
  bool compressed = is_signature(s, "CWS") || is_signature(s, "CFX");
  if (!stored && !compressed) {
    return std::unexpected(MovieError{MovieError::BadSignature{{s[0], s[1], s[2]}}});
  }
  // The signature is judged before the rest of the header, so a short input of another kind is
  // reported as `BadSignature`. These two lines then tell a missing version byte from an
  // incomplete length field.
  if (n == 3) return std::unexpected(truncated(3, 1));
  if (n < 8) return std::unexpected(truncated(4, 4));

  MovieFile movie;
  movie.signature = {s[0], s[1], s[2]};
  movie.version = s[3];
  const uint32_t declared = u32_at(section, 4);

  std::vector<uint8_t> bytes;
  if (compressed) {
    // The declared length is taken to include the 8 header bytes, which are not compressed. A
    // value below 8 gives 0 instead of wrapping.
    uint64_t body_limit = declared < 8 ? 0 : uint64_t{declared} - 8;
    // Up to 65536 bytes beyond the declared body are tolerated and then cut off. With 1000
    // declared, the body may inflate to 66528 bytes, of which 992 are kept.
    auto inflated = inflate_zlib_capped(section.subspan(8), body_limit + 65536);
    if (!inflated) return std::unexpected(MovieError{MovieError::Inflate{inflated.error()}});
    uint64_t keep = std::min<uint64_t>(inflated->size(), body_limit);
    bytes.reserve(8 + keep);
    // The header is copied as it stands, so the bytes of a compressed movie still begin with its
    // compressed signature although the body is now plain.
    bytes.insert(bytes.end(), s, s + 8);
    bytes.insert(bytes.end(), inflated->begin(), inflated->begin() + static_cast<ptrdiff_t>(keep));
  } else {
    // With 1000 declared and a section of 1008 bytes, all 1008 are taken if the length turns out
    // to leave out the header. Otherwise the first 1000 are taken and the rest is ignored.
    uint64_t take = length_excludes_header(section, declared) ? uint64_t{declared} + 8
                                                              : std::min<uint64_t>(n, declared);
    bytes.assign(s, s + take);
  }

  const uint64_t f = bytes.size();
  // Catches a body that came out too short. The second size is the one a stored movie has when its
  // length leaves out the header.
  if (f != declared && f != uint64_t{declared} + 8) {
    return std::unexpected(
        MovieError{MovieError::LengthMismatch{declared, static_cast<uint32_t>(f)}});
  }
  Bytes view(bytes);
  uint64_t p = 0;
  auto rect = read_header_rect(view, p);
  if (!rect) return std::unexpected(rect.error());
  // Checked one after the other, so that the error gives the offset of the field that is missing,
  // the rate or the frame count.
  if (f < p + 2) return std::unexpected(truncated(p, 2));
  if (f < p + 4) return std::unexpected(truncated(p + 2, 2));
  movie.frame_rect = *rect;
  // The rate is fixed point with 8 fraction bits: 0x1E00 is 7680 and gives 30.
  movie.frame_rate = static_cast<float>(u16_at(view, p)) / 256.0f;
  movie.frame_count = u16_at(view, p + 2);
  auto tags = scan_tags(view, static_cast<uint32_t>(p + 4), static_cast<uint32_t>(f));
  if (!tags) return std::unexpected(tags.error());
  movie.tags = std::move(*tags);
  movie.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  return movie;
}

std::expected<MovieFile, MovieError> read_movie_file(Bytes file) {
  auto tree = parse_ucfx(file);
  if (!tree) return std::unexpected(MovieError{MovieError::Container{tree.error()}});
  for (const UcfxSection& section : tree->sections) {
    if (section.depth != 0 || section.tag != kDataTag) continue;
    // The first top-level match decides: if it has no payload the search ends with
    // `MissingSection`, and later sections of the same tag are not tried.
    if (!section.payload) break;
    return read_swf_header(*section.payload);
  }
  return std::unexpected(MovieError{MovieError::MissingSection{"data"}});
}

// Appends to `out` without clearing it. The final else stands for `LengthMismatch`, so a new kind
// of error needs a branch of its own before it, here and in `debug_fmt`.
void display_fmt(std::string& out, const MovieError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, MovieError::Container>) {
          out += "container: ";
          display_fmt(out, v.error);
        } else if constexpr (std::is_same_v<T, MovieError::MissingSection>) {
          out += kq::format("no {} section", v.tag);
        } else if constexpr (std::is_same_v<T, MovieError::BadSignature>) {
          out += kq::format("not a movie (signature [{:02x}, {:02x}, {:02x}])", v.bytes[0],
                            v.bytes[1], v.bytes[2]);
        } else if constexpr (std::is_same_v<T, MovieError::Truncated>) {
          out += kq::format("truncated: needed {} bytes at {:#x}", v.length, v.offset);
        } else if constexpr (std::is_same_v<T, MovieError::Inflate>) {
          out += kq::format("body does not inflate: {}", v.message);
        } else {
          out += kq::format("header says {} bytes, body gives {}", v.expected, v.actual);
        }
      },
      e.kind);
}

// Gives the alternative's name with its raw values, where `display_fmt` gives a sentence.
void debug_fmt(DebugFormatter& f, const MovieError& e) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, MovieError::Container>) {
          f.tuple("Container").field(v.error).finish();
        } else if constexpr (std::is_same_v<T, MovieError::MissingSection>) {
          f.tuple("MissingSection").field(v.tag).finish();
        } else if constexpr (std::is_same_v<T, MovieError::BadSignature>) {
          f.tuple("BadSignature").field(v.bytes).finish();
        } else if constexpr (std::is_same_v<T, MovieError::Truncated>) {
          f.record("Truncated").field("offset", v.offset).field("length", v.length).finish();
        } else if constexpr (std::is_same_v<T, MovieError::Inflate>) {
          f.tuple("Inflate").field(v.message).finish();
        } else {
          f.record("LengthMismatch")
              .field("expected", v.expected)
              .field("actual", v.actual)
              .finish();
        }
      },
      e.kind);
}

void debug_fmt(DebugFormatter& f, const TagRecord& v) {
  f.record("TagRecord")
      .field("code", v.code)
      .field("offset", v.offset)
      .field("length", v.length)
      .finish();
}

void debug_fmt(DebugFormatter& f, const FrameRect& v) {
  f.record("FrameRect")
      .field("xmin", v.xmin)
      .field("xmax", v.xmax)
      .field("ymin", v.ymin)
      .field("ymax", v.ymax)
      .finish();
}

}  // namespace kq::assets::flash
