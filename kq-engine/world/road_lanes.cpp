/*
 * Turns road records into lane offsets, positions and samples, and gathers junctions from a
 * layer's rows. Lane positions start from the weights in a road's lane record: the weights become
 * centres across half the road's width, and the lanes of traffic kind are picked from those.
 * Sampling walks the centre line by distance, then shifts the point sideways by the heading found
 * there. Apart from the junction reader, which appends to the world, the functions leave their
 * input untouched.
 */
#include "kq-engine/world/road_lanes.hpp"

#include <cmath>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/ascii.hpp"

namespace kq::engine {

namespace {

constexpr std::uint32_t kUnusedLaneKind = 3;
constexpr std::uint32_t kTrafficLaneKind = 0;
constexpr std::size_t kJunctionSlots = 6;
constexpr std::size_t kJunctionPointsAt = 28;

// A NaN weight fails the comparison as well, so it can never enter the total that the shares are
// divided by.
bool is_lane(const std::pair<std::uint32_t, float>& pair) {
  return pair.first != kUnusedLaneKind && pair.second > 0.0f;
}

bool is_digit_run(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The tag needs at least one digit after it: a bare "P" leaves an empty run, which is refused.
bool is_tagged_number(std::string_view part, char tag) {
  return !part.empty() && part[0] == tag && is_digit_run(part.substr(1));
}

}  // namespace

void read_junctions(World& world, const assets::ComponentDb& layer) {
  const assets::Component* comp = assets::find_component(layer, "RoadIntersection");
  if (!comp) return;
  const auto transforms = assets::read_transform_component(layer);
  auto rows = assets::read_component_entries(*comp);
  if (!rows) return;
  for (const auto& row : *rows) {
    auto t = transforms.find(row.entity);
    // Links are stored in world space, so a row without a transform cannot be used and is dropped.
    if (t == transforms.end()) continue;
    const QuatXyzw rotation = stored_rotation(t->second.rotation);
    const Vec3f& position = t->second.position;
    const assets::Bytes data = row.data;
    Junction junction;
    for (std::size_t i = 0; i < kJunctionSlots; ++i) {
      const std::size_t point_at = kJunctionPointsAt + 12 * i;
      // Road ids fill bytes 0 to 23 and points start at byte 28, so slot 0 needs 40 bytes and slot
      // 5 needs 100. A short row still yields the slots that fit.
      if (data.size() < 4 * i + 4 || data.size() < point_at + 12) continue;
      const std::uint32_t road = assets::u32_at(data, 4 * i);
      const Vec3f local = {assets::f32_at(data, point_at), assets::f32_at(data, point_at + 4),
                           assets::f32_at(data, point_at + 8)};
      if (road == 0 || !std::isfinite(local[0]) || !std::isfinite(local[1]) || !std::isfinite(local[2])) continue;
      const Vec3f turned = rotate_point(rotation, local);
      junction.links.push_back(
          {road, {turned[0] + position[0], turned[1] + position[1], turned[2] + position[2]}});
    }
    if (junction.links.empty()) continue;
    junction.entity = row.entity;
    junction.position = position;
    world.junctions.push_back(std::move(junction));
  }
}

std::vector<LaneOffset> lane_centre_offsets(const RoadRecord& road, float width) {
  std::vector<LaneOffset> out;
  if (!road.lane) return out;
  float total = -0.0f;
  for (const auto& pair : road.lane->pairs) {
    if (is_lane(pair)) total += pair.second;
  }
  if (!(total > 0.0f)) return out;
  float running = 0.0f;
  for (const auto& pair : road.lane->pairs) {
    if (!is_lane(pair)) continue;
    // Weights 1 and 3 over a width of 8 give shares 2 and 6, so the centres are 1 and 2 + 3 = 5.
    const float share = pair.second / total * width;
    out.push_back({pair.first, share * 0.5f + running});
    running = running + share;
  }
  return out;
}

std::vector<float> forward_lane_offsets(const RoadRecord& road) {
  std::vector<float> out;
  if (!road.lane) {
    // Without a record a single lane fills the half width, and its middle is a quarter of the full
    // width: 2 for a road 8 wide.
    if (road.lane_entry_without_record) out.push_back(road.width * 0.25f);
    return out;
  }
  for (const auto& lane : lane_centre_offsets(road, road.width * 0.5f)) {
    if (lane.kind == kTrafficLaneKind) out.push_back(lane.centre);
  }
  return out;
}

// Must agree with forward_lane_offsets: true exactly when that list would not be empty.
bool has_forward_lane(const RoadRecord& road) {
  if (!road.lane) return road.lane_entry_without_record;
  for (const auto& lane : lane_centre_offsets(road, road.width * 0.5f)) {
    if (lane.kind == kTrafficLaneKind) return true;
  }
  return false;
}

RoadPoint point_along_road(const std::vector<Vec3f>& points, float distance) {
  constexpr Vec3f kNorth = {0.0f, 0.0f, 1.0f};
  if (points.empty()) return {{0.0f, 0.0f, 0.0f}, kNorth};
  if (points.size() == 1) return {points[0], kNorth};
  // A negative or NaN distance fails the comparison and becomes 0, the start of the road.
  float rest = distance > 0.0f ? distance : 0.0f;
  Vec3f heading = kNorth;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec3f& a = points[i];
    const Vec3f& b = points[i + 1];
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const float m = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float inv = 1.0f / std::sqrt(dx * dx + dz * dz);
    // The length in x-z is 0 for a vertical or empty segment, which makes the inverse infinite;
    // north stands in for it.
    heading = std::isfinite(inv) && inv > 0.0f ? Vec3f{dx * inv, 0.0f, dz * inv} : kNorth;
    if (m >= rest || (rest == 0.0f && m == 0.0f)) {
      // For the points (0,0,0), (0,0,10), (10,0,10) and distance 15, the first segment leaves a
      // rest of 5, and the second gives f = 0.5 and the point (5,0,10). Length includes height,
      // unlike the heading.
      const float f = m == 0.0f ? 0.0f : rest / m;
      return {{a[0] + dx * f, a[1] + dy * f, a[2] + dz * f}, heading};
    }
    rest = rest - m;
  }
  return {points.back(), heading};
}

std::vector<Vec3f> lane_samples(const RoadRecord& road, float start, std::int32_t first, std::int32_t last,
                                bool empty, float offset, float side) {
  std::vector<Vec3f> out;
  if (empty || last < first) return out;
  // 64-bit so that a last of the i32 maximum ends the walk.
  for (std::int64_t i = first; i <= last; ++i) {
    const float along = static_cast<float>(i) * 60.0f / 6.0f + start;
    const RoadPoint p = point_along_road(road.points, along);
    // (hz, -hx) is the heading turned a quarter in the x-z plane: heading (0,0,1) with side 1
    // moves the point towards +x.
    out.push_back({p.point[0] + side * offset * p.heading[2], p.point[1], p.point[2] - side * offset * p.heading[0]});
  }
  return out;
}

std::string block_layer_key(std::string_view path) {
  std::string_view name = path;
  if (auto slash = path.find_last_of("\\/"); slash != std::string_view::npos) name = path.substr(slash + 1);
  if (name.size() > 5 && name.ends_with(".block")) name.remove_suffix(6);
  auto parts = split_at(name, '_');
  // At least one part must remain, so "Town_P1_Q2" becomes "town" while "P1_Q2" stays whole as
  // "p1_q2".
  if (parts.size() > 2 && is_tagged_number(parts.back(), 'Q') && is_tagged_number(parts[parts.size() - 2], 'P')) {
    parts.resize(parts.size() - 2);
  }
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += '_';
    joined += parts[i];
  }
  return ascii_lower(joined);
}

}  // namespace kq::engine
