/*
 * Holds the out-of-line parts of the byte reader: the texts of truncation errors and tags, the
 * zero-terminated read, and UTF-8 checking. is_utf8 and utf8_lossy both step through the bytes
 * with utf8_sequence and differ only in what they do at an invalid one: the first stops, the
 * second substitutes and goes on.
 */
#include "kq-assets/archive/byte_cursor.hpp"

#include <cstring>

namespace kq::assets {

void debug_fmt(kq::DebugFormatter& f, const Truncated& v) {
  f.record("Truncated").field("offset", v.offset).field("len", v.len).finish();
}

void display_fmt(std::string& out, const Truncated& v) {
  out += kq::format("needed {} bytes at offset {:#x}", v.len, v.offset);
}

std::string four_bytes_text(const FourBytes& b) {
  return kq::format("[{:02x}, {:02x}, {:02x}, {:02x}]", b[0], b[1], b[2], b[3]);
}

std::string hex_text(std::uint64_t v) { return kq::format("{:#x}", v); }

std::expected<Bytes, Truncated> ByteCursor::take_nul_terminated() {
  // The position may have been set past the end, so this test must come before size_ - pos_, which
  // would wrap.
  if (pos_ >= size_) return std::unexpected(Truncated{pos_, 1});
  const void* nul = std::memchr(data_ + pos_, 0, size_ - pos_);
  // With 5 bytes left at position 10 and no zero among them, the error is offset 10, length 6.
  if (nul == nullptr) return std::unexpected(Truncated{pos_, size_ - pos_ + 1});
  auto len = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - (data_ + pos_));
  Bytes out(data_ + pos_, len);
  pos_ += len + 1;
  return out;
}

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0 with `bad` set to the length of the
// maximal invalid subsequence (at least 1) there.
std::size_t utf8_sequence(Bytes b, std::size_t i, std::size_t& bad) {
  const std::uint8_t c = b[i];
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // Only the second byte has narrowed limits: after E0 and F0 they exclude overlong forms, after
    // ED surrogates, and after F4 values above U+10FFFF.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= b.size()) {
      bad = k;
      return 0;
    }
    std::uint8_t d = b[i + k];
    std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (d < l || d > h) {
      // The offending byte is not counted, so it is examined again as a possible start: E2 82 41
      // reports 2 and 41 is then read as a letter.
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

bool is_utf8(Bytes b) {
  std::size_t i = 0, bad = 0;
  while (i < b.size()) {
    std::size_t n = utf8_sequence(b, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(Bytes b) {
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0, bad = 0;
  while (i < b.size()) {
    std::size_t n = utf8_sequence(b, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // bad is at least 1, so the loop always advances.
      i += bad;
    } else {
      out.append(reinterpret_cast<const char*>(b.data() + i), n);
      i += n;
    }
  }
  return out;
}

}  // namespace kq::assets
