// Material builds for all 36 shader programs (each a fresh game material, so every build makes
// a renderer material on the recording renderer), against the cached look-up of the same 36;
// and one particle update tick of 10,000 live particles.
#include <benchmark/benchmark.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-engine/model/program_registry.hpp"
#include "kq-engine/model/render_cache.hpp"
#include "kq-engine/particles/particles.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::engine;

// Measures what a material request costs when the cache must build the material and when it
// already holds it, and separately what a particle tick costs. Both material benchmarks ask for
// the same list, one game material per registered shader program, and differ only in whether the
// cache starts empty or filled. The particle benchmark shares nothing with them and fills its
// emitters by hand.
std::vector<GameMaterial> all_programs() {
  std::vector<GameMaterial> out;
  for (auto name : shader_program_names()) {
    GameMaterial m;
    m.technique = kq::assets::hash_name(name);
    m.first_value = m.technique;
    m.constants[9] = m.constants[12] = m.constants[14] = 1.0f;
    m.constants[15] = 1.5f;
    out.push_back(m);
  }
  return out;
}

void material_build_all_programs(benchmark::State& state) {
  const auto materials = all_programs();
  kq::render::RecordingGpu gpu;
  const MaterialSwitches switches;
  for (auto _ : state) {
    // A cache kept from the last round would turn these builds into look-ups, so each round gets a
    // new one, created off the clock.
    state.PauseTiming();
    RenderCache cache = new_render_cache();
    state.ResumeTiming();
    for (const auto& m : materials) benchmark::DoNotOptimize(material_for_game_material(cache, gpu, m, false, switches));
  }
  // Yields seconds per program: a 36 microsecond round gives 1e-6. The 36 must equal the number of
  // names in shader_program_names().
  state.counters["per_program_ns"] =
      benchmark::Counter(36.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(material_build_all_programs);

void material_lookup_all_programs(benchmark::State& state) {
  const auto materials = all_programs();
  kq::render::RecordingGpu gpu;
  const MaterialSwitches switches;
  RenderCache cache = new_render_cache();
  // Fills the cache with the same arguments as the timed calls, so those find every material
  // present.
  for (const auto& m : materials) (void)material_for_game_material(cache, gpu, m, false, switches);
  for (auto _ : state) {
    for (const auto& m : materials) benchmark::DoNotOptimize(material_for_game_material(cache, gpu, m, false, switches));
  }
}
BENCHMARK(material_lookup_all_programs);

void particle_update_10000(benchmark::State& state) {
  EmitterDef d;
  d.rate.valid = d.life.valid = d.size.valid = true;
  d.life.constant = 1000.0f;
  d.size.constant = 1.0f;
  d.gravity_scale = 1.0f;
  d.drag = 0.1f;
  d.frames = {{0, 0, 1, 1}};
  d.colour_keys = {{255, 255, 255, 255, 1.0f}};
  const Effects fx{{1, {d}}};
  ParticleSystem s;
  s.random = 1;
  // 25 emitters of 400 particles: the per-definition cap times the emitters.
  for (int e = 0; e < 25; ++e) {
    start_emitter(s, fx, 1, {float(e), 0, 0}, 1e9f, 1);
    // Assigning the list puts all 400 particles in place before the first tick; back() relies on
    // start_emitter having appended its emitter.
    s.emitters.back().particles.assign(400, Particle{{0, 10, 0}, {1, 2, 3}, 0, 1e9f, 1, 0, 0.1f, 0});
  }
  for (auto _ : state) update_particles(s, fx, 1.0f / 60.0f);
  // Read after the last tick, so a count below 10,000 would show that the timed work had shrunk.
  state.counters["particles"] = live_particle_count(s);
}
BENCHMARK(particle_update_10000)->Unit(benchmark::kMicrosecond);

}  // namespace
