// A native called from Lua in a loop through the host's wrapping (boxed body, `kq_wrap`) beside
// a bare C function doing the same work: the wrapper's overhead is the ratio of the two.
#include <benchmark/benchmark.h>

#include "kq-game/host/lua_host.hpp"

namespace {

using namespace kq::game;

int bare_add(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
  return 1;
}

constexpr const char* kLoop = "local f = ... local s = 0 for i = 1, 10000 do s = f(s, 1) end return s";

void run_loop(benchmark::State& state, bool wrapped) {
  auto parts = install_wrap_and_stub_meta();
  lua_State* L = parts->L();
  luaL_loadstring(L, kLoop);
  int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  if (wrapped) {
    if (auto made = wrap_native(L, [](lua_State* L) {
          lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
          return native_ok(L, 1);
        });
        !made) {
      state.SkipWithError(made.error().c_str());
      return;
    }
  } else {
    lua_pushcfunction(L, bare_add);
  }
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    // A loop that failed or summed wrong measured something else.
    if (lua_pcall(L, 1, 1, 0) != 0 || lua_tonumber(L, -1) != 10000) {
      state.SkipWithError(lua_isstring(L, -1) ? lua_tostring(L, -1) : "the loop summed wrong");
      return;
    }
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_BareNative(benchmark::State& state) { run_loop(state, false); }
void BM_WrappedNative(benchmark::State& state) { run_loop(state, true); }

BENCHMARK(BM_BareNative);
BENCHMARK(BM_WrappedNative);

}  // namespace
