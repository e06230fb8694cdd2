#pragma once
// The renderer's operations on vertex layouts (the layout type and its check live with the
// asset readers, which build layouts from the game's declarations).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <vector>

#include "kq-assets/model/vertex_layout.hpp"

namespace kq::render {

using kq::assets::LayoutElement;
using kq::assets::Semantic;
using kq::assets::VertexFormat;
using kq::assets::VertexLayout;
using kq::assets::VertexLayoutError;
// The name the renderer uses for the semantic.
using VertexSemantic = Semantic;

struct LayoutEntry {
  Semantic semantic;
  VertexFormat format;
};

// Offsets packed in order, the stride the sum of the sizes; then checked.
std::expected<VertexLayout, VertexLayoutError> vertex_layout_from_elements(
    const std::vector<LayoutEntry>& entries);

// The first element with the semantic (the set number counts for TexCoord only).
const LayoutElement* find_layout_element(const VertexLayout& layout, Semantic semantic);

// Hash over elements and stride, for the module and pipeline caches.
std::size_t layout_hash(const VertexLayout& layout);

}  // namespace kq::render
