#pragma once
// List steps of the per-frame stream update and the world open: load requests for near cells
// and foliage cells not yet in, the keys that fell out of reach, tree heights above the
// ground (ground_under_objects.hpp), the sea square's vertex bytes and widened scatter indices.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kq-engine/world/road_grid.hpp"
#include "kq-engine/world/stream_steps.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::engine {

struct StreamRequest {
  float priority = 0.0f;
  std::uint32_t kind = 0;  // 0 a near cell, 3 a scatter and foliage cell
  std::uint32_t key = 0;
  friend bool operator==(const StreamRequest&, const StreamRequest&) = default;
};

template <class Value>
using KeyMap = std::unordered_map<std::uint32_t, Value>;

// (box distance, kind 0, key) for each near cell, in order, that is not loaded.
template <class Value>
std::vector<StreamRequest> stream_results_fold(std::span<const ReachedCell> near, const KeyMap<Value>& loaded,
                                               float camera_x, float camera_z) {
  std::vector<StreamRequest> out;
  for (const auto& c : near) {
    if (!loaded.contains(c.key)) out.push_back({cell_box_distance(c.centre, camera_x, camera_z), 0, c.key});
  }
  return out;
}

// Appends (box distance + 50, kind 3, key) for each near foliage cell not yet placed.
template <class Value>
void stream_request_fold(std::vector<StreamRequest>& requests, std::span<const ReachedCell> near,
                         const KeyMap<Value>& placed, float camera_x, float camera_z) {
  for (const auto& c : near) {
    if (!placed.contains(c.key)) {
      requests.push_back({cell_box_distance(c.centre, camera_x, camera_z) + 50.0f, 3, c.key});
    }
  }
}

// The keys of the map that the predicate accepts (`is_far_loaded_cell` or
// `is_far_placed_foliage` bound to the frame's camera), in ascending key so that the drop
// order repeats between runs.
template <class Value>
std::vector<std::uint32_t> far_keys(const KeyMap<Value>& map, const std::function<bool(std::uint32_t)>& far) {
  std::vector<std::uint32_t> out;
  for (const auto& [key, value] : map) {
    if (far(key)) out.push_back(key);
  }
  std::sort(out.begin(), out.end());
  return out;
}
template <class Value>
std::vector<std::uint32_t> far_loaded_cell_keys(const KeyMap<Value>& map, const std::function<bool(std::uint32_t)>& far) {
  return far_keys(map, far);
}
template <class Value>
std::vector<std::uint32_t> far_placed_foliage_keys(const KeyMap<Value>& map, const std::function<bool(std::uint32_t)>& far) {
  return far_keys(map, far);
}

std::vector<float> abs_list(std::span<const float> values);

// The leading bytes, one 32-byte vertex record per pair, then the trailing bytes.
std::vector<std::uint8_t> sea_square_vertices(std::span<const std::uint8_t> leading,
                                              std::span<const std::pair<float, float>> pairs,
                                              std::span<const std::uint8_t> trailing, float k);
std::vector<std::uint32_t> widen_triangle_indices(std::vector<std::array<std::uint16_t, 3>> triangles);
// base + the 16-bit index at each of the three positions (each below the list's length).
std::array<std::uint32_t, 3> triangle_with_base(const std::array<std::uint32_t, 3>& positions,
                                                std::span<const std::uint16_t> indices, std::uint32_t base);

}  // namespace kq::engine
