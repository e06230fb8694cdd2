/*
 * Runs sprite particles from emitter to draw entry. start_emitter and refresh_emitter add emitters
 * to the system, update_particles ages, moves, removes and spawns their particles, and
 * particle_draws reads the result without changing it. Random draws made while spawning go through
 * the one state word in ParticleSystem, so the order of spawns decides the sequence. A particle
 * refers to its definition by index into the effect's list, so that list must keep its order while
 * particles live.
 */
#include "kq-engine/particles/particles.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "kq-core/numeric.hpp"
#include "kq-engine/atmosphere/atmosphere.hpp"

namespace kq::engine {
namespace {

constexpr float kFramesPerSecond = 30.0f;

// Uniform in [-c, c). A draw is taken even when c is 0, so the sequence advances by the same
// amount whatever the variation.
float spread(std::uint32_t& state, float c) { return c * (2.0f * next_random(state) - 1.0f); }

float last_x(const assets::Curve& c) { return c.points.empty() ? 0.0f : c.points.back().x; }

// A strict majority is needed: 2 negative intensities of 4 do not count, 3 of 4 do, and an empty
// list answers false.
bool mostly_additive(const EmitterDef& d) {
  std::size_t n = 0;
  for (const auto& k : d.colour_keys) n += k.intensity < 0 ? 1 : 0;
  return 2 * n > d.colour_keys.size();
}

// The shortest rotation from +y to `axis`, applied to `v`.
std::array<float, 3> turn_from_up(const std::array<float, 3>& axis_in, const std::array<float, 3>& v) {
  const float len = std::sqrt(axis_in[0] * axis_in[0] + axis_in[1] * axis_in[1] + axis_in[2] * axis_in[2]);
  // A zero, infinite or NaN axis has no usable direction, so v stays around +y.
  if (!(len > 0.0f) || !std::isfinite(len)) return v;
  const std::array<float, 3> a{axis_in[0] / len, axis_in[1] / len, axis_in[2] / len};
  // Close to +y or -y the cross product below shrinks to zero length, and dividing by s would
  // fail, so both ends are answered first.
  if (a[1] > 0.9999998f) return v;
  if (a[1] < -0.9999998f) return {v[0], -v[1], -v[2]};  // a half turn about x
  // Rodrigues about k = y x a, with cos = a.y.
  std::array<float, 3> k{a[2], 0.0f, -a[0]};
  const float s = std::sqrt(k[0] * k[0] + k[2] * k[2]);
  k = {k[0] / s, 0.0f, k[2] / s};
  const float c = a[1];
  const float kv = k[0] * v[0] + k[2] * v[2];
  const std::array<float, 3> kxv{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  std::array<float, 3> out;
  for (int i = 0; i < 3; ++i) out[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1.0f - c);
  return out;
}

// Adds one particle at the emitter's scaled offset. The curves are sampled at f, the emitter's age
// in frames, and the order of the random draws is part of the result.
void spawn(std::uint32_t& state, const EmitterDef& d, Emitter& e, float f, std::uint16_t index) {
  const float g = std::clamp(assets::sample_curve(d.spread, f) + spread(state, d.spread_var), 0.0f, 180.0f) * kRadiansPerDegree;
  // The cosine, not the angle, is drawn evenly, which spreads directions evenly over the cap
  // instead of crowding them at its centre. With g at 90 degrees a draw of 0.5 gives cosine 0.5,
  // that is 60 degrees off the axis.
  const float cos_t = 1.0f - next_random(state) * (1.0f - std::cos(g));
  const float sin_t = std::sqrt(std::max(0.0f, 1.0f - cos_t * cos_t));
  const float phi = 2.0f * std::numbers::pi_v<float> * next_random(state);
  const auto dir = turn_from_up(d.direction, {sin_t * std::cos(phi), cos_t, sin_t * std::sin(phi)});
  Particle p;
  const float speed = std::max(assets::sample_curve(d.speed, f) + spread(state, d.speed_var), 0.0f);
  for (int i = 0; i < 3; ++i) {
    p.velocity[i] = e.scale * speed * dir[i];
    p.position[i] = e.position[i] + e.scale * d.offset[i];
  }
  // The floor of 0.05 seconds also keeps the division by lifetime in particle_draws away from
  // zero.
  p.lifetime = std::max(assets::sample_curve(d.life, f) + spread(state, d.life_var), 0.05f);
  p.age = 0;
  p.size = e.scale * std::max(1.0f + spread(state, d.size_var), 0.05f);
  // Halved, so a spin_var of 90 starts the sprite between -45 and 45 degrees.
  p.angle = spread(state, d.spin_var) / 2.0f * kRadiansPerDegree;
  p.spin = d.spin * kRadiansPerDegree;
  p.definition = index;
  e.particles.push_back(p);
}

// Whether the emitter may still spawn from this definition. An owned emitter goes by its lifetime,
// which refresh_emitter keeps pushing ahead; an unowned one goes by the last point of the rate
// curve, so a last x of 60 closes it after 2 seconds.
bool window_open(const Emitter& e, const EmitterDef& d) {
  if (e.owner) return e.age <= e.lifetime;
  if (d.rate.points.empty()) return e.age <= e.lifetime;
  return e.age <= last_x(d.rate) / kFramesPerSecond;
}

bool alive(const Emitter& e, const Effects& effects) {
  auto it = effects.find(e.effect);
  if (it == effects.end()) return false;
  const bool has_particles = !e.particles.empty();
  // An effect without definitions can never spawn again, owned or not.
  if (it->second.empty()) return has_particles;
  if (e.owner) return e.age <= e.lifetime || has_particles;
  // Without an owner, one definition that can still emit is enough. A rate curve without points
  // counts only while the lifetime lasts and its constant value is above 0.
  for (const auto& d : it->second) {
    if (!d.rate.points.empty()) {
      if (e.age <= last_x(d.rate) / kFramesPerSecond) return true;
    } else if (e.age <= e.lifetime && assets::sample_curve(d.rate, 0.0f) > 0.0f) {
      return true;
    }
  }
  return has_particles;
}

}  // namespace

float next_random(std::uint32_t& state) {
  // The shifts and xors alone would map 0 to 0 for good; adding the constant first moves the state
  // off zero.
  std::uint32_t s = wrapping_add(state, 0x9E3779B9u);
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  state = s;
  // The upper 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is
  // not reached.
  return static_cast<float>(s >> 8) / 16777216.0f;
}

bool start_emitter(ParticleSystem& system, const Effects& effects, std::uint32_t effect,
                   const std::array<float, 3>& position, float lifetime, float scale) {
  auto it = effects.find(effect);
  if (it == effects.end()) return false;
  ++system.starts[effect];
  Emitter e;
  e.accumulators.assign(it->second.size(), 0.0f);
  e.effect = effect;
  e.position = position;
  e.scale = scale;
  // Zero, negative and NaN lifetimes all fall back to half a second.
  e.lifetime = lifetime > 0.0f ? lifetime : 0.5f;
  system.emitters.push_back(std::move(e));
  return true;
}

// Keeps a continuous emitter going for its owner, matched by owner and effect together. Each call
// extends the lifetime to 0.6 seconds past the current age; once the calls stop, spawning ends and
// the particles already out finish their lives. The scale is used only when a new emitter is
// started.
bool refresh_emitter(ParticleSystem& system, const Effects& effects,
                     std::pair<std::uint32_t, std::uint32_t> owner, std::uint32_t effect,
                     const std::array<float, 3>& position, float scale) {
  for (auto& e : system.emitters) {
    if (e.owner == owner && e.effect == effect) {
      e.position = position;
      e.lifetime = e.age + 0.6f;
      return true;
    }
  }
  if (!start_emitter(system, effects, effect, position, 0.6f, scale)) return false;
  // start_emitter appends, so the last emitter is the one just made.
  system.emitters.back().owner = owner;
  return true;
}

void update_particles(ParticleSystem& system, const Effects& effects, float dt) {
  // Taken before expired particles are removed, so the room they free under the system cap counts
  // from the next update on.
  std::uint32_t n = live_particle_count(system);
  for (auto& e : system.emitters) {
    auto it = effects.find(e.effect);
    if (it == effects.end()) {
      e.particles.clear();
      continue;
    }
    const auto& defs = it->second;
    e.age += dt;
    const float f = kFramesPerSecond * e.age;
    for (auto& p : e.particles) {
      // A particle whose index lies past the list still ages and drifts, but no forces act on it.
      const EmitterDef* d = p.definition < defs.size() ? &defs[p.definition] : nullptr;
      p.age += dt;
      if (d) {
        // Mostly additive or long-lived particles rise, the others fall, both scaled by the
        // definition.
        const float a = (mostly_additive(*d) || p.lifetime >= 2.5f) ? 1.5f : -9.81f;
        p.velocity[1] += a * d->gravity_scale * dt;
        // Held at 0 so strong drag stops a particle instead of reversing it: drag 10 with dt 0.1
        // would give a factor of -1.
        const float k = std::max(1.0f - 2.0f * d->drag * dt, 0.0f);
        for (float& v : p.velocity) v *= k;
      }
      for (int i = 0; i < 3; ++i) p.position[i] += p.velocity[i] * dt;
      p.angle += p.spin * dt;
    }
    // Written as a negated comparison so that a NaN age is removed too.
    std::erase_if(e.particles, [](const Particle& p) { return !(p.age < p.lifetime); });
    if (e.accumulators.size() < defs.size()) e.accumulators.resize(defs.size(), 0.0f);
    for (std::size_t i = 0; i < defs.size(); ++i) {
      const EmitterDef& d = defs[i];
      if (d.frames.empty() || !window_open(e, d)) continue;
      float at = f;
      // An owned emitter repeats its rate curve: with a last x of 60, frame 75 reads x = 15. Only
      // the rate wraps; spawn still gets the unwrapped f.
      if (e.owner && last_x(d.rate) > 0.0f) at = std::fmod(f, last_x(d.rate));
      const float rate = assets::sample_curve(d.rate, at) + spread(system.random, d.rate_var);
      float& acc = e.accumulators[i];
      acc += std::max(rate, 0.0f) * dt;
      std::uint32_t own = 0;
      for (const auto& p : e.particles) own += p.definition == i ? 1 : 0;
      // The per-definition cap is looked at once; the system's cap after every spawn.
      const bool full = own >= kMaxParticlesPerDefinition;
      if (!(acc >= 1.0f)) {
        if (!std::isfinite(acc)) acc = 0.0f;  // a NaN rate would hold the emitter for good
        continue;
      }
      // Drained in one step: from 2^24 up, taking 1 away no longer changes a float. The
      // fraction left is exact, as the repeated subtraction left it.
      const float whole = std::floor(acc);
      acc = std::isfinite(acc) ? acc - whole : 0.0f;
      // The whole part is already taken off, so a full definition builds up no backlog to release
      // in a burst later.
      if (full) continue;
      // With 11990 particles live and 25 due, 10 are spawned. The inner minimum keeps the unsigned
      // subtraction from wrapping if n is above the cap.
      const std::uint32_t count = std::min(sat_cast<std::uint32_t>(whole),
                                           kMaxLiveParticles - std::min(n, kMaxLiveParticles));
      for (std::uint32_t k = 0; k < count; ++k) {
        spawn(system.random, d, e, f, static_cast<std::uint16_t>(i));
        ++n;
      }
    }
  }
  // Runs after spawning, so an emitter that has just produced its last particles is kept to show
  // them.
  retain_live_emitters(system.emitters, effects);
}

void retain_live_emitters(std::vector<Emitter>& emitters, const Effects& effects) {
  std::erase_if(emitters, [&](const Emitter& e) { return !alive(e, effects); });
}

void particle_draws(const ParticleSystem& system, const Effects& effects, std::vector<ParticleDraw>& draws) {
  for (const auto& e : system.emitters) {
    auto it = effects.find(e.effect);
    if (it == effects.end()) continue;
    for (const auto& p : e.particles) {
      if (p.definition >= it->second.size()) continue;
      const EmitterDef& d = it->second[p.definition];
      if (d.frames.empty() || d.colour_keys.empty()) continue;
      const float v = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
      const std::size_t frames = d.frames.size(), keys = d.colour_keys.size();
      // At v = 1 the product equals the frame count, so the minimum holds the last frame; with 4
      // frames, v = 0.5 picks frame 2.
      const std::size_t frame = std::min(frames - 1, sat_cast<std::size_t>(std::floor(frames * v)));
      // Keys are spaced for positions 0 to 99 over the life. With only 10 keys the last is reached
      // at 9/99 of the life and held from there.
      const std::size_t key = std::min(keys - 1, sat_cast<std::size_t>(std::floor(99.0f * v)));
      const ColourKey& k = d.colour_keys[key];
      ParticleDraw out;
      out.position = p.position;
      out.angle = p.angle;
      out.size = p.size * assets::sample_curve(d.size, 99.0f * v);
      out.frame = d.frames[frame];
      // The magnitude is the brightness and the sign only selects additive blending below.
      const float i = std::fabs(k.intensity);
      out.colour = {srgb_to_linear(k.red / 255.0f) * i, srgb_to_linear(k.green / 255.0f) * i,
                    srgb_to_linear(k.blue / 255.0f) * i};
      out.alpha = k.alpha / 255.0f;
      out.additive = k.intensity < 0;
      draws.push_back(out);
    }
  }
}

std::uint32_t live_particle_count(const ParticleSystem& system) {
  std::uint32_t n = 0;
  for (const auto& e : system.emitters) n += static_cast<std::uint32_t>(e.particles.size());
  return n;
}

// Unpacks the record by position, so the indices here must match the order of the key arrays in
// emitter_build.hpp.
EmitterDef emitter_def(const EmitterRecord& r) {
  EmitterDef d;
  d.size = r.curves[0];
  d.life = r.curves[1];
  d.rate = r.curves[2];
  d.speed = r.curves[3];
  d.spread = r.curves[4];
  d.size_var = r.variations[0];
  d.life_var = r.variations[1];
  d.rate_var = r.variations[2];
  d.speed_var = r.variations[3];
  d.spread_var = r.variations[4];
  d.offset = r.origin;
  d.direction = r.direction;
  d.gravity_scale = r.forces[0];
  d.drag = r.forces[1];
  d.spin_var = r.forces[2];
  d.spin = r.forces[3];
  // From corner and size to two opposite corners: (0.25, 0.5, 0.25, 0.25) becomes (0.25, 0.5, 0.5,
  // 0.75).
  for (const auto& [u, v, w, h] : r.frames) d.frames.push_back({u, v, u + w, v + h});
  d.texture_count = r.frame_count;
  for (const auto& b : r.particles) {
    ColourKey k{b[0], b[1], b[2], b[3], 0.0f};
    // Bytes 4 to 7 hold the intensity as a float; copying them avoids an unaligned read. The last
    // four bytes of the key are not used.
    std::memcpy(&k.intensity, b.data() + 4, 4);
    d.colour_keys.push_back(k);
  }
  return d;
}

// Makes one definition per entry, in entry order, which is the order particle definition indices
// rely on. The key is handed back unchanged beside the list.
std::pair<std::vector<EmitterDef>, std::uint32_t> build_emitters(std::uint32_t key, const assets::Effect& effect,
                                                                 const AtlasTable& textures) {
  std::vector<EmitterDef> defs;
  for (const auto& entry : effect.emitters) defs.push_back(emitter_def(build_emitter(entry, textures)));
  return {std::move(defs), key};
}

}  // namespace kq::engine
