#pragma once
// What the island's layers say about its props: where each prop stands and which model object
// it names, the props placed already wrecked, the masses of their models and pieces, and the
// props that move on their own with the clip and hinges that drive them.
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-engine/templates/entity_map.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::engine {

// One prop as its layer object places it.
struct PropObject {
  std::uint32_t template_key = 0;  // the layer entity id of the model object it names
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;
  std::uint32_t model_key = 0;
  std::uint8_t flag = 0;
  friend bool operator==(const PropObject&, const PropObject&) = default;
};

// A model's mass: mode 2 gives none; otherwise bit 0 of `mode` says `mass` holds it, and
// without it bit 0 of `flags` picks the heavy default over the light one.
struct PropMassEntry {
  std::uint32_t mode = 2;
  float mass = 0.0f;
  std::uint32_t flags = 0;
  friend bool operator==(const PropMassEntry&, const PropMassEntry&) = default;
};

struct MovingPropEntry {
  std::optional<std::uint32_t> clip;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hinges;
  friend bool operator==(const MovingPropEntry&, const MovingPropEntry&) = default;
};

struct PropTables {
  std::unordered_set<std::uint32_t> wrecked;  // ids placed as wrecks
  EntityMap<float> piece_masses;              // by model key: the mass of each piece
  EntityMap<PropMassEntry> masses;            // by model key
  EntityMap<MovingPropEntry> moving;          // by layer entity id
};

}  // namespace kq::engine
