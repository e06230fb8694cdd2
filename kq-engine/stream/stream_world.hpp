#pragma once
// The island as the running game sees it: the physics world, the placed world with its
// indexes by 200-unit tile, model and entity, everything the asset loader streams in around
// the camera (terrain cells and far tiles, models, scatter) with its pending, failed or loaded
// entries, the per-object state that combat and destruction change, and the few GPU resources
// made once for the whole island.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/model/collider_parts.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/stream/asset_loader.hpp"
#include "kq-engine/world/world.hpp"
#include "kq-render/gpu.hpp"

namespace kq::engine {

struct StreamSettings {
  float cell_radius = 1000.0f;
  float object_distance = 2000.0f;
  std::uint32_t upload_budget = 0x1800000;  // 24 MiB a frame
  std::uint32_t max_jobs_in_flight = 6;
  float sea_level = 0.0f;
  float scatter_radius = 150.0f;
  float object_distance_cap = 800.0f;
};

struct PendingEntry {};
struct FailedEntry {};
template <class T>
using StreamEntry = std::variant<PendingEntry, FailedEntry, T>;

template <class T>
const T* loaded_value(const StreamEntry<T>& e) {
  return std::get_if<T>(&e);
}
template <class T>
bool is_pending(const StreamEntry<T>& e) {
  return std::holds_alternative<PendingEntry>(e);
}
template <class T>
bool is_failed(const StreamEntry<T>& e) {
  return std::holds_alternative<FailedEntry>(e);
}

struct TerrainEntry {
  std::vector<DrawRange> ranges;
  render::IndexBufferHandle index_buffer;
  render::VertexBufferHandle vertex_buffer;
  std::array<float, 3> origin{};
};

struct ScatterDraw {
  std::vector<render::Mat4> instances;
  render::VertexBufferHandle vertex_buffer;
  render::IndexBufferHandle index_buffer;
  std::uint32_t index_count = 0;
  render::MaterialId material;
  bool translucent = false;
};

using ModelEntry = RenderModel;

// A tree species' far mesh: part 0 the camera-facing cards, part 1 (when present) the
// low-detail mesh drawn with each tree's own rotation.
struct SpeciesMesh {
  std::vector<DrawRange> parts;
  render::VertexBufferHandle vertex_buffer;
  render::IndexBufferHandle index_buffer;
  float centre_height = 0.0f;
  float radius = 0.0f;
};

struct WaterMesh {
  render::VertexBufferHandle vertex_buffer;
  render::IndexBufferHandle index_buffer;
  std::uint32_t index_count = 0;
};

struct SeaMesh {
  render::VertexBufferHandle vertex_buffer;
  render::IndexBufferHandle index_buffer;
  render::MaterialId material;
};

struct WorldStats {
  std::uint32_t tiles = 0;
  std::uint32_t cells = 0;
  std::uint32_t models = 0;
  std::uint32_t objects_drawn = 0;
  std::uint32_t scatter_loaded = 0;
  std::uint32_t scatter_drawn = 0;
  std::uint32_t far_trees_drawn = 0;
  std::uint32_t pending = 0;
  std::uint32_t failed = 0;
  friend bool operator==(const WorldStats&, const WorldStats&) = default;
};
void debug_fmt(DebugFormatter& f, const WorldStats& s);

// The developer switches the streaming code reads, taken from the environment when the world
// opens; a test sets them directly.
struct StreamSwitches {
  bool log_foliage = false;                 // KQ_LOG_FOLIAGE exactly "on"
  std::optional<float> log_foliage_near;    // KQ_LOG_FOLIAGE_NEAR
  bool log_batches = false;                 // KQ_LOG_BATCHES set
  std::optional<std::string> ground;        // KQ_GROUND
  float detail_tile = 6.0f;                 // KQ_DETAIL_TILE
  bool tiles_under = false;                 // KQ_TILES_UNDER
  std::unordered_set<std::uint32_t> log_terrain;  // KQ_LOG_TERRAIN
};
StreamSwitches stream_switches_from(const std::function<std::optional<std::string>(std::string_view)>& get);

using StreamClock = std::function<std::chrono::steady_clock::time_point()>;

struct TileKey {
  std::int32_t tx = 0, tz = 0;
  friend bool operator==(const TileKey&, const TileKey&) = default;
};
struct TileKeyHash {
  std::size_t operator()(const TileKey& k) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(k.tx)) << 32) | std::uint32_t(k.tz));
  }
};
struct PairHash {
  std::size_t operator()(const std::pair<std::uint32_t, std::uint32_t>& p) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(p.first) << 32) | p.second);
  }
};

struct KeyListHash {
  std::size_t operator()(const std::vector<std::uint32_t>& keys) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint32_t k : keys) h = (h ^ k) * 0x100000001b3ull;
    return static_cast<std::size_t>(h);
  }
};

// The placed objects of one tile that share a model, in their placing order: the request
// build looks at a run's objects only while its model is neither loaded nor asked for.
struct TileModelRun {
  std::uint32_t model_key = 0;
  std::vector<std::uint32_t> objects;
};

// What the last streaming update did, counted so that a slow frame can be told apart (the
// benchmarks read it); the times are the stream clock's, in nanoseconds.
struct StreamFrameWork {
  std::uint32_t results_taken = 0;
  std::uint64_t bytes_taken = 0;
  std::uint32_t terrain_taken = 0, models_taken = 0, scatter_taken = 0, textures_taken = 0;
  std::uint32_t cells_dropped = 0, scatter_dropped = 0;
  std::uint32_t objects_visited = 0;  // placed objects the request build looked at
  std::uint32_t requests = 0;         // the requests it built
  std::uint32_t jobs_sent = 0;
  std::int64_t intake_ns = 0, drop_ns = 0, requests_ns = 0;
};

struct StreamWorld {
  PhysicsWorld physics;
  std::chrono::steady_clock::time_point foliage_log_time;
  std::unordered_set<LoadJob, LoadJobHash> requested;
  std::unordered_map<std::uint32_t, StreamEntry<TerrainEntry>> tiles;
  std::unordered_map<std::uint32_t, StreamEntry<TerrainEntry>> cells;
  std::unordered_map<std::uint32_t, StreamEntry<ModelEntry>> models;
  std::unordered_map<std::uint32_t, StreamEntry<std::vector<ScatterDraw>>> scatter;
  std::unordered_map<TileKey, std::vector<std::uint32_t>, TileKeyHash> tile_objects;
  // The same objects grouped by model within each tile (`place_in_tile` keeps both).
  std::unordered_map<TileKey, std::vector<TileModelRun>, TileKeyHash> tile_models;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> model_waiters;
  std::unordered_map<std::uint32_t, std::uint32_t> separately_placed;
  std::unordered_map<std::vector<std::uint32_t>, render::MaterialId, KeyListHash> ground_materials;
  std::unordered_set<std::uint32_t> wrecked;
  std::unordered_map<std::uint32_t, std::shared_ptr<const ColliderPartSet>> model_shared;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> loose;
  std::unordered_set<std::uint32_t> removed;
  std::unordered_set<std::uint32_t> bodiless;
  std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> extra_bodies;
  std::unordered_map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t, PairHash> layer_pairs;
  std::unordered_set<std::uint32_t> hidden_models;
  std::optional<WaterMesh> water;
  std::optional<render::TextureHandle> cloud_noise;
  AssetLoaderLink loader;
  std::vector<LoadResult> pending_results;
  // Textures whose upload failed once: the loader sends a texture only once, so the failed one
  // waits for a second try; a second failure leaves it out for good.
  std::unordered_set<std::uint32_t> retried_textures;
  std::vector<std::optional<SpeciesMesh>> tree_species;
  std::shared_ptr<const World> world;
  StreamSettings settings;
  SeaMesh sea;
  WorldStats stats;
  StreamFrameWork last_frame;
  StreamSwitches switches;
  StreamClock clock = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace kq::engine
