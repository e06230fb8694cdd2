#pragma once
// Road geometry the traffic, the passers-by and the map ask of the world's roads: where the
// lanes lie across a road, which lanes traffic drives, the point and heading at a distance
// along a road and points beside it; the junctions of a layer; and a layer block's key name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

struct LaneOffset {
  std::uint32_t kind = 0;  // 0 traffic, 1 passers-by
  float centre = 0.0f;     // from 0 across the divided width
  friend bool operator==(const LaneOffset&, const LaneOffset&) = default;
};

struct RoadPoint {
  Vec3f point{};
  Vec3f heading{};  // unit x-z direction, y 0
  friend bool operator==(const RoadPoint&, const RoadPoint&) = default;
};

// Appends the layer's "RoadIntersection" rows that have at least one link to `junctions`.
void read_junctions(World& world, const assets::ComponentDb& layer);

// The lanes' centres across `width`, each lane taking its share of the weights; empty without
// lanes.
std::vector<LaneOffset> lane_centre_offsets(const RoadRecord& road, float width);
std::vector<float> forward_lane_offsets(const RoadRecord& road);
bool has_forward_lane(const RoadRecord& road);

// The point at `distance` along the centre line (from its start when not positive, its end
// when past it) and the road's heading there.
RoadPoint point_along_road(const std::vector<Vec3f>& points, float distance);

// Points 10 units apart from `start + 10 first` to `start + 10 last` along the road, moved
// `offset` across it to the right (`side` 1) or the left (-1).
std::vector<Vec3f> lane_samples(const RoadRecord& road, float start, std::int32_t first, std::int32_t last,
                                bool empty, float offset, float side);

// The layer key name of a block path: the file name without ".block" and a trailing
// "_P<n>_Q<n>", in lower case.
std::string block_layer_key(std::string_view path);

}  // namespace kq::engine
