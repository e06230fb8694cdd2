// The streamed world end to end over written islands: opened with the recording renderer and
// the real loader thread, stepped frame by frame while the camera moves, and the intake's
// budget and failure paths on results made in code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "kq-core/log.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/stream/load_intake.hpp"
#include "kq-engine/stream/world_draw.hpp"
#include "kq-engine/tests/stream/stream_fixtures.hpp"
#include "kq-engine/world/build_world.hpp"
#include "kq-engine/world/road_grid.hpp"

namespace kq::engine {
namespace {

using namespace testing;
namespace kt = kq::assets::testing;

TEST(OpenWorld, SmallIslandOpensWithSeaIndexesAndNoWater) {
  OpenedIsland island;
  kq::ScopedLogCapture logs;
  island.open([](const auto& p) { kt::write_small_island(p); });
  const StreamWorld& w = *island.world;
  EXPECT_FALSE(w.water);
  EXPECT_TRUE(w.loader.jobs && w.loader.results);
  EXPECT_TRUE(w.tiles.empty());  // the island has no far tiles
  EXPECT_TRUE(w.requested.empty());
  EXPECT_EQ(w.stats, WorldStats{});
  // The sea: one translucent water material over a 20000-unit square at the sea level.
  const auto* sea = island.gpu.material(w.sea.material);
  ASSERT_NE(sea, nullptr);
  EXPECT_TRUE(sea->water);
  EXPECT_EQ(sea->blend, render::BlendMode::translucent());
  ASSERT_EQ(island.gpu.index_bytes(w.sea.index_buffer)->size(), 12u);
  // Every placed object is indexed by its tile, its model and its entity.
  for (std::uint32_t i = 0; i < w.world->placed.size(); ++i) {
    const auto& p = w.world->placed[i];
    const auto& list = w.tile_objects.at(TileKey{tile_coordinate(p.position[0]), tile_coordinate(p.position[2])});
    EXPECT_NE(std::find(list.begin(), list.end(), i), list.end());
    EXPECT_NE(std::find(w.model_waiters.at(p.model_key).begin(), w.model_waiters.at(p.model_key).end(), i),
              w.model_waiters.at(p.model_key).end());
  }
  // The island ships neither of the two island-wide textures: one line each, and no water line.
  const auto lines = logs.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("sea foam texture "); }), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("cloud noise texture "); }), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("water heights"); }), 0);
}

// The physics world has the sea the world draws, so that boats float and she swims in it; a sea
// level that is not a number leaves it none.
TEST(OpenWorld, ThePhysicsSeaIsTheDrawnSea) {
  for (const float level : {-36.0f, 10.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
    OpenedIsland island;
    StreamSettings settings;
    settings.sea_level = level;
    island.open([](const auto& p) { kt::write_small_island(p); }, settings);
    const auto& sea = island.world->physics.sea_level;
    if (std::isfinite(level)) {
      ASSERT_TRUE(sea) << level;
      EXPECT_EQ(*sea, level);
    } else {
      EXPECT_FALSE(sea) << level;
    }
  }
}

TEST(OpenWorld, LoaderThatCannotStartFailsTheOpen) {
  TempDir dir;
  kt::write_small_island(dir.path);
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  WorldOpenOptions options;
  options.switches = no_switches();
  options.start_loader = [](std::function<void()>) -> std::expected<void, assets::IoError> {
    return std::unexpected(assets::IoError{std::make_error_code(std::errc::resource_unavailable_try_again), "no threads"});
  };
  auto w = open_world(GameInstall{dir.path, dir.path / "data"}, gpu, cache, {}, options);
  ASSERT_FALSE(w);
  EXPECT_NE(kq::display(w.error()).find("asset loader thread"), std::string::npos) << kq::display(w.error());
}

TEST(OpenWorld, MoatSwitchAddsInlandWater) {
  OpenedIsland island;
  island.open([](const auto& p) { kt::write_small_island(p); }, {},
              [](std::string_view name) -> std::optional<std::string> {
                if (name == "KQ_MOAT") return "0, 0, 10, 10, 2";
                return std::nullopt;
              });
  ASSERT_TRUE(island.world->water);
  EXPECT_EQ(island.world->water->index_count, 6u);
}

TEST(StreamUpdate, CameraCrossingTheIslandLoadsWhatIsInReachAndDropsTheRest) {
  OpenedIsland island;
  island.open([](const auto& p) { kt::write_generated_island(p, {.cells_per_side = 4}); });
  StreamWorld& w = *island.world;
  for (const std::array<float, 3> camera :
       {std::array<float, 3>{0, 0, 0}, {400, 0, 400}, {800, 0, 800}, {1200, 0, 1200}}) {
    SCOPED_TRACE(kq::format("camera at {}", camera[0]));
    // Never more than six jobs in flight, and everything wanted is in.
    EXPECT_LE(island.settle(camera), 6u);
    EXPECT_EQ(w.stats.pending, 0u);
    // Wanted cells are in; cells loaded earlier stay until they are 1300 away.
    const auto wanted = select_cells_in_reach(w.world->terrain_objects, camera[0], camera[2], 1000.0f);
    for (const auto& c : wanted) EXPECT_TRUE(loaded_value(w.cells.at(c.key)));
    const auto kept = select_cells_in_reach(w.world->terrain_objects, camera[0], camera[2], 1300.0f);
    EXPECT_GE(w.stats.cells, wanted.size());
    EXPECT_LE(w.stats.cells, kept.size());
    for (const auto& [key, entry] : w.cells) {
      EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const ReachedCell& c) { return c.key == key; }));
    }
    EXPECT_EQ(w.stats.models, 1u);  // every rock shares one model
    EXPECT_EQ(w.stats.failed, 0u);
    EXPECT_EQ(w.stats.scatter_loaded, 4u);  // the cell under the camera, four instances
  }
  // Far away: every cell and scatter cell is dropped with its body and buffers; the model stays.
  const std::uint32_t corner = kt::generated_cell_key(3, 3);
  const ColliderOwner corner_body = collider_owner_of(HitTarget{HitTarget::Cell{corner}});
  ASSERT_TRUE(loaded_value(w.cells.at(corner)));
  EXPECT_TRUE(find_object_body(w.physics, corner_body));
  const auto before = island.gpu.resource_counts();
  island.settle({9000, 0, 9000});
  island.settle({9000, 0, 9000});  // the counters are taken before the frame's drops
  EXPECT_TRUE(w.cells.empty());
  EXPECT_TRUE(w.scatter.empty());
  EXPECT_FALSE(find_object_body(w.physics, corner_body));
  EXPECT_EQ(w.stats.cells, 0u);
  EXPECT_EQ(w.stats.models, 1u);
  const auto after = island.gpu.resource_counts();
  EXPECT_LT(after.vertex_buffers, before.vertex_buffers);
  EXPECT_LT(after.index_buffers, before.index_buffers);
}

TEST(StreamUpdate, FarTilesAreAskedForAtOpenAndDrawnWhereNoCellIs) {
  OpenedIsland island;
  island.open([](const auto& p) {
    kt::write_generated_island(p, {.cells_per_side = 4, .scatter = false, .rocks_per_cell = 0, .far_tiles = true});
  });
  StreamWorld& w = *island.world;
  EXPECT_EQ(w.tiles.size(), 16u);
  EXPECT_TRUE(w.requested.empty());  // the tiles are sent outside the jobs in flight
  island.settle({0, 0, 0});
  island.settle({0, 0, 0});
  EXPECT_EQ(w.stats.tiles, 16u);
  EXPECT_EQ(w.stats.pending, 0u);
  render::DrawList list;
  Frustum all;
  all.planes = {{{1, 0, 0, 1e6f}, {-1, 0, 0, 1e6f}, {0, 0, 1, 1e6f}, {0, 0, -1, 1e6f}}};
  ASSERT_TRUE(submit_world_draws(w, island.gpu, list, {0, 0, 0}, all));
  // Each tile and cell draws one range a strip row; tiles under a drawn cell are left out.
  std::size_t cell_records = 0, tile_records = 0;
  for (const auto& [key, e] : w.cells) cell_records += loaded_value(e) ? loaded_value(e)->ranges.size() : 0;
  for (const auto& [key, e] : w.tiles) {
    const auto* t = loaded_value(e);
    if (t && !w.cells.contains(std::find_if(w.world->terrain_objects.begin(), w.world->terrain_objects.end(),
                                            [&](const auto& c) { return c.second == t->origin; })->first)) {
      tile_records += t->ranges.size();
    }
  }
  EXPECT_GT(tile_records, 0u);
  EXPECT_EQ(list.entries.size(), cell_records + tile_records + 1);  // and the sea
}

TEST(StreamUpdate, SevenEqualCellsSendSixNowAndTheSeventhOnceAPlaceFrees) {
  OpenedIsland island;
  StreamSettings no_scatter;
  no_scatter.scatter_radius = -1.0f;
  island.open([](const auto& p) { kt::write_generated_island(p, {.cells_per_side = 3, .scatter = false, .rocks_per_cell = 0}); },
              no_scatter);
  StreamWorld& w = *island.world;
  // The loader is held back: jobs go into a channel nobody reads yet.
  auto [tx, rx] = unbounded_channel<LoadJob>();
  w.loader.jobs.emplace(std::move(tx));
  w.loader.results.reset();
  ASSERT_TRUE(stream_update(w, island.gpu, island.cache, {400, 0, 400}));
  EXPECT_EQ(w.requested.size(), 6u);
  std::vector<std::uint32_t> sent;
  while (auto job = rx.try_recv()) sent.push_back(job->key);
  ASSERT_EQ(sent.size(), 6u);
  // Nearest first, equal distances by ascending id.
  const auto wanted = select_cells_in_reach(w.world->terrain_objects, 400, 400, 1000);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sent[i], wanted[i].key);
  // One answer frees one place.
  w.requested.erase(LoadJob{LoadKind::Cell, sent[0]});
  w.cells[sent[0]] = FailedEntry{};
  ASSERT_TRUE(stream_update(w, island.gpu, island.cache, {400, 0, 400}));
  auto next = rx.try_recv();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->key, wanted[6].key);
}

TEST(StreamUpdate, ModelOfAnObjectPlacedByNameIsAskedForWithinTheCap) {
  // Placed by name (the global-distance flag): asked for up to 800 m; by "ModelName": 2000 m.
  auto by_name = [](std::uint32_t model, float z) {
    auto o = placed_at(model, model, {0, 0, z});
    o.model_from_name = true;
    return o;
  };
  StreamWorld w = hand_world(placed_world({by_name(0xA, 800), by_name(0xB, 801), placed_at(0xC, 0xC, {0, 0, 801})}));
  std::vector<std::uint32_t> asked;
  for (const auto& r : build_stream_requests(w, {0, 0, 0}, cells_in_reach(w, {0, 0, 0}))) {
    if (r.kind == LoadKind::Model) asked.push_back(r.key);
  }
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{0xA, 0xC}));
}

// Only the objects of models neither loaded nor asked for are looked at; a tile whose models
// interleave still gives its requests in placing order where the distances are equal.
TEST(StreamUpdate, ModelsAreAskedForOnlyForTheObjectsOfMissingModels) {
  StreamWorld w = hand_world(placed_world({
      placed_at(1, 0xA, {10, 0, 0}), placed_at(2, 0xB, {0, 0, 10}), placed_at(3, 0xA, {30, 0, 0}),
      placed_at(4, 0xC, {-10, 0, 0}), placed_at(5, 0xB, {0, 0, 30}), placed_at(6, 0xA, {3000, 0, 0}),
  }));
  ASSERT_EQ(w.tile_models.at(TileKey{0, 0}).size(), 2u);   // 0xA and 0xB, in placing order
  ASSERT_EQ(w.tile_models.at(TileKey{-1, 0}).size(), 1u);  // 0xC
  struct Case {
    std::vector<std::uint32_t> in;  // models loaded or asked for
    std::vector<std::pair<std::uint32_t, float>> asked;
    std::uint32_t visited;
  };
  const Case cases[] = {
      // The tile at x -1 comes first; the one at 3 km is beyond every tile looked at.
      {{}, {{0xC, 10}, {0xA, 10}, {0xB, 10}, {0xA, 30}, {0xB, 30}}, 5},
      {{0xA}, {{0xC, 10}, {0xB, 10}, {0xB, 30}}, 3},
      {{0xA, 0xB, 0xC}, {}, 0},
  };
  for (const Case& c : cases) {
    w.models.clear();
    for (std::uint32_t key : c.in) w.models[key] = PendingEntry{};
    std::uint32_t visited = 0;
    std::vector<std::pair<std::uint32_t, float>> asked;
    for (const auto& r : build_stream_requests(w, {0, 0, 0}, {}, &visited)) {
      if (r.kind == LoadKind::Model) asked.emplace_back(r.key, r.distance);
    }
    EXPECT_EQ(asked, c.asked) << c.in.size();
    EXPECT_EQ(visited, c.visited) << c.in.size();
  }
}

TEST(StreamUpdate, JobThatCannotBeSentLeavesRequestedWithOneLine) {
  OpenedIsland island;
  island.open([](const auto& p) { kt::write_generated_island(p, {.cells_per_side = 1, .scatter = false, .rocks_per_cell = 0}); });
  StreamWorld& w = *island.world;
  {
    auto [tx, rx] = unbounded_channel<LoadJob>();
    w.loader.jobs.emplace(std::move(tx));
  }  // the receiving side is gone
  w.loader.results.reset();
  kq::ScopedLogCapture logs;
  ASSERT_TRUE(stream_update(w, island.gpu, island.cache, {0, 0, 0}));
  EXPECT_TRUE(w.requested.empty());
  const std::uint32_t key = kt::generated_cell_key(0, 0);
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                             kq::format("stream: cell {:08x} not requested: the asset loader is gone", key),
                             kq::format("stream: scatter {:08x} not requested: the asset loader is gone", key)}));
  // Their entries stay pending, so the next frame does not try again.
  ASSERT_TRUE(stream_update(w, island.gpu, island.cache, {0, 0, 0}));
  EXPECT_EQ(logs.lines().size(), 2u);
  EXPECT_TRUE(is_pending(w.cells.at(key)));
}

// A terrain answer of about `bytes` upload bytes for cell `key`.
LoadResult terrain_result(std::uint32_t key, std::size_t bytes) {
  TerrainPayload p;
  p.vertices.assign((bytes / 52) * 52, 0);
  p.indices = {0, 0, 0};
  p.materials.push_back(CellMaterial{CellMaterial::AsRead{}});
  p.ranges.push_back(MeshRange{0, 3, 0});
  return LoadResult{LoadResult::Terrain{LoadKind::Cell, key, std::move(p)}};
}

StreamWorld intake_world(std::uint32_t budget, std::uint32_t cells) {
  StreamWorld w = hand_world(placed_world({}));
  w.settings.upload_budget = budget;
  for (std::uint32_t k = 1; k <= cells; ++k) {
    w.cells[k] = PendingEntry{};
    w.requested.insert(LoadJob{LoadKind::Cell, k});
  }
  return w;
}

TEST(ApplyLoadResults, ThirtyMebibyteResultIsAppliedAloneAndTheNextWaits) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  StreamWorld w = intake_world(0x1800000, 2);
  w.pending_results.push_back(terrain_result(1, 30u << 20));
  w.pending_results.push_back(terrain_result(2, 1024));
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  EXPECT_TRUE(loaded_value(w.cells.at(1)));
  EXPECT_TRUE(is_pending(w.cells.at(2)));
  EXPECT_EQ(w.pending_results.size(), 1u);
  EXPECT_EQ(w.stats.cells, 1u);
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  EXPECT_TRUE(loaded_value(w.cells.at(2)));
  EXPECT_TRUE(w.requested.empty());
}

TEST(ApplyLoadResults, BudgetSpreadsABurstOverFrames) {
  // The rule at a small budget: sizes in units of 1040 bytes against a budget of 24 units.
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::vector<std::size_t> applied_per_frame;
  };
  const Case cases[] = {
      {"five of ten: two, two, one", {10, 10, 10, 10, 10}, {2, 2, 1}},
      {"forty alone", {40}, {1}},
      {"exactly the budget", {12, 12, 1}, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::RecordingGpu gpu;
    RenderCache cache = new_render_cache();
    StreamWorld w = intake_world(24 * 1040, static_cast<std::uint32_t>(c.sizes.size()));
    for (std::uint32_t k = 0; k < c.sizes.size(); ++k) {
      // Whole 52-byte vertices and thirteen 4-byte indices: sized to the unit exactly.
      LoadResult r = terrain_result(k + 1, 0);
      auto& payload = *std::get<LoadResult::Terrain>(r.v).payload;
      payload.vertices.assign(c.sizes[k] * 1040 - 52, 0);
      payload.indices.assign(13, 0);
      w.pending_results.push_back(std::move(r));
    }
    std::vector<std::size_t> applied;
    while (!w.pending_results.empty()) {
      const std::size_t before = w.pending_results.size();
      ASSERT_TRUE(apply_load_results(w, gpu, cache));
      applied.push_back(before - w.pending_results.size());
    }
    EXPECT_EQ(applied, c.applied_per_frame);
  }
}

// The recording renderer, failing its index buffers once armed, and its next textures.
class FailingGpu : public render::Gpu {
 public:
  render::RecordingGpu inner;
  bool fail = false;
  int succeed = 0;        // index buffers made before the armed renderer fails
  int fail_textures = 0;  // textures refused before they are made again
  render::RenderResult<render::VertexBufferHandle> create_vertex_buffer(
      const render::VertexBufferDesc& d, std::optional<std::span<const std::uint8_t>> data) override {
    return inner.create_vertex_buffer(d, data);
  }
  render::RenderResult<render::IndexBufferHandle> create_index_buffer(
      std::uint32_t count, render::IndexFormat format, std::optional<std::span<const std::uint8_t>> data) override {
    if (fail && succeed-- <= 0)
      return std::unexpected(render::RenderError{render::RenderError::Unsupported{"index buffers"}});
    return inner.create_index_buffer(count, format, data);
  }
  render::RenderResult<void> write_vertices(render::VertexBufferHandle h, std::uint64_t o,
                                            std::span<const std::uint8_t> b) override {
    return inner.write_vertices(h, o, b);
  }
  render::RenderResult<void> write_indices(render::IndexBufferHandle h, std::uint64_t o,
                                           std::span<const std::uint8_t> b) override {
    return inner.write_indices(h, o, b);
  }
  render::RenderResult<void> release_vertex_buffer(render::VertexBufferHandle h) override { return inner.release_vertex_buffer(h); }
  render::RenderResult<void> release_index_buffer(render::IndexBufferHandle h) override { return inner.release_index_buffer(h); }
  render::RenderResult<render::TextureHandle> create_texture(const render::TextureDesc& d,
                                                             std::span<const std::span<const std::uint8_t>> m) override {
    if (fail_textures > 0 && fail_textures-- > 0)
      return std::unexpected(render::RenderError{render::RenderError::Device{"texture lost"}});
    return inner.create_texture(d, m);
  }
  render::RenderResult<void> release_texture(render::TextureHandle h) override { return inner.release_texture(h); }
  render::RenderResult<void> create_material(render::MaterialId id, const render::MaterialDesc& d) override {
    return inner.create_material(id, d);
  }
  render::ResourceCounts resource_counts() const override { return inner.resource_counts(); }
  render::RenderResult<void> begin_frame(const render::FrameDescription& d) override { return inner.begin_frame(d); }
  render::RenderResult<render::SkinRange> set_skin(std::span<const render::Mat4> m) override { return inner.set_skin(m); }
  render::RenderResult<void> draw(const render::DrawRecord& r) override { return inner.draw(r); }
  render::RenderResult<void> end_frame() override { return inner.end_frame(); }
};

TEST(ApplyLoadResults, RendererErrorFreesTheKeysOfTheResultsNotApplied) {
  FailingGpu gpu;
  RenderCache cache = new_render_cache();
  StreamWorld w = intake_world(0x1800000, 3);
  for (std::uint32_t k = 1; k <= 3; ++k) w.pending_results.push_back(terrain_result(k, 1024));
  w.pending_results.push_back(LoadResult{LoadResult::Texture{0xABCD, std::nullopt, 0}});
  gpu.fail = true;
  auto r = apply_load_results(w, gpu, cache);
  ASSERT_FALSE(r);
  // The vertex buffer made before the error went with it.
  EXPECT_EQ(gpu.resource_counts(), render::ResourceCounts{});
  // None of the three is in flight or pending any more, so all are asked for again; the
  // texture, which the loader sends only once, waits for the next frame.
  EXPECT_TRUE(w.requested.empty());
  EXPECT_TRUE(w.cells.empty());
  ASSERT_EQ(w.pending_results.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<LoadResult::Texture>(w.pending_results[0].v));
  gpu.fail = false;
  ASSERT_TRUE(apply_load_results(w, gpu, cache));
  EXPECT_TRUE(cache.textures.contains(0xABCD));
}

// The loader sends a texture once, so a texture whose own upload fails waits for one more try;
// failing that too it is left out, and the results behind it still come in.
TEST(ApplyLoadResults, ATextureWhoseUploadFailsIsTriedOnceMore) {
  const auto texture = [](std::uint32_t hash) {
    TextureImage image;
    image.width = image.height = 1;
    image.mips = {{1, 2, 3, 4}};
    return LoadResult{LoadResult::Texture{hash, image, 0}};
  };
  for (const int failures : {1, 2}) {
    SCOPED_TRACE(failures);
    FailingGpu gpu;
    RenderCache cache = new_render_cache();
    StreamWorld w = intake_world(0x1800000, 3);
    w.pending_results.push_back(texture(0xAB));
    w.pending_results.push_back(texture(0xCD));
    gpu.fail_textures = failures;
    ASSERT_FALSE(apply_load_results(w, gpu, cache));
    ASSERT_EQ(w.pending_results.size(), 2u);
    EXPECT_EQ(apply_load_results(w, gpu, cache).has_value(), failures == 1);
    if (failures == 2) ASSERT_TRUE(apply_load_results(w, gpu, cache));
    EXPECT_TRUE(w.pending_results.empty());
    EXPECT_EQ(cache.textures.contains(0xAB), failures == 1);
    EXPECT_TRUE(cache.textures.contains(0xCD));
  }
}

// A scatter cell whose third batch meets a renderer error keeps none of the buffers made for it.
TEST(ApplyLoadResults, RendererErrorInAScatterCellReleasesItsBuffers) {
  FailingGpu gpu;
  RenderCache cache = new_render_cache();
  StreamWorld w = hand_world(placed_world({}));
  w.scatter[5] = PendingEntry{};
  std::vector<ScatterBatch> batches(3);
  for (ScatterBatch& b : batches) {
    b.vertices.assign(3 * kScatterVertexSize, 0);
    b.indices = {0, 1, 2};
  }
  w.pending_results.push_back(LoadResult{LoadResult::Scatter{5, std::move(batches)}});
  gpu.fail = true;
  gpu.succeed = 2;
  ASSERT_FALSE(apply_load_results(w, gpu, cache));
  EXPECT_EQ(gpu.resource_counts(), render::ResourceCounts{});
}

// Memory running out on one large file fails that job alone: the loader answers it as failed,
// so the entry leaves the jobs in flight, and goes on.
TEST(AssetLoader, AJobThatThrowsIsAnsweredAsFailed) {
  TempDir dir;
  kt::write_small_island(dir.path);
  auto store = open_game_archive(GameInstall{dir.path, dir.path / "data"});
  ASSERT_TRUE(store);
  auto [job_tx, job_rx] = unbounded_channel<LoadJob>();
  auto [result_tx, result_rx] = unbounded_channel<LoadResult>();
  LoaderContext ctx{std::move(result_tx), std::move(job_rx), std::move(*store), nullptr, {}, {}, {}, false};
  const JobAnswer out_of_memory = [](LoaderContext&, const LoadJob&) -> bool { throw std::bad_alloc(); };
  const JobAnswer too_large = [](LoaderContext&, const LoadJob&) -> bool {
    throw std::length_error("vector::reserve");
  };
  EXPECT_TRUE(answer_job_guarded(ctx, LoadJob{LoadKind::Model, 7}, out_of_memory));
  EXPECT_TRUE(answer_job_guarded(ctx, LoadJob{LoadKind::Cell, 8}, too_large));
  EXPECT_TRUE(answer_job_guarded(ctx, LoadJob{LoadKind::Scatter, 9}, out_of_memory));
  auto model = result_rx.try_recv();
  ASSERT_TRUE(model);
  const auto& m = std::get<LoadResult::Model>(model->v);
  EXPECT_EQ(m.hash, 7u);
  ASSERT_FALSE(m.model);
  EXPECT_EQ(kq::display(m.model.error()), "asset loader: std::bad_alloc");
  auto cell = result_rx.try_recv();
  ASSERT_TRUE(cell);
  const auto& c = std::get<LoadResult::Terrain>(cell->v);
  EXPECT_EQ(c.kind, LoadKind::Cell);
  EXPECT_EQ(c.key, 8u);
  ASSERT_FALSE(c.payload);
  EXPECT_EQ(kq::display(c.payload.error()), "asset loader: vector::reserve");
  auto scatter = result_rx.try_recv();
  ASSERT_TRUE(scatter);
  EXPECT_EQ(std::get<LoadResult::Scatter>(scatter->v).cell, 9u);
  EXPECT_FALSE(std::get<LoadResult::Scatter>(scatter->v).batches);
}

TEST(AssetLoader, DroppedReceiverEndsTheThreadAfterTheFailedSend) {
  TempDir dir;
  kt::write_small_island(dir.path);
  auto store = open_game_archive(GameInstall{dir.path, dir.path / "data"});
  ASSERT_TRUE(store);
  auto world = build_world(*store);
  ASSERT_TRUE(world);
  auto link = spawn_asset_loader(GameInstall{dir.path, dir.path / "data"}, std::make_shared<const World>(std::move(*world)), {});
  ASSERT_TRUE(link) << kq::display(link.error());
  link->results.reset();
  ASSERT_TRUE(link->jobs->send(LoadJob{LoadKind::Model, kt::small_island::kRockModel}));
  // The thread's job receiver goes with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (link->jobs->connected() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(link->jobs->connected());
}

TEST(AssetLoader, EachTextureIsAnsweredOnceAndBeforeItsResult) {
  TempDir dir;
  kt::write_generated_island(dir.path, {.cells_per_side = 2, .rocks_per_cell = 0});
  auto store = open_game_archive(GameInstall{dir.path, dir.path / "data"});
  ASSERT_TRUE(store);
  auto world = build_world(*store);
  ASSERT_TRUE(world);
  auto link = spawn_asset_loader(GameInstall{dir.path, dir.path / "data"}, std::make_shared<const World>(std::move(*world)), {});
  ASSERT_TRUE(link);
  kq::ScopedLogCapture logs;
  for (std::uint32_t c = 0; c < 2; ++c) ASSERT_TRUE(link->jobs->send(LoadJob{LoadKind::Cell, kt::generated_cell_key(c, 0)}));
  std::vector<std::string> seen;
  while (seen.size() < 3) {
    auto r = link->results->recv_timeout(std::chrono::seconds(10));
    ASSERT_TRUE(r);
    if (const auto* t = std::get_if<LoadResult::Texture>(&r->v)) {
      EXPECT_FALSE(t->texture);  // the island ships no texture
      seen.push_back(kq::format("texture {:08x}", t->hash));
    } else {
      const auto& terrain = std::get<LoadResult::Terrain>(r->v);
      ASSERT_TRUE(terrain.payload) << kq::display(terrain.payload.error());
      seen.push_back(kq::format("terrain {:08x}", terrain.key));
    }
  }
  const std::uint32_t ground = assets::hash_name("generated_ground");
  EXPECT_EQ(seen, (std::vector<std::string>{kq::format("texture {:08x}", ground),
                                            kq::format("terrain {:08x}", kt::generated_cell_key(0, 0)),
                                            kq::format("terrain {:08x}", kt::generated_cell_key(1, 0))}));
  // The failed texture is logged once.
  const auto lines = logs.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& l) { return l.starts_with(kq::format("texture {:08x}: ", ground)); }),
            1);
}

}  // namespace
}  // namespace kq::engine
