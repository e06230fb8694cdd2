/*
 * Builds the ground grid and the unit sphere in two stages. Plain functions first compute pixels,
 * vertices and indices in memory without touching the renderer; the two makers then upload that
 * data and register materials that refer to it. Each maker returns at its first renderer error, so
 * a caller gets either a complete set of handles or the error alone. The vertex layouts go through
 * one checked helper, and the order of their entries must match the order in which the floats are
 * written.
 */
#include "kq-alpha/scene/scene_resources.hpp"

#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <utility>

#include "kq-core/fatal.hpp"
#include "kq-render/texture.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::alpha::scene {

namespace {

// A view of the vector's own memory, not a copy: the vector must stay alive and unchanged while
// the span is in use, so callers pass named locals and not temporaries.
template <class T>
std::span<const std::uint8_t> bytes_of(const std::vector<T>& v) {
  return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// Divides by the length, so a zero vector would give NaN. The sphere passes the sum of an edge's
// two ends, which is never zero because no triangle joins opposite points.
std::array<float, 3> normalised(const std::array<float, 3>& v) {
  const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / l, v[1] / l, v[2] / l};
}

// The material settings that differ from one sphere material to the next; the loop in
// `make_unit_sphere` sets the shared ones.
struct SphereLook {
  render::Rgba color;
  render::BlendMode blend;
  bool soft_edge = false;
  bool lit = false;
};

}  // namespace

render::VertexLayout scene_vertex_layout(std::vector<render::LayoutEntry> entries) {
  auto layout = render::vertex_layout_from_elements(entries);
  // The dereference below relies on this stop not returning.
  if (!layout) kq::fatal_stop("the scene's vertex layouts are valid");
  return std::move(*layout);
}

std::vector<std::uint8_t> grid_pixels() {
  std::vector<std::uint8_t> out;
  out.reserve(kGridSize * kGridSize * 4);
  for (std::uint32_t i = 0; i < kGridSize * kGridSize; ++i) {
    // With 128 pixels to a row, the first 256 are rows 0 and 1, and the low seven bits of `i` are
    // the column. The mask ignores bit 0, so columns 0 and 1 both give zero: 257 (row 2, column 1)
    // is dark, 258 (column 2) is light. Both constants hold only for a grid size of 128.
    const bool dark = i < 256 || (i & 0x7E) == 0;
    const std::array<std::uint8_t, 4> px = dark ? std::array<std::uint8_t, 4>{90, 96, 90, 255}
                                                : std::array<std::uint8_t, 4>{150, 160, 140, 255};
    out.insert(out.end(), px.begin(), px.end());
  }
  return out;
}

SphereGeometry unit_sphere_geometry() {
  SphereGeometry g;
  g.vertices = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::vector<std::array<std::uint16_t, 3>> tris = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                                    {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  // Each level splits every triangle into four: 8, 32, 128, then 512 triangles, which is 1,536
  // indices. Each edge adds one vertex, so the vertices go 6, 18, 66, 258, well within 16-bit
  // indices.
  for (int level = 0; level < 3; ++level) {
    // One vertex per edge, keyed by (smaller index, larger index).
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::uint16_t> midpoints;
    auto mid = [&](std::uint16_t a, std::uint16_t b) {
      // `std::minmax` gives references to the parameters `a` and `b`, which live until the lambda
      // returns. Ordering the pair lets the two triangles on an edge, which walk it in opposite
      // directions, find the same midpoint.
      const auto key = std::minmax(a, b);
      if (auto it = midpoints.find(key); it != midpoints.end()) return it->second;
      const auto& p = g.vertices[a];
      const auto& q = g.vertices[b];
      // The sum needs no halving, as normalising discards its length. The new point is computed in
      // full before the vector can grow, so `p` and `q` are still valid when read.
      g.vertices.push_back(normalised({p[0] + q[0], p[1] + q[1], p[2] + q[2]}));
      const auto index = static_cast<std::uint16_t>(g.vertices.size() - 1);
      midpoints.emplace(key, index);
      return index;
    };
    std::vector<std::array<std::uint16_t, 3>> next;
    next.reserve(tris.size() * 4);
    for (const auto& [a, b, c] : tris) {
      const std::uint16_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
      // Three corner triangles and the middle one, each listed in the parent's winding so that the
      // whole surface keeps one orientation.
      next.push_back({a, ab, ca});
      next.push_back({ab, b, bc});
      next.push_back({ca, bc, c});
      next.push_back({ab, bc, ca});
    }
    tris = std::move(next);
  }
  for (const auto& t : tris) g.indices.insert(g.indices.end(), t.begin(), t.end());
  return g;
}

render::RenderResult<GroundGrid> make_ground_grid(render::Gpu& gpu, engine::RenderCache& cache) {
  const auto layout = scene_vertex_layout({{render::Semantic::position(), render::VertexFormat::Float3},
                           {render::Semantic::normal(), render::VertexFormat::Float3},
                           {render::Semantic::tex_coord(0), render::VertexFormat::Float2}});
  // (x, 0, z), normal up, uv repeating every 8 m over the 2,000 m square.
  const std::vector<float> vertices = {-1000, 0, 1000,  0, 1, 0, 0,   0,    //
                                       1000,  0, 1000,  0, 1, 0, 250, 0,    //
                                       1000,  0, -1000, 0, 1, 0, 250, 250,  //
                                       -1000, 0, -1000, 0, 1, 0, 0,   250};
  // Two triangles sharing the diagonal from corner 0 to corner 2, both counter-clockwise seen from
  // above, in agreement with the upward normals.
  const std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
  GroundGrid grid;
  auto vb = gpu.create_vertex_buffer({layout, 4, 0}, bytes_of(vertices));
  if (!vb) return std::unexpected(vb.error());
  grid.vertex_buffer = *vb;
  auto ib = gpu.create_index_buffer(6, render::IndexFormat::U16, bytes_of(indices));
  if (!ib) return std::unexpected(ib.error());
  grid.index_buffer = *ib;
  const auto mips = render::generate_mips(kGridSize, kGridSize, grid_pixels());
  // Views into `mips`, which therefore has to outlive the texture's creation.
  std::vector<std::span<const std::uint8_t>> levels(mips.begin(), mips.end());
  auto texture = gpu.create_texture({kGridSize, kGridSize, false}, levels);
  if (!texture) return std::unexpected(texture.error());
  grid.texture = *texture;
  render::MaterialDesc ground;
  ground.texture = grid.texture;
  ground.color = {1, 1, 1, 1};
  ground.blend = render::BlendMode::opaque();
  ground.lit = true;
  ground.fog = true;
  auto material = engine::register_material(cache, gpu, ground);
  if (!material) return std::unexpected(material.error());
  grid.material = *material;
  return grid;
}

render::RenderResult<UnitSphere> make_unit_sphere(render::Gpu& gpu, engine::RenderCache& cache) {
  const auto layout = scene_vertex_layout({{render::Semantic::position(), render::VertexFormat::Float3},
                           {render::Semantic::normal(), render::VertexFormat::Float3}});
  const SphereGeometry g = unit_sphere_geometry();
  std::vector<float> vertices;
  vertices.reserve(g.vertices.size() * 6);
  // Six floats per vertex: the position, then the same three numbers as the normal, since on a
  // unit sphere about the origin the two are equal.
  for (const auto& v : g.vertices)
    vertices.insert(vertices.end(), {v[0], v[1], v[2], v[0], v[1], v[2]});
  UnitSphere sphere;
  auto vb = gpu.create_vertex_buffer({layout, static_cast<std::uint32_t>(g.vertices.size()), 0},
                                     bytes_of(vertices));
  if (!vb) return std::unexpected(vb.error());
  sphere.vertex_buffer = *vb;
  sphere.index_count = static_cast<std::uint32_t>(g.indices.size());
  auto ib =
      gpu.create_index_buffer(sphere.index_count, render::IndexFormat::U16, bytes_of(g.indices));
  if (!ib) return std::unexpected(ib.error());
  sphere.index_buffer = *ib;
  const auto translucent = render::BlendMode::translucent();
  // Row order is the order of `SphereMaterial`, because `UnitSphere::material` uses the enum value
  // as the index. A new look needs a row here, an enum value at the same place and a larger
  // `materials` array, or the loop below writes past its end.
  const SphereLook looks[] = {
      {{1.0f, 0.85f, 0.45f, 1.0f}, render::BlendMode::opaque()},                // tracer
      {{1.0f, 0.6f, 0.18f, 0.8f}, translucent, true},                           // flash
      {{1.0f, 0.5f, 0.1f, 0.85f}, translucent, true},                           // fire
      {{0.35f, 0.35f, 0.35f, 0.4f}, translucent, true, true},                   // smoke
      {{0.05f, 0.05f, 0.05f, 0.6f}, translucent, true, true},                   // dark smoke
      {{0.93f, 0.95f, 0.97f, 0.45f}, translucent, true, true},                  // spray
      {{0.9f, 0.93f, 0.95f, 0.35f}, translucent, true, true},                   // foam
      {{0.06f, 0.06f, 0.06f, 1.0f}, render::BlendMode::opaque(), false, true},  // rope
  };
  for (std::size_t i = 0; i < std::size(looks); ++i) {
    render::MaterialDesc d;
    d.color = looks[i].color;
    d.blend = looks[i].blend;
    d.double_sided = true;
    d.fog = true;
    d.soft_edge = looks[i].soft_edge;
    d.lit = looks[i].lit;
    auto material = engine::register_material(cache, gpu, d);
    if (!material) return std::unexpected(material.error());
    sphere.materials[i] = *material;
  }
  return sphere;
}

}  // namespace kq::alpha::scene
