/*
 * Cuts pieces out of UTF-8 text and raw bytes into new strings; input that runs out gives shorter
 * or empty text rather than an error.
 */
#include "kq-assets/flash/avm1/text_services.hpp"

#include "kq-assets/flash/utf8.hpp"

namespace kq::assets::flash::avm1 {

std::string char_substring(std::string_view text, size_t start, size_t count) {
  size_t pos = 0, index = 0;
  while (pos < text.size() && index < start) {
    next_code_point(text, pos);
    ++index;
  }
  if (pos >= text.size() || count == 0) return {};
  // Counts are in characters but the cut is in bytes: for "aéb", start 1 and count 1 take bytes 1
  // and 2.
  size_t from = pos;
  size_t taken = 0;
  while (pos < text.size() && taken < count) {
    next_code_point(text, pos);
    ++taken;
  }
  return lossy_utf8(text.substr(from, pos - from));
}

std::string read_terminated_string(std::span<const uint8_t> bytes, size_t& pos) {
  size_t b = std::min(pos, bytes.size());
  size_t e = b;
  while (e < bytes.size() && bytes[e] != 0) ++e;
  // Without a NUL this lands one past the size, which the clamp above turns into an empty string
  // on the next call.
  pos = e + 1;
  return lossy_utf8(bytes.subspan(b, e - b));
}

void read_constant_pool_strings(std::span<const uint8_t> bytes, size_t pos, size_t count,
                                std::vector<SharedText>& out) {
  for (size_t i = 0; i < count; ++i)
    out.push_back(make_local<const std::string>(read_terminated_string(bytes, pos)));
}

std::string leading_digits(std::string_view text, int radix) {
  size_t n = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    else break;
    // Radix 8 stops "179" at the 9 and keeps "17".
    if (d >= radix) break;
    ++n;
  }
  return std::string(text.substr(0, n));
}

}  // namespace kq::assets::flash::avm1
