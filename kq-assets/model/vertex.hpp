#pragma once
// The game's vertex declarations: lists of 8-byte element records closed by an end record,
// describing interleaved vertex streams. Read, looked up, decoded to four floats a value, and
// mapped onto the renderer's vertex layouts.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "kq-assets/model/vertex_layout.hpp"
#include "kq-core/text.hpp"

namespace kq::assets {

enum class DeclType : std::uint8_t {
  Float1 = 0,
  Float2 = 1,
  Float3 = 2,
  Float4 = 3,
  D3dColor = 4,
  UByte4 = 5,
  Short2 = 6,
  Short4 = 7,
  UByte4N = 8,
  Short2N = 9,
  Short4N = 10,
  UShort2N = 11,
  UShort4N = 12,
  UDec3 = 13,
  Dec3N = 14,
  Float16x2 = 15,
  Float16x4 = 16,
  Unused = 17,
};
inline constexpr std::uint8_t kDeclTypeCount = 18;

enum class DeclUsage : std::uint8_t {
  Position = 0,
  BlendWeight = 1,
  BlendIndices = 2,
  Normal = 3,
  PSize = 4,
  TexCoord = 5,
  Tangent = 6,
  Binormal = 7,
  TessFactor = 8,
  PositionT = 9,
  Color = 10,
  Fog = 11,
  Depth = 12,
  Sample = 13,
};
inline constexpr std::uint8_t kDeclUsageCount = 14;

const char* decl_type_name(DeclType t);
const char* decl_usage_name(DeclUsage u);
// Bytes of one value of the type (0 for `Unused`).
std::uint32_t decl_type_size(DeclType t);
void debug_fmt(DebugFormatter& f, DeclType v);
void debug_fmt(DebugFormatter& f, DeclUsage v);

// One declaration record; its index is its position in the declaration.
struct VertexElement {
  std::uint16_t stream = 0;
  std::uint16_t offset = 0;
  std::uint8_t usage_index = 0;
  DeclType type = DeclType::Float1;
  DeclUsage usage = DeclUsage::Position;

  friend bool operator==(const VertexElement&, const VertexElement&) = default;
};
void debug_fmt(DebugFormatter& f, const VertexElement& e);

// Every decoded value is four floats; components a type does not supply are 0 for y and z
// and 1 for w.
using VertexValue = std::array<float, 4>;

// One vertex stream: its bytes and the bytes per vertex.
struct VertexStream {
  std::span<const std::uint8_t> data;
  std::uint32_t stride = 0;
};

struct VertexDeclError {
  struct DeclLength {
    std::uint64_t len;
    friend bool operator==(const DeclLength&, const DeclLength&) = default;
  };
  struct TooManyElements {
    friend bool operator==(const TooManyElements&, const TooManyElements&) = default;
  };
  struct MissingEnd {
    friend bool operator==(const MissingEnd&, const MissingEnd&) = default;
  };
  struct TrailingElements {
    friend bool operator==(const TrailingElements&, const TrailingElements&) = default;
  };
  struct UnknownType {
    std::uint32_t index;
    std::uint8_t value;
    friend bool operator==(const UnknownType&, const UnknownType&) = default;
  };
  struct UnknownUsage {
    std::uint32_t index;
    std::uint8_t value;
    friend bool operator==(const UnknownUsage&, const UnknownUsage&) = default;
  };
  struct UnsupportedMethod {
    std::uint32_t index;
    std::uint8_t value;
    friend bool operator==(const UnsupportedMethod&, const UnsupportedMethod&) = default;
  };
  struct UnsupportedType {
    std::uint32_t index;
    DeclUsage usage;
    DeclType ty;
    friend bool operator==(const UnsupportedType&, const UnsupportedType&) = default;
  };
  struct UnsupportedUsage {
    std::uint32_t index;
    DeclUsage usage;
    std::uint8_t usage_index;
    friend bool operator==(const UnsupportedUsage&, const UnsupportedUsage&) = default;
  };
  struct Layout {
    std::uint16_t stream;
    VertexLayoutError source;
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  struct NoSuchStream {
    std::uint16_t stream;
    friend bool operator==(const NoSuchStream&, const NoSuchStream&) = default;
  };
  // Raised by the geometry readers that hold a vertex count.
  struct StreamLength {
    std::uint32_t vertices;
    std::uint32_t stride;
    std::uint64_t needed;
    std::uint64_t got;
    friend bool operator==(const StreamLength&, const StreamLength&) = default;
  };
  using Kind = std::variant<DeclLength, TooManyElements, MissingEnd, TrailingElements, UnknownType,
                            UnknownUsage, UnsupportedMethod, UnsupportedType, UnsupportedUsage,
                            Layout, NoSuchStream, StreamLength>;
  Kind kind;

  template <class T>
    requires std::is_constructible_v<Kind, T>
  VertexDeclError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const VertexDeclError&, const VertexDeclError&) = default;
};
void display_fmt(std::string& out, const VertexDeclError& e);
void debug_fmt(DebugFormatter& f, const VertexDeclError& e);
void error_chain(std::vector<std::string>& out, const VertexDeclError& e);

// At most 65 records, the end record included.
inline constexpr std::uint32_t kMaxDeclRecords = 65;

std::expected<std::vector<VertexElement>, VertexDeclError> read_vertex_declaration(
    std::span<const std::uint8_t> decl);

// The first element with this usage and usage index, on any stream.
std::optional<VertexElement> find_vertex_element(std::span<const VertexElement> elements,
                                                 DeclUsage usage, std::uint8_t usage_index);

// One value from exactly the element's bytes.
VertexValue decode_vertex_value(DeclType type, std::span<const std::uint8_t> bytes);

// The element's value for every whole vertex of the stream; none when the element does not
// fit inside one vertex (or the stride is 0). The caller passes the element's own stream.
std::optional<std::vector<VertexValue>> read_vertex_element(const VertexStream& stream,
                                                            const VertexElement& element);

// The renderer's layout of one stream of a declaration, checked.
std::expected<VertexLayout, VertexDeclError> stream_vertex_layout(
    std::span<const VertexElement> elements, std::uint16_t stream, std::uint32_t stride);

// What the scatter operations need of one scatter batch: its declaration, its vertex stream
// and its 16-bit index strip.
struct ScatterBatchView {
  std::span<const VertexElement> elements;
  VertexStream stream;
  std::span<const std::uint16_t> indices;
};

// The values of the first element with this usage and usage index 0; empty when there is
// none or it does not fit the stride.
std::vector<VertexValue> scatter_vertex_element(const ScatterBatchView& batch, DeclUsage usage);
std::vector<std::array<float, 3>> scatter_positions(const ScatterBatchView& batch);
// The index strip as triangles, by the strip rule of the models' primitive groups.
std::vector<std::array<std::uint16_t, 3>> scatter_indices(const ScatterBatchView& batch);

}  // namespace kq::assets
