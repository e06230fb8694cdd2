#pragma once
// The "asset loader" thread: it owns its own opened main archive, answers the streaming
// update's load jobs one at a time in arrival order, and sends every answer back as a
// `LoadResult`. It does no GPU work and touches no game state; a texture crosses the channel
// at most once per thread and always before the result that needs it.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "kq-core/channel.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/asset/model_instances.hpp"
#include "kq-engine/model/collider_parts.hpp"
#include "kq-engine/model/loaded_model.hpp"
#include "kq-engine/stream/scatter_cell.hpp"
#include "kq-engine/world/terrain_cell.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

enum class LoadKind : std::uint32_t { Cell = 0, Tile = 1, Model = 2, Scatter = 3 };

struct LoadJob {
  LoadKind kind = LoadKind::Cell;
  std::uint32_t key = 0;
  friend bool operator==(const LoadJob&, const LoadJob&) = default;
};
struct LoadJobHash {
  std::size_t operator()(const LoadJob& j) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(j.kind) << 32) | j.key);
  }
};

// What the terrain readers give: vertex bytes, indices, parts, ranges and the collision.
using TerrainPayload = TerrainCellMesh;

// Collision kinds of a loaded model: 0 from its physics data, 1 from its render geometry, 2 none.
inline constexpr std::uint8_t kNoCollisionKind = 2;

// A model as the loader hands it over: the loaded record, its collision kind and collider part
// sets (the static set of a model whose pieces break off, the template box of a small one), and
// the collision of each member a batch model lists.
struct StreamedModel {
  LoadedModel model;
  std::uint8_t collision_kind = kNoCollisionKind;
  std::shared_ptr<const ColliderPartSet> static_parts;
  std::shared_ptr<const ColliderPartSet> template_parts;
  std::vector<InstanceCollision> instances;
};

struct LoadResult {
  struct Terrain {
    LoadKind kind = LoadKind::Cell;  // Cell or Tile
    std::uint32_t key = 0;
    std::expected<TerrainPayload, AssetError> payload;
  };
  struct Model {
    std::uint32_t hash = 0;
    std::expected<StreamedModel, AssetError> model;
  };
  struct Scatter {
    std::uint32_t cell = 0;
    std::expected<std::vector<ScatterBatch>, AssetError> batches;
  };
  struct Texture {
    std::uint32_t hash = 0;
    std::optional<TextureImage> texture;  // none: it failed to load
    std::uint8_t flag = 0;                // bit 0 of the material's texture flag
  };
  std::variant<Terrain, Model, Scatter, Texture> v;
};

struct TextureLimits {
  std::uint32_t ordinary = 2048;
  std::uint32_t flagged = 2048;  // textures whose flag has bit 8 set
  std::uint32_t scatter = 256;
};

struct AssetLoaderLink {
  std::optional<Sender<LoadJob>> jobs;  // none: the loader is gone
  std::optional<Receiver<LoadResult>> results;
};

// What the thread owns for its whole life.
struct LoaderContext {
  Sender<LoadResult> results;
  Receiver<LoadJob> jobs;
  AssetStore store;
  std::shared_ptr<const World> world;
  TextureLimits limits;
  std::unordered_set<std::uint32_t> answered_textures;
  ColliderMemo instance_cache;
  bool log_foliage = false;  // KQ_LOG_FOLIAGE exactly "on"
};

// Answers one job with `answer`. Anything it throws (memory running out on a large file among
// it) answers the job as failed with the thrown text, "asset loader: {what}", so its entry
// leaves the jobs in flight and the thread goes on with the next job. False: the game side
// dropped its receiver.
using JobAnswer = bool (*)(LoaderContext&, const LoadJob&);
bool answer_job_guarded(LoaderContext& ctx, const LoadJob& job, JobAnswer answer);

// Starts a thread; the standard form and a stand-in a test can make fail.
using ThreadStarter = std::function<std::expected<void, assets::IoError>(std::function<void()>)>;
std::expected<void, assets::IoError> start_detached_thread(std::function<void()> body);

std::expected<AssetLoaderLink, AssetError> spawn_asset_loader(const GameInstall& install,
                                                              std::shared_ptr<const World> world,
                                                              const TextureLimits& limits,
                                                              const ThreadStarter& start = start_detached_thread);
void asset_loader_main(LoaderContext& ctx);
// Waits until the loader thread has answered every job sent to it (it waits for the next), or
// `timeout` has passed; true when it has, and when the loader is gone.
bool wait_loader_idle(const AssetLoaderLink& link, std::chrono::milliseconds timeout);
// False when the result channel is closed.
bool load_texture_job(LoaderContext& ctx, std::uint32_t hash, std::uint32_t limit, std::uint8_t flag);

// One job's work as the thread does it: the results it sends, in order; stops early when a
// send fails. Exposed so that the benchmark can run the same work without the thread.
bool answer_job(LoaderContext& ctx, const LoadJob& job);

// The model job's chain without the channel: the model read, its collision and its members.
std::expected<StreamedModel, AssetError> load_streamed_model(AssetStore& store, const World& world,
                                                             std::uint32_t hash, ColliderMemo& memo);
// The collider part set of a collision piece template, with the model's node parents.
std::shared_ptr<const ColliderPartSet> collider_parts_of(const PieceTemplate& pieces,
                                                         std::span<const std::optional<std::uint16_t>> parents);

}  // namespace kq::engine
