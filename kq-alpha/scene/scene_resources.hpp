#pragma once
// The scene's built-in drawing resources: the ground grid drawn when there is no streamed
// world, and the unit sphere with the eight materials that tracers, flashes, smoke, fire,
// spray, foam and ropes are drawn with.
#include <array>
#include <cstdint>
#include <vector>

#include "kq-engine/model/render_cache.hpp"
#include "kq-render/gpu.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::alpha::scene {

inline constexpr std::uint32_t kGridSize = 128;  // pixels on a side

struct GroundGrid {
  render::VertexBufferHandle vertex_buffer;
  render::IndexBufferHandle index_buffer;
  render::TextureHandle texture;
  render::MaterialId material;
};

enum class SphereMaterial : std::uint8_t {
  Tracer,
  Flash,
  Fire,
  Smoke,
  DarkSmoke,
  Spray,
  Foam,
  Rope
};

struct UnitSphere {
  render::VertexBufferHandle vertex_buffer;
  render::IndexBufferHandle index_buffer;
  std::uint32_t index_count = 0;
  std::array<render::MaterialId, 8> materials{};
  render::MaterialId material(SphereMaterial m) const {
    return materials[static_cast<std::size_t>(m)];
  }
};

// A layout the scene builds from fixed entries; a wrong one is a fault of the program.
render::VertexLayout scene_vertex_layout(std::vector<render::LayoutEntry> entries);

// The grid texture's RGBA8 pixels, row by row: a two-pixel dark line along the top and the left
// of each 8 x 8 tile.
std::vector<std::uint8_t> grid_pixels();

struct SphereGeometry {
  std::vector<std::array<float, 3>> vertices;  // unit length; each is its own normal
  std::vector<std::uint16_t> indices;
};
// The octahedron subdivided three times: 258 vertices, 1,536 indices.
SphereGeometry unit_sphere_geometry();

// The grid's buffers, texture and material (registered in the cache).
render::RenderResult<GroundGrid> make_ground_grid(render::Gpu& gpu, engine::RenderCache& cache);
// The sphere's buffers and its eight materials, registered in the order of `SphereMaterial`.
render::RenderResult<UnitSphere> make_unit_sphere(render::Gpu& gpu, engine::RenderCache& cache);

}  // namespace kq::alpha::scene
