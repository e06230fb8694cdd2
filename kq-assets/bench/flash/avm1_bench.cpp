// Interpreter throughput: a frame action that loops over arithmetic, member access and a
// script function call a fixed number of times; reported as actions per second. The same loop
// in the linked Lua 5.1 runs beside it, so one run gives the ratio per loop pass.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include "kq-assets/flash/avm1/interpreter.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace {

namespace fl = kq::assets::flash;
namespace av = kq::assets::flash::avm1;
namespace tw = kq::assets::testing::flash;

constexpr int kPasses = 20000;


// i = 0; o = {}; function f(x) { return x * 2 + 1; }
// while (i < kPasses) { o.v = f(i) + o.v; i = i + 1; }
std::shared_ptr<const std::vector<uint8_t>> loop_block() {
  auto body = tw::seq({tw::push({std::string("x")}), tw::op(0x1C), tw::push({2}), tw::op(0x0C),
                       tw::push({1}), tw::op(0x47), tw::op(0x3E)});
  auto loop_body = tw::seq({
      tw::push({std::string("o")}), tw::op(0x1C), tw::push({std::string("v")}),
      tw::push({std::string("i")}), tw::op(0x1C), tw::push({1, std::string("f")}), tw::op(0x3D),
      tw::push({std::string("o")}), tw::op(0x1C), tw::push({std::string("v")}), tw::op(0x4E),
      tw::op(0x47), tw::op(0x4F),
      tw::push({std::string("i"), std::string("i")}), tw::op(0x1C), tw::push({1}), tw::op(0x47),
      tw::op(0x1D)});
  auto test = tw::seq({tw::push({std::string("i")}), tw::op(0x1C), tw::push({kPasses}), tw::op(0x48),
                       tw::op(0x12)});
  int16_t exit = static_cast<int16_t>(loop_body.size() + 5);
  int16_t back = static_cast<int16_t>(-(static_cast<int>(test.size() + 5 + loop_body.size() + 5)));
  auto block = tw::action_block({
      tw::push({std::string("i"), 0}), tw::op(0x1D),
      tw::push({std::string("o"), 0}), tw::op(0x43), tw::op(0x1D),
      tw::define_function("f", {"x"}, body),
      test, tw::if_true(exit), loop_body, tw::jump(back)});
  return std::make_shared<const std::vector<uint8_t>>(std::move(block));
}

void BM_ActionLoop(benchmark::State& state) {
  tw::MovieSpec spec;
  auto file = fl::read_swf_header(tw::build_movie(spec));
  fl::Player player = fl::new_player(fl::load_movie(std::move(*file)));
  auto block = loop_block();
  uint64_t actions = 0;
  for (auto _ : state) {
    auto in = av::new_interpreter();
    av::run_clip_actions(*in, player, 0, block);
    // A run that stopped early (a limit, an error's message) measures nothing.
    if (in->action_counter < static_cast<uint64_t>(kPasses) || !in->messages.empty()) {
      state.SkipWithError(in->messages.empty() ? "the loop stopped early" : in->messages.front().c_str());
      return;
    }
    actions += in->action_counter;
    benchmark::DoNotOptimize(in->messages);
  }
  state.counters["actions_per_second"] =
      benchmark::Counter(static_cast<double>(actions), benchmark::Counter::kIsRate);
  state.counters["passes_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPasses, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActionLoop)->Unit(benchmark::kMillisecond);

// The same loop over Lua globals, as the movie's variables are the root clip's. o.v starts at
// 0 (Lua's arithmetic on nil is an error where ActionScript gives NaN). A fresh state per run,
// as the interpreter above is made per run.
const char* const kLuaLoop =
    "i = 0; o = {v = 0}; function f(x) return x * 2 + 1 end\n"
    "while i < 20000 do o.v = f(i) + o.v; i = i + 1 end\n";

// Out of line, so that an instruction count of the benchmark (callgrind's toggle on entry and
// exit) can leave this hooked run out.
[[gnu::noinline]] uint64_t lua_instructions_per_run() {
  lua_State* L = luaL_newstate();
  static uint64_t count;
  count = 0;
  lua_sethook(L, [](lua_State*, lua_Debug*) { ++count; }, LUA_MASKCOUNT, 1);
  luaL_loadstring(L, kLuaLoop);
  lua_pcall(L, 0, 0, 0);
  lua_close(L);
  return count;
}

void BM_LuaLoop(benchmark::State& state) {
  const uint64_t per_run = lua_instructions_per_run();
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    if (luaL_loadstring(L, kLuaLoop) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      lua_close(L);
      break;
    }
    lua_close(L);
  }
  state.counters["vm_instructions_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * per_run), benchmark::Counter::kIsRate);
  state.counters["passes_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kPasses, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LuaLoop)->Unit(benchmark::kMillisecond);

}  // namespace
