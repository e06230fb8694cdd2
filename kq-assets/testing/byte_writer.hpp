#pragma once
// A little writer of file bytes for tests: numbers in either byte order, raw bytes, texts,
// and patches at a position, so a test states a file's bytes field by field.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"

namespace kq::assets::testing {

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(bool big_endian) : big_endian_(big_endian) {}

  ByteWriter& u8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ByteWriter& u16(std::uint16_t v) { return uint(v, 2); }
  ByteWriter& u32(std::uint32_t v) { return uint(v, 4); }
  ByteWriter& u64(std::uint64_t v) { return uint(v, 8); }
  ByteWriter& i16(std::int16_t v) { return uint(static_cast<std::uint16_t>(v), 2); }
  ByteWriter& i32(std::int32_t v) { return uint(static_cast<std::uint32_t>(v), 4); }
  ByteWriter& f32(float v) { return uint(std::bit_cast<std::uint32_t>(v), 4); }
  ByteWriter& f64(double v) { return uint(std::bit_cast<std::uint64_t>(v), 8); }
  // An unsigned value of `width` bytes (1 to 8) in the writer's byte order.
  ByteWriter& uint(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
      int shift = big_endian_ ? (width - 1 - i) * 8 : i * 8;
      bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    return *this;
  }
  ByteWriter& raw(Bytes b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  ByteWriter& raw(const std::vector<std::uint8_t>& b) { return raw(Bytes(b)); }
  // The text's bytes, without a terminator.
  ByteWriter& text(std::string_view s) { return raw(as_bytes(s)); }
  // The text's bytes and a 0 byte.
  ByteWriter& cstr(std::string_view s) { return text(s).u8(0); }
  // A four-character tag in file order.
  ByteWriter& tag(std::string_view four) { return text(four.substr(0, 4)); }
  ByteWriter& zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  ByteWriter& align(std::size_t n) {
    while (bytes_.size() % n != 0) bytes_.push_back(0);
    return *this;
  }

  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }
  bool big_endian() const { return big_endian_; }

 private:
  std::vector<std::uint8_t> bytes_;
  bool big_endian_ = false;
};

// Overwrites little-endian numbers inside built bytes (for corrupting a fixture).
inline void patch_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void patch_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline std::uint32_t peek_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b.at(at)) | static_cast<std::uint32_t>(b.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(b.at(at + 2)) << 16 |
         static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

inline std::vector<std::uint8_t> to_vector(std::string_view s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

// Little-endian 32-bit words, one after another.
inline std::vector<std::uint8_t> u32_words(std::initializer_list<std::uint32_t> words) {
  ByteWriter w;
  for (auto v : words) w.u32(v);
  return w.take();
}

}  // namespace kq::assets::testing
