/*
 * Turns streaming jobs into terrain, models, scatter batches and textures on a worker thread.
 * Starting it opens an archive, builds two channels and one context, and hands the caller the job
 * sender and the result receiver. The loop passes each job through a guard that turns exceptions
 * into failed results, then to the answer for its kind, which loads the payload, sends the
 * textures it names and sends the payload last. A false return means the result channel is closed
 * and travels up to end the loop. The answered texture set and the collision memo live in the
 * context and carry over between jobs.
 */
#include "kq-engine/stream/asset_loader.hpp"

#include <pthread.h>

#include <cstring>
#include <functional>
#include <new>
#include <system_error>

#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/draw_steps.hpp"
#include "kq-engine/model/program_registry.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/model/render_switches.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/world/foliage.hpp"

namespace kq::engine {

namespace {

constexpr std::uint32_t kFirstLod = 0;
// The bit of a terrain texture's flag word that asks for the second size limit.
constexpr std::uint32_t kFlaggedLimitBit = 0x100;

std::optional<TerrainProgram> terrain_program(std::uint32_t program) {
  const Technique* t = find_technique(program);
  if (!t) return std::nullopt;
  return TerrainProgram{t->terrain_layers.has_value(), t->terrain_layers.value_or(0)};
}

std::array<float, 3> origin_in(const std::unordered_map<std::uint32_t, Vec3f>& table, std::uint32_t key) {
  auto it = table.find(key);
  return it == table.end() ? std::array<float, 3>{0, 0, 0} : it->second;
}

// The (texture, flag word) pairs of a terrain payload's parts, in part order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> terrain_textures(const TerrainPayload& payload) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const CellMaterial& m : payload.materials) {
    if (const auto* layered = std::get_if<CellMaterial::Layered>(&m.v)) {
      // The ground part's head textures and layer records carry no flag words of their own.
      auto head = [](const std::optional<std::uint32_t>& t) {
        return t ? std::optional<std::pair<std::uint32_t, std::uint32_t>>({*t, 0u}) : std::nullopt;
      };
      std::vector<std::uint32_t> layer_keys;
      for (const auto& l : layered->layers) layer_keys.push_back(l.texture);
      const auto pairs = collect_pair_list(head(layered->base_texture), head(layered->second_texture), layer_keys);
      out.insert(out.end(), pairs.begin(), pairs.end());
    } else {
      for (const TextureKey& k : material_texture_keys(std::get<CellMaterial::AsRead>(m.v).material)) {
        // An as-read material has no flag word here, so one is made with bit 0 alone, set for a
        // data map; these textures therefore take the ordinary limit, as bit 8 stays clear.
        out.emplace_back(k.hash, k.data_map ? 1u : 0u);
      }
    }
  }
  return out;
}

bool send(LoaderContext& ctx, LoadResult r) { return ctx.results.send(std::move(r)).has_value(); }

bool answer_terrain(LoaderContext& ctx, LoadKind kind, std::uint32_t key) {
  const World& w = *ctx.world;
  auto payload = kind == LoadKind::Cell
                     ? load_terrain_cell(ctx.store, key, origin_in(w.terrain_objects, key), terrain_program)
                     : load_low_res_cell(ctx.store, key, origin_in(w.low_res_terrain_objects, key));
  // A failed payload names no textures but is still sent below, so the job gets its answer either
  // way.
  if (payload) {
    for (const auto& [hash, flag] : terrain_textures(*payload)) {
      // Bit 0 of the flag word travels on with the texture, while bit 8 only picks the limit:
      // 0x101 takes the flagged limit and sends flag 1.
      const std::uint32_t limit = (flag & kFlaggedLimitBit) ? ctx.limits.flagged : ctx.limits.ordinary;
      if (!load_texture_job(ctx, hash, limit, static_cast<std::uint8_t>(flag & 1u))) return false;
    }
  }
  return send(ctx, LoadResult{LoadResult::Terrain{kind, key, std::move(payload)}});
}

bool answer_model(LoaderContext& ctx, std::uint32_t hash) {
  auto model = load_streamed_model(ctx.store, *ctx.world, hash, ctx.instance_cache);
  if (model) {
    for (const auto& [texture, flag] : model_texture_refs(model->model)) {
      if (!load_texture_job(ctx, texture, ctx.limits.ordinary, flag)) return false;
    }
  }
  return send(ctx, LoadResult{LoadResult::Model{hash, std::move(model)}});
}

bool answer_scatter(LoaderContext& ctx, std::uint32_t cell) {
  if (ctx.log_foliage) log_foliage_layer(ctx.store, *ctx.world, cell);
  auto batches = build_cell_scatter(ctx.store, cell, origin_in(ctx.world->terrain_objects, cell));
  if (batches) {
    for (const ScatterBatch& b : *batches) {
      // Only a material's first texture is sent for scatter, and the emptiness check must come
      // first because front() on an empty container is undefined.
      if (b.material.textures.empty()) continue;
      if (!load_texture_job(ctx, b.material.textures.front(), ctx.limits.scatter, 0)) return false;
    }
  }
  return send(ctx, LoadResult{LoadResult::Scatter{cell, std::move(batches)}});
}

}  // namespace

std::shared_ptr<const ColliderPartSet> collider_parts_of(const PieceTemplate& pieces,
                                                         std::span<const std::optional<std::uint16_t>> parents) {
  std::vector<ColliderPart> parts;
  for (const PieceShape& p : pieces.pieces) {
    ColliderPart part;
    // Only a piece of kind 1 is tied to a node; for others the part's node keeps its default.
    if (p.kind == 1) part.node = p.node;
    part.shape = p.shape;
    part.share = p.mass;
    // The piece keeps the inverse of its node's model transform, which is the part's pose as
    // it stands: its world matrix is the object's times the node's model transform, where the
    // piece's boxes (given in the node's frame) belong.
    std::memcpy(part.pose.data(), &p.matrix[0][0], sizeof(float) * 16);
    parts.push_back(std::move(part));
  }
  std::vector<render::Mat4> nodes;
  for (const Mat4& m : pieces.node_transforms) {
    render::Mat4 r;
    std::memcpy(r.data(), &m[0][0], sizeof(float) * 16);
    nodes.push_back(r);
  }
  // The parts and nodes are moved in here, so neither may be used after this call; when no set can
  // be built, the caller gets a null pointer.
  auto set = build_static_collider_parts(parents, std::move(parts), pieces.flag != 0, std::move(nodes));
  if (!set) return nullptr;
  set->node_mask = pieces.node_bytes;
  set->total_share = pieces.total_mass;
  return std::make_shared<const ColliderPartSet>(std::move(*set));
}

std::expected<StreamedModel, AssetError> load_streamed_model(AssetStore& store, const World& world,
                                                             std::uint32_t hash, ColliderMemo& memo) {
  auto bytes = read_model_bytes(store, hash);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The same bytes are parsed twice: this asset feeds the members' loading and the node parents,
  // while the loaded record below becomes the model itself. A failure in either parse abandons the
  // model.
  auto asset = load_model_asset(*bytes);
  if (!asset) return std::unexpected(std::move(asset.error()));
  // The loaded record keeps no store: this thread's store must not reach the game thread.
  auto loaded = load_model_with_collision(*bytes, nullptr, kFirstLod);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  StreamedModel out;
  out.model = std::move(*loaded);
  if (!out.model.ids.empty()) {
    // A batch model's members carry the collision; its own is dropped.
    out.model.collision.reset();
    out.instances = load_model_instances(store, world, *asset, memo);
  }
  // A batch model skips this because its collision was reset above, so its collision kind stays at
  // 2 and both part sets stay null.
  if (out.model.collision) {
    out.collision_kind = out.model.collision->source;
    std::vector<std::optional<std::uint16_t>> parents;
    for (const auto& n : asset->nodes) parents.push_back(n.parent);
    if (out.model.collision->body_pieces) out.static_parts = collider_parts_of(*out.model.collision->body_pieces, parents);
    if (out.model.collision->box_pieces) out.template_parts = collider_parts_of(*out.model.collision->box_pieces, parents);
  }
  return out;
}

bool load_texture_job(LoaderContext& ctx, std::uint32_t hash, std::uint32_t limit, std::uint8_t flag) {
  // The hash is recorded before loading, so a texture that fails is not tried again either, and
  // the limit and flag of the first request stand: one first asked for at 256 is not sent again
  // for a later request at 2048.
  if (!ctx.answered_textures.insert(hash).second) return true;
  auto texture = load_texture(ctx.store, hash, limit);
  if (!texture) {
    log_line(kq::format("texture {:08x}: {}", hash, texture.error()));
    return send(ctx, LoadResult{LoadResult::Texture{hash, std::nullopt, flag}});
  }
  return send(ctx, LoadResult{LoadResult::Texture{hash, std::move(*texture), flag}});
}

bool answer_job(LoaderContext& ctx, const LoadJob& job) {
  switch (job.kind) {
    case LoadKind::Cell:
    case LoadKind::Tile:
      return answer_terrain(ctx, job.kind, job.key);
    case LoadKind::Model:
      return answer_model(ctx, job.key);
    case LoadKind::Scatter:
      return answer_scatter(ctx, job.key);
  }
  // Reached only by a kind outside the enumeration: nothing is sent, and true keeps the loop
  // running.
  return true;
}

namespace {

// Builds the failed result in the variant that matches the job's kind, with the job's own key, so
// the receiver can pair it with its request.
LoadResult failed_answer(const LoadJob& job, std::errc code, std::string what) {
  AssetError e{AssetError::Io{"asset loader", assets::IoError{std::make_error_code(code), std::move(what)}}};
  switch (job.kind) {
    case LoadKind::Cell:
    case LoadKind::Tile:
      return LoadResult{LoadResult::Terrain{job.kind, job.key, std::unexpected(std::move(e))}};
    case LoadKind::Model:
      return LoadResult{LoadResult::Model{job.key, std::unexpected(std::move(e))}};
    case LoadKind::Scatter:
      break;
  }
  return LoadResult{LoadResult::Scatter{job.key, std::unexpected(std::move(e))}};
}

}  // namespace

bool answer_job_guarded(LoaderContext& ctx, const LoadJob& job, JobAnswer answer) {
  try {
    return answer(ctx, job);
  } catch (const std::bad_alloc& e) {
    // This handler must precede the std::exception one, which would otherwise catch bad_alloc
    // through its base class and report an I/O error.
    return send(ctx, failed_answer(job, std::errc::not_enough_memory, e.what()));
  } catch (const std::exception& e) {
    return send(ctx, failed_answer(job, std::errc::io_error, e.what()));
  } catch (...) {
    return send(ctx, failed_answer(job, std::errc::io_error, "an unknown failure"));
  }
}

void asset_loader_main(LoaderContext& ctx) {
  while (true) {
    auto job = ctx.jobs.recv();
    if (!job) return;  // every sender dropped
    if (!answer_job_guarded(ctx, *job, answer_job)) return;  // the game side dropped its receiver
  }
}

bool wait_loader_idle(const AssetLoaderLink& link, std::chrono::milliseconds timeout) {
  return !link.jobs || link.jobs->wait_receiver_idle(timeout);
}

std::expected<void, assets::IoError> start_detached_thread(std::function<void()> body) {
  try {
    std::thread t([body = std::move(body)] {
      // On Linux the name must fit in 16 bytes with its terminator; a longer one is refused and
      // the thread keeps its old name.
      pthread_setname_np(pthread_self(), "asset loader");
      body();
    });
    // Nobody can join the thread after this, so the body has to own everything it touches.
    t.detach();
    return {};
  } catch (const std::system_error& e) {
    return std::unexpected(assets::IoError{e.code(), e.what()});
  }
}

std::expected<AssetLoaderLink, AssetError> spawn_asset_loader(const GameInstall& install,
                                                              std::shared_ptr<const World> world,
                                                              const TextureLimits& limits,
                                                              const ThreadStarter& start) {
  auto store = open_game_archive(install);
  if (!store) return std::unexpected(std::move(store.error()));
  auto [job_tx, job_rx] = unbounded_channel<LoadJob>();
  auto [result_tx, result_rx] = unbounded_channel<LoadResult>();
  // The context is shared because std::function needs a copyable callable; the lambda's pointer
  // keeps the store, the channel ends and the world alive until the loop returns, well after this
  // function has. The initialisers follow the struct's field order, the two empty braces being the
  // texture set and the memo.
  auto ctx = std::make_shared<LoaderContext>(LoaderContext{std::move(result_tx), std::move(job_rx), std::move(*store),
                                                           std::move(world), limits, {}, {},
                                                           read_switch_now("KQ_LOG_FOLIAGE") == "on"});
  auto started = start([ctx] { asset_loader_main(*ctx); });
  if (!started) {
    return std::unexpected(AssetError{AssetError::Io{"asset loader thread", std::move(started.error())}});
  }
  AssetLoaderLink link;
  // The job sender leaves with the link, not the context; if the thread held one itself, the job
  // channel would stay open and the loop could not end.
  link.jobs.emplace(std::move(job_tx));
  link.results.emplace(std::move(result_rx));
  return link;
}

}  // namespace kq::engine
