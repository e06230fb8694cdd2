#pragma once
// Software decoding of DXT1, DXT3 and DXT5 block-compressed pixels into 8-bit RGBA.
//
// Colour rounding is fixed so that decoding is exact: 5:6:5 endpoints widen by repeating
// their top bits, and the in-between colours and alphas are the integer averages of the
// widened endpoints, truncated.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::assets {

enum class DxtFormat : std::uint8_t { Dxt1, Dxt3, Dxt5 };

void debug_fmt(DebugFormatter& f, DxtFormat v);
// The format's name as errors show it ("Dxt1").
void display_fmt(std::string& out, DxtFormat v);

// Bytes of one 4 x 4 block.
constexpr std::uint32_t dxt_block_size(DxtFormat f) { return f == DxtFormat::Dxt1 ? 8 : 16; }

struct DxtError {
  struct WrongLength {
    DxtFormat format;
    std::uint32_t width, height;
    std::uint64_t needed, got;
    friend bool operator==(const WrongLength&, const WrongLength&) = default;
  };
  struct TooLarge {
    std::uint32_t width, height;
    friend bool operator==(const TooLarge&, const TooLarge&) = default;
  };
  using Kind = std::variant<WrongLength, TooLarge>;
  Kind kind;

  template <class T>
    requires std::is_constructible_v<Kind, T>
  DxtError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const DxtError&, const DxtError&) = default;
};

void display_fmt(std::string& out, const DxtError& e);
void debug_fmt(DebugFormatter& f, const DxtError& e);

// Decodes width x height texels from blocks stored row by row; texels of edge blocks that
// fall outside the image are dropped. Gives width x height x 4 bytes of R, G, B, A.
std::expected<std::vector<std::uint8_t>, DxtError> decode_dxt(DxtFormat format,
                                                              std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::span<const std::uint8_t> blocks);

}  // namespace kq::assets
