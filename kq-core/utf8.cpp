/*
 * Converts between code points and UTF-8 bytes. Decoding and validation walk the text through one
 * scanner: its sign tells a good sequence from a bad one, and its size is at least 1, so the loops
 * here always advance. Lossy conversion decodes with replacement, then encodes again.
 */
#include "kq-core/utf8.hpp"

#include <cstdint>

namespace kq {
namespace {

// The length of the valid sequence at `p`, or minus the length of its maximal invalid prefix.
int sequence_at(const unsigned char* p, size_t n, char32_t& out) {
  unsigned char b0 = p[0];
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  int len;
  char32_t c;
  // These bounds hold for the second byte only; the loop widens them after it. E0 and F0 raise the
  // lower one against overlong forms, ED lowers the upper one against surrogates, F4 against
  // values past U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    if (static_cast<size_t>(i) >= n) return -i;
    unsigned char b = p[i];
    // The offending byte is not counted, so it is read again as a possible start: E2 82 41 gives
    // -2, and 41 then decodes as A.
    if (b < lo || b > hi) return -i;
    lo = 0x80;
    hi = 0xBF;
    c = (c << 6) | (b & 0x3F);
  }
  out = c;
  return len;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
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

char32_t next_utf8(std::string_view s, size_t& i) {
  char32_t c = 0;
  // `i` must be below the size: the scanner reads a byte before checking the count.
  int len = sequence_at(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, c);
  if (len > 0) {
    i += static_cast<size_t>(len);
    return c;
  }
  i += static_cast<size_t>(-len);
  return 0xFFFD;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) append_utf8(out, next_utf8(s, i));
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // Calls the scanner directly, because next_utf8 returns U+FFFD for a genuine U+FFFD too.
    char32_t c = 0;
    int len = sequence_at(reinterpret_cast<const unsigned char*>(s.data()) + i, s.size() - i, c);
    if (len < 0) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

}  // namespace kq
