// Ten seconds of game ticks (600 at 1/60 s) of a mission session with 200 people and 50
// scripted objects, beside the same ticks of a session whose scripts failed (the floor: the
// timers alone).
#include <benchmark/benchmark.h>

#include "kq-alpha/mission/session_driver.hpp"
#include "kq-alpha/tests/mission/fake_mission_world.hpp"
#include "kq-core/log.hpp"
#include "kq-game/host/object_table.hpp"

namespace {

using namespace kq::alpha::mission;

// Times 600 ticks of a mission session, with its scripts running or marked as failed, through one
// shared loop. This helper fills the fake world with a present hero and 200 people on a grid 20
// wide and 10 deep, 4 apart. The session is built separately and meets the world only when it is
// ticked.
void fill(testing::FakeMissionWorld& world) {
  world.her.present = true;
  for (std::uint32_t i = 0; i < 200; ++i) {
    PersonRecord p;
    p.guid = 0x1000 + i;
    p.position = {static_cast<float>(i % 20) * 4, 0, static_cast<float>(i / 20) * 4};
    p.moved = true;
    world.people_list.push_back(p);
  }
}

MissionSession session(bool running) {
  MissionSession s;
  if (!running) {
    s.scripts = ScriptsFailed{"could not read the scripts: bench"};
    return s;
  }
  // If the host cannot be set up, the session goes back with its scripts member as default
  // constructed, neither failed nor running.
  auto host = kq::game::setup_host(kq::game::MissionScripts{}, "Rosalyn", {});
  if (!host) return s;
  for (std::uint32_t i = 0; i < 50; ++i) {
    kq::game::insert_script_object(
        *(*host)->context, 0x2000 + i,
        kq::game::new_object_record("Crate " + std::to_string(i), {0, 0, 0}));
  }
  s.scripts = ScriptsRunning{std::move(*host)};
  return s;
}

void run(benchmark::State& state, bool running) {
  kq::ScopedLogCapture quiet;
  for (auto _ : state) {
    // World and session are made afresh with the clock stopped, so ticks from one iteration do not
    // age the next one's start.
    state.PauseTiming();
    testing::FakeMissionWorld world;
    fill(world);
    MissionSession s = session(running);
    state.ResumeTiming();
    for (int tick = 0; tick < 600; ++tick) {
      // Set again before each tick, so the session sees 200 moved people on all 600 ticks whatever
      // it does with the flag.
      for (PersonRecord& p : world.people_list) p.moved = true;
      run_mission_session(s, world, 1.0f / 60.0f);
    }
    benchmark::DoNotOptimize(s.step_clock);
  }
}

void BM_MissionSessionRunning(benchmark::State& state) { run(state, true); }
void BM_MissionSessionFailed(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_MissionSessionRunning)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MissionSessionFailed)->Unit(benchmark::kMillisecond);

}  // namespace
