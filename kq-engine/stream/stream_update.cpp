/*
 * Runs one streaming step per frame on the maps of StreamWorld. Loader answers are applied first,
 * then distant entries are dropped, then a sorted request list is built and sent as far as the job
 * limit allows. An entry in a map, even a pending or failed one, marks its key as already dealt
 * with, while `requested` holds the jobs in flight. A GPU error ends the step at once and is
 * returned to the caller.
 */
#include "kq-engine/stream/stream_update.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/load_intake.hpp"
#include "kq-engine/stream/stream_stats.hpp"
#include "kq-engine/stream/visibility.hpp"
#include "kq-engine/stream/world_open.hpp"
#include "kq-engine/world/road_grid.hpp"
#include "kq-engine/world/stream_update_steps.hpp"

namespace kq::engine {

namespace {

std::string_view kind_name(LoadKind k) {
  switch (k) {
    case LoadKind::Cell:
      return "cell";
    case LoadKind::Tile:
      return "tile";
    case LoadKind::Model:
      return "model";
    case LoadKind::Scatter:
      return "scatter";
  }
  return "?";
}

}  // namespace

// Reach is measured on the ground plane: only the camera's x and z are passed, so its height does
// not matter.
std::vector<ReachedCell> cells_in_reach(const StreamWorld& world, const std::array<float, 3>& camera) {
  return select_cells_in_reach(world.world->terrain_objects, camera[0], camera[2], world.settings.cell_radius);
}

render::RenderResult<void> drop_out_of_reach(StreamWorld& world, render::Gpu& gpu, const std::array<float, 3>& camera,
                                             std::span<const ReachedCell> wanted) {
  const CellGrid& grid = world.world->terrain_objects;
  std::unordered_set<std::uint32_t> near;
  for (const auto& c : wanted) near.insert(c.key);
  // The drop limit lies 300 units beyond the loading radius, 1300 with the default 1000, so a
  // camera moving to and fro across the loading edge does not drop and reload the same cell each
  // time.
  const float cell_limit = world.settings.cell_radius + 300.0f;
  for (std::uint32_t key : far_loaded_cell_keys(world.cells, [&](std::uint32_t k) {
         return is_far_loaded_cell(near, grid, camera[0], camera[2], cell_limit, k);
       })) {
    // The body is found by the same owner triple that a hit on this cell maps to, so the key alone
    // is enough to remove it.
    remove_object_body(world.physics, collider_owner_of(HitTarget{HitTarget::Cell{key}}));
    ++world.last_frame.cells_dropped;
    // The entry leaves the map before its buffers are released, and the node keeps the handles
    // alive meanwhile. If a release fails, the map therefore holds no entry with half-released
    // buffers, and the remaining cells stay for a later call.
    auto node = world.cells.extract(key);
    if (const TerrainEntry* e = loaded_value(node.mapped())) {
      if (auto r = release_terrain(gpu, *e); !r) return r;
    }
  }
  for (std::uint32_t key : far_placed_foliage_keys(world.scatter, [&](std::uint32_t k) {
         return is_far_placed_foliage(grid, camera[0], camera[2], world.settings.scatter_radius, k);
       })) {
    ++world.last_frame.scatter_dropped;
    auto node = world.scatter.extract(key);
    // Pending and failed entries own no buffers, so for them removing the entry is all there is to
    // do.
    if (const auto* draws = loaded_value(node.mapped())) {
      for (const ScatterDraw& d : *draws) {
        if (auto r = gpu.release_vertex_buffer(d.vertex_buffer); !r) return r;
        if (auto r = gpu.release_index_buffer(d.index_buffer); !r) return r;
      }
    }
  }
  return {};
}

std::vector<StreamRequestItem> build_stream_requests(const StreamWorld& world, const std::array<float, 3>& camera,
                                                     std::span<const ReachedCell> wanted, std::uint32_t* visited) {
  const CellGrid& grid = world.world->terrain_objects;
  const StreamSettings& s = world.settings;
  auto folded = stream_results_fold(wanted, world.cells, camera[0], camera[2]);
  const auto near_scatter = select_cells_in_reach(grid, camera[0], camera[2], s.scatter_radius);
  stream_request_fold(folded, std::span<const ReachedCell>(near_scatter), world.scatter, camera[0], camera[2]);
  std::vector<StreamRequestItem> out;
  // The fold's kind is cast straight to LoadKind, so the numbering of the two must agree. Cells
  // and scatter go in before the models, which settles the order of ties in the stable sort below.
  for (const StreamRequest& r : folded) out.push_back({r.priority, static_cast<LoadKind>(r.kind), r.key});

  // A model loaded or asked for is not asked for again, so a tile's objects are looked at only
  // in the runs of the models still missing, in the tile's placing order.
  std::vector<std::uint32_t> missing;
  auto ask_for_missing = [&](const std::vector<TileModelRun>& runs) {
    missing.clear();
    std::size_t missing_runs = 0;
    for (const TileModelRun& run : runs) {
      if (world.models.contains(run.model_key)) continue;
      missing.insert(missing.end(), run.objects.begin(), run.objects.end());
      ++missing_runs;
    }
    // Each run is already in placing order, so sorting is needed only when several are joined:
    // runs {4, 9} and {6} give 4, 9, 6 and become 4, 6, 9.
    if (missing_runs > 1) std::sort(missing.begin(), missing.end());
    if (visited) *visited += static_cast<std::uint32_t>(missing.size());
    for (std::uint32_t i : missing) {
      const PlacedObject& o = world.world->placed[i];
      // An object's own draw distance wins; otherwise the global flag selects the cap, 800 by
      // default, and without it the general object distance, 2000, applies.
      const float limit =
          o.draw_distance ? *o.draw_distance : global_distance_flag(o) ? s.object_distance_cap : s.object_distance;
      const float d = distance3(o.position, camera);
      // One model may be added many times, once per object within its limit. After sorting, the
      // nearest comes first, and the sending step skips the others as already requested.
      if (d <= limit) out.push_back({d, LoadKind::Model, o.model_key});
    }
  };
  for_each_tile_in_reach(world.tile_models, camera[0], camera[2], s.object_distance, ask_for_missing);
  // total_cmp orders every float, including values that are not numbers, so the comparison stays
  // valid for the sort whatever the distances are.
  std::stable_sort(out.begin(), out.end(),
                   [](const StreamRequestItem& a, const StreamRequestItem& b) { return total_cmp(a.distance, b.distance) < 0; });
  return out;
}

void issue_stream_requests(StreamWorld& world, const std::vector<StreamRequestItem>& requests) {
  for (const StreamRequestItem& r : requests) {
    // The limit covers jobs still in flight from earlier frames, so a frame may send nothing.
    // Requests not reached are not stored; the list is built anew in the next update.
    if (world.requested.size() >= world.settings.max_jobs_in_flight) break;
    const LoadJob job{r.kind, r.key};
    if (world.requested.contains(job)) continue;
    world.requested.insert(job);
    ++world.last_frame.jobs_sent;
    // The pending entry is what keeps later frames from building the same request again.
    switch (r.kind) {
      case LoadKind::Cell:
        world.cells[r.key] = PendingEntry{};
        break;
      case LoadKind::Tile:
        world.tiles[r.key] = PendingEntry{};
        break;
      case LoadKind::Model:
        world.models[r.key] = PendingEntry{};
        break;
      case LoadKind::Scatter:
        world.scatter[r.key] = PendingEntry{};
        break;
    }
    // Without a job channel nothing is sent, yet the job stays recorded as in flight and its entry
    // as pending.
    if (world.loader.jobs && !world.loader.jobs->send(job)) {
      // The loader is gone: the job would hold a place in flight for ever. Its entry stays
      // pending, so it is not asked for again.
      world.requested.erase(job);
      log_line(kq::format("stream: {} {:08x} not requested: the asset loader is gone", kind_name(r.kind), r.key));
    }
  }
}

render::RenderResult<void> stream_update(StreamWorld& world, render::Gpu& gpu, RenderCache& cache,
                                         const std::array<float, 3>& camera) {
  world.last_frame = {};
  // A reference into the world, so the counts that the helpers add to last_frame and the times set
  // here land in one record. An early return leaves the later fields at zero.
  StreamFrameWork& work = world.last_frame;
  // A lap timer: each call returns the time since the previous call, or since its creation for the
  // first. Clock readings of 10, 25 and 45 give 15 and then 20. The census runs after the intake
  // lap, so its cost falls into drop_ns.
  auto since = [&, t = world.clock()]() mutable {
    const auto now = world.clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now - std::exchange(t, now)).count();
  };
  if (auto r = apply_load_results(world, gpu, cache); !r) return r;
  work.intake_ns = since();
  if (world.switches.log_foliage) foliage_census(world, camera);
  // One selection serves both: what is dropped and what is asked for agree on the reach.
  const auto wanted = cells_in_reach(world, camera);
  if (auto r = drop_out_of_reach(world, gpu, camera, wanted); !r) return r;
  work.drop_ns = since();
  const auto requests = build_stream_requests(world, camera, wanted, &work.objects_visited);
  work.requests = static_cast<std::uint32_t>(requests.size());
  issue_stream_requests(world, requests);
  work.requests_ns = since();
  std::uint32_t pending_tiles = 0;
  for (const auto& [key, e] : world.tiles) pending_tiles += is_pending(e) ? 1 : 0;
  // Sums jobs in flight, results still waiting to be applied, and tiles whose entry is pending.
  world.stats.pending = static_cast<std::uint32_t>(world.requested.size() + world.pending_results.size()) + pending_tiles;
  return {};
}

}  // namespace kq::engine
