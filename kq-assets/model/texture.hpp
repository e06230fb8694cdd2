#pragma once
// Texture assets: a UCFX file with a 34-byte INFO header, the resident mips in BODY and an
// optional NAME. The mip chain is split into up to four tiers; tier 3 is resident, the
// others (the largest mips) come from separate "texture mip" assets.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/model/dxt.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

enum class PixelFormat : std::uint8_t { Dxt1, Dxt3, Dxt5, A8R8G8B8 };
void debug_fmt(DebugFormatter& f, PixelFormat v);

// The format field's value for A8R8G8B8; the DXT formats are stored as their FourCC.
inline constexpr std::uint32_t kFormatA8R8G8B8 = 21;
inline constexpr std::uint16_t kMaxMipCount = 16;

struct TextureInfo {
  std::array<std::uint16_t, 4> tiers{};  // tier 3's 0xFFFF already replaced by every mip
  std::uint32_t value18 = 0;
  std::uint32_t chain_size = 0;
  std::uint16_t width = 0, height = 0, depth = 0, mip_count = 0;
  std::uint16_t value8 = 0, value12 = 0;
  PixelFormat format = PixelFormat::Dxt1;
  bool cube = false;

  std::uint32_t faces() const { return cube ? 6 : 1; }
  std::uint16_t all_mips() const {
    return static_cast<std::uint16_t>((1u << mip_count) - 1u);
  }
};

// Borrows the file's bytes.
struct TextureFile {
  std::optional<std::string_view> name;
  Bytes resident;
  TextureInfo info;
};

// One mip of one face, a view into the buffer it was cut from.
struct MipImage {
  Bytes bytes;
  std::uint32_t mip = 0;
  std::uint32_t face = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct TextureError {
  struct InfoLength {
    std::uint32_t len;
    friend bool operator==(const InfoLength&, const InfoLength&) = default;
  };
  struct MissingSection {
    std::uint32_t tag;
    friend bool operator==(const MissingSection&, const MissingSection&) = default;
  };
  struct Empty {
    std::uint16_t width, height, depth;
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  struct MipCount {
    std::uint16_t count;
    friend bool operator==(const MipCount&, const MipCount&) = default;
  };
  struct UnsupportedFormat {
    std::uint32_t format;
    friend bool operator==(const UnsupportedFormat&, const UnsupportedFormat&) = default;
  };
  struct UnsupportedKind {
    std::uint16_t kind;
    friend bool operator==(const UnsupportedKind&, const UnsupportedKind&) = default;
  };
  struct MipOutOfRange {
    std::uint32_t mip;
    friend bool operator==(const MipOutOfRange&, const MipOutOfRange&) = default;
  };
  struct BadTiers {
    std::array<std::uint16_t, 4> masks;
    friend bool operator==(const BadTiers&, const BadTiers&) = default;
  };
  struct ChainLength {
    std::uint32_t field;
    std::uint64_t computed;
    friend bool operator==(const ChainLength&, const ChainLength&) = default;
  };
  struct TierLength {
    std::uint32_t tier;
    std::uint64_t needed, got;
    friend bool operator==(const TierLength&, const TierLength&) = default;
  };
  struct MissingTier {
    std::uint32_t tier;
    friend bool operator==(const MissingTier&, const MissingTier&) = default;
  };
  struct UnexpectedTier {
    std::uint32_t tier;
    friend bool operator==(const UnexpectedTier&, const UnexpectedTier&) = default;
  };
  struct StreamedFaces {
    std::uint32_t faces;
    friend bool operator==(const StreamedFaces&, const StreamedFaces&) = default;
  };
  struct PixelLength {
    std::uint32_t width, height;
    std::uint64_t needed, got;
    friend bool operator==(const PixelLength&, const PixelLength&) = default;
  };
  using Kind = std::variant<InfoLength, MissingSection, UcfxError, Empty, MipCount,
                            UnsupportedFormat, UnsupportedKind, MipOutOfRange, BadTiers,
                            ChainLength, TierLength, MissingTier, UnexpectedTier, StreamedFaces,
                            DxtError, PixelLength>;
  Kind kind;

  template <class T>
    requires std::is_constructible_v<Kind, T>
  TextureError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const TextureError&, const TextureError&) = default;
};
void display_fmt(std::string& out, const TextureError& e);
void debug_fmt(DebugFormatter& f, const TextureError& e);
// The UCFX error is the source of `Ucfx`; the other variants have none.
void error_chain(std::vector<std::string>& out, const TextureError& e);

// Bytes of mip `mip` (64-bit; DXT mips smaller than a block still take a whole block).
std::uint64_t mip_byte_size(const TextureInfo& info, std::uint32_t mip);
// Bytes of one face's mips whose bits are set in `mask`.
std::uint64_t mask_byte_size(const TextureInfo& info, std::uint16_t mask);

std::expected<TextureFile, TextureError> read_texture(Bytes bytes);

// Joins the streamed tiers 0, 1 and 2 (the "texture mip" assets' bytes) and the resident
// data into the whole chain.
std::expected<std::vector<std::uint8_t>, TextureError> assemble_texture_tiers(
    const TextureFile& texture, const std::array<std::optional<Bytes>, 3>& chunks);

// Every mip of every face of a whole chain.
std::expected<std::vector<MipImage>, TextureError> chain_mips(const TextureFile& texture,
                                                              Bytes chain);
// The mips of the resident data (tier 3).
std::vector<MipImage> resident_mips(const TextureFile& texture);

// Width x height x 4 bytes of R, G, B, A in the mip's own row order.
std::expected<std::vector<std::uint8_t>, TextureError> mip_to_rgba8(const MipImage& mip,
                                                                    PixelFormat format);

}  // namespace kq::assets
