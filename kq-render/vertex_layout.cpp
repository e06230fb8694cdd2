/*
 * Builds tightly packed vertex layouts, looks up elements by semantic and hashes layouts for use
 * as cache keys.
 */
#include "kq-render/vertex_layout.hpp"

namespace kq::render {

std::expected<VertexLayout, VertexLayoutError> vertex_layout_from_elements(
    const std::vector<LayoutEntry>& entries) {
  std::vector<LayoutElement> elements;
  std::uint32_t offset = 0;
  for (const LayoutEntry& e : entries) {
    elements.push_back(LayoutElement{offset, e.format, e.semantic});
    // Sizes of 12 and 8 bytes give offsets 0 and 12, and a final offset of 20 as the stride.
    offset += kq::assets::vertex_format_size(e.format);
  }
  return kq::assets::check_vertex_layout(std::move(elements), offset);
}

const LayoutElement* find_layout_element(const VertexLayout& layout, Semantic semantic) {
  for (const LayoutElement& e : layout.elements)
    if (e.semantic == semantic) return &e;
  // A found pointer refers into the layout's own elements and lasts only as long as they do.
  return nullptr;
}

std::size_t layout_hash(const VertexLayout& layout) {
  std::size_t h = 1469598103934665603ull;
  auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (const LayoutElement& e : layout.elements) {
    mix(e.offset);
    mix(static_cast<std::uint8_t>(e.format));
    mix(static_cast<std::uint8_t>(e.semantic.kind));
    // Other kinds mix 0, so a set number they ignore cannot change the hash.
    mix(e.semantic.kind == Semantic::Kind::TexCoord ? e.semantic.set : 0);
  }
  mix(layout.stride);
  return h;
}

}  // namespace kq::render
