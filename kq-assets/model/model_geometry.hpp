#pragma once
// A model's geometry: slots of geometries, each a list of primitive groups holding one vertex
// stream, a 16-bit index strip, the ranges drawn with a material, and optional morph targets
// and bone palette. The data stays a view into the model file's bytes.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/model/strip.hpp"
#include "kq-assets/model/vertex.hpp"

namespace kq::assets {

enum class GeometryKind : std::uint8_t { Mesh = 0, Skin = 1, Tiny = 2 };
void debug_fmt(DebugFormatter& f, GeometryKind v);

struct BonePaletteRange {
  std::uint16_t first_bone = 0;
  std::uint16_t bone_count = 0;
  friend bool operator==(const BonePaletteRange&, const BonePaletteRange&) = default;
};

struct PrimitiveRange {
  std::uint32_t material = 0;
  std::uint32_t first_index = 0;
  std::uint16_t triangle_count = 0;  // the strip uses triangle_count + 2 indices
  std::uint16_t lowest_vertex = 0;
  std::uint16_t highest_vertex = 0;
  std::uint16_t value = 0;  // carried
  friend bool operator==(const PrimitiveRange&, const PrimitiveRange&) = default;
};
void debug_fmt(DebugFormatter& f, const PrimitiveRange& r);

struct MorphTarget {
  Bytes data;  // 8 bytes per vertex
  std::uint32_t stride = 8;
  std::uint32_t vertex_count = 0;
};

struct PrimitiveGroup {
  // INFO
  std::uint32_t range_count_a = 0;
  std::uint32_t range_count_b = 0;
  std::uint32_t morph_count = 0;
  std::uint32_t value12 = 0, value16 = 0;  // carried
  // MESH and TINY groups (carried): the values at offsets 20 to 59.
  std::array<std::uint32_t, 3> triple20{};
  float value32 = 0;
  std::array<std::uint32_t, 3> triple36{};
  std::array<std::uint32_t, 3> triple48{};
  // SKIN groups: at most 8 ranges.
  std::vector<BonePaletteRange> bone_palette;

  std::vector<VertexElement> declaration;
  std::uint32_t stride = 0;
  std::uint32_t vertex_count = 0;
  Bytes vertex_data;
  std::vector<std::uint16_t> indices;
  std::vector<PrimitiveRange> ranges;         // the first list, A ranges
  std::vector<PrimitiveRange> second_ranges;  // B ranges
  std::vector<MorphTarget> morphs;
  std::optional<Bytes> area;
  std::optional<Bytes> bshi;

  VertexStream stream() const { return VertexStream{vertex_data, stride}; }
};

struct GeometrySlot {
  GeometryKind kind = GeometryKind::Mesh;
  std::vector<PrimitiveGroup> groups;
};

// The range's triangles; empty when its strip runs past the index list.
std::vector<Triangle16> primitive_indices(const PrimitiveGroup& group, const PrimitiveRange& range);
// The triangles of indices[start, start + count); empty when that runs past the list.
std::vector<Triangle16> index_range(std::span<const std::uint16_t> indices, std::uint32_t start,
                                    std::uint32_t count);

// A SKIN group's bone list (each palette range's bones in turn); empty for MESH and TINY.
// The collision builders read it under this name.
std::vector<std::uint16_t> mesh_shape_triangles(const PrimitiveGroup& group);
std::vector<std::uint16_t> mesh_shape_indices(const PrimitiveGroup& group);
// Stream 0's renderer layout and the vertex count.
std::expected<std::pair<VertexLayout, std::uint32_t>, VertexDeclError> mesh_shape_vertices(
    const PrimitiveGroup& group);

}  // namespace kq::assets
