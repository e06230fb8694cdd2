#include "kq-assets/flash/utf8.hpp"

namespace kq::assets::flash {

namespace {

// Length of the valid sequence at `pos`, or the length of its maximal invalid prefix as a
// negative number (at least 1 byte).
int sequence_at(const uint8_t* p, size_t n, char32_t& out) {
  uint8_t b0 = p[0];
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  int len;
  char32_t c;
  uint8_t lo = 0x80, hi = 0xBF;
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
    uint8_t b = p[i];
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

std::string lossy_utf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t c = 0;
    int len = sequence_at(bytes.data() + i, bytes.size() - i, c);
    if (len > 0) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), static_cast<size_t>(len));
      i += static_cast<size_t>(len);
    } else {
      append_utf8(out, 0xFFFD);
      i += static_cast<size_t>(-len);
    }
  }
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  return lossy_utf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                             bytes.size()));
}

std::string latin1_to_utf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) append_utf8(out, b);
  return out;
}

char32_t next_code_point(std::string_view text, size_t& pos) {
  char32_t c = 0;
  int len = sequence_at(reinterpret_cast<const uint8_t*>(text.data()) + pos, text.size() - pos, c);
  if (len > 0) {
    pos += static_cast<size_t>(len);
    return c;
  }
  pos += static_cast<size_t>(-len);
  return 0xFFFD;
}

size_t code_point_count(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); ++n) next_code_point(text, pos);
  return n;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace kq::assets::flash
