#pragma once
// The per-frame streaming update: the loader's answers taken in, what left the camera's reach
// dropped, and the nearest missing cells, scatter cells and models asked for, a few jobs at a
// time.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kq-engine/stream/stream_world.hpp"
#include "kq-engine/world/road_grid.hpp"

namespace kq::engine {

struct StreamRequestItem {
  float distance = 0.0f;
  LoadKind kind = LoadKind::Cell;
  std::uint32_t key = 0;
  friend bool operator==(const StreamRequestItem&, const StreamRequestItem&) = default;
};

render::RenderResult<void> stream_update(StreamWorld& world, render::Gpu& gpu, RenderCache& cache,
                                         const std::array<float, 3>& camera);

// The terrain cells within the settings' cell radius of the camera, nearest first.
std::vector<ReachedCell> cells_in_reach(const StreamWorld& world, const std::array<float, 3>& camera);
// The frame's requests, nearest first (cells, then scatter, then models where equal); `wanted`
// is `cells_in_reach` for the same camera. `visited`, when given, gains the number of placed
// objects looked at.
std::vector<StreamRequestItem> build_stream_requests(const StreamWorld& world, const std::array<float, 3>& camera,
                                                     std::span<const ReachedCell> wanted,
                                                     std::uint32_t* visited = nullptr);
// Sends requests until the jobs in flight reach the settings' limit.
void issue_stream_requests(StreamWorld& world, const std::vector<StreamRequestItem>& requests);
render::RenderResult<void> drop_out_of_reach(StreamWorld& world, render::Gpu& gpu, const std::array<float, 3>& camera,
                                             std::span<const ReachedCell> wanted);

}  // namespace kq::engine
