#pragma once
// Particle effects that game code queues during a tick: each is resolved to a layer entity,
// whose effects start their emitters at the request's place, or refresh the ones a keep-alive
// owner started before.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "kq-engine/particles/particles.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::game {

struct EffectByEntity {
  std::uint32_t id = 0;
};
struct EffectByName {
  std::string name;  // the entity's recorded name
};
struct EffectByHash {
  std::uint32_t hash = 0;  // the name hash of that name
};

inline constexpr std::uint32_t kKeepAlive = 1;

struct EffectRequest {
  std::uint32_t flags = 0;   // bit 0: refresh the emitter it started before
  std::uint32_t second = 0;  // not read here
  std::uint32_t owner = 0;
  std::uint32_t kind = 0;
  std::variant<EffectByEntity, EffectByName, EffectByHash> effect;
  std::array<float, 3> position{0, 0, 0};
};

// Lives for the run: names resolved once each, the hash index built on the first hash, and the
// names already logged.
struct EffectCache {
  std::unordered_map<std::string, std::optional<std::uint32_t>> names;
  std::optional<std::unordered_map<std::uint32_t, std::uint32_t>> hash_index;
  std::unordered_set<std::string> logged;
};

// Takes the whole queue, leaving it empty, whether or not anything was spawned.
void spawn_effect_requests(EffectCache& cache, std::vector<EffectRequest>& requests,
                           const engine::WorldTables& tables, engine::ParticleSystem& particles,
                           const engine::Effects& effects);

}  // namespace kq::alpha::game
