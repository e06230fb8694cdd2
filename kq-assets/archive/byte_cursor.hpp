#pragma once
// The reading conventions every reader of the game's files follows: a bounds-checked
// little-endian cursor over borrowed bytes, the common `Truncated` error shape, and the
// number styles of the readers' error texts.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::assets {

using Bytes = std::span<const std::uint8_t>;

// A read that did not fit: `offset` is where it began, `len` how many bytes it needed.
struct Truncated {
  std::uint32_t offset = 0;
  std::uint32_t len = 0;
  friend bool operator==(const Truncated&, const Truncated&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const Truncated& v);
// "needed {len} bytes at offset {offset:#x}"; each reader puts its own words in front.
void display_fmt(std::string& out, const Truncated& v);

// Four bytes in file order, as a magic or tag is kept in an error.
using FourBytes = std::array<std::uint8_t, 4>;

// A tag as the u32 its four bytes make when read little-endian, so that tags read from a
// file compare equal to `make_tag("NAME")`.
constexpr std::uint32_t make_tag(const char (&s)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3])) << 24;
}
constexpr FourBytes tag_bytes(std::uint32_t tag) {
  return {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
          static_cast<std::uint8_t>(tag >> 16), static_cast<std::uint8_t>(tag >> 24)};
}

// Text styles of the error texts: a magic or tag as "[75, 63, 66, 78]", an offset, length
// or limit as "0x48".
std::string four_bytes_text(const FourBytes& b);
inline std::string tag_text(std::uint32_t tag) { return four_bytes_text(tag_bytes(tag)); }
std::string hex_text(std::uint64_t v);

// A 64-bit length or position as 32 bits, the largest u32 standing for anything past it.
constexpr std::uint32_t clamp_u32(std::uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

// Whether `count` records of `size` bytes starting at `offset` end within `limit`, computed
// without wrap-around.
constexpr bool table_fits(std::uint64_t offset, std::uint64_t count, std::uint64_t size,
                          std::uint64_t limit) {
  if (offset > limit) return false;
  if (size != 0 && count > (limit - offset) / size) return false;
  return true;
}

// Little-endian loads where the caller has already proven the bytes lie within its data.
inline std::uint16_t load_le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline float load_le_f32(const std::uint8_t* p) { return std::bit_cast<float>(load_le32(p)); }
inline std::uint64_t load_le64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(load_le32(p)) | static_cast<std::uint64_t>(load_le32(p + 4)) << 32;
}
inline std::uint16_t u16_at(Bytes b, std::size_t at) { return load_le16(b.data() + at); }
inline std::uint32_t u32_at(Bytes b, std::size_t at) { return load_le32(b.data() + at); }
inline float f32_at(Bytes b, std::size_t at) { return load_le_f32(b.data() + at); }

class ByteCursor {
 public:
  ByteCursor() = default;
  // Buffers longer than 4 GiB are seen only up to their first 4 GiB: positions are 32-bit.
  explicit ByteCursor(Bytes bytes, std::uint32_t position = 0)
      : data_(bytes.data()),
        size_(bytes.size() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes.size())),
        pos_(position) {}

  std::uint32_t position() const { return pos_; }
  void set_position(std::uint32_t pos) { pos_ = pos; }
  std::uint32_t size() const { return size_; }
  std::uint32_t remaining() const { return pos_ >= size_ ? 0 : size_ - pos_; }
  bool at_end() const { return pos_ >= size_; }
  Bytes bytes() const { return Bytes(data_, size_); }
  // Whether `n` more bytes can be read from the position.
  bool has(std::uint64_t n) const { return static_cast<std::uint64_t>(pos_) + n <= size_; }

  std::expected<std::uint8_t, Truncated> u8() {
    if (!has(1)) return std::unexpected(Truncated{pos_, 1});
    return data_[pos_++];
  }
  std::expected<std::uint16_t, Truncated> u16() {
    if (!has(2)) return std::unexpected(Truncated{pos_, 2});
    std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  std::expected<std::uint32_t, Truncated> u32() {
    if (!has(4)) return std::unexpected(Truncated{pos_, 4});
    std::uint32_t v = load32(pos_);
    pos_ += 4;
    return v;
  }
  std::expected<std::uint64_t, Truncated> u64() {
    if (!has(8)) return std::unexpected(Truncated{pos_, 8});
    std::uint64_t v = load32(pos_) | static_cast<std::uint64_t>(load32(pos_ + 4)) << 32;
    pos_ += 8;
    return v;
  }
  std::expected<std::int16_t, Truncated> i16() {
    auto v = u16();
    if (!v) return std::unexpected(v.error());
    return static_cast<std::int16_t>(*v);
  }
  std::expected<std::int32_t, Truncated> i32() {
    auto v = u32();
    if (!v) return std::unexpected(v.error());
    return static_cast<std::int32_t>(*v);
  }
  std::expected<float, Truncated> f32() {
    auto v = u32();
    if (!v) return std::unexpected(v.error());
    return std::bit_cast<float>(*v);
  }
  std::expected<double, Truncated> f64() {
    auto v = u64();
    if (!v) return std::unexpected(v.error());
    return std::bit_cast<double>(*v);
  }

  // The next `n` bytes as a view; fails as a whole, leaving the position.
  std::expected<Bytes, Truncated> take(std::uint32_t n) {
    if (!has(n)) return std::unexpected(Truncated{pos_, n});
    Bytes out(data_ + pos_, n);
    pos_ += n;
    return out;
  }
  std::expected<void, Truncated> skip(std::uint32_t n) {
    if (!has(n)) return std::unexpected(Truncated{pos_, n});
    pos_ += n;
    return {};
  }

  // The bytes up to (not including) the next 0 byte; the position moves past the 0. With no
  // 0 before the end: `Truncated` with the bytes remaining plus one, position unchanged.
  std::expected<Bytes, Truncated> take_nul_terminated();

 private:
  std::uint32_t load32(std::uint32_t at) const { return load_le32(data_ + at); }

  const std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t pos_ = 0;
};

// The word at `at`, none when it does not lie wholly within what a cursor sees of the bytes.
inline std::optional<std::uint32_t> u32_within(Bytes b, std::uint64_t at) {
  if (at > 0xFFFFFFFFu) return std::nullopt;
  ByteCursor c(b, static_cast<std::uint32_t>(at));
  auto v = c.u32();
  if (!v) return std::nullopt;
  return *v;
}

inline std::expected<Bytes, Truncated> take_nul_terminated(ByteCursor& c) {
  return c.take_nul_terminated();
}

// A list of `n` records read one by one with `read_one(cursor)` (which gives an
// `std::expected<T, Truncated>`); the first read that fails ends the list with its
// `Truncated` and the partial list is dropped. Room is made for at most as many records of
// `min_size` bytes as remain, so a corrupt count cannot reserve more than the buffer holds.
template <class T, class F>
std::expected<std::vector<T>, Truncated> read_list(ByteCursor& c, std::uint32_t n,
                                                   std::uint32_t min_size, F&& read_one) {
  std::vector<T> out;
  out.reserve(min_size == 0 ? 0 : std::min<std::uint32_t>(n, c.remaining() / min_size));
  for (std::uint32_t i = 0; i < n; ++i) {
    auto v = read_one(c);
    if (!v) return std::unexpected(v.error());
    out.push_back(std::move(*v));
  }
  return out;
}

// The bytes of a text, for handing a string literal to the readers.
inline Bytes as_bytes(std::string_view s) {
  return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}
inline std::string_view as_text(Bytes b) {
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_utf8(Bytes b);
// The bytes as UTF-8 text with each maximal invalid subsequence replaced by one U+FFFD.
std::string utf8_lossy(Bytes b);

}  // namespace kq::assets
