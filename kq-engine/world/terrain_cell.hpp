#pragma once
// The asset loader's two terrain jobs: a full terrain cell (drawable mesh plus a collision
// shape) and a low-resolution cell (drawable mesh with skirts that hide the cracks between
// neighbours). Both turn a terrain file into one vertex buffer of 52-byte vertices, one 32-bit
// index list and one index range per material, with duplicate and out-of-range triangles
// dropped and triangles against the mesh's majority winding turned.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "kq-assets/model/terrain.hpp"
#include "kq-assets/model/vertex_layout.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/model/program_registry.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::engine {

class AssetStore;

inline constexpr std::uint32_t kTerrainMeshType = 0x7C569307;     // "TerrainMesh"
inline constexpr std::uint32_t kLowResTerrainType = 0x1602815C;   // "LowResTerrain"
inline constexpr float kLowResSkirtDepth = 30.0f;

// One vertex of a cell's vertex buffer, stored little-endian and tightly packed.
struct TerrainVertex {
  std::array<float, 3> position{};  // relative to the cell origin, y up
  std::array<float, 3> normal{0, 1, 0};
  std::array<float, 2> uv{};
  std::array<std::uint8_t, 4> colour{};  // the file's components in order, the first lowest
  std::array<float, 4> tangent{};
};
static_assert(sizeof(TerrainVertex) == 52);
static_assert(offsetof(TerrainVertex, normal) == 12 && offsetof(TerrainVertex, uv) == 24 &&
              offsetof(TerrainVertex, colour) == 32 && offsetof(TerrainVertex, tangent) == 36);
inline constexpr std::size_t kTerrainVertexSize = sizeof(TerrainVertex);

TerrainVertex terrain_vertex_at(std::span<const std::uint8_t> vertices, std::size_t index);

struct MeshRange {
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  std::uint32_t material = 0;  // slot in the mesh's materials
  friend bool operator==(const MeshRange&, const MeshRange&) = default;
};

struct TerrainLayer {
  std::uint32_t texture = 0;
  std::array<float, 8> uv{};
  friend bool operator==(const TerrainLayer&, const TerrainLayer&) = default;
};

// Floats compare as numbers, so a material holding a NaN equals nothing, itself included.
struct CellMaterial {
  struct Layered {
    std::optional<std::uint32_t> base_texture;
    std::optional<std::uint32_t> second_texture;
    std::vector<TerrainLayer> layers;  // at most four
    friend bool operator==(const Layered&, const Layered&) = default;
  };
  struct AsRead {
    assets::MaterialRecord material;
    friend bool operator==(const AsRead&, const AsRead&) = default;
  };
  std::variant<Layered, AsRead> v;
  friend bool operator==(const CellMaterial&, const CellMaterial&) = default;
  bool layered() const { return std::holds_alternative<Layered>(v); }
};

struct TerrainCellMesh {
  std::vector<std::uint8_t> vertices;  // TerrainVertex records
  std::vector<std::uint32_t> indices;
  std::vector<CellMaterial> materials;
  std::vector<std::uint32_t> surfaces;  // empty for a low-resolution cell
  std::vector<MeshRange> ranges;        // ascending slot, covering `indices` without gaps
  std::optional<ModelCollision> collision;
  std::array<float, 3> origin{};
  std::array<float, 3> bounds_low{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  std::array<float, 3> bounds_high{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  std::uint32_t flipped = 0;

  std::size_t vertex_count() const { return vertices.size() / kTerrainVertexSize; }
};

// What the terrain jobs need to know of a shader program, from the renderer's program
// registry (program name hash -> parsed name).
struct TerrainProgram {
  bool terrain_mesh = false;  // the name begins with "TqTerrainMeshFP"
  std::uint32_t layer_count = 0;
};
using ProgramLookup = std::function<std::optional<TerrainProgram>(std::uint32_t)>;
// The lookup over the render side's registry, which must outlive it: a program the registry
// lacks is unknown, and only a terrain-mesh program carries layers.
ProgramLookup terrain_programs(const std::unordered_map<std::uint32_t, Technique>& registry);

std::expected<TerrainCellMesh, AssetError> load_terrain_cell(AssetStore& store, std::uint32_t cell,
                                                             std::array<float, 3> origin,
                                                             const ProgramLookup& programs);
std::expected<TerrainCellMesh, AssetError> load_terrain_cell(
    AssetStore& store, std::uint32_t cell, std::array<float, 3> origin,
    const std::unordered_map<std::uint32_t, Technique>& registry);
std::expected<TerrainCellMesh, AssetError> load_low_res_cell(AssetStore& store, std::uint32_t cell,
                                                             std::array<float, 3> origin);

// The jobs after the asset read, over bytes already in hand.
std::expected<TerrainCellMesh, AssetError> build_terrain_cell(std::span<const std::uint8_t> bytes,
                                                              std::uint32_t cell,
                                                              std::array<float, 3> origin,
                                                              const ProgramLookup& programs);
std::expected<TerrainCellMesh, AssetError> build_low_res_cell(std::span<const std::uint8_t> bytes,
                                                              std::uint32_t cell,
                                                              std::array<float, 3> origin,
                                                              bool skirts);

// Position, normal and texture coordinate 0; stops the program with "valid layout" should
// the renderer reject it.
assets::VertexLayout terrain_vertex_layout();

CellMaterial convert_terrain_material(const assets::TerrainMaterial& material,
                                      const ProgramLookup& programs);
// Each slot's representative: the smallest slot whose material equals it.
std::vector<std::uint32_t> dedupe_cell_materials(std::span<const CellMaterial> materials);

// Triangle buckets by material slot, ascending.
using CellBuckets = std::map<std::uint32_t, std::vector<std::uint32_t>>;
// Turns the triangles that disagree with the majority winding; gives the number turned.
std::uint32_t orient_cell_triangles(std::span<const std::uint8_t> vertices, CellBuckets& buckets);
// Appends one group's triangles to its slot's bucket: a triangle with a corner at or past
// `vertex_count` is dropped, `base` is added to each corner, and one whose sorted corners the
// slot already holds is dropped.
class CellTriangles {
 public:
  void add(std::span<const std::array<std::uint16_t, 3>> triangles, std::uint32_t vertex_count,
           std::uint32_t base, std::uint32_t slot);
  CellBuckets buckets;

 private:
  struct Key {
    std::uint32_t slot, lo, mid, hi;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  std::unordered_set<Key, KeyHash> seen_;
};
void add_cell_skirts(TerrainCellMesh& mesh, float depth, bool enabled);
void build_cell_collision(TerrainCellMesh& mesh);

// The switches of the jobs, read once per process, and their rules for a given value.
bool skirts_switch_on(const std::optional<std::string>& value);
bool skirts_enabled();
struct NearPoint {
  float x = 0, z = 0, radius = 0;
  friend bool operator==(const NearPoint&, const NearPoint&) = default;
};
std::optional<NearPoint> terrain_near_from(const std::optional<std::string>& value);
std::optional<NearPoint> terrain_near_point();

// The developer trace of the triangles near a point, one "near: " line each.
void trace_terrain_near(const assets::TerrainGroup& part, std::array<float, 3> origin,
                        const std::optional<NearPoint>& near);

}  // namespace kq::engine
