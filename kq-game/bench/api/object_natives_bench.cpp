// Object natives called from Lua over a table of 2,000 records beside a bare C function doing
// a table-free step of the same shape: the API's cost per call is the ratio to the anchor.
#include <benchmark/benchmark.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/host/script_host.hpp"

namespace {

using namespace kq::game;

// Returns three numbers, as GetPosition does, so both loops spend the same on results and the
// difference is the native's own work.
int bare_position(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1));
  lua_pushnumber(L, 2);
  lua_pushnumber(L, 3);
  return 3;
}

// Lays the records on a grid 50 wide and 40 deep with guids 100 to 2099; record 75 stands at (25,
// 0, 1). Odd ones are labelled "Soldier" and even ones "Vehicle", so a human collector must reject
// half by label.
std::unique_ptr<ScriptHost> host_with_records() {
  auto host = std::move(*setup_host(MissionScripts{}, "Hero", {0, 0, 0}));
  for (std::uint32_t i = 0; i < 2000; ++i) {
    ObjectRecord r = new_object_record("Allied Soldier",
                                       {static_cast<float>(i % 50), 0, static_cast<float>(i / 50)});
    r.label_hashes = {kq::assets::hash_name(i % 2 ? "Soldier" : "Vehicle")};
    insert_script_object(*host->context, 100 + i, std::move(r));
  }
  return host;
}

// The chunk is compiled once, outside the timing. `calls` must equal the loop count written in the
// chunk, or the items per second come out wrong.
void run(benchmark::State& state, const char* loop, int calls, lua_CFunction bare = nullptr) {
  auto host = host_with_records();
  lua_State* L = host->L();
  if (bare) {
    lua_pushcfunction(L, bare);
    lua_setglobal(L, "bare");
  }
  luaL_loadstring(L, loop);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pcall(L, 0, 1, 0);
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
    // Requests queued by the natives would otherwise pile up from one iteration to the next.
    host->context->requests.clear();
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

void BM_BareAnchor(benchmark::State& state) {
  run(state, "local s = 0 for i = 1, 10000 do local x, y, z = bare(i) s = s + x end return s",
      10000, bare_position);
}
// The guids wrap within 100 to 2099, so each record is read five times per run.
void BM_ObjectGetPosition(benchmark::State& state) {
  run(state,
      "local s, f = 0, Object.GetPosition for i = 1, 10000 do local x, y, z = f(100 + i % 2000) s "
      "= s + x end return s",
      10000);
}
void BM_ObjectSetPosition(benchmark::State& state) {
  run(state,
      "local f = Object.SetPosition for i = 1, 10000 do f(100 + i % 2000, i, 0, 0) end return 0",
      10000);
}
// The sphere lies wholly inside the grid, yet each call walks all 2,000 records, so a run of 100
// calls visits 200,000.
void BM_FastCollectHumans(benchmark::State& state) {
  run(state,
      "local n = 0 for i = 1, 100 do n = n + #Tq.FastCollectHumans(25, 0, 20, 10) end return n",
      100);
}
// Adds the splitting of the filter text and a faction test per record, which comes before the
// labels and distance are looked at.
void BM_FastCollectHumansByFaction(benchmark::State& state) {
  run(state,
      "local n = 0 for i = 1, 100 do n = n + #Tq.FastCollectHumans(25, 0, 20, 10, 'allied||vz') "
      "end return n",
      100);
}

BENCHMARK(BM_BareAnchor);
BENCHMARK(BM_ObjectGetPosition);
BENCHMARK(BM_ObjectSetPosition);
BENCHMARK(BM_FastCollectHumans);
BENCHMARK(BM_FastCollectHumansByFaction);

}  // namespace
