/*
 * Converts between UTF-8 and UTF-16 by way of single code points. Malformed input never fails a
 * conversion: each bad byte or lone surrogate becomes U+FFFD and the scan goes on.
 */
#include "kq-alpha/platform/wide_text.hpp"

namespace kq::alpha::platform {
namespace {

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One code point of UTF-8 at `i`; an invalid sequence yields U+FFFD for its first byte.
char32_t next_utf8(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // 0xC0, 0xC1 and anything above 0xF4 can't start a valid sequence, nor can a continuation byte;
  // they get length 0.
  size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                                                 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
  if (len == 1) {
    ++i;
    return b;
  }
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits. For 0xC3 0xA9 that leaves 3, and the loop makes (3 << 6) |
  // 0x29 = 0xE9.
  char32_t c = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  // Indexed by length: a value below its entry was written with more bytes than it needs and is
  // refused.
  static constexpr char32_t min_for[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < min_for[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

}  // namespace

std::vector<uint16_t> to_wide(std::string_view text) {
  std::vector<uint16_t> out;
  // No input byte yields more than one unit, so this covers the text and its terminator.
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    char32_t c = next_utf8(text, i);
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into 0xD83D and 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 | (c >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(c));
    }
  }
  // The closing 0 counts in the vector's size.
  out.push_back(0);
  return out;
}

std::string from_wide(std::span<const uint16_t> units) {
  std::string out;
  // A 0 unit does not stop the loop; it is converted like any other.
  for (size_t i = 0; i < units.size(); ++i) {
    uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      put_utf8(out, c);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put_utf8(out, 0xFFFD);
    } else {
      put_utf8(out, u);
    }
  }
  return out;
}

}  // namespace kq::alpha::platform
