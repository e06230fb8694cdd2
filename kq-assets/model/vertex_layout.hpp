#pragma once
// The renderer's vertex layouts: formats, attribute meanings and the layout check. They live
// here, below the renderer, because the asset readers map the game's vertex declarations onto
// them and must reject a declaration the renderer could not draw.
#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::assets {

// The renderer's vertex formats; the codes are the renderer's own.
enum class VertexFormat : std::uint8_t {
  Float1 = 0,      // one f32
  Float2 = 1,      // two f32
  Float3 = 2,      // three f32
  Float4 = 3,      // four f32
  UByte4N = 4,     // four normalised unsigned bytes
  D3dColor = 5,    // four normalised bytes stored B, G, R, A
  UByte4 = 6,      // four unsigned integer bytes
  Float16x2 = 7,   // two half floats
  Float16x4 = 8,   // four half floats
};

inline constexpr std::uint8_t kVertexFormatCount = 9;

// Byte size of one value of the format.
constexpr std::uint32_t vertex_format_size(VertexFormat f) {
  constexpr std::uint32_t sizes[kVertexFormatCount] = {4, 8, 12, 16, 4, 4, 4, 4, 8};
  auto code = static_cast<std::uint8_t>(f);
  return code < kVertexFormatCount ? sizes[code] : 0;
}

void debug_fmt(DebugFormatter& f, VertexFormat v);

// What a vertex attribute means to the renderer. `TexCoord` carries its set index; the other
// kinds keep `set` at 0.
struct Semantic {
  enum class Kind : std::uint8_t {
    Position,
    Normal,
    Tangent,
    Binormal,
    Color,
    TexCoord,
    BlendWeight,
    BlendIndices,
  };
  Kind kind = Kind::Position;
  std::uint8_t set = 0;

  static constexpr Semantic position() { return {Kind::Position, 0}; }
  static constexpr Semantic normal() { return {Kind::Normal, 0}; }
  static constexpr Semantic tangent() { return {Kind::Tangent, 0}; }
  static constexpr Semantic binormal() { return {Kind::Binormal, 0}; }
  static constexpr Semantic color() { return {Kind::Color, 0}; }
  static constexpr Semantic tex_coord(std::uint8_t set) { return {Kind::TexCoord, set}; }
  static constexpr Semantic blend_weight() { return {Kind::BlendWeight, 0}; }
  static constexpr Semantic blend_indices() { return {Kind::BlendIndices, 0}; }

  // Two semantics are the same when their kinds are; for `TexCoord` the sets must match too.
  friend constexpr bool operator==(const Semantic& a, const Semantic& b) {
    return a.kind == b.kind && (a.kind != Kind::TexCoord || a.set == b.set);
  }
};

// The renderer's subsystem names this type by its longer name.
using VertexSemantic = Semantic;

// `Position`, ..., `TexCoord(3)`: the same text for debug and display.
void debug_fmt(DebugFormatter& f, const Semantic& s);
void display_fmt(std::string& out, const Semantic& s);

struct LayoutElement {
  std::uint32_t offset = 0;
  VertexFormat format = VertexFormat::Float1;
  Semantic semantic;

  friend bool operator==(const LayoutElement&, const LayoutElement&) = default;
};

void debug_fmt(DebugFormatter& f, const LayoutElement& e);

// A checked layout: at least one element, all within the stride, none overlapping, no
// semantic twice.
struct VertexLayout {
  std::vector<LayoutElement> elements;
  std::uint32_t stride = 0;

  friend bool operator==(const VertexLayout&, const VertexLayout&) = default;
};

void debug_fmt(DebugFormatter& f, const VertexLayout& l);

struct VertexLayoutError {
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  struct OutOfStride {
    std::uint32_t index;
    Semantic semantic;
    std::uint32_t stride;
    friend bool operator==(const OutOfStride&, const OutOfStride&) = default;
  };
  struct Overlap {
    std::uint32_t index;
    friend bool operator==(const Overlap&, const Overlap&) = default;
  };
  struct DuplicateSemantic {
    Semantic semantic;
    friend bool operator==(const DuplicateSemantic&, const DuplicateSemantic&) = default;
  };
  using Kind = std::variant<Empty, OutOfStride, Overlap, DuplicateSemantic>;

  Kind kind;

  template <class T>
    requires std::is_constructible_v<Kind, T>
  VertexLayoutError(T v) : kind(std::move(v)) {}

  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const VertexLayoutError&, const VertexLayoutError&) = default;
};

void display_fmt(std::string& out, const VertexLayoutError& e);
void debug_fmt(DebugFormatter& f, const VertexLayoutError& e);

// Checks elements given with their own offsets against a stride. For each element in order:
// past the stride first, then against every earlier element a repeated semantic before an
// overlap. The first failure is returned.
std::expected<VertexLayout, VertexLayoutError> check_vertex_layout(
    std::vector<LayoutElement> elements, std::uint32_t stride);

}  // namespace kq::assets
