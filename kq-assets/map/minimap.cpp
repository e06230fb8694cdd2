/*
 * Makes a top-down picture of land and water, and road lines in world coordinates, from either of
 * two sources. For a movie, find_roads_clip picks the shape, trace_road_polylines splits it into
 * water triangles and strokes, and minimap_height_grid paints the water. For terrain, square_grid
 * starts a grid of NaN, the rasterize functions write heights over it, and collect_u32_run then
 * paints the cells that stayed NaN or lie too low. Both paths go through to_map and each_cell, so
 * their pictures share one layout. Road objects take a separate path through resample_polyline.
 */
#include "kq-assets/map/minimap.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets {

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

struct MapPoint {
  float x = 0, z = 0;
};

// With n = 100 and extent = 8000, x = 4000 gives 0, x = 0 gives 50 and x = -4000 gives 100. The
// last is one past the final cell, and points outside the square go further still, so cell_range
// has to clamp.
MapPoint to_map(float x, float z, std::uint32_t n, float extent) {
  const float size = static_cast<float>(n);
  return {size * (extent / 2 - x) / extent, size * (extent / 2 - z) / extent};
}

// The movie point (-11, -13) is the world origin. Both axes flip here and flip again in to_map, so
// movie x and map columns grow the same way.
WorldPoint movie_to_world(flash::Point p) { return {4.0f * (-11.0f - p.x), 4.0f * (-13.0f - p.y)}; }

// The sign depends on the winding. each_cell divides one such area by another, so the signs cancel
// and inner points get positive weights for either winding.
float twice_area(const MapPoint& a, const MapPoint& b, const MapPoint& c) {
  return (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
}

// The cells a triangle may touch along one axis: floor of the smallest coordinate to ceiling of
// the largest, clamped to the map, both ends included. None on an empty map.
struct CellRange {
  // The defaults have first above last, which is how an empty range is told from the single cell
  // 0.
  std::uint32_t first = 1, last = 0;
};
CellRange cell_range(float lo, float hi, std::uint32_t n) {
  if (n == 0) return {};
  const std::int64_t top = static_cast<std::int64_t>(n) - 1;
  // Clamping happens in 64 bits, before the narrowing to unsigned. With n = 100, -5.2 to 3.4
  // becomes cells 0 to 4. A triangle wholly off the map still yields edge cells, so visitors must
  // test the weights.
  const std::int64_t a = std::clamp<std::int64_t>(kq::sat_cast<std::int64_t>(std::floor(lo)), 0, top);
  const std::int64_t b = std::clamp<std::int64_t>(kq::sat_cast<std::int64_t>(std::ceil(hi)), 0, top);
  return {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
}

// Calls `visit(index, w0, w1, w2)` for every cell of the triangle's range, with the barycentric
// weights of the cell's centre; nothing for a triangle of (near) zero area.
template <class F>
void each_cell(const MapPoint& p0, const MapPoint& p1, const MapPoint& p2, std::uint32_t n, F&& visit) {
  const float d = twice_area(p0, p1, p2);
  // Written as a negated comparison so that a NaN area is turned away too; d is the divisor below.
  if (!(std::fabs(d) >= 1e-9f)) return;
  const CellRange cols = cell_range(std::fmin(p0.x, std::fmin(p1.x, p2.x)), std::fmax(p0.x, std::fmax(p1.x, p2.x)), n);
  const CellRange rows = cell_range(std::fmin(p0.z, std::fmin(p1.z, p2.z)), std::fmax(p0.z, std::fmax(p1.z, p2.z)), n);
  for (std::uint32_t r = rows.first; r <= rows.last && rows.first <= rows.last; ++r) {
    for (std::uint32_t c = cols.first; c <= cols.last && cols.first <= cols.last; ++c) {
      const MapPoint centre{static_cast<float>(c) + 0.5f, static_cast<float>(r) + 0.5f};
      // Each weight is the area left when the centre replaces that corner, over the whole area.
      // The third is the remainder, so the three sum to 1. Cells outside the triangle are visited
      // as well, with a negative weight.
      const float w0 = twice_area(centre, p1, p2) / d;
      const float w1 = twice_area(p0, centre, p2) / d;
      visit(static_cast<std::size_t>(r) * n + c, w0, w1, 1.0f - w0 - w1);
    }
  }
}

// Leaves other pixels untouched; both callers start from zeros, so land stays fully transparent
// black.
void put_pixel(MapPicture& out, std::size_t i, bool water) {
  if (water) std::memcpy(out.data() + i * 4, kWaterColour.data(), 4);
}

float distance(const WorldPoint& a, const WorldPoint& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

}  // namespace

SquareGrid square_grid(std::uint32_t n, float extent) {
  SquareGrid g;
  // NaN marks a cell that no triangle has covered, which a height of 0 could not do.
  g.cells.assign(static_cast<std::size_t>(n) * n, kNan);
  g.size = n;
  g.extent = extent;
  return g;
}

void rasterize_terrain_strips(SquareGrid& grid, std::span<const Vec3> positions,
                              std::span<const std::uint16_t> indices,
                              std::span<const TerrainRange> groups, const Vec3& offset) {
  struct Mapped {
    MapPoint p;
    float h;
  };
  // Vertices are placed once up front because neighbouring triangles of a strip share them.
  std::vector<Mapped> mapped;
  mapped.reserve(positions.size());
  for (const Vec3& v : positions)
    mapped.push_back({to_map(v[0] + offset[0], v[2] + offset[2], grid.size, grid.extent), v[1] + offset[1]});
  for (const TerrainRange& g : groups) {
    // The sum is made in 64 bits so that a huge triangle count cannot wrap past the test. A group
    // at index 10 with 4 triangles uses indices 10 to 15 and needs a list of at least 16; one that
    // overruns is skipped whole.
    const std::uint64_t count = static_cast<std::uint64_t>(g.triangle_count) + 2;
    if (g.first_index + count > indices.size()) continue;
    for (const Triangle16& t : strip_to_triangles(indices.subspan(g.first_index, count))) {
      if (t[0] >= mapped.size() || t[1] >= mapped.size() || t[2] >= mapped.size()) continue;
      const Mapped& a = mapped[t[0]];
      const Mapped& b = mapped[t[1]];
      const Mapped& c = mapped[t[2]];
      // Where triangles overlap, the last one drawn sets the height, not the highest, so the order
      // of groups and calls matters.
      each_cell(a.p, b.p, c.p, grid.size, [&](std::size_t i, float w0, float w1, float w2) {
        // The small tolerance admits centres on the edges.
        if (w0 >= -0.0001f && w1 >= -0.0001f && w2 >= -0.0001f) grid.cells[i] = w0 * a.h + w1 * b.h + w2 * c.h;
      });
    }
  }
}

void rasterize_terrain_heights(SquareGrid& grid, const TerrainGroup& mesh, const Vec3& offset) {
  const std::vector<Vec3> positions = terrain_positions(mesh);
  // The further ranges replace the main ones when there are some; the two lists are never drawn
  // together.
  const auto& groups = mesh.further_ranges.empty() ? mesh.ranges : mesh.further_ranges;
  rasterize_terrain_strips(grid, positions, mesh.indices, groups, offset);
}

// Works in two steps: find the character placed under the wanted name, then return the first known
// shape placed inside that character's sprite. The result points into the movie, so it must not
// outlive it.
const flash::ShapeMesh* find_roads_clip(const flash::Movie& movie) {
  // Sprites in ascending id, so that the search repeats.
  std::vector<std::uint16_t> sprite_ids;
  for (const auto& [id, timeline] : movie.sprites) sprite_ids.push_back(id);
  std::sort(sprite_ids.begin(), sprite_ids.end());
  auto named_in = [](const flash::Timeline* t) -> std::optional<std::uint16_t> {
    if (!t) return std::nullopt;
    for (const auto& frame : t->frames)
      for (const auto& command : frame)
        if (const auto* place = std::get_if<flash::PlaceCommand>(&command))
          if (place->name && *place->name == "roads_mc" && place->character_id) return place->character_id;
    return std::nullopt;
  };
  // The main timeline has priority; sprites are searched only if it has no match.
  std::optional<std::uint16_t> clip = named_in(movie.timeline.get());
  for (std::size_t i = 0; !clip && i < sprite_ids.size(); ++i) clip = named_in(movie.sprites.at(sprite_ids[i]).get());
  if (!clip) return nullptr;
  // The named character may be no sprite at all, in which case there is no clip to look into.
  const auto sprite = movie.sprites.find(*clip);
  if (sprite == movie.sprites.end() || !sprite->second || sprite->second->frames.empty() || movie.shapes.empty())
    return nullptr;
  for (const auto& frame : sprite->second->frames)
    for (const auto& command : frame)
      if (const auto* place = std::get_if<flash::PlaceCommand>(&command))
        if (place->character_id)
          if (auto shape = movie.shapes.find(*place->character_id); shape != movie.shapes.end()) return &shape->second;
  return nullptr;
}

RoadTrace trace_road_polylines(const flash::ShapeMesh& mesh) {
  const flash::ShapeDefinition& shape = mesh.definition;
  RoadTrace out;
  for (const auto& t : mesh.triangles) {
    if (t.kind != flash::kFillTriangle || t.style >= shape.fills.size()) continue;
    const auto* solid = std::get_if<flash::SolidFill>(&shape.fills[t.style]);
    if (!solid) continue;
    const flash::Rgba& c = solid->colour;
    // Water is recognised by colour alone: partly transparent and bluer than red. Opaque and fully
    // transparent fills are passed over.
    if (!(c.a > 0 && c.a < 1 && c.b > c.r)) continue;
    out.water.push_back({{movie_to_world(t.points[0]), movie_to_world(t.points[1]), movie_to_world(t.points[2])}});
  }

  std::vector<flash::Point> open;
  std::uint32_t current = 0;
  auto emit = [&] {
    // This return also protects the line lookup below: points are only held while current names a
    // valid, drawn style.
    if (open.size() < 2) return;
    RoadStroke s;
    s.width = 4.0f * shape.lines[current].width;
    // Inverted limits, so the first point sets both corners of the box.
    s.min = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    s.max = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (const auto& p : open) {
      const WorldPoint w = movie_to_world(p);
      for (int k = 0; k < 2; ++k) {
        s.min[k] = kq::nan_min(s.min[k], w[k]);
        s.max[k] = kq::nan_max(s.max[k], w[k]);
      }
      s.points.push_back(w);
    }
    s.paved = true;
    out.strokes.push_back(std::move(s));
  };
  for (const flash::ShapeEdge& e : shape.edges) {
    const bool drawn = e.line < shape.lines.size() && shape.lines[e.line].width > 0;
    // An edge extends the stroke only if it has the same style and starts exactly where the last
    // one ended; any gap begins a new stroke.
    const bool continues = e.line == current && !open.empty() && open.back().x == e.start.x && open.back().y == e.start.y;
    if (!continues) {
      // The finished stroke must go out before current changes, because emit reads its width
      // through current. emit does not empty the list itself.
      emit();
      open.clear();
      if (!drawn) {
        current = 0;
        continue;
      }
      open.push_back(e.start);
      current = e.line;
    } else if (!drawn) {
      open.clear();
      current = 0;
      continue;
    }
    if (e.curve) {
      const float length = std::hypot(e.control.x - e.start.x, e.control.y - e.start.y) +
                           std::hypot(e.end.x - e.control.x, e.end.y - e.control.y);
      // One step per movie unit along the control polygon, held between 2 and 32: a length of 10.2
      // gives 11 steps, 1.4 gives 2 and 50 gives 32.
      std::uint32_t steps = kq::sat_cast<std::uint32_t>(std::ceil(length));
      if (steps < 3) steps = 2;
      steps = std::min<std::uint32_t>(steps, 32);
      for (const auto& p : flash::quadratic_curve_points(e.start, e.control, e.end, steps, 1, steps - 1)) open.push_back(p);
    }
    // The exact end point is stored, not a computed one, so that the equality test for the next
    // edge can hold.
    open.push_back(e.end);
  }
  // Line style 0 is the no-line placeholder: with it current, no stroke is open.
  if (current != 0) emit();
  return out;
}

MapPicture minimap_height_grid(const RoadTrace& trace, std::uint32_t n, float extent) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(n) * n, 0);
  for (const auto& t : trace.water) {
    const MapPoint p0 = to_map(t.points[0][0], t.points[0][1], n, extent);
    const MapPoint p1 = to_map(t.points[1][0], t.points[1][1], n, extent);
    const MapPoint p2 = to_map(t.points[2][0], t.points[2][1], n, extent);
    each_cell(p0, p1, p2, n, [&](std::size_t i, float w0, float w1, float) {
      // No tolerance here, unlike the terrain path. Overlaps do no harm, since a cell is only ever
      // set to 1.
      if (w0 >= 0 && w1 >= 0 && w0 + w1 <= 1) mask[i] = 1;
    });
  }
  MapPicture out(mask.size() * 4, 0);
  for (std::size_t i = 0; i < mask.size(); ++i) put_pixel(out, i, mask[i] == 1);
  return out;
}

MapPicture collect_u32_run(const SquareGrid& grid, float sea_level) {
  MapPicture out(grid.cells.size() * 4, 0);
  for (std::size_t i = 0; i < grid.cells.size(); ++i) {
    const float h = grid.cells[i];
    // NaN needs its own test because comparing it with the sea level is false.
    put_pixel(out, i, std::isnan(h) || h < sea_level);
  }
  return out;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> read_u64_pair(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 16) return std::nullopt;
  return std::pair{load_le64(bytes.data() + 8), load_le64(bytes.data())};
}

std::vector<WorldPoint> resample_polyline(std::span<const Vec3> points, const Vec3& position,
                                          const std::array<float, 4>& rotation,
                                          std::optional<WorldPoint> start_anchor,
                                          std::optional<WorldPoint> end_anchor) {
  std::array<float, 4> q = rotation;
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const bool finite = std::all_of(q.begin(), q.end(), [](float v) { return std::isfinite(v); });
  // The rotation formula holds for unit quaternions only. One that is not finite or is too short
  // to normalise is replaced by no rotation.
  if (!finite || !(length > 0.5f)) {
    q = {0, 0, 0, 1};
  } else {
    for (float& v : q) v /= length;
  }
  std::vector<WorldPoint> placed;
  placed.reserve(points.size());
  for (const Vec3& p : points) {
    // v + 2 w (u x v) + 2 u x (u x v), u the quaternion's vector part.
    const float ux = q[0], uy = q[1], uz = q[2], w = q[3];
    const float cx = uy * p[2] - uz * p[1], cy = uz * p[0] - ux * p[2], cz = ux * p[1] - uy * p[0];
    // The y component of this product is not needed, since the result keeps only x and z.
    const float ddx = uy * cz - uz * cy, ddz = ux * cy - uy * cx;
    placed.push_back({p[0] + 2 * w * cx + 2 * ddx + position[0], p[2] + 2 * w * cz + 2 * ddz + position[2]});
  }
  // Without a segment there is nothing to resample; the anchors are not applied either.
  if (placed.size() <= 1) return placed;

  const std::size_t m = placed.size();
  std::vector<WorldPoint> controls;
  // The spline runs only between inner controls, so each end needs one extra. If the first and
  // last pairs both lie within 1.5, the outermost points serve as these and the curve starts at
  // the second point. Otherwise a neighbour is mirrored: ends at 10 and 14 add a control at 6.
  if (m >= 4 && distance(placed[0], placed[1]) <= 1.5f && distance(placed[m - 2], placed[m - 1]) <= 1.5f) {
    controls = placed;
  } else {
    controls.reserve(m + 2);
    controls.push_back({2 * placed[0][0] - placed[1][0], 2 * placed[0][1] - placed[1][1]});
    controls.insert(controls.end(), placed.begin(), placed.end());
    controls.push_back({2 * placed[m - 1][0] - placed[m - 2][0], 2 * placed[m - 1][1] - placed[m - 2][1]});
  }

  std::vector<WorldPoint> out{controls[1]};
  // t is not clamped: a1 and a3 below are evaluated outside their own interval and extrapolate.
  auto lerp = [](const WorldPoint& a, const WorldPoint& b, float ta, float tb, float t) -> WorldPoint {
    const float wa = (tb - t) / (tb - ta), wb = (t - ta) / (tb - ta);
    return {wa * a[0] + wb * b[0], wa * a[1] + wb * b[1]};
  };
  // The square root of the distance gives the centripetal spacing. The floor keeps coincident
  // points from making lerp divide by zero.
  auto knot = [](const WorldPoint& a, const WorldPoint& b) {
    const float s = std::sqrt(distance(a, b));
    return s <= 0.0001f ? 0.0001f : s;
  };
  for (std::size_t i = 0; i + 3 < controls.size(); ++i) {
    const WorldPoint &p0 = controls[i], &p1 = controls[i + 1], &p2 = controls[i + 2], &p3 = controls[i + 3];
    const float t0 = 0, t1 = knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
    // Pieces are at most about 4 units of chord long: a distance of 10 gives 3 steps, and
    // coincident points still give one.
    const std::uint32_t steps = std::max<std::uint32_t>(1, kq::sat_cast<std::uint32_t>(std::ceil(distance(p1, p2) / 4)));
    for (std::uint32_t k = 1; k <= steps; ++k) {
      if (k == steps) {
        // The control itself is stored, so the line meets it without rounding error.
        out.push_back(p2);
        break;
      }
      const float t = t1 + (static_cast<float>(k) / static_cast<float>(steps)) * (t2 - t1);
      const WorldPoint a1 = lerp(p0, p1, t0, t1, t), a2 = lerp(p1, p2, t1, t2, t), a3 = lerp(p2, p3, t2, t3, t);
      const WorldPoint b1 = lerp(a1, a2, t0, t2, t), b2 = lerp(a2, a3, t1, t3, t);
      out.push_back(lerp(b1, b2, t1, t2, t));
    }
  }
  // An anchor within 0.5 of the end is dropped, which avoids a tiny extra segment.
  if (start_anchor && distance(*start_anchor, out.front()) > 0.5f) out.insert(out.begin(), *start_anchor);
  if (end_anchor && distance(*end_anchor, out.back()) > 0.5f) out.push_back(*end_anchor);
  return out;
}

bool is_road_grey(std::uint32_t pixel) {
  const int r = static_cast<int>(pixel & 0xFF), g = static_cast<int>(pixel >> 8 & 0xFF), b = static_cast<int>(pixel >> 16 & 0xFF);
  const int average = (r + g + b) / 3;
  // Blue may lie at most 3 below the larger of red and green. (80, 78, 77) passes with an average
  // of 78, while (80, 78, 76) fails by one. Alpha is not looked at.
  return std::max(r, g) - b <= 3 && average >= 52 && average <= 110 && std::abs(r - g) <= 10;
}

}  // namespace kq::assets
