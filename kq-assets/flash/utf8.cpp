/*
 * Gives the movie readers the core's UTF-8 routines under this namespace, and builds Latin-1
 * decoding and code point counting on them.
 */
#include "kq-assets/flash/utf8.hpp"

#include "kq-core/utf8.hpp"

namespace kq::assets::flash {

void append_utf8(std::string& out, char32_t c) { kq::append_utf8(out, c); }

std::string lossy_utf8(std::string_view bytes) { return kq::lossy_utf8(bytes); }

std::string lossy_utf8(std::span<const uint8_t> bytes) {
  return kq::lossy_utf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string latin1_to_utf8(std::span<const uint8_t> bytes) {
  std::string out;
  // Only a lower bound: a byte from 0x80 up becomes two.
  out.reserve(bytes.size());
  for (uint8_t b : bytes) kq::append_utf8(out, b);
  return out;
}

char32_t next_code_point(std::string_view text, size_t& pos) { return kq::next_utf8(text, pos); }

size_t code_point_count(std::string_view text) {
  size_t n = 0;
  // next_utf8 moves pos on, which is what ends the loop.
  for (size_t pos = 0; pos < text.size(); ++n) kq::next_utf8(text, pos);
  return n;
}

}  // namespace kq::assets::flash
