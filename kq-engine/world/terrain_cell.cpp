/*
 * Turns the bytes of a terrain asset into a mesh with materials, packed vertices, index ranges
 * and, for the full cell, a collision shape. Both builders emit vertices first, gather triangles
 * into one bucket per material slot, turn the wrongly wound ones, and then merge the buckets into
 * a single index list. Skirts and collision work on that merged list, so they have to come after
 * the merge. The load functions read the bytes from the store and pass them to a builder, and the
 * environment switches are read once per process.
 */
#include "kq-engine/world/terrain_cell.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "kq-core/env.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/world/small_readers.hpp"
#include "kq-render/math.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::engine {

// append_vertex copies the struct's memory as it stands, so the byte order of the records is that
// of the machine.
static_assert(std::endian::native == std::endian::little, "vertex records are little-endian");

namespace {

using F3 = std::array<float, 3>;

// These choose how emit_part_vertices fills the UV and also index the three-entry `bases` array of
// build_terrain_cell, so they must stay within 0 to 2.
constexpr std::uint32_t kUvFile = 0, kUvCell = 1, kUvIsland = 2;

F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
using render::cross;
using render::dot;
// Scaled by 1/length when that is a finite positive number, else the zero vector.
F3 unit_or_zero(F3 v) {
  // A zero vector makes this infinite and an overflowing square makes it 0; both are turned away
  // below, as is NaN.
  const float inv = 1.0f / std::sqrt(dot(v, v));
  if (!(std::isfinite(inv) && inv > 0.0f)) return {0, 0, 0};
  return {v[0] * inv, v[1] * inv, v[2] * inv};
}

std::optional<std::vector<assets::VertexValue>> element_values(const assets::TerrainGroup& g,
                                                                assets::DeclUsage usage) {
  const auto e = assets::find_vertex_element(g.declaration, usage, 0);
  if (!e) return std::nullopt;
  return assets::read_vertex_element(g.stream, *e);
}

// Null when the part lacks the element or its list is shorter than i, which lets the caller fall
// back to a default for that vertex.
const assets::VertexValue* value_at(const std::optional<std::vector<assets::VertexValue>>& values,
                                    std::size_t i) {
  if (!values || i >= values->size()) return nullptr;
  return &(*values)[i];
}

std::uint8_t colour_byte(float c) {
  const float m = c > 0.0f ? c : 0.0f;  // a NaN gives 0
  // 0.5 gives 127.5, which rounds to 128; values above 1 are capped at 255 before the cast.
  return kq::sat_cast<std::uint8_t>(std::min(kq::round_half_away(m * 255.0f), 255.0f));
}

void extend_bounds(TerrainCellMesh& mesh, F3 p) {
  for (int a = 0; a < 3; ++a) {
    // The argument order matters: with the bound first, a NaN coordinate fails the comparison and
    // the bound stays as it was.
    mesh.bounds_low[a] = std::min(mesh.bounds_low[a], p[a]);
    mesh.bounds_high[a] = std::max(mesh.bounds_high[a], p[a]);
  }
}

// The offset is taken before the resize and the pointer after it, because growing the vector can
// move its storage.
void append_vertex(std::vector<std::uint8_t>& out, const TerrainVertex& v) {
  const auto at = out.size();
  out.resize(at + kTerrainVertexSize);
  std::memcpy(out.data() + at, &v, kTerrainVertexSize);
}

// Emits every vertex of a part under one UV key; positions get `offset` added. Gives the
// number emitted, which bounds the corners the part's triangles may use.
std::uint32_t emit_part_vertices(TerrainCellMesh& mesh, const assets::TerrainGroup& g, F3 offset,
                        std::uint32_t key) {
  const auto positions = element_values(g, assets::DeclUsage::Position);
  const auto normals = element_values(g, assets::DeclUsage::Normal);
  const auto uvs = element_values(g, assets::DeclUsage::TexCoord);
  const auto colours = element_values(g, assets::DeclUsage::Color);
  const auto tangents = element_values(g, assets::DeclUsage::Tangent);
  // Positions set the vertex count. A part without them emits nothing, and its count of 0 then
  // makes CellTriangles::add drop each of its triangles.
  const std::size_t n = positions ? positions->size() : 0;
  mesh.vertices.reserve(mesh.vertices.size() + n * kTerrainVertexSize);
  for (std::size_t i = 0; i < n; ++i) {
    TerrainVertex v;
    const auto& p = (*positions)[i];
    v.position = {p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]};
    extend_bounds(mesh, v.position);
    if (const auto* nv = value_at(normals, i)) {
      const F3 u = unit_or_zero({(*nv)[0], (*nv)[1], (*nv)[2]});
      // A normal that cannot be scaled to unit length is ignored, and the vertex keeps the normal
      // it was constructed with.
      if (u != F3{0, 0, 0}) v.normal = u;
    }
    const float x = v.position[0], z = v.position[2];
    if (key == kUvFile) {
      if (const auto* t = value_at(uvs, i)) v.uv = {(*t)[0], (*t)[1]};
    } else if (key == kUvCell) {
      // The position already includes the patch offset, so this spans the 400-unit cell: x 200
      // gives 0, x 0 gives 0.5 and x -200 gives 1.
      v.uv = {(200.0f - x) / 400.0f, (200.0f - z) / 400.0f};
    } else {
      // Adding the cell's origin makes the UV continuous from cell to cell over 8000 units: a
      // summed x of 4000 gives 0 and -4000 gives 1.
      v.uv = {(4000.0f - (mesh.origin[0] + x)) / 8000.0f, (4000.0f - (mesh.origin[2] + z)) / 8000.0f};
    }
    // Without a colour element the vertex gets the bytes 255, 0, 0, 0.
    const assets::VertexValue none_colour{1, 0, 0, 0};
    const auto* c = value_at(colours, i);
    const auto& cv = c ? *c : none_colour;
    for (int k = 0; k < 4; ++k) v.colour[k] = colour_byte(cv[k]);
    if (const auto* t = value_at(tangents, i)) v.tangent = *t;
    append_vertex(mesh.vertices, v);
  }
  return static_cast<std::uint32_t>(n);
}

// Position takes bytes 0 to 11 of a record and the normal bytes 12 to 23; these two readers depend
// on that order of fields in TerrainVertex. The index is not checked, so it has to come from
// triangles that CellTriangles::add let through.
F3 vertex_position(std::span<const std::uint8_t> vertices, std::uint32_t i) {
  F3 p;
  std::memcpy(p.data(), vertices.data() + std::size_t{i} * kTerrainVertexSize, 12);
  return p;
}
F3 vertex_normal(std::span<const std::uint8_t> vertices, std::uint32_t i) {
  F3 n;
  std::memcpy(n.data(), vertices.data() + std::size_t{i} * kTerrainVertexSize + 12, 12);
  return n;
}

void merge_buckets(TerrainCellMesh& mesh, const CellBuckets& buckets) {
  for (const auto& [slot, list] : buckets) {
    if (list.empty()) continue;
    // The range is recorded before its indices are appended, so the current size is its start.
    // Buckets of 6 and 9 indices give ranges starting at 0 and 6. A slot whose triangles were all
    // dropped gets no range.
    mesh.ranges.push_back({static_cast<std::uint32_t>(mesh.indices.size()),
                           static_cast<std::uint32_t>(list.size()), slot});
    mesh.indices.insert(mesh.indices.end(), list.begin(), list.end());
  }
}

// The groups of a part: the runs of level 0 when it lists runs, else its first primitive
// group only.
std::span<const assets::TerrainRange> part_groups(const assets::TerrainGroup& g) {
  if (!g.ranges.empty()) return assets::terrain_range_run(g, 0);
  if (!g.further_ranges.empty()) return std::span(g.further_ranges).first(1);
  return {};
}

AssetError terrain_error(std::uint32_t cell, const assets::TerrainError& e) {
  return AssetError{AssetError::Terrain{cell, kq::display(e)}};
}

// A stored texture of 0 counts as no texture, the same as a list that is too short.
std::optional<std::uint32_t> texture_at(const assets::MaterialRecord& m, std::size_t i) {
  if (i < m.textures.size() && m.textures[i] != 0) return m.textures[i];
  return std::nullopt;
}

}  // namespace

TerrainVertex terrain_vertex_at(std::span<const std::uint8_t> vertices, std::size_t index) {
  TerrainVertex v;
  std::memcpy(&v, vertices.data() + index * kTerrainVertexSize, kTerrainVertexSize);
  return v;
}

// Each value is mixed in turn, so the order of the fields counts, and the shift brings high bits
// down into the low ones. The set still compares whole keys, so a collision costs time but loses
// no triangle.
std::size_t CellTriangles::KeyHash::operator()(const Key& k) const {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (std::uint32_t v : {k.slot, k.lo, k.mid, k.hi}) {
    h ^= v;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

void CellTriangles::add(std::span<const std::array<std::uint16_t, 3>> triangles,
                        std::uint32_t vertex_count, std::uint32_t base, std::uint32_t slot) {
  auto& bucket = buckets[slot];
  for (const auto& t : triangles) {
    // Checked before the base is added: an index past the part's own vertices would otherwise land
    // on vertices of a part emitted later, or on none.
    if (t[0] >= vertex_count || t[1] >= vertex_count || t[2] >= vertex_count) continue;
    std::array<std::uint32_t, 3> c = {base + t[0], base + t[1], base + t[2]};
    // The sorted copy serves only as the key, while the bucket receives the corners in file order.
    // {4, 7, 9} and {9, 7, 4} share a key, so the second is dropped whatever its winding. The slot
    // is part of the key, so the same triangle may appear once under each slot, and the set lasts
    // over all calls on this object.
    auto s = c;
    std::sort(s.begin(), s.end());
    if (!seen_.insert(Key{slot, s[0], s[1], s[2]}).second) continue;
    bucket.insert(bucket.end(), c.begin(), c.end());
  }
}

CellMaterial convert_terrain_material(const assets::TerrainMaterial& material,
                                      const ProgramLookup& programs) {
  const auto& m = material.record;
  const auto program = programs ? programs(m.technique) : std::nullopt;
  // Only a program that is known not to draw a terrain mesh keeps the record as read. An unknown
  // program falls through and becomes a layered material with no layers.
  if (program && !program->terrain_mesh) return CellMaterial{CellMaterial::AsRead{m}};
  CellMaterial::Layered out;
  out.base_texture = texture_at(m, 0);
  out.second_texture = texture_at(m, 1);
  const std::uint32_t count = program ? std::min<std::uint32_t>(program->layer_count, 4) : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Layer i takes texture 2i + 2, so the layers use entries 2, 4, 6 and 8. A missing one is
    // skipped and later layers move up in the list, but each still takes the UV block of its own
    // i.
    const auto texture = texture_at(m, 2 * i + 2);
    if (!texture) continue;
    TerrainLayer layer{*texture, {}};
    const auto& block = material.uv_transforms[i];
    // Flattens two rows of four: k 5 reads block[1][1].
    for (int k = 0; k < 8; ++k) layer.uv[k] = block[k / 4][k % 4];
    out.layers.push_back(layer);
  }
  return CellMaterial{std::move(out)};
}

// Gives each material the index of the first one equal to it: A, B, A yields 0, 1, 0. The list
// itself is not shortened, so material indices stay valid and the duplicates merely go unused.
std::vector<std::uint32_t> dedupe_cell_materials(std::span<const CellMaterial> materials) {
  std::vector<std::uint32_t> out(materials.size());
  for (std::size_t j = 0; j < materials.size(); ++j) {
    std::size_t i = 0;
    while (i < j && !(materials[i] == materials[j])) ++i;
    out[j] = static_cast<std::uint32_t>(i);
  }
  return out;
}

// Compares each triangle's face normal with the sum of its corner normals, and lets the majority
// decide which sign is the right one for the whole cell. Triangles clearly against the majority
// are turned. Returns how many were turned.
std::uint32_t orient_cell_triangles(std::span<const std::uint8_t> vertices, CellBuckets& buckets) {
  std::vector<float> facing;
  float vote = -0.0f;
  for (const auto& [slot, list] : buckets) {
    for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
      const F3 a = vertex_position(vertices, list[t]), b = vertex_position(vertices, list[t + 1]),
               c = vertex_position(vertices, list[t + 2]);
      const F3 na = vertex_normal(vertices, list[t]), nb = vertex_normal(vertices, list[t + 1]),
               nc = vertex_normal(vertices, list[t + 2]);
      const F3 f = unit_or_zero(cross(sub(b, a), sub(c, a)));
      const F3 s = unit_or_zero({na[0] + nb[0] + nc[0], na[1] + nb[1] + nc[1], na[2] + nb[2] + nc[2]});
      const float d = dot(f, s);
      facing.push_back(d);
      if (std::isnan(d)) {
        vote += d;
      } else {
        vote += std::signbit(d) ? -1.0f : 1.0f;
      }
    }
  }
  // Facings 0.9, 0.8 and -0.7 add up to a vote of 1, so the third is turned; -0.9, -0.8 and 0.7
  // give -1, and again the third is turned. A tie counts as positive. A NaN vote makes the sign
  // NaN, and then no comparison below holds and nothing is turned.
  const float sign = std::isnan(vote) ? vote : (std::signbit(vote) ? -1.0f : 1.0f);
  std::uint32_t flipped = 0;
  std::size_t k = 0;
  for (auto& [slot, list] : buckets) {
    // k runs on across buckets, so this loop must visit the triangles in exactly the order in
    // which the first pass filled `facing`.
    for (std::size_t t = 0; t + 2 < list.size(); t += 3, ++k) {
      // The margin leaves alone triangles that stand nearly at right angles to their normals, and
      // degenerate ones, whose facing is 0.
      if (facing[k] * sign < -0.2f) {
        std::swap(list[t + 1], list[t + 2]);
        ++flipped;
      }
    }
  }
  return flipped;
}

// Hangs a wall of the given depth from the open border of the layered ranges. An edge used by a
// single triangle is a border edge; one shared by two or more is inside the surface.
void add_cell_skirts(TerrainCellMesh& mesh, float depth, bool enabled) {
  if (!enabled) return;
  std::optional<std::size_t> first_range;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
  for (std::size_t r = 0; r < mesh.ranges.size(); ++r) {
    const auto& range = mesh.ranges[r];
    if (range.material >= mesh.materials.size() || !mesh.materials[range.material].layered()) continue;
    if (!first_range) first_range = r;
    const std::size_t end = std::min<std::size_t>(
        static_cast<std::size_t>(range.first_index) + range.index_count, mesh.indices.size());
    for (std::size_t t = range.first_index; t + 3 <= end; t += 3) {
      for (int e = 0; e < 3; ++e) {
        const std::uint32_t a = mesh.indices[t + e], b = mesh.indices[t + (e + 1) % 3];
        // Stored low index first, so neighbours that run along the edge in opposite directions
        // yield the same pair, and sorting puts equal pairs side by side.
        edges.emplace_back(std::min(a, b), std::max(a, b));
      }
    }
  }
  if (!first_range) return;
  std::sort(edges.begin(), edges.end());
  std::unordered_map<std::uint32_t, std::uint32_t> lowered;
  // Gives the lowered twin of a vertex, creating it on first use so that adjoining wall pieces
  // share it. The twin keeps the normal, UV and colour of the original, and only its height and
  // the lower bound change.
  const auto lower = [&](std::uint32_t v) {
    auto [it, fresh] = lowered.try_emplace(v, 0);
    if (fresh) {
      TerrainVertex copy = terrain_vertex_at(mesh.vertices, v);
      copy.position[1] -= depth;
      mesh.bounds_low[1] = std::min(mesh.bounds_low[1], copy.position[1]);
      // The count is read before the append, so it is the index the copy is about to get.
      it->second = static_cast<std::uint32_t>(mesh.vertex_count());
      append_vertex(mesh.vertices, copy);
    }
    return it->second;
  };
  std::vector<std::uint32_t> skirt;
  for (std::size_t i = 0; i < edges.size();) {
    std::size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) ++j;
    if (j - i == 1) {
      const auto [a, b] = edges[i];
      const std::uint32_t la = lower(a), lb = lower(b);
      // Two triangles fill the quad between the edge and its lowered copy, and the same two follow
      // with reversed winding, so the wall shows from both sides. That is 12 indices per edge.
      // They go straight into the index list; CellTriangles::add would drop the reversed pair as
      // duplicates.
      skirt.insert(skirt.end(), {a, b, lb, a, lb, la, a, lb, b, a, la, lb});
    }
    i = j;
  }
  if (skirt.empty()) return;
  MeshRange& first = mesh.ranges[*first_range];
  const std::size_t at = std::min<std::size_t>(
      static_cast<std::size_t>(first.first_index) + first.index_count, mesh.indices.size());
  // The wall joins the end of the first layered range and so is drawn with that range's material.
  mesh.indices.insert(mesh.indices.begin() + static_cast<std::ptrdiff_t>(at), skirt.begin(), skirt.end());
  const auto added = static_cast<std::uint32_t>(skirt.size());
  first.index_count += added;
  // Later ranges start further on by the inserted amount. With ranges {0, 6} and {6, 9}, a single
  // border edge makes them {0, 18} and {18, 9}.
  for (std::size_t r = *first_range + 1; r < mesh.ranges.size(); ++r) mesh.ranges[r].first_index += added;
}

// Builds the shape from the merged indices, with one surface value per triangle taken from the
// material of its range.
void build_cell_collision(TerrainCellMesh& mesh) {
  const std::size_t n = mesh.vertex_count();
  std::vector<Vec3> positions(n);
  for (std::size_t i = 0; i < n; ++i) {
    const F3 p = vertex_position(mesh.vertices, static_cast<std::uint32_t>(i));
    positions[i] = Vec3(p[0], p[1], p[2]);
  }
  const std::size_t triangles = mesh.indices.size() / 3;
  std::vector<std::array<std::uint32_t, 3>> tris(triangles);
  for (std::size_t t = 0; t < triangles; ++t) {
    tris[t] = {mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]};
  }
  std::vector<std::uint32_t> surfaces(triangles, 0);
  for (const auto& r : mesh.ranges) {
    // The fallback material added after the file's own has no entry in `surfaces`, so its
    // triangles get 0.
    const std::uint32_t value = r.material < mesh.surfaces.size() ? mesh.surfaces[r.material] : 0;
    const std::size_t end = std::min<std::size_t>(
        (static_cast<std::size_t>(r.first_index) + r.index_count) / 3, triangles);
    // Index positions become triangle numbers: a range starting at 6 with 9 indices covers
    // triangles 2 to 4.
    for (std::size_t t = r.first_index / 3; t < end; ++t) surfaces[t] = value;
  }
  // The shape builder refuses a mesh with any non-finite vertex, so one bad vertex would take
  // the whole cell's ground away: its triangles are left out instead and the vertex zeroed. A
  // vertex so far out that the edges and the products of edges taken of it overflow (the
  // mesh's extent, its triangles' normals) breaks the shape as surely, and goes the same way.
  constexpr float kFarthest = 1e18f;
  auto usable = [](float c) { return std::fabs(c) <= kFarthest; };  // false for NaN
  std::vector<bool> bad(n, false);
  bool any_bad = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(usable(positions[i].x) && usable(positions[i].y) && usable(positions[i].z))) {
      bad[i] = any_bad = true;
      // The vertex is zeroed rather than removed, so the indices of the other triangles need no
      // renumbering.
      positions[i] = Vec3(0.0f);
    }
  }
  if (any_bad) {
    std::size_t kept = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
      const auto& c = tris[t];
      // The comparison with n comes first because `bad` has only n entries.
      if ((c[0] < n && bad[c[0]]) || (c[1] < n && bad[c[1]]) || (c[2] < n && bad[c[2]])) continue;
      // Compacts in place. `kept` never passes t, so no entry is overwritten before it is read,
      // and both lists must move together to keep each surface with its triangle.
      tris[kept] = c;
      surfaces[kept++] = surfaces[t];
    }
    tris.resize(kept);
    surfaces.resize(kept);
  }
  mesh.collision = build_mesh_shape(positions, tris, surfaces);
}

// Only the exact text "0" turns skirts off; an unset variable or other text leaves them on.
bool skirts_switch_on(const std::optional<std::string>& value) { return !(value && *value == "0"); }

bool skirts_enabled() {
  // Evaluated on the first call and kept, so a later change of the variable has no effect in this
  // process.
  static const bool on = skirts_switch_on(kq::env_switch("KQ_SKIRTS"));
  return on;
}

std::optional<NearPoint> terrain_near_from(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const auto numbers = parse_number_list(*value);
  // A list that does not hold exactly three numbers turns the tracing off, just as an unset
  // variable does.
  if (numbers.size() != 3) return std::nullopt;
  return NearPoint{numbers[0], numbers[1], numbers[2]};
}

std::optional<NearPoint> terrain_near_point() {
  static const std::optional<NearPoint> near = terrain_near_from(kq::env_switch("KQ_TERRAIN_NEAR"));
  return near;
}

// Logs the triangles of a part whose centre lies within the radius of the chosen point, measured
// in x and z only. It reads the part as it came from the file, before duplicates are dropped or
// windings turned, and changes nothing. `origin` must already include the patch offset for the
// positions to be in world space.
void trace_terrain_near(const assets::TerrainGroup& part, std::array<float, 3> origin,
                        const std::optional<NearPoint>& near) {
  if (!near) return;
  const auto positions = assets::terrain_positions(part);
  const auto normals = element_values(part, assets::DeclUsage::Normal);
  const auto trace = [&](const std::string& label, const assets::TerrainRange& range) {
    for (const auto& t : assets::terrain_group_indices(part, range)) {
      if (t[0] >= positions.size() || t[1] >= positions.size() || t[2] >= positions.size()) continue;
      std::array<F3, 3> p;
      for (int k = 0; k < 3; ++k) {
        const auto& q = positions[t[k]];
        p[k] = {q[0] + origin[0], q[1] + origin[1], q[2] + origin[2]};
      }
      const float cx = (p[0][0] + p[1][0] + p[2][0]) / 3.0f, cz = (p[0][2] + p[1][2] + p[2][2]) / 3.0f;
      // A NaN centre does not satisfy this comparison, so such a triangle is logged rather than
      // hidden.
      if (std::hypot(cx - near->x, cz - near->z) > near->radius) continue;
      // The sign shows the winding as stored, to be set against the heights of the corner normals
      // printed beside it.
      const float face_y = unit_or_zero(cross(sub(p[1], p[0]), sub(p[2], p[0])))[1];
      std::string normal_text;
      for (int k = 0; k < 3; ++k) {
        if (k) normal_text += "/";
        const auto* nv = value_at(normals, t[k]);
        normal_text += nv ? kq::format("{:.2}", (*nv)[1]) : std::string("-");
      }
      kq::log_line(kq::format(
          "near: {}: [{:.1} {:.1} {:.1}] [{:.1} {:.1} {:.1}] [{:.1} {:.1} {:.1}] face y {:.2}, normals y {}",
          label, p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2],
          face_y, normal_text));
    }
  };
  // Goes through levels 0 to 2 and the further ranges, whereas part_groups picks only level 0 or
  // the first further range for the mesh.
  for (std::uint32_t level = 0; level < 3; ++level) {
    const auto runs = assets::terrain_range_run(part, level);
    for (std::size_t r = 0; r < runs.size(); ++r) {
      trace(kq::format("lod {} range {} material {}", level, r, runs[r].material), runs[r]);
    }
  }
  for (std::size_t r = 0; r < part.further_ranges.size(); ++r) {
    trace(kq::format("full range {}", r), part.further_ranges[r]);
  }
}

assets::VertexLayout terrain_vertex_layout() {
  auto layout = render::vertex_layout_from_elements({{assets::Semantic::position(), assets::VertexFormat::Float3},
                                                     {assets::Semantic::normal(), assets::VertexFormat::Float3},
                                                     {assets::Semantic::tex_coord(0), assets::VertexFormat::Float2}});
  // The move below needs a value, so a refused element list has to stop the program here.
  if (!layout) kq::fatal_stop("valid layout");
  return std::move(*layout);
}

// Converts the materials first, since they decide the slot and UV rule of each group, then walks
// patches, parts and groups. A file that cannot be read gives an error carrying the cell number.
std::expected<TerrainCellMesh, AssetError> build_terrain_cell(std::span<const std::uint8_t> bytes,
                                                              std::uint32_t cell,
                                                              std::array<float, 3> origin,
                                                              const ProgramLookup& programs) {
  auto file = assets::read_terrain(bytes);
  if (!file) return std::unexpected(terrain_error(cell, file.error()));
  TerrainCellMesh mesh;
  mesh.origin = origin;
  for (const auto& m : file->materials) {
    mesh.materials.push_back(convert_terrain_material(m, programs));
    // Pushed in step with `materials`, so that a range's material index also finds its surface
    // value.
    mesh.surfaces.push_back(m.record.last_value);
  }
  CellMaterial::Layered fallback;
  if (!file->materials.empty()) {
    const auto& first = file->materials[0].record;
    if (!first.textures.empty()) fallback.base_texture = first.textures[0];
    fallback.second_texture = texture_at(first, 1);
  }
  mesh.materials.push_back(CellMaterial{std::move(fallback)});
  // The fallback sits just after the file's materials. It serves groups of parts that list no
  // runs, and groups whose material index is out of range.
  const auto fallback_slot = static_cast<std::uint32_t>(file->materials.size());

  std::vector<std::uint32_t> kind(mesh.materials.size());
  for (std::size_t i = 0; i < kind.size(); ++i) kind[i] = mesh.materials[i].layered() ? kUvCell : kUvFile;
  // Triangles of equal materials go to one slot, which makes for fewer ranges and lets duplicates
  // between them be found.
  const auto representative = dedupe_cell_materials(mesh.materials);

  CellTriangles triangles;
  const auto near = terrain_near_point();
  for (const auto& patch : file->patches) {
    const F3 offset = {std::bit_cast<float>(patch.offset[0]), std::bit_cast<float>(patch.offset[1]),
                       std::bit_cast<float>(patch.offset[2])};
    for (const auto& part : patch.groups) {
      trace_terrain_near(part, {origin[0] + offset[0], origin[1] + offset[1], origin[2] + offset[2]}, near);
      // A part's vertices are emitted once per UV rule in use, not once per group. Groups with
      // rules kUvCell, kUvCell and kUvFile cause two emissions, and the second group reuses the
      // first one's base.
      std::array<std::optional<std::pair<std::uint32_t, std::uint32_t>>, 3> bases;  // base, count
      const bool runs = !part.ranges.empty();
      for (const auto& group : part_groups(part)) {
        std::uint32_t slot = fallback_slot, key = kUvCell;
        if (runs && group.material < mesh.materials.size()) {
          slot = representative[group.material];
          key = kind[group.material];
        }
        if (!bases[key]) {
          // Read before emitting, as the part's first vertex takes this number.
          const auto base = static_cast<std::uint32_t>(mesh.vertex_count());
          bases[key] = {base, emit_part_vertices(mesh, part, offset, key)};
        }
        const std::uint32_t count = std::min(part.vertex_count, bases[key]->second);
        triangles.add(assets::terrain_group_indices(part, group), count, bases[key]->first, slot);
      }
    }
  }
  // Winding is corrected in the buckets, so it has to happen before they are copied into the index
  // list, from which the collision shape is then built.
  mesh.flipped += orient_cell_triangles(mesh.vertices, triangles.buckets);
  merge_buckets(mesh, triangles.buckets);
  build_cell_collision(mesh);
  return mesh;
}

// Builds the coarse form of a cell from one part, with a single material in slot 0 and no
// collision shape. Skirts come last because they need the merged ranges and already turned
// triangles.
std::expected<TerrainCellMesh, AssetError> build_low_res_cell(std::span<const std::uint8_t> bytes,
                                                              std::uint32_t cell,
                                                              std::array<float, 3> origin,
                                                              bool skirts) {
  auto file = assets::read_terrain_geometry(bytes);
  if (!file) return std::unexpected(terrain_error(cell, file.error()));
  TerrainCellMesh mesh;
  // Must be set before the vertices are emitted, because the kUvIsland rule reads it.
  mesh.origin = origin;
  CellMaterial::Layered only;
  if (!file->materials.empty() && !file->materials[0].textures.empty()) {
    only.base_texture = file->materials[0].textures[0];
  }
  mesh.materials.push_back(CellMaterial{std::move(only)});
  const auto& part = file->group;
  trace_terrain_near(part, origin, terrain_near_point());
  CellTriangles triangles;
  // The mesh is still empty here, so the part's vertices start at 0 and the triangles below use
  // base 0.
  const std::uint32_t count = std::min(part.vertex_count, emit_part_vertices(mesh, part, {0, 0, 0}, kUvIsland));
  for (const auto& group : part_groups(part)) {
    triangles.add(assets::terrain_group_indices(part, group), count, 0, 0);
  }
  mesh.flipped += orient_cell_triangles(mesh.vertices, triangles.buckets);
  merge_buckets(mesh, triangles.buckets);
  add_cell_skirts(mesh, kLowResSkirtDepth, skirts);
  return mesh;
}

std::expected<TerrainCellMesh, AssetError> load_terrain_cell(AssetStore& store, std::uint32_t cell,
                                                             std::array<float, 3> origin,
                                                             const ProgramLookup& programs) {
  auto bytes = read_asset_bytes(store, cell, kTerrainMeshType);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return build_terrain_cell(*bytes, cell, origin, programs);
}

// The returned function holds a reference to the registry, which must therefore outlive it and not
// be changed while a lookup runs.
ProgramLookup terrain_programs(const std::unordered_map<std::uint32_t, Technique>& registry) {
  return [&registry](std::uint32_t program) -> std::optional<TerrainProgram> {
    auto it = registry.find(program);
    if (it == registry.end()) return std::nullopt;
    const auto& layers = it->second.terrain_layers;
    // A technique with 0 terrain layers still counts as a terrain mesh; only an absent layer count
    // does not.
    return TerrainProgram{layers.has_value(), layers.value_or(0)};
  };
}

std::expected<TerrainCellMesh, AssetError> load_terrain_cell(
    AssetStore& store, std::uint32_t cell, std::array<float, 3> origin,
    const std::unordered_map<std::uint32_t, Technique>& registry) {
  // The lookup is a temporary that lasts until the call returns, so the reference inside it stays
  // valid throughout.
  return load_terrain_cell(store, cell, origin, terrain_programs(registry));
}

std::expected<TerrainCellMesh, AssetError> load_low_res_cell(AssetStore& store, std::uint32_t cell,
                                                             std::array<float, 3> origin) {
  auto bytes = read_asset_bytes(store, cell, kLowResTerrainType);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return build_low_res_cell(*bytes, cell, origin, skirts_enabled());
}

}  // namespace kq::engine
