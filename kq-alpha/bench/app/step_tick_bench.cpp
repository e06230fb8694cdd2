// One tick of the window's game on the small island beside the world step alone: what the
// tick adds over the step it runs (the menu and developer keys, the controls, the sounds).
#include <benchmark/benchmark.h>

#include "kq-alpha/app/frame_clock.hpp"
#include "kq-alpha/app/tick.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/tests/app/running_game_fixture.hpp"

namespace {

using namespace kq::alpha;

void BM_StepTick(benchmark::State& state) {
  testing::IslandWindow w;
  if (!w.game) {
    state.SkipWithError("the small island did not open");
    return;
  }
  kq::ScopedLogCapture quiet;
  for (auto _ : state) step_tick(w.game->flags(), w.game->config(), *w.game);
}
BENCHMARK(BM_StepTick)->Unit(benchmark::kMicrosecond);

// The anchor: the world step of the same game with neutral controls.
void BM_StepWorldAlone(benchmark::State& state) {
  testing::IslandWindow w;
  if (!w.game) {
    state.SkipWithError("the small island did not open");
    return;
  }
  kq::ScopedLogCapture quiet;
  for (auto _ : state) {
    player::HeroControls controls;
    game::step_world(w.game->game(), controls, kTickStep);
  }
}
BENCHMARK(BM_StepWorldAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
