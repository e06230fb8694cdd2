#pragma once
// The case-folding name hash that keys assets, classes, schema fields, model nodes, string
// keys, sounds and shader programs in the game's files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kq::assets {

using NameHash = std::uint32_t;

// FNV-1a over each byte with 0x20 OR-ed in (which folds capitals, and also the five bytes
// 0x5B..0x5F and the control bytes), then one more round with 0x2A. Every byte is folded,
// not only letters: the stored hashes were made that way.
constexpr NameHash hash_name(const std::uint8_t* bytes, std::size_t len) {
  std::uint32_t h = 0x811C9DC5u;
  for (std::size_t i = 0; i < len; ++i) {
    h = (h ^ static_cast<std::uint32_t>(bytes[i] | 0x20u)) * 0x01000193u;
  }
  return (h ^ 0x2Au) * 0x01000193u;
}

constexpr NameHash hash_name(std::string_view name) {
  std::uint32_t h = 0x811C9DC5u;
  for (char c : name) {
    h = (h ^ static_cast<std::uint32_t>(static_cast<std::uint8_t>(c) | 0x20u)) * 0x01000193u;
  }
  return (h ^ 0x2Au) * 0x01000193u;
}

inline NameHash hash_name(std::span<const std::uint8_t> bytes) {
  return hash_name(bytes.data(), bytes.size());
}

static_assert(hash_name("") == 0x2F0C9F3Du);

}  // namespace kq::assets
