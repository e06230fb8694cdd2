/*
 * Checks that emitter records become usable definitions and that particles spawn, move, expire and
 * turn into draws as expected. Tests build an effect table from small definitions, start or
 * refresh emitters in a ParticleSystem, and then call update_particles with a chosen time step.
 * Several write particles or accumulators straight into the system after starting an emitter, so
 * that a single rule can be seen without waiting for spawns. The last tests call
 * retain_live_emitters on bare lists, with no system at all.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kq-engine/particles/emitter_build.hpp"
#include "kq-engine/particles/particles.hpp"

namespace {

using namespace kq::engine;
using kq::assets::Curve;

// An empty point list makes the fourth value the curve's result, which is how the tests get a
// fixed rate or life.
Curve constant(float v) { return Curve{true, 0, {}, v, 0, 0}; }
Curve points(std::vector<kq::assets::CurvePoint> p) { return Curve{true, 0, std::move(p), 0, 0, 0}; }

// Speed and spread are zero, so a particle moves only if the test adds speed or gravity. Tests
// that pass rate 0 place their particles by hand.
EmitterDef def(float rate, float life = 1.0f) {
  EmitterDef d;
  d.rate = constant(rate);
  d.life = constant(life);
  d.size = constant(1);
  d.speed = constant(0);
  d.spread = constant(0);
  d.frames = {{0, 0, 1, 1}};
  d.colour_keys = {{0, 0, 255, 255, 1.0f}};
  return d;
}

TEST(EmitterBuild, DirectionsCurvesAndFrames) {
  auto near = [](std::array<float, 3> a, std::array<float, 3> b) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-6f);
  };
  // Angles are in degrees and the unrotated direction is +y. A quarter turn about x carries it to
  // +z, and one about z carries it to -x.
  near(emission_direction(0, 0, 0), {0, 1, 0});
  near(emission_direction(90, 0, 0), {0, 0, 1});
  near(emission_direction(0, 0, 90), {-1, 0, 0});
  kq::assets::Emitter entry;
  // Curves are matched by id and not by their place in the list: the value under kOriginKeys[1]
  // lands in origin y, and the axes without a curve stay 0.
  entry.transform = {Curve{true, kAngleKeys[0], {}, 90, 0, 0}, Curve{true, kOriginKeys[1], {}, 2, 0, 0}};
  entry.particle = {Curve{true, kVariationKeys[2], {}, 0.5f, 0, 0}};
  entry.textures = {7, 8};
  entry.colour_keys = {{0, -2.0f, 0}};
  const AtlasTable atlas{{7, {0.25f, 0.5f, 0.25f, 0.125f}}};
  const EmitterRecord r = build_emitter(entry, atlas);
  near(r.direction, {0, 0, 1});
  EXPECT_EQ(r.origin, (std::array<float, 3>{0, 2, 0}));
  EXPECT_EQ(r.curves[0].id, 0x8c3654c2u);
  EXPECT_EQ(r.curves[0].flag_a, 1);
  EXPECT_TRUE(r.curves[0].points.empty());
  EXPECT_EQ(r.variations[2], 0.5f);
  ASSERT_EQ(r.frames.size(), 1u);  // id 8 is not in the atlas
  // The atlas entry is x, y, width, height, and the record flips y: 1 - 0.5 - 0.125 = 0.375.
  EXPECT_EQ(r.frames[0], (std::array<float, 4>{0.25f, 0.375f, 0.25f, 0.125f}));
  const EmitterDef d = emitter_def(r);
  // The definition holds edges instead of sizes: 0.25 + 0.25 = 0.5 and 0.375 + 0.125 = 0.5.
  EXPECT_EQ(d.frames[0], (std::array<float, 4>{0.25f, 0.375f, 0.5f, 0.5f}));
  EXPECT_EQ(d.colour_keys[0].intensity, -2.0f);
}

TEST(Particles, StartAndRefresh) {
  ParticleSystem s;
  const Effects fx{{1, {def(0)}}};
  EXPECT_FALSE(start_emitter(s, fx, 2, {0, 0, 0}, 1, 1));
  // A lifetime of zero or below is replaced by 0.5 s. The unknown effect above added no emitter,
  // so these two are at indices 0 and 1.
  EXPECT_TRUE(start_emitter(s, fx, 1, {0, 0, 0}, 0, 1));
  EXPECT_TRUE(start_emitter(s, fx, 1, {0, 0, 0}, -1, 1));
  EXPECT_EQ(s.emitters[0].lifetime, 0.5f);
  EXPECT_EQ(s.emitters[1].lifetime, 0.5f);
  EXPECT_EQ(s.starts.at(1), 2u);
  ParticleSystem c;
  refresh_emitter(c, fx, {4, 5}, 1, {0, 0, 0}, 1);
  // The same owner pair finds the running emitter again, so this call moves it instead of adding a
  // second one.
  refresh_emitter(c, fx, {4, 5}, 1, {1, 0, 0}, 1);
  ASSERT_EQ(c.emitters.size(), 1u);
  EXPECT_EQ(c.emitters[0].lifetime, 0.6f);
  EXPECT_EQ(c.emitters[0].position[0], 1.0f);
}

TEST(Particles, AccumulatorCarriesTheFraction) {
  ParticleSystem s;
  const Effects fx{{1, {def(45, 100)}}};
  refresh_emitter(s, fx, {1, 1}, 1, {0, 0, 0}, 1);
  std::vector<std::uint32_t> spawned;
  std::uint32_t before = 0;
  // Each pass adds 45 / 60 = 0.75 to the accumulator: 0.75 spawns none, 1.5 spawns one and leaves
  // 0.5, 1.25 leaves 0.25, 1.0 leaves 0, and the cycle repeats. Particles live 100 s, so the
  // growth of the live count equals the births.
  for (int i = 0; i < 8; ++i) {
    // Refreshing before every pass must leave the accumulator alone; a reset here would hold it at
    // 0.75 and nothing would ever spawn.
    refresh_emitter(s, fx, {1, 1}, 1, {0, 0, 0}, 1);
    update_particles(s, fx, 1.0f / 60.0f);
    const std::uint32_t now = live_particle_count(s);
    spawned.push_back(now - before);
    before = now;
  }
  EXPECT_EQ(spawned, (std::vector<std::uint32_t>{0, 1, 1, 1, 0, 1, 1, 1}));
}

TEST(Particles, SystemCapDrainsTheRest) {
  ParticleSystem s;
  const Effects fx{{1, {def(0, 100)}}, {2, {def(0)}}};
  start_emitter(s, fx, 2, {0, 0, 0}, 100, 1);
  // One free slot remains in the whole system. Of the 3.5 owed by the second emitter one particle
  // spawns, the other two whole ones are dropped, and 0.5 stays.
  s.emitters[0].particles.resize(kMaxLiveParticles - 1, Particle{{}, {}, 0, 100, 1, 0, 0, 0});
  start_emitter(s, fx, 1, {0, 0, 0}, 100, 1);
  s.emitters[1].accumulators[0] = 3.5f;
  update_particles(s, fx, 0.0f);
  EXPECT_EQ(s.emitters[1].particles.size(), 1u);
  EXPECT_EQ(s.emitters[1].accumulators[0], 0.5f);
}

// A rate past 2^24 a pass (or an endless one) drains at once: the pass ends, spawning up to
// the system cap, and the next pass starts from an exact fraction.
TEST(Particles, HugeRatesDrainInOneStep) {
  for (float rate : {2e9f, INFINITY, NAN}) {
    ParticleSystem s;
    const Effects fx{{1, {def(rate, 100)}}};
    start_emitter(s, fx, 1, {0, 0, 0}, 100, 1);
    update_particles(s, fx, 1.0f);
    // The system is already full in this pass, so the accumulator must drain even though nothing
    // can spawn.
    update_particles(s, fx, 1.0f);
    EXPECT_EQ(live_particle_count(s), std::isnan(rate) ? 0u : kMaxLiveParticles) << rate;
    if (std::isnan(rate)) continue;  // an emitter that spawns nothing may be gone
    ASSERT_EQ(s.emitters.size(), 1u) << rate;
    EXPECT_TRUE(std::isfinite(s.emitters[0].accumulators[0])) << rate;
    EXPECT_LT(s.emitters[0].accumulators[0], 1.0f) << rate;
  }
}

TEST(Particles, GravityAndOneShotWindow) {
  ParticleSystem s;
  EmitterDef additive = def(0);
  additive.gravity_scale = 1;
  additive.colour_keys = {{0, 0, 0, 0, -1}, {0, 0, 0, 0, -1}, {0, 0, 0, 0, 1}};
  EmitterDef plain = def(0);
  plain.gravity_scale = 1;
  const Effects fx{{1, {additive, plain}}};
  start_emitter(s, fx, 1, {0, 0, 0}, 10, 1);
  // The last value of a particle selects its definition. The second and third both use the plain
  // one, but the third lives 3 s instead of 1 s, and that alone makes it rise at 1.5 per second
  // squared instead of falling at 9.81.
  s.emitters[0].particles = {Particle{{}, {}, 0, 1, 1, 0, 0, 0}, Particle{{}, {}, 0, 1, 1, 0, 0, 1},
                             Particle{{}, {}, 0, 3, 1, 0, 0, 1}};
  update_particles(s, fx, 0.1f);
  EXPECT_NEAR(s.emitters[0].particles[0].velocity[1], 0.15f, 1e-6f);
  EXPECT_NEAR(s.emitters[0].particles[1].velocity[1], -0.981f, 1e-5f);
  EXPECT_NEAR(s.emitters[0].particles[2].velocity[1], 0.15f, 1e-6f);

  // A one-shot emitter whose rate curve ends at x = 15 spawns for 0.5 s of age.
  ParticleSystem o;
  EmitterDef burst = def(0, 2);
  // Curve x runs at 30 units a second, so 15 / 30 gives 0.5 s. Particles live 2 s, so no death
  // near the end of the window can hide a late birth.
  burst.rate = points({{0, 600}, {15, 600}});
  const Effects bfx{{1, {burst}}};
  start_emitter(o, bfx, 1, {0, 0, 0}, 0.1f, 1);
  for (int i = 0; i < 30; ++i) update_particles(o, bfx, 1.0f / 60.0f);
  const std::uint32_t at_half = live_particle_count(o);
  update_particles(o, bfx, 1.0f / 60.0f);
  EXPECT_EQ(live_particle_count(o), at_half);  // the window closed
  ASSERT_EQ(o.emitters.size(), 1u);            // kept while particles live
  for (int i = 0; i < 200; ++i) update_particles(o, bfx, 1.0f / 60.0f);
  EXPECT_TRUE(o.emitters.empty());
}

TEST(Particles, SpreadZeroGoesAlongTheDirection) {
  ParticleSystem s;
  s.random = 12345;
  EmitterDef d = def(60);
  d.speed = constant(2);
  d.direction = {1, 0, 0};
  const Effects fx{{1, {d}}};
  start_emitter(s, fx, 1, {0, 0, 0}, 1, 1);
  update_particles(s, fx, 0.1f);
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(s.emitters[0].particles.empty());
  for (const auto& p : s.emitters[0].particles) {
    EXPECT_NEAR(p.velocity[0], 2, 1e-5f);
    EXPECT_NEAR(p.velocity[1], 0, 1e-5f);
  }
}

TEST(Particles, DrawsPickFrameAndKey) {
  ParticleSystem s;
  EmitterDef d = def(0);
  d.frames.assign(8, {0, 0, 1, 1});
  // The left edge carries the frame's index, so the draw shows which frame was picked: age 0.5 of
  // life 1 over 8 frames gives 4.
  for (int i = 0; i < 8; ++i) d.frames[i][0] = static_cast<float>(i);
  // The sign of the intensity selects additive drawing and its size scales the colour: 255 / 255 *
  // 2 = 2. Alpha is not scaled.
  d.colour_keys = {{0, 0, 255, 128, -2.0f}};
  const Effects fx{{1, {d}}};
  start_emitter(s, fx, 1, {0, 0, 0}, 1, 1);
  s.emitters[0].particles = {Particle{{}, {}, 0.5f, 1, 1, 0, 0, 0}};
  std::vector<ParticleDraw> draws;
  particle_draws(s, fx, draws);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].frame[0], 4.0f);
  EXPECT_EQ(draws[0].colour[0], 2.0f);
  EXPECT_TRUE(draws[0].additive);
  EXPECT_NEAR(draws[0].alpha, 128.0f / 255.0f, 1e-6f);
  // At its lifetime a particle is removed before drawing.
  s.emitters[0].particles[0].age = 1.0f;
  update_particles(s, fx, 0.0f);
  draws.clear();
  particle_draws(s, fx, draws);
  EXPECT_TRUE(draws.empty());
}

TEST(Particles, RandomIsRepeatable) {
  std::uint32_t a = 7, b = 7;
  for (int i = 0; i < 100; ++i) {
    const float x = next_random(a);
    EXPECT_EQ(x, next_random(b));
    EXPECT_GE(x, 0.0f);
    // One must stay excluded, so that a draw multiplied by a count never reaches the count.
    EXPECT_LT(x, 1.0f);
  }
}

}  // namespace

namespace {

// The keep rule, one emitter at a time, each tagged by its effect so survivors can be told apart.
TEST(RetainLiveEmitters, AliveTable) {
  const Effects fx{
      {1, {def(5)}},                                 // constant rate above 0
      {2, {}},                                       // no definitions
      {3, {[] { auto d = def(0); d.rate = points({{0, 10}, {60, 10}}); return d; }()}},  // keys end at 2 s
      {4, {def(0)}},                                 // constant rate 0
  };
  struct Case {
    const char* what;
    std::uint32_t effect;
    bool owned;
    float age, duration;
    std::size_t particles;
    bool alive;
  };
  // Remaining particles keep an emitter whose effect is known. Without particles, an owned one
  // lasts while age is at most its duration, which a NaN age fails. An unowned one lasts to the
  // end of its rate keys, 60 / 30 = 2 s inclusive, or, with a constant rate above 0, to its
  // duration.
  const Case cases[] = {
      {"unknown effect, even with particles", 9, false, 0, 10, 3, false},
      {"no definitions, no particles, owned and young", 2, true, 0, 10, 0, false},
      {"no definitions, particles left", 2, false, 5, 1, 1, true},
      {"owned past its duration", 1, true, 2.0f, 1.5f, 0, false},
      {"owned past its duration, one particle", 1, true, 2.0f, 1.5f, 1, true},
      {"owned within its duration", 1, true, 1.5f, 1.5f, 0, true},
      {"owned, NaN age", 1, true, std::nanf(""), 1.5f, 0, false},
      {"unowned, keys end at 2 s, age 2", 3, false, 2.0f, 0, 0, true},
      {"unowned, keys end at 2 s, age 2.01", 3, false, 2.01f, 0, 0, false},
      {"unowned, constant rate, within duration", 1, false, 1, 1, 0, true},
      {"unowned, constant rate, past duration", 1, false, 1.1f, 1, 0, false},
      {"unowned, rate 0, within duration", 4, false, 0, 1, 0, false},
      {"unowned, rate 0, particles left", 4, false, 5, 1, 2, true},
  };
  for (const Case& c : cases) {
    std::vector<Emitter> list(1);
    list[0].effect = c.effect;
    if (c.owned) list[0].owner = std::pair<std::uint32_t, std::uint32_t>{1, 7};
    list[0].age = c.age;
    list[0].lifetime = c.duration;
    list[0].particles.resize(c.particles);
    retain_live_emitters(list, fx);
    EXPECT_EQ(list.size(), c.alive ? 1u : 0u) << c.what;
  }
}

TEST(RetainLiveEmitters, SurvivorsKeepTheirOrder) {
  const Effects fx{{1, {def(5)}}};
  std::vector<Emitter> list(5);
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i].effect = 1;
    list[i].lifetime = 1;
    list[i].age = i % 2 == 0 ? 0.5f : 3.0f;  // odd ones are done
    // The position tags each emitter with its first index. Removal by swapping in the last element
    // would leave 0, 4, 2 instead of 0, 2, 4.
    list[i].position = {static_cast<float>(i), 0, 0};
  }
  retain_live_emitters(list, fx);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].position[0], 0.0f);
  EXPECT_EQ(list[1].position[0], 2.0f);
  EXPECT_EQ(list[2].position[0], 4.0f);
}

}  // namespace
