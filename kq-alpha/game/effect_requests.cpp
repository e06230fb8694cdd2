/*
 * Drains the queue of effect requests once per call. Each request is resolved to an entity by id,
 * recorded name or name hash; that entity's known effects are gathered, and each one starts or
 * refreshes an emitter at the request's position. The cache carries name lookups, the hash index
 * and the names already logged from one call to the next.
 */
#include "kq-alpha/game/effect_requests.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::game {

namespace {

struct Resolved {
  std::optional<std::uint32_t> entity;
  std::string log_name;
};

Resolved resolve(EffectCache& cache, const EffectRequest& r, const engine::WorldTables& tables) {
  if (const auto* e = std::get_if<EffectByEntity>(&r.effect))
    return {e->id, kq::format("{:08x}", e->id)};
  if (const auto* n = std::get_if<EffectByName>(&r.effect)) {
    auto it = cache.names.find(n->name);
    // A name that matches nothing is cached as well, so it is not searched for again, and it stays
    // unresolved for as long as the cache lives.
    if (it == cache.names.end())
      it = cache.names.emplace(n->name, engine::entity_id_by_name(tables, n->name)).first;
    return {it->second, n->name};
  }
  const std::uint32_t h = std::get<EffectByHash>(r.effect).hash;
  // The index covers only entities that have effect components and a recorded name. Since emplace
  // never overwrites, the first id stored under a hash stays.
  if (!cache.hash_index) {
    // Ascending ids: the lowest entity wins a name shared by several.
    cache.hash_index.emplace();
    for (const std::uint32_t id : engine::sorted_keys(tables.red_effect_components)) {
      if (const auto name = tables.name_by_id.find(id); name != tables.name_by_id.end())
        cache.hash_index->emplace(assets::hash_name(name->second), id);
    }
  }
  // The # keeps a hash apart from an entity id with the same digits, as both end up in the one set
  // of logged names.
  const auto found = cache.hash_index->find(h);
  return {found == cache.hash_index->end() ? std::nullopt : std::optional(found->second),
          kq::format("#{:08x}", h)};
}

// A single colour key with a negative intensity marks the whole emitter as glowing.
bool glows(const engine::EmitterDef& d) {
  return std::any_of(d.colour_keys.begin(), d.colour_keys.end(),
                     [](const engine::ColourKey& k) { return k.intensity < 0.0f; });
}

}  // namespace

void spawn_effect_requests(EffectCache& cache, std::vector<EffectRequest>& requests,
                           const engine::WorldTables& tables, engine::ParticleSystem& particles,
                           const engine::Effects& effects) {
  // Clearing after the move guarantees an empty queue, because a moved-from vector may hold
  // anything.
  std::vector<EffectRequest> queue = std::move(requests);
  requests.clear();
  for (const EffectRequest& r : queue) {
    const Resolved found = resolve(cache, r, tables);
    // Unresolved requests are dropped before the logging below, so they leave no line.
    if (!found.entity) continue;
    std::vector<std::uint32_t> list;
    if (const auto it = tables.red_effect_components.find(*found.entity);
        it != tables.red_effect_components.end()) {
      // Effects without a definition are filtered out here, which is what keeps effects.at() below
      // from throwing.
      for (const std::uint32_t effect : it->second)
        if (effects.contains(effect)) list.push_back(effect);
    }
    if (!cache.logged.contains(found.log_name)) {
      std::size_t emitters = 0, textured = 0, glowing = 0;
      for (const std::uint32_t effect : list) {
        for (const engine::EmitterDef& d : effects.at(effect)) {
          ++emitters;
          if (!d.frames.empty()) ++textured;
          if (glows(d)) ++glowing;
        }
      }
      log_line(kq::format("particles: {} -> {} effects, {} emitters, {} textured, {} glowing",
                          found.log_name, list.size(), emitters, textured, glowing));
      cache.logged.insert(found.log_name);
    }
    // Owner and kind together form the key, so one owner can keep separate emitters alive for
    // different kinds.
    const std::pair owner{r.owner, r.kind};
    for (const std::uint32_t effect : list) {
      // A keep-alive owner's emitter is moved and kept on; the particle system starts it
      // when the owner has none yet.
      if ((r.flags & kKeepAlive) != 0) {
        engine::refresh_emitter(particles, effects, owner, effect, r.position, 1.0f);
      } else {
        // No owner is passed here, so every such request starts a new emitter, even for an effect
        // the same owner asked for before.
        engine::start_emitter(particles, effects, effect, r.position, 0.0f, 1.0f);
      }
    }
  }
}

}  // namespace kq::alpha::game
