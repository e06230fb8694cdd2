#pragma once
// Terrain: primitive groups (a vertex stream, a 16-bit index buffer and ranges of triangle
// strips drawn with one material each), the terrain patch files of full-detail ground cells
// and the terrain geometry files of one low-resolution mesh. Vertex data stays a view into
// the file's bytes.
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

#include "kq-assets/model/model.hpp"
#include "kq-assets/model/strip.hpp"
#include "kq-assets/archive/ucfx.hpp"
#include "kq-assets/model/vertex.hpp"

namespace kq::assets {

struct TerrainRange {
  std::uint32_t value0 = 0;  // carried
  std::uint32_t material = 0;
  std::uint32_t first_index = 0;
  std::uint16_t triangle_count = 0;  // the strip uses triangle_count + 2 indices
  std::uint16_t lowest_vertex = 0;
  std::uint16_t highest_vertex = 0;
  std::uint16_t value18 = 0;  // carried
  friend bool operator==(const TerrainRange&, const TerrainRange&) = default;
};

struct TerrainGroup {
  std::vector<std::uint32_t> run_table;  // the nine INFO words, or empty without INFO
  std::vector<TerrainRange> ranges;          // the first A ranges
  std::vector<TerrainRange> further_ranges;  // the rest
  std::vector<VertexElement> declaration;
  std::vector<std::uint16_t> indices;
  VertexStream stream;
  std::uint32_t vertex_count = 0;
};

struct TerrainError {
  struct Truncated {
    std::uint32_t offset, len;
    friend bool operator==(const Truncated&, const Truncated&) = default;
  };
  struct MissingSection {
    std::string_view name;
    friend bool operator==(const MissingSection&, const MissingSection&) = default;
  };
  struct SectionLength {
    std::string_view name;
    std::uint32_t len;
    std::uint64_t expected;
    friend bool operator==(const SectionLength&, const SectionLength&) = default;
  };
  struct PatchCount {
    std::uint32_t said, found;
    friend bool operator==(const PatchCount&, const PatchCount&) = default;
  };
  struct GroupCount {
    std::uint32_t patch, said, found;
    friend bool operator==(const GroupCount&, const GroupCount&) = default;
  };
  struct Vertex {
    std::uint32_t group;
    VertexDeclError source;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct NoPosition {
    std::uint32_t group;
    friend bool operator==(const NoPosition&, const NoPosition&) = default;
  };
  struct IndexPastEnd {
    std::uint32_t group;
    std::uint16_t index;
    std::uint32_t vertices;
    friend bool operator==(const IndexPastEnd&, const IndexPastEnd&) = default;
  };
  struct RangeOutside {
    std::uint32_t group, range;
    friend bool operator==(const RangeOutside&, const RangeOutside&) = default;
  };
  struct RangeMaterial {
    std::uint32_t group, material, count;
    friend bool operator==(const RangeMaterial&, const RangeMaterial&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, MissingSection, SectionLength, PatchCount,
                            GroupCount, Vertex, NoPosition, IndexPastEnd, RangeOutside,
                            RangeMaterial>;
  Kind kind;

  template <class T>
    requires std::is_constructible_v<Kind, T>
  TerrainError(T v) : kind(std::move(v)) {}
  template <class T>
  const T* as() const {
    return std::get_if<T>(&kind);
  }
  friend bool operator==(const TerrainError&, const TerrainError&) = default;
};
void display_fmt(std::string& out, const TerrainError& e);
void debug_fmt(DebugFormatter& f, const TerrainError& e);
void error_chain(std::vector<std::string>& out, const TerrainError& e);

// Reads the group whose sections are the direct children of `node`. `info` is the group's
// own 44-byte INFO when it has one; `group` numbers the group in messages.
std::expected<TerrainGroup, TerrainError> read_terrain_group(const UcfxTree& tree,
                                                             std::uint32_t node,
                                                             std::optional<Bytes> info,
                                                             std::uint32_t group);
// Run 0, 1 or 2 of the first range list.
std::span<const TerrainRange> terrain_range_run(const TerrainGroup& group, std::uint32_t run);
std::vector<Vec3> terrain_positions(const TerrainGroup& group);
std::vector<Triangle16> terrain_group_indices(const TerrainGroup& group, const TerrainRange& range);

struct TerrainMaterial {
  MaterialRecord record;
  std::array<Mat4, 4> uv_transforms{};
};

struct TerrainPatch {
  std::array<std::uint32_t, 10> bounds{};  // carried as stored
  std::array<std::uint32_t, 3> offset{};   // x, y, z as stored
  std::vector<TerrainGroup> groups;
};

struct TerrainPatches {
  std::vector<TerrainPatch> patches;
  std::vector<TerrainMaterial> materials;
  std::array<std::uint32_t, 6> info{};  // the carried INFO values
};

struct TerrainGeometry {
  std::vector<MaterialRecord> materials;
  std::uint32_t info = 0;
  std::array<std::uint32_t, 10> bounds{};
  TerrainGroup group;
};

std::expected<TerrainPatches, TerrainError> read_terrain(Bytes bytes);
std::expected<TerrainGeometry, TerrainError> read_terrain_geometry(Bytes bytes);
std::expected<std::vector<TerrainMaterial>, TerrainError> read_material_uv_transforms(
    Bytes mtrl, std::uint32_t material_count);
// The first texture hash of the first material, unless there is none or it is 0.
std::optional<std::uint32_t> first_nested_item(std::span<const TerrainMaterial> materials);

}  // namespace kq::assets
