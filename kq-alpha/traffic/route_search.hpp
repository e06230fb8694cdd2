#pragma once
// Route search for the self-play driver: a square grid laid over the ground between two
// points, probed with rays as the search goes, an A* search over its cells whose step costs
// weigh slope, water and walls, and the short polyline that comes of it; then the look-ahead
// point along a route and the distance still to go.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::traffic {

struct RouteParams {
  std::optional<std::uint32_t> vehicle;  // the driven vehicle's body, left out of rays
  bool boat = false;
  float boat_clearance = 0;
  float min_cell = 2;
  float max_slope = 0.6981317f;  // radians
  bool on_foot = true;
};

struct Route {
  std::vector<engine::Vec3> points;  // at least two
  engine::Vec3 goal{0, 0, 0};
  std::uint32_t index = 0;
  bool found = false;
};

// What a search cost, for the benchmarks and the self-play's log.
struct RouteStats {
  std::uint32_t rays = 0;
  std::uint32_t taken = 0;  // cells taken off the open list
};

struct CellHeight {
  std::uint32_t state = 0;  // 0 not probed, 1 no ground, 2 ground
  float height = 0;
  float normal_y = 0;
};

struct RouteGrid {
  RouteParams params;
  std::vector<CellHeight> heights;
  std::vector<std::uint8_t> tested;   // bit d: the clear-line test of direction d was made
  std::vector<std::uint8_t> blocked;  // bit d: it found a wall
  const engine::PhysicsWorld* physics = nullptr;
  float origin_x = 0, origin_z = 0;
  float cell = 1;
  std::uint32_t width = 0, depth = 0;
  float tan_max = 0, cos_max = 0;
  float sea_level = 0;
  float reference_height = 0;
  bool on_foot = false;
  RouteStats* stats = nullptr;
};

enum class StepClass : std::uint8_t { Ordinary = 0, Costly = 1, Blocked = 2 };

struct StepCost {
  float cost = 0;
  StepClass kind = StepClass::Ordinary;
};

// The cells a search lays at most on a side, and the cells it takes at most.
inline constexpr std::uint32_t kRouteMostCells = 320;
inline constexpr std::uint32_t kRouteMostTaken = 40000;

Route find_route(const engine::PhysicsWorld& physics, const RouteParams& params, const engine::Vec3& start,
                 const engine::Vec3& goal, float sea_level, RouteStats* stats = nullptr);
Route search_route(const engine::PhysicsWorld& physics, const RouteParams& params, const engine::Vec3& start,
                   const engine::Vec3& goal, float sea_level, float margin, RouteStats* stats = nullptr);

// (point, off-route distance); moves the route's index forward only.
std::pair<engine::Vec3, float> route_lookahead_point(Route& route, const engine::Vec3& position, float distance);
float route_distance_left(const Route& route, const engine::Vec3& position);

const CellHeight& route_cell_height(RouteGrid& grid, float reference, std::uint32_t cell);
bool route_step_clear(RouteGrid& grid, std::uint32_t from, std::uint32_t to);  // true when blocked
StepCost route_step_cost(RouteGrid& grid, std::uint32_t from, std::uint32_t to);

}  // namespace kq::alpha::traffic
