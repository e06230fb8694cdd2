// Interpreter throughput: a frame action that loops over arithmetic, member access and a
// script function call a fixed number of times; reported as actions per second.
#include <benchmark/benchmark.h>

#include "kq-assets/flash/avm1/interpreter.hpp"
#include "kq-assets/testing/flash/action_asm.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace {

namespace fl = kq::assets::flash;
namespace av = kq::assets::flash::avm1;
namespace tw = kq::assets::testing::flash;


// i = 0; o = {}; function f(x) { return x * 2 + 1; }
// while (i < 20000) { o.v = f(i) + o.v; i = i + 1; }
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
  auto test = tw::seq({tw::push({std::string("i")}), tw::op(0x1C), tw::push({20000}), tw::op(0x48),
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
    actions += in->action_counter;
    benchmark::DoNotOptimize(in->messages);
  }
  state.counters["actions_per_second"] =
      benchmark::Counter(static_cast<double>(actions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActionLoop)->Unit(benchmark::kMillisecond);

}  // namespace
