// One host update with 20 play-area boundaries of 16 points each and a minigame judged over a
// 1,000-entry input log, beside the same update without them: the ratio is what the boundary
// test and the minigame's scan add to a script step.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"

namespace {

using namespace kq::game;

std::unique_ptr<ScriptHost> bench_host() {
  auto host = setup_host(MissionScripts{}, "Hero", {0, 0, 0});
  return host ? std::move(*host) : nullptr;
}

void add_boundaries_and_minigame(ScriptHost& host) {
  auto& c = *host.context;
  for (std::uint32_t b = 0; b < 20; ++b) {
    const std::uint32_t guid = 100 + b;
    c.objects[guid] = new_object_record(b % 4 == 3 ? "far_exclusion" : "area", {0, 0, 0});
    std::vector<std::pair<float, float>> polygon;
    const float radius = b % 4 == 3 ? 5.0f : 50.0f + b;
    for (int i = 0; i < 16; ++i) {
      const float a = 6.2831853f * i / 16;
      const float dx = b % 4 == 3 ? 200.0f : 0.0f;  // exclusions lie away from her
      polygon.emplace_back(dx + radius * std::cos(a), radius * std::sin(a));
    }
    c.boundary_polygons[guid] = std::move(polygon);
    c.boundaries.push_back(guid);
  }
  lua_State* L = host.L();
  luaL_dostring(L, "return function() end");
  c.boundary_callback = LuaRef::at(L, host.lua.state->anchor(), -1);
  lua_pop(L, 1);
  // Asks for a control the log never holds, so every step scans the whole log.
  luaL_dostring(L, "Event.Create('Minigame', { 0, nil, 'tap', 5 }, function() end)");
  for (int i = 0; i < 1000; ++i) c.pad_queue.emplace_back(0.001 * i, 9 + i % 2);
}

void run_updates(benchmark::State& state, bool loaded) {
  auto host = bench_host();
  if (!host) {
    state.SkipWithError("the host set-up failed");
    return;
  }
  if (loaded) add_boundaries_and_minigame(*host);
  for (auto _ : state) {
    // The minigame starts over, so its first step's search and scan run every time.
    for (auto& e : host->events->events) e.memo.reset();
    update_host(*host, 0.1);
    host->log.clear();
  }
  if (loaded && (host->events->events.size() != 1 || host->context->out_of_area)) {
    state.SkipWithError("the minigame ended or she left the play area");
  }
}

void BM_UpdateHost(benchmark::State& state) { run_updates(state, false); }
void BM_UpdateHostBoundariesAndMinigame(benchmark::State& state) { run_updates(state, true); }

BENCHMARK(BM_UpdateHost);
BENCHMARK(BM_UpdateHostBoundariesAndMinigame);

}  // namespace
