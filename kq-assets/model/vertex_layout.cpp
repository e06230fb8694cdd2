/*
 * Decides whether a list of attributes forms a layout the renderer can use, and renders layouts
 * and their errors as text. `check_vertex_layout` takes the elements and a stride and hands back
 * either the finished layout or the first failure; `stream_vertex_layout` calls it and wraps that
 * failure with a stream number. The text functions nest, from layout to element to format and
 * semantic, so a change to an inner one shows in the outer output.
 */
#include "kq-assets/model/vertex_layout.hpp"

namespace kq::assets {

namespace {

// The switch has no default, which lets a compiler warn when a new format is left out. The final
// return serves codes outside the enum. A new format also needs its entry in the
// `vertex_format_size` table.
const char* format_name(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float1: return "Float1";
    case VertexFormat::Float2: return "Float2";
    case VertexFormat::Float3: return "Float3";
    case VertexFormat::Float4: return "Float4";
    case VertexFormat::UByte4N: return "UByte4N";
    case VertexFormat::D3dColor: return "D3dColor";
    case VertexFormat::UByte4: return "UByte4";
    case VertexFormat::Float16x2: return "Float16x2";
    case VertexFormat::Float16x4: return "Float16x4";
  }
  return "Unknown";
}

const char* kind_name(Semantic::Kind k) {
  switch (k) {
    case Semantic::Kind::Position: return "Position";
    case Semantic::Kind::Normal: return "Normal";
    case Semantic::Kind::Tangent: return "Tangent";
    case Semantic::Kind::Binormal: return "Binormal";
    case Semantic::Kind::Color: return "Color";
    case Semantic::Kind::TexCoord: return "TexCoord";
    case Semantic::Kind::BlendWeight: return "BlendWeight";
    case Semantic::Kind::BlendIndices: return "BlendIndices";
  }
  return "Unknown";
}

}  // namespace

void debug_fmt(DebugFormatter& f, VertexFormat v) { f.unit(format_name(v)); }

void display_fmt(std::string& out, const Semantic& s) {
  out += kind_name(s.kind);
  // The set is printed only where equality looks at it: set 3 gives `TexCoord(3)`, the other kinds
  // just their name.
  if (s.kind == Semantic::Kind::TexCoord) out += kq::format("({})", s.set);
}

void debug_fmt(DebugFormatter& f, const Semantic& s) {
  if (s.kind == Semantic::Kind::TexCoord) {
    f.tuple("TexCoord").field(s.set).finish();
  } else {
    f.unit(kind_name(s.kind));
  }
}

void debug_fmt(DebugFormatter& f, const LayoutElement& e) {
  f.record("LayoutElement")
      .field("offset", e.offset)
      .field("format", e.format)
      .field("semantic", e.semantic)
      .finish();
}

void debug_fmt(DebugFormatter& f, const VertexLayout& l) {
  f.record("VertexLayout").field("elements", l.elements).field("stride", l.stride).finish();
}

void display_fmt(std::string& out, const VertexLayoutError& e) {
  // `std::visit` needs an overload for each alternative, so adding an error kind without its text
  // does not compile. The reference member lets the overloads append straight to the caller's
  // string.
  struct Visitor {
    std::string& out;
    void operator()(const VertexLayoutError::Empty&) { out += "vertex layout has no elements"; }
    void operator()(const VertexLayoutError::OutOfStride& v) {
      out += kq::format("element {} ({}) extends past the {}-byte stride", v.index, v.semantic,
                        v.stride);
    }
    void operator()(const VertexLayoutError::Overlap& v) {
      out += kq::format("element {} overlaps an earlier element", v.index);
    }
    void operator()(const VertexLayoutError::DuplicateSemantic& v) {
      out += kq::format("semantic {} appears more than once", v.semantic);
    }
  };
  std::visit(Visitor{out}, e.kind);
}

void debug_fmt(DebugFormatter& f, const VertexLayoutError& e) {
  struct Visitor {
    DebugFormatter& f;
    void operator()(const VertexLayoutError::Empty&) { f.unit("Empty"); }
    void operator()(const VertexLayoutError::OutOfStride& v) {
      f.record("OutOfStride")
          .field("index", v.index)
          .field("semantic", v.semantic)
          .field("stride", v.stride)
          .finish();
    }
    void operator()(const VertexLayoutError::Overlap& v) {
      f.record("Overlap").field("index", v.index).finish();
    }
    void operator()(const VertexLayoutError::DuplicateSemantic& v) {
      f.tuple("DuplicateSemantic").field(v.semantic).finish();
    }
  };
  std::visit(Visitor{f}, e.kind);
}

// Taking the list by value lets a caller move it in and have it moved on into the result. Elements
// need not be sorted by offset, which is why each one is compared with all earlier ones.
std::expected<VertexLayout, VertexLayoutError> check_vertex_layout(
    std::vector<LayoutElement> elements, std::uint32_t stride) {
  if (elements.empty()) return std::unexpected(VertexLayoutError::Empty{});
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& e = elements[i];
    const auto index = static_cast<std::uint32_t>(i);
    // 64-bit ends: an offset near 2^32 must not wrap back inside the stride.
    const std::uint64_t start_i = e.offset;
    const std::uint64_t end_i = start_i + vertex_format_size(e.format);
    // The end is exclusive, so equality is allowed: a `Float3` at offset 12 ends at 24 and fits a
    // stride of 24.
    if (end_i > stride) {
      return std::unexpected(VertexLayoutError::OutOfStride{index, e.semantic, stride});
    }
    for (std::size_t j = 0; j < i; ++j) {
      const auto& o = elements[j];
      // Two positions both at offset 0 therefore report the repeated semantic, not the overlap.
      // `TexCoord` 0 and `TexCoord` 1 count as different.
      if (o.semantic == e.semantic) {
        return std::unexpected(VertexLayoutError::DuplicateSemantic{e.semantic});
      }
      const std::uint64_t start_j = o.offset;
      const std::uint64_t end_j = start_j + vertex_format_size(o.format);
      // Half-open ranges intersect when each starts before the other ends. A `Float3` at 0 and a
      // `Float2` at 8 clash, since 8 < 12 and 0 < 16; moved to 12, the second only touches the
      // first and passes.
      if (start_i < end_j && start_j < end_i) {
        return std::unexpected(VertexLayoutError::Overlap{index});
      }
    }
  }
  // Reached once every pair has passed. The elements keep the order given, and gaps between them
  // are accepted.
  return VertexLayout{std::move(elements), stride};
}

}  // namespace kq::assets
