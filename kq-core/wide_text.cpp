/*
 * Turns UTF-8 into zero-terminated UTF-16 and back, replacing what is malformed instead of
 * failing.
 */
#include "kq-core/wide_text.hpp"

#include "kq-core/utf8.hpp"

namespace kq {

std::vector<uint16_t> to_wide(std::string_view text) {
  std::vector<uint16_t> out;
  // Enough for any input: no sequence gives more units than it has bytes, and one more holds the
  // closing 0.
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    char32_t c = kq::next_utf8(text, i);
    if (c >= 0x10000) {
      // U+1F600 leaves F600, whose upper ten bits 3D give D83D and lower ten 200 give DE00.
      c -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 | (c >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(c));
    }
  }
  out.push_back(0);
  return out;
}

std::string from_wide(std::span<const uint16_t> units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      kq::append_utf8(out, c);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      kq::append_utf8(out, 0xFFFD);
    } else {
      kq::append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace kq
