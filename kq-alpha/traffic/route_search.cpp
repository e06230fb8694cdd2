/*
 * Finds a drivable polyline between two points with an A* search over a square grid, and later
 * measures positions against it. find_route runs search_route with a narrow margin and, if that
 * fails, a wide one; a search lays its own grid, searches the cells, thins the cell path to a few
 * corners and turns those into world points. Ground heights and wall tests are cast only when a
 * step asks for them and then kept, so even the cost functions write to the grid. The caller keeps
 * the Route: route_lookahead_point advances its index, route_distance_left only reads it.
 */
#include "kq-alpha/traffic/route_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

#include "kq-alpha/traffic/drive_steps.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::traffic {

namespace {

// An entry's position here is its bit number in the grid's tested and blocked bytes, so a ninth
// direction would not fit. The order also sets which neighbour is probed first.
constexpr std::array<std::array<int, 2>, 8> kDirections{
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};
constexpr float kFirstMargin = 80.0f;
constexpr float kWideMargin = 250.0f;
// line_passable refuses longer lines, which also bounds how many cells one test has to sample.
constexpr float kLongestLeg = 80.0f;
// A hit whose normal has a vertical part under 0.7, a face steeper than about 45 degrees, counts
// as a wall.
constexpr float kWalkable = 0.7f;
const engine::Vec3 kDown{0, -1, 0};

float flat_distance(const engine::Vec3& a, const engine::Vec3& b) { return horizontal_distance(a.x, a.z, b.x, b.z); }

bool finite(const engine::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::uint32_t cell_x(const RouteGrid& g, std::uint32_t c) { return c % g.width; }
std::uint32_t cell_z(const RouteGrid& g, std::uint32_t c) { return c / g.width; }
std::uint32_t cell_at(const RouteGrid& g, std::uint32_t x, std::uint32_t z) { return x + z * g.width; }

engine::Vec3 centre(const RouteGrid& g, std::uint32_t c) {
  return {g.origin_x + static_cast<float>(cell_x(g, c)) * g.cell, 0, g.origin_z + static_cast<float>(cell_z(g, c)) * g.cell};
}

float centre_distance(const RouteGrid& g, std::uint32_t a, std::uint32_t b) {
  return flat_distance(centre(g, a), centre(g, b));
}

std::optional<engine::RayHit> cast(const RouteGrid& g, const engine::Vec3& origin, const engine::Vec3& dir, float length) {
  if (g.stats) ++g.stats->rays;
  if (g.params.vehicle) return engine::ray_cast_excluding_vehicle(*g.physics, origin, dir, length, *g.params.vehicle);
  return engine::ray_cast(*g.physics, origin, dir, length);
}

// Cell centres lie at whole multiples of the cell size from the origin, so rounding finds the
// nearest one: 2.4 gives 2 and 2.5 gives 3. Points beyond the grid land on its border cells. count
// must be at least 1.
std::uint32_t clamp_index(float v, std::uint32_t count) {
  const auto i = sat_cast<std::int64_t>(round_half_away(v));
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(count) - 1));
}

std::uint32_t point_cell(const RouteGrid& g, float x, float z) {
  return cell_at(g, clamp_index((x - g.origin_x) / g.cell, g.width), clamp_index((z - g.origin_z) / g.cell, g.depth));
}

// None unless the cells are two different neighbours.
std::optional<int> direction_of(const RouteGrid& g, std::uint32_t from, std::uint32_t to) {
  const int dx = static_cast<int>(cell_x(g, to)) - static_cast<int>(cell_x(g, from));
  const int dz = static_cast<int>(cell_z(g, to)) - static_cast<int>(cell_z(g, from));
  for (int d = 0; d < 8; ++d) {
    if (kDirections[d][0] == dx && kDirections[d][1] == dz) return d;
  }
  return std::nullopt;
}

bool is_blocked(RouteGrid& g, std::uint32_t from, std::uint32_t to) {
  return route_step_cost(g, from, to).kind == StepClass::Blocked;
}

// A diagonal step needs both orthogonal steps from `from` open: no corner cutting.
bool corners_open(RouteGrid& g, std::uint32_t from, std::uint32_t to) {
  const std::uint32_t fx = cell_x(g, from), fz = cell_z(g, from), tx = cell_x(g, to), tz = cell_z(g, to);
  if (fx == tx || fz == tz) return true;
  return !is_blocked(g, from, cell_at(g, tx, fz)) && !is_blocked(g, from, cell_at(g, fx, tz));
}

// The height to probe around: the cell's own ground once that is known, until then the height of
// the route's start.
float reference_of(RouteGrid& g, std::uint32_t c) {
  const CellHeight& h = g.heights[c];
  return h.state == 2 ? h.height : g.reference_height;
}

// Probes the eight neighbours for a bed too shallow for the boat. With the sea at 0 and a
// clearance of 2, a bed at -1.5 counts and one at -3 does not.
bool near_shore(RouteGrid& g, std::uint32_t c) {
  const int x = static_cast<int>(cell_x(g, c)), z = static_cast<int>(cell_z(g, c));
  for (int dz = -1; dz <= 1; ++dz) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dz == 0) continue;
      const int nx = x + dx, nz = z + dz;
      if (nx < 0 || nz < 0 || nx >= static_cast<int>(g.width) || nz >= static_cast<int>(g.depth)) continue;
      const CellHeight& h = route_cell_height(g, g.sea_level, cell_at(g, nx, nz));
      if (h.state == 2 && h.height > g.sea_level - g.params.boat_clearance) return true;
    }
  }
  return false;
}

// Whether the straight line between two cells' centres can be driven.
bool line_passable(RouteGrid& g, std::uint32_t from, std::uint32_t to) {
  const engine::Vec3 a = centre(g, from), b = centre(g, to);
  const float length = flat_distance(a, b);
  if (length > kLongestLeg) return false;
  // Samples lie at most half a cell apart, so two in a row fall in the same cell or in neighbours.
  // Wider spacing could jump over a cell, and route_step_clear reports no wall between cells that
  // aren't neighbours.
  const auto samples = sat_cast<std::uint32_t>(std::ceil(length / (g.cell / 2)));
  std::uint32_t previous = from;
  for (std::uint32_t s = 1; s <= samples; ++s) {
    const float t = static_cast<float>(s) / static_cast<float>(samples);
    const std::uint32_t c = point_cell(g, a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t);
    if (c == previous) continue;
    if (!corners_open(g, previous, c) || is_blocked(g, previous, c)) return false;
    previous = c;
  }
  return true;
}

RouteGrid lay_grid(const engine::PhysicsWorld& physics, const RouteParams& params, const engine::Vec3& start,
                   const engine::Vec3& goal, float sea_level, float margin) {
  RouteGrid g;
  g.params = params;
  g.physics = &physics;
  const float min_x = std::min(start.x, goal.x) - margin, max_x = std::max(start.x, goal.x) + margin;
  const float min_z = std::min(start.z, goal.z) - margin, max_z = std::max(start.z, goal.z) + margin;
  g.origin_x = min_x;
  g.origin_z = min_z;
  // The longer side decides the cell size. Points 100 apart along x with a margin of 80 span 260
  // by 160; 260 / 319 is below a min_cell of 2, so the cells stay 2 wide and the grid is 131 by
  // 81. A span of 1100 needs cells of about 3.45 to stay within 320 a side.
  g.cell = std::max(params.min_cell, std::max(max_x - min_x, max_z - min_z) / static_cast<float>(kRouteMostCells - 1));
  g.width = std::min(sat_cast<std::uint32_t>(std::ceil((max_x - min_x) / g.cell)) + 1, kRouteMostCells);
  g.depth = std::min(sat_cast<std::uint32_t>(std::ceil((max_z - min_z) / g.cell)) + 1, kRouteMostCells);
  const std::size_t cells = static_cast<std::size_t>(g.width) * g.depth;
  g.heights.assign(cells, {});
  g.tested.assign(cells, 0);
  g.blocked.assign(cells, 0);
  g.tan_max = std::tan(params.max_slope);
  g.cos_max = std::cos(params.max_slope);
  g.sea_level = sea_level;
  g.reference_height = start.y;
  g.on_foot = params.on_foot;
  return g;
}

struct Open {
  float f = 0;
  std::uint32_t cell = 0;
};
// priority_queue keeps its greatest element on top, so this order is reversed to bring out the
// lowest f. Ties go to the lower cell index, which keeps the search repeatable.
struct OpenAfter {
  bool operator()(const Open& a, const Open& b) const {
    const auto o = total_cmp(a.f, b.f);
    return o != 0 ? o > 0 : a.cell > b.cell;
  }
};

// The estimate is the flat distance to the goal, and no step costs less than its own flat
// distance, so a closed cell never needs reopening. A cost factor below 1 would break that. When
// the goal isn't reached, the path leads to the closed cell nearest to it.
std::vector<std::uint32_t> search_cells(RouteGrid& g, std::uint32_t start, std::uint32_t goal_cell,
                                        const engine::Vec3& goal, bool& found) {
  const std::size_t cells = g.heights.size();
  std::vector<float> cost(cells, std::numeric_limits<float>::infinity());
  std::vector<std::int32_t> parent(cells, -1);
  std::vector<std::uint8_t> closed(cells, 0);
  std::priority_queue<Open, std::vector<Open>, OpenAfter> open;
  cost[start] = 0;
  open.push({flat_distance(centre(g, start), goal), start});
  std::uint32_t nearest = start;
  float nearest_distance = std::numeric_limits<float>::infinity();
  std::uint32_t taken = 0;
  found = false;
  while (!open.empty()) {
    const Open top = open.top();
    open.pop();
    // A cell is pushed again whenever a cheaper way to it turns up; the older entries surface
    // later and are dropped here.
    if (closed[top.cell]) continue;
    closed[top.cell] = 1;
    ++taken;
    if (g.stats) ++g.stats->taken;
    const float to_goal = flat_distance(centre(g, top.cell), goal);
    if (to_goal < nearest_distance) {
      nearest_distance = to_goal;
      nearest = top.cell;
    }
    if (top.cell == goal_cell) {
      found = true;
      break;
    }
    if (taken >= kRouteMostTaken) break;
    const int x = static_cast<int>(cell_x(g, top.cell)), z = static_cast<int>(cell_z(g, top.cell));
    for (const auto& [dx, dz] : kDirections) {
      const int nx = x + dx, nz = z + dz;
      if (nx < 0 || nz < 0 || nx >= static_cast<int>(g.width) || nz >= static_cast<int>(g.depth)) continue;
      const std::uint32_t n = cell_at(g, nx, nz);
      if (closed[n]) continue;
      float step = 0;
      // The step into the goal cell skips the wall, slope and water tests, so a goal standing
      // against a wall or in a bad cell can still be reached from a neighbour.
      if (n == goal_cell) {
        step = centre_distance(g, top.cell, n);
      } else {
        const StepCost c = route_step_cost(g, top.cell, n);
        if (c.kind == StepClass::Blocked || !corners_open(g, top.cell, n)) continue;
        step = c.cost;
      }
      if (cost[top.cell] + step < cost[n]) {
        cost[n] = cost[top.cell] + step;
        parent[n] = static_cast<std::int32_t>(top.cell);
        open.push({cost[n] + flat_distance(centre(g, n), goal), n});
      }
    }
  }
  std::vector<std::uint32_t> path;
  // The start's parent is -1, which ends the walk; the signed 64-bit counter holds both that and
  // any cell index.
  for (std::int64_t c = found ? goal_cell : nearest; c >= 0; c = parent[c]) path.push_back(static_cast<std::uint32_t>(c));
  std::reverse(path.begin(), path.end());
  return path;
}

// Greedy: from each kept cell it reaches for the farthest later cell before the first line that
// fails. For cells A to E, if A-C and A-D pass but A-E fails, it keeps A, D, E. The next cell is
// accepted untested, so the walk always moves on. path must not be empty.
std::vector<std::uint32_t> straighten(RouteGrid& g, const std::vector<std::uint32_t>& path) {
  std::vector<std::uint32_t> kept{path.front()};
  std::size_t k = 0;
  while (k + 1 < path.size()) {
    std::size_t next = k + 1;
    for (std::size_t j = k + 2; j < path.size() && line_passable(g, path[k], path[j]); ++j) next = j;
    kept.push_back(path[next]);
    k = next;
  }
  return kept;
}

Route two_point_route(const engine::Vec3& start, const engine::Vec3& goal) { return {{start, goal}, goal, 0, false}; }

// The projection of a point onto a segment, clamped, by its parameter.
float segment_parameter(const engine::Vec3& p, const engine::Vec3& a, const engine::Vec3& b) {
  const float ex = b.x - a.x, ez = b.z - a.z;
  const float len2 = ex * ex + ez * ez;
  if (len2 == 0) return 0;
  return std::clamp(((p.x - a.x) * ex + (p.z - a.z) * ez) / std::max(len2, 0.000001f), 0.0f, 1.0f);
}

// Unclamped, so a value of 1 or more tells that the position has passed the segment's end.
float raw_parameter(const engine::Vec3& p, const engine::Vec3& a, const engine::Vec3& b) {
  const float ex = b.x - a.x, ez = b.z - a.z;
  const float len2 = ex * ex + ez * ez;
  if (len2 == 0) return 0;
  return ((p.x - a.x) * ex + (p.z - a.z) * ez) / std::max(len2, 0.000001f);
}

engine::Vec3 lerp(const engine::Vec3& a, const engine::Vec3& b, float t) { return a + (b - a) * t; }

}  // namespace

// One height is kept per cell and the first probe decides it; a later call with another reference
// gets the same answer. The returned reference stays valid because the heights are not resized
// after the grid is laid.
const CellHeight& route_cell_height(RouteGrid& g, float reference, std::uint32_t cell) {
  CellHeight& h = g.heights[cell];
  if (h.state != 0) return h;
  const engine::Vec3 c = centre(g, cell);
  std::optional<engine::RayHit> hit;
  float top = 0;
  if (g.params.boat) {
    top = g.sea_level + 30;
    hit = cast(g, {c.x, top, c.z}, kDown, 330);
  } else {
    // The first ray covers only cell + 0.5 above and below the reference, so under a bridge or
    // roof it finds the level being driven. With cells of 2 and a reference of 10 it runs from
    // 12.5 down to 7.5. If it misses, a ray from 600 down to -600 takes what it meets.
    top = reference + g.cell + 0.5f;
    hit = cast(g, {c.x, top, c.z}, kDown, 2 * (g.cell + 0.5f));
    if (!hit) {
      top = 600;
      hit = cast(g, {c.x, top, c.z}, kDown, 1200);
    }
  }
  h = hit ? CellHeight{2, top - hit->distance, hit->normal.y} : CellHeight{1, 0, 0};
  return h;
}

// On land both cells must have been probed before this call, since an unprobed one reads as no
// wall. Results are kept per direction, so the way back is a separate test with its own ray.
bool route_step_clear(RouteGrid& g, std::uint32_t from, std::uint32_t to) {
  float from_y = g.sea_level + 0.5f, to_y = from_y;
  if (!g.params.boat) {
    const CellHeight &a = g.heights[from], &b = g.heights[to];
    if (a.state != 2 || b.state != 2) return false;
    from_y = a.height + 0.9f;
    to_y = b.height + 0.9f;
  }
  const auto d = direction_of(g, from, to);
  if (!d) return false;
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << *d);
  if (g.tested[from] & bit) return (g.blocked[from] & bit) != 0;
  g.tested[from] |= bit;
  const engine::Vec3 a = centre(g, from) + engine::Vec3{0, from_y, 0};
  const engine::Vec3 b = centre(g, to) + engine::Vec3{0, to_y, 0};
  const float length = glm::length(b - a);
  if (length > 0) {
    const auto hit = cast(g, a, (b - a) / length, length);
    // A hit on a gentle face is the ground rising through the ray, not a wall; steepness is left
    // to the step cost.
    if (hit && std::fabs(hit->normal.y) < kWalkable) g.blocked[from] |= bit;
  }
  return (g.blocked[from] & bit) != 0;
}

// Costs are flat distance times a factor of at least 1. Boats pay 20 times over shallows and 3
// times beside them, and are stopped by a bed more than 1.5 above the sea.
StepCost route_step_cost(RouteGrid& g, std::uint32_t from, std::uint32_t to) {
  const float dist = centre_distance(g, from, to);
  constexpr StepCost kBlocked{0, StepClass::Blocked};
  if (g.params.boat) {
    const CellHeight h = route_cell_height(g, g.sea_level, to);
    if (h.state == 2) {
      if (h.height > g.sea_level + 1.5f || route_step_clear(g, from, to)) return kBlocked;
      if (h.height > g.sea_level - g.params.boat_clearance) return {dist * 20, StepClass::Costly};
    } else if (route_step_clear(g, from, to)) {
      return kBlocked;
    }
    return {dist * (near_shore(g, to) ? 3.0f : 1.0f), StepClass::Ordinary};
  }
  // The order matters: probing `from` first lets the next line look for `to` around the ground of
  // `from`, so heights follow the surface from cell to cell.
  const CellHeight a = route_cell_height(g, reference_of(g, from), from);
  const CellHeight b = route_cell_height(g, reference_of(g, from), to);
  if (b.state != 2) {
    if (route_step_clear(g, from, to)) return kBlocked;
    return {dist, StepClass::Ordinary};
  }
  const bool wet = b.height < g.sea_level + 0.5f;
  if (wet && !g.on_foot) return kBlocked;
  const float slope = a.state == 2 ? std::fabs(b.height - a.height) / dist : 0.0f;
  if (slope > 1 || route_step_clear(g, from, to)) return kBlocked;
  const float n = b.normal_y;
  // With cells of 2, a climb of 1 onto level ground and the default max_slope, slope is 0.5, s
  // about 0.6 and w 0, so the cost is about 2 * (1 + 3 * 0.355) = 4.13. Past either limit the step
  // is still allowed at 20 times the cost; only a slope over 1 or a wall blocks it.
  const float s = slope / g.tan_max, w = (1 - n) / (1 - g.cos_max);
  const float cost = dist * (1 + 3 * s * s + w * w);
  if (wet || slope > g.tan_max || n < g.cos_max) return {cost * 20, StepClass::Costly};
  return {cost, StepClass::Ordinary};
}

Route search_route(const engine::PhysicsWorld& physics, const RouteParams& params, const engine::Vec3& start,
                   const engine::Vec3& goal, float sea_level, float margin, RouteStats* stats) {
  if (!finite(start) || !finite(goal)) return two_point_route(start, goal);
  RouteGrid g = lay_grid(physics, params, start, goal, sea_level, margin);
  g.stats = stats;
  const std::uint32_t start_cell = point_cell(g, start.x, start.z);
  const std::uint32_t goal_cell = point_cell(g, goal.x, goal.z);
  route_cell_height(g, start.y, start_cell);
  bool found = false;
  const auto path = search_cells(g, start_cell, goal_cell, goal, found);
  // Start and goal in one cell, or no cell nearer the goal than the start, give a plain line with
  // found left false.
  if (path.size() < 2) return two_point_route(start, goal);
  Route route;
  for (std::uint32_t c : straighten(g, path)) {
    engine::Vec3 p = centre(g, c);
    const CellHeight& h = g.heights[c];
    p.y = params.boat ? sea_level : h.state == 2 ? h.height : start.y;
    route.points.push_back(p);
  }
  route.points.front() = start;
  // An unfinished route keeps its last cell as the end, and goal still tells where it was meant to
  // go.
  if (found) route.points.back() = goal;
  route.goal = goal;
  route.found = found;
  return route;
}

// The wide search also replaces a failed first one when it has at least one point between its
// ends; otherwise the first result stands.
Route find_route(const engine::PhysicsWorld& physics, const RouteParams& params, const engine::Vec3& start,
                 const engine::Vec3& goal, float sea_level, RouteStats* stats) {
  Route first = search_route(physics, params, start, goal, sea_level, kFirstMargin, stats);
  if (first.found) return first;
  Route second = search_route(physics, params, start, goal, sea_level, kWideMargin, stats);
  if (second.found || second.points.size() > 2) return second;
  return first;
}

std::pair<engine::Vec3, float> route_lookahead_point(Route& route, const engine::Vec3& position, float distance) {
  const auto& pts = route.points;
  if (pts.size() < 2) return {pts.empty() ? route.goal : pts.front(), 0.0f};
  const std::size_t last_segment = pts.size() - 2;
  if (route.index > last_segment) route.index = static_cast<std::uint32_t>(last_segment);
  // Moves on once the position is past a segment's end, or in its second half and nearer to the
  // next segment. The second condition lets a driver cut a corner without being pulled back to it.
  while (route.index < last_segment) {
    const std::size_t i = route.index;
    const float t = raw_parameter(position, pts[i], pts[i + 1]);
    if (t >= 1) {
      ++route.index;
      continue;
    }
    if (t < 0.5f) break;
    const engine::Vec3 here = lerp(pts[i], pts[i + 1], segment_parameter(position, pts[i], pts[i + 1]));
    const engine::Vec3 there = lerp(pts[i + 1], pts[i + 2], segment_parameter(position, pts[i + 1], pts[i + 2]));
    if (flat_distance(position, there) < flat_distance(position, here)) {
      ++route.index;
    } else {
      break;
    }
  }
  std::size_t i = route.index;
  const engine::Vec3 q = lerp(pts[i], pts[i + 1], segment_parameter(position, pts[i], pts[i + 1]));
  const float off = flat_distance(position, q);
  float rest = distance;
  engine::Vec3 from = q;
  for (; i + 1 < pts.size(); ++i) {
    const float len = flat_distance(from, pts[i + 1]);
    // Spends the distance leg by leg. On (0,0), (10,0), (10,10) with 15 to go from the first
    // point, the first leg uses 10 and the result is (10,5). Past the last leg it is the end
    // point.
    if (rest <= len) return {len > 0 ? lerp(from, pts[i + 1], rest / len) : from, off};
    rest -= len;
    from = pts[i + 1];
  }
  return {pts.back(), off};
}

float route_distance_left(const Route& route, const engine::Vec3& position) {
  const auto& pts = route.points;
  if (pts.size() < 2) return flat_distance(position, route.goal);
  const std::size_t i = std::min<std::size_t>(route.index, pts.size() - 2);
  const engine::Vec3 q = lerp(pts[i], pts[i + 1], segment_parameter(position, pts[i], pts[i + 1]));
  float left = flat_distance(position, q) + flat_distance(q, pts[i + 1]);
  for (std::size_t k = i + 1; k + 1 < pts.size(); ++k) left += flat_distance(pts[k], pts[k + 1]);
  // The gap from the end of an unfinished route to the goal is added as a straight line, so
  // stopping short doesn't look like arriving.
  if (!route.found) left += flat_distance(pts.back(), route.goal);
  return left;
}

}  // namespace kq::alpha::traffic
