#pragma once
// Camera-facing sprites spawned by emitters: one-shot (a muzzle flash, a blast) or continuous
// while their owner refreshes them; aged, moved, removed and spawned once a tick and turned
// into draw entries once a frame.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kq-assets/table/effect.hpp"
#include "kq-engine/particles/emitter_build.hpp"

namespace kq::engine {

struct ColourKey {
  std::uint8_t blue = 0, green = 0, red = 0, alpha = 0;
  float intensity = 1.0f;  // negative: additive
};

struct EmitterDef {
  assets::Curve size, life, rate, speed, spread;
  float size_var = 0, life_var = 0, rate_var = 0, speed_var = 0, spread_var = 0;
  std::array<float, 3> offset{0, 0, 0};
  std::array<float, 3> direction{0, 1, 0};
  float gravity_scale = 0, drag = 0, spin = 0, spin_var = 0;
  std::vector<std::array<float, 4>> frames;  // u0, v0, u1, v1: the textures found on the atlas
  std::vector<ColourKey> colour_keys;
  std::uint32_t texture_count = 0;  // every texture the entry names, on the atlas or not
};

struct Particle {
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 3> velocity{0, 0, 0};
  float age = 0, lifetime = 0, size = 1, angle = 0, spin = 0;
  std::uint16_t definition = 0;
};

struct Emitter {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> owner;
  std::vector<float> accumulators;
  std::vector<Particle> particles;
  std::uint32_t effect = 0;
  std::array<float, 3> position{0, 0, 0};
  float scale = 1, age = 0, lifetime = 0;
};

using Effects = std::unordered_map<std::uint32_t, std::vector<EmitterDef>>;

struct ParticleSystem {
  std::map<std::uint32_t, std::uint32_t> starts;  // effect key to emitters started
  std::uint32_t random = 0;
  std::vector<Emitter> emitters;
};

struct ParticleDraw {
  std::array<float, 3> position{0, 0, 0};
  float size = 0, angle = 0;
  std::array<float, 4> frame{0, 0, 0, 0};
  std::array<float, 3> colour{0, 0, 0};
  float alpha = 0;
  bool additive = false;
};

inline constexpr std::uint32_t kMaxLiveParticles = 12000;
inline constexpr std::uint32_t kMaxParticlesPerDefinition = 400;

// One draw of the generator in [0, 1).
float next_random(std::uint32_t& state);

bool start_emitter(ParticleSystem& system, const Effects& effects, std::uint32_t effect,
                   const std::array<float, 3>& position, float lifetime, float scale);
bool refresh_emitter(ParticleSystem& system, const Effects& effects,
                     std::pair<std::uint32_t, std::uint32_t> owner, std::uint32_t effect,
                     const std::array<float, 3>& position, float scale);
void update_particles(ParticleSystem& system, const Effects& effects, float dt);
// Drops, in place and keeping the order of the rest, every emitter that can neither spawn
// again nor still shows particles; one whose effect is unknown always goes.
void retain_live_emitters(std::vector<Emitter>& emitters, const Effects& effects);
void particle_draws(const ParticleSystem& system, const Effects& effects, std::vector<ParticleDraw>& draws);
std::uint32_t live_particle_count(const ParticleSystem& system);

EmitterDef emitter_def(const EmitterRecord& record);
std::pair<std::vector<EmitterDef>, std::uint32_t> build_emitters(std::uint32_t key, const assets::Effect& effect,
                                                                 const AtlasTable& textures);

}  // namespace kq::engine
