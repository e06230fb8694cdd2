// The game on an island at a game's scale (the fixture kit's full island: 16 x 16 km, 150,000
// placed objects over 40 layers, 5,000 road segments, 300 spawners, 20 traffic zones, trees and
// scatter in every cell), opened as the game opens it (the spawn at start over the recording
// renderer, the catalogue thread and the asset loader thread running):
// - the open, per placed object, and the resident memory after it (VmRSS, VmHWM);
// - ten minutes of game time flying the free camera over the island at 100 m/s: the streaming
//   update's mean and worst frame, and the memory after it;
// - the world step per tick with 60 people and 16 vehicles in play near her;
// - the draw-list build for her view, and the whole frame on the recording renderer.
// Each island is written once per process into a temporary folder, removed at exit. Run one
// benchmark per process (--benchmark_filter) so that each one's peak memory is its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kq-alpha/app/frame_draw.hpp"
#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/game/atmosphere_blend.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/npc/people_table.hpp"
#include "kq-alpha/scene/catalogue_thread.hpp"
#include "kq-alpha/scene/scene_draw.hpp"
#include "kq-alpha/tests/game/quiet_island.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-alpha/tests/testruns/recording_frames.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-assets/testing/full_island.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace {

using namespace kq::alpha;
namespace kt = kq::assets::testing;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kSeaLevel = -36.0f;  // the settings' default
constexpr std::array<float, 2> kCentre{8'000.0f, 8'000.0f};

struct WrittenIsland {
  testing::TempDir dir;
  kq::engine::GameInstall install;
};

// The peak resident size starts again from the present one, so that the island's writing (which
// holds the whole archive in memory) is not counted as the game's.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The island with `objects` placed objects (the rest at full size), written once per process.
const WrittenIsland& island(std::uint32_t objects = kt::FullIslandOptions{}.objects) {
  static std::map<std::uint32_t, std::unique_ptr<WrittenIsland>> written;
  auto& slot = written[objects];
  if (!slot) {
    slot = std::make_unique<WrittenIsland>();
    kt::FullIslandOptions options;
    options.objects = objects;
    kt::write_full_island(slot->dir.path(), options);
    slot->install = *kq::engine::resolve_data_dir(slot->dir.path());
    reset_peak_memory();
  }
  return *slot;
}

// The process's resident size and its peak so far, in MiB, from /proc/self/status.
struct Memory {
  double rss = 0, hwm = 0;
};
Memory memory() {
  Memory m;
  std::ifstream status("/proc/self/status");
  std::string key;
  double kib = 0;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kib) m.rss = kib / 1024.0;
    else if (key == "VmHWM:" && status >> kib) m.hwm = kib / 1024.0;
  }
  return m;
}

void count_memory(benchmark::State& state, const std::string& when) {
  const Memory m = memory();
  state.counters["rss_mib_" + when] = m.rss;
  state.counters["hwm_mib_" + when] = m.hwm;
}

// The game opened on the island as the window opens it, the catalogue kept in the island's
// folder; the log goes to a buffer.
struct OpenGame {
  testruns::testing::RecordingFrames frames{640, 360};
  std::optional<game::Game> game;
  std::string error;
  kq::ScopedLogCapture quiet;

  OpenGame(const WrittenIsland& at, std::array<float, 2> spawn) {
    const auto catalogue_file = at.dir.path() / "kq-alpha-catalogue.toml";
    scene::CatalogueBody catalogue = [catalogue_file](kq::Sender<scene::SceneLoad> tx, scene::CatalogueJob job) {
      catalogue::build_catalogue_at(std::move(tx), std::move(job), catalogue_file);
    };
    auto spawned = spawn_at_start(frames.gpu(), kSeaLevel, at.install, SceneChoice{SceneChoice::Island{spawn}},
                                  false, false, Hero::Rosalyn, std::move(catalogue));
    if (!spawned) {
      error = spawned.error().report();
      return;
    }
    game.emplace(std::move(*spawned));
    game->fov = 60.0f;
    game->aspect = 16.0f / 9.0f;
  }

  // Streams around the focus until the loader has answered every request (or a bound of
  // frames passes), pausing between frames so that the loader thread gets on.
  bool settle() {
    for (int frame = 0; frame < 20'000; ++frame) {
      if (auto e = stream_frame_part(frames, *game)) {
        error = e->report();
        return false;
      }
      if (frame > 10 && game->scene.stream_world && game->scene.stream_world->stats.pending == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

std::size_t placed_objects(const game::Game& g) {
  const auto& world = *g.scene.stream_world->world;
  return world.placed.size() + world.placed_by_id.size();
}

void BM_FullIslandOpen(benchmark::State& state) {
  const WrittenIsland& at = island(static_cast<std::uint32_t>(state.range(0)));
  std::size_t placed = 0;
  for (auto _ : state) {
    OpenGame g(at, kCentre);
    if (!g.game) {
      state.SkipWithError(g.error.c_str());
      return;
    }
    placed = placed_objects(*g.game);
    state.PauseTiming();
    count_memory(state, "open");
    state.ResumeTiming();
  }
  state.counters["placed"] = static_cast<double>(placed);
  state.counters["per_object_ns"] = benchmark::Counter(
      static_cast<double>(placed), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// A quarter, half and all of the objects: the time per object stays flat when the open grows
// linearly. One open each (the full island's takes seconds).
BENCHMARK(BM_FullIslandOpen)->Arg(37'500)->Arg(75'000)->Arg(150'000)->Iterations(1)->Unit(benchmark::kMillisecond);

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::int64_t thread_faults() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

// Back and forth across the island along lines 2 km apart, 50 m up.
std::array<float, 3> flight_point(float travelled) {
  constexpr float kSide = 16'000.0f, kMargin = 1'000.0f, kLine = kSide - 2 * kMargin, kSpacing = 2'000.0f;
  const float leg = kLine + kSpacing;
  const float lap = std::fmod(travelled, leg * 7);
  const int n = static_cast<int>(lap / leg);
  const float along = std::min(lap - leg * static_cast<float>(n), kLine);
  const float across = kMargin + kSpacing * static_cast<float>(n) + std::max(0.0f, lap - leg * static_cast<float>(n) - kLine);
  const float x = n % 2 == 0 ? kMargin + along : kSide - kMargin - along;
  return {x, 50.0f, across};
}

// What one frame of the flight did: the game thread's time, the streamed world's own count of
// its work (`StreamFrameWork`), and what the scene gained.
struct FlightFrame {
  std::int64_t index = 0;
  double cpu_ms = 0;
  std::int64_t faults = 0, cells = 0, props = 0, templates = 0;
  kq::engine::StreamFrameWork work;
};

// The rest of the frame after the streamed world's update: the scene's own loads and the props.
double scene_part_ms(const FlightFrame& f) {
  const auto& w = f.work;
  return f.cpu_ms - static_cast<double>(w.intake_ns + w.drop_ns + w.requests_ns) / 1e6;
}

void print_frame(const char* title, const FlightFrame& f) {
  const auto& w = f.work;
  std::fprintf(stderr,
               "%s frame %lld: %.3f ms cpu (intake %.3f, drop %.3f, requests %.3f, scene %.3f); %u results "
               "(%u terrain, %u models, %u scatter, %u textures; %llu bytes), %u cells and %u scatter dropped, %u "
               "objects visited, %u requests, %u jobs sent; %lld faults, %+lld cells, %+lld props, %+lld prop templates\n",
               title, static_cast<long long>(f.index), f.cpu_ms, static_cast<double>(w.intake_ns) / 1e6,
               static_cast<double>(w.drop_ns) / 1e6, static_cast<double>(w.requests_ns) / 1e6, scene_part_ms(f),
               w.results_taken, w.terrain_taken, w.models_taken, w.scatter_taken, w.textures_taken,
               static_cast<unsigned long long>(w.bytes_taken), w.cells_dropped, w.scatter_dropped, w.objects_visited,
               w.requests, w.jobs_sent, static_cast<long long>(f.faults), static_cast<long long>(f.cells),
               static_cast<long long>(f.props), static_cast<long long>(f.templates));
}

// One iteration is one frame of flight at 100 m/s; 36,000 of them are ten minutes of game time.
// Unpaced, the frames follow one another at once and the loader thread has less time between
// two of them than at 60 Hz; paced (range 1), each frame starts on the 60 Hz clock, as the
// window's frames do, so that the loader's results arrive as they would in play. The slowest
// frames' work goes to the error stream.
void BM_FullIslandFlight(benchmark::State& state) {
  const bool paced = state.range(0) != 0;
  auto next = std::chrono::steady_clock::now();
  OpenGame g(island(), kCentre);
  if (!g.game) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  count_memory(state, "open");
  g.game->camera_follows_hero = false;
  constexpr float kStep = 100.0f / 60.0f;
  constexpr std::size_t kSlowestKept = 8;
  float travelled = 0;
  double worst = 0, total = 0, total_cpu = 0, visited = 0;
  std::int64_t frames = 0, over = 0;
  std::vector<FlightFrame> slowest;  // the slowest by CPU time, slowest first
  for (auto _ : state) {
    const auto [x, y, z] = flight_point(travelled);
    g.game->free_camera.position = kq::engine::Vec3(x, y, z);
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = thread_cpu_ms();
    const std::int64_t faults0 = thread_faults();
    const std::size_t cells0 = g.game->scene.stream_world->cells.size(), props0 = g.game->scene.props.placed.size();
    const std::size_t templates0 = g.game->scene.props.templates.size();
    auto e = stream_frame_part(g.frames, *g.game);
    const double cpu = thread_cpu_ms() - cpu0;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (e) {
      state.SkipWithError(e->report().c_str());
      return;
    }
    const auto& stream = *g.game->scene.stream_world;
    if (slowest.size() < kSlowestKept || cpu > slowest.back().cpu_ms) {
      FlightFrame f{frames, cpu, thread_faults() - faults0,
                    static_cast<std::int64_t>(stream.cells.size()) - static_cast<std::int64_t>(cells0),
                    static_cast<std::int64_t>(g.game->scene.props.placed.size()) - static_cast<std::int64_t>(props0),
                    static_cast<std::int64_t>(g.game->scene.props.templates.size()) - static_cast<std::int64_t>(templates0),
                    stream.last_frame};
      auto at = std::find_if(slowest.begin(), slowest.end(), [&](const FlightFrame& s) { return cpu > s.cpu_ms; });
      slowest.insert(at, f);
      if (slowest.size() > kSlowestKept) slowest.pop_back();
    }
    worst = std::max(worst, ms);
    total += ms;
    total_cpu += cpu;
    visited += stream.last_frame.objects_visited;
    over += cpu > 2.0 ? 1 : 0;
    ++frames;
    travelled += kStep;
    if (paced) {
      next += std::chrono::microseconds(16'667);
      std::this_thread::sleep_until(next);
    }
  }
  for (const FlightFrame& f : slowest) print_frame(paced ? "paced" : "unpaced", f);
  const FlightFrame& w = slowest.front();
  state.counters["mean_ms"] = total / static_cast<double>(frames);
  state.counters["worst_ms"] = worst;
  // The game thread's own time, without the time the loaded machine gave to other processes.
  state.counters["mean_cpu_ms"] = total_cpu / static_cast<double>(frames);
  state.counters["worst_cpu_ms"] = w.cpu_ms;
  state.counters["frames_over_2ms_cpu"] = static_cast<double>(over);
  state.counters["worst_cpu_frame"] = static_cast<double>(w.index);
  // What the worst frame did: the game thread's page faults, the cells and props it gained,
  // the loader's answers it took in and the scene's part of it.
  state.counters["worst_frame_faults"] = static_cast<double>(w.faults);
  state.counters["worst_frame_cells"] = static_cast<double>(w.cells);
  state.counters["worst_frame_props"] = static_cast<double>(w.props);
  state.counters["worst_frame_results"] = w.work.results_taken;
  state.counters["worst_frame_scene_ms"] = scene_part_ms(w);
  state.counters["mean_objects_visited"] = visited / static_cast<double>(frames);
  state.counters["km"] = travelled / 1000.0;
  state.counters["cells_loaded"] = g.game->scene.stream_world->stats.cells;
  count_memory(state, "flight");
}
BENCHMARK(BM_FullIslandFlight)->Arg(0)->Iterations(36'000)->Unit(benchmark::kMillisecond);
// A minute of the same flight on the 60 Hz clock (a minute of wall time).
BENCHMARK(BM_FullIslandFlight)->Arg(1)->Iterations(3'600)->UseRealTime()->Unit(benchmark::kMillisecond);

// She stands at the centre with the cells around her streamed in; 60 people of the island's
// first template stroll around her and 16 cars stand in a ring.
struct BusyCentre {
  OpenGame g{island(), kCentre};
  std::string error;

  BusyCentre() {
    if (!g.game || !g.settle()) {
      error = g.error;
      return;
    }
    auto& game = *g.game;
    // The island's people come from the catalogue's soldiers, which the small island lacks:
    // a person of her figure and model stands in for them.
    if (game.scene.people.templates.empty()) {
      npc::PersonTemplate kind;
      kind.name = "villager";
      kind.model_hash = kt::small_island::kHeroModel;
      if (game.scene.people_rig) kind.body.figure = *game.scene.people_rig;
      if (game.scene.hero) kind.render = game.scene.hero->model;
      game.scene.people.templates.push_back(std::move(kind));
    }
    const kq::engine::Vec3 her = game.scene.hero->body.position;
    for (int i = 0; i < 60; ++i) {
      npc::PersonState p = npc::make_person(game.scene.people, 0, std::nullopt, "villager");
      const float a = static_cast<float>(i) * 0.10471976f;
      const float r = 8.0f + static_cast<float>(i % 5) * 4.0f;
      p.object_id = 0x7000000 + static_cast<std::uint32_t>(i);
      p.position = npc::Vec3(her.x + r * std::sin(a), her.y + 0.05f, her.z + r * std::cos(a));
      p.landed = 1;
      p.activity = npc::activity::Stroll{p.position, p.position, 0.0f};
      game.scene.people.people.push_back(std::move(p));
    }
    const auto rig = traffic::testing::car_rig();
    auto& physics = game.scene.stream_world->physics;
    for (int i = 0; i < 16; ++i) {
      traffic::VehicleInPlay v = game::testing::car_in_play(rig, "car");
      const float a = static_cast<float>(i) * 0.39269908f;
      v.body = kq::engine::spawn_vehicle_body(physics, kq::engine::vehicle_rig_view(*rig),
                                              kq::engine::Vec3(her.x + 40 * std::sin(a), her.y + 1, her.z + 40 * std::cos(a)), a);
      game.scene.vehicles.push_back(std::move(v));
    }
  }
};

void BM_FullIslandStepWorld(benchmark::State& state) {
  BusyCentre b;
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  auto& game = *b.g.game;
  for (auto _ : state) {
    player::HeroControls controls;
    game::step_world(game, controls, kDt);
  }
  state.counters["people"] = static_cast<double>(game.scene.people.people.size());
  state.counters["vehicles"] = static_cast<double>(game.scene.vehicles.size());
  count_memory(state, "step");
}
BENCHMARK(BM_FullIslandStepWorld)->Unit(benchmark::kMicrosecond);

// The draw list for her view: the scene's objects drawn into a list and keyed, as a frame
// does between its begin and end.
void BM_FullIslandDrawList(benchmark::State& state) {
  BusyCentre b;
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  auto& game = *b.g.game;
  kq::render::Gpu& gpu = b.g.frames.gpu();
  const kq::render::FrameDescription frame = game::blend_atmosphere(game, game.fov, game.aspect);
  kq::render::DrawList list;
  std::size_t records = 0;
  if (!gpu.begin_frame(frame)) {
    state.SkipWithError("the frame did not begin");
    return;
  }
  for (auto _ : state) {
    list.entries.clear();
    if (!scene::draw_scene_objects(game.scene, gpu, list, frame)) {
      state.SkipWithError("the draw failed");
      return;
    }
    records = list.entries.size();
    if (!kq::render::assign_draw_keys(list, frame, gpu)) {
      state.SkipWithError("the keys failed");
      return;
    }
    benchmark::DoNotOptimize(list.entries.data());
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["objects_drawn"] = game.scene.stream_world->stats.objects_drawn;
  state.counters["far_trees_drawn"] = game.scene.stream_world->stats.far_trees_drawn;
}
BENCHMARK(BM_FullIslandDrawList)->Unit(benchmark::kMicrosecond);

// The whole frame on the recording renderer: the atmosphere, the streaming, the draws and the
// frame's end, as the offscreen run draws each frame.
void BM_FullIslandFrame(benchmark::State& state) {
  BusyCentre b;
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  auto& game = *b.g.game;
  for (auto _ : state) {
    if (auto e = stream_draw_present(b.g.frames, game, game.fov, game.aspect)) {
      state.SkipWithError(e->report().c_str());
      return;
    }
  }
  const auto& recorded = dynamic_cast<kq::render::RecordingGpu&>(b.g.frames.gpu()).frames();
  if (!recorded.empty()) state.counters["commands"] = static_cast<double>(recorded.back().commands.size());
}
BENCHMARK(BM_FullIslandFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
