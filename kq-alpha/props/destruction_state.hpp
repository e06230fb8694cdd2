#pragma once
// The destruction bookkeeping of the world's damage phases: damage accumulated on props and
// placed objects, the objects destroyed this step, and the lists the phases act on afterwards
// (wrecks, destruction links, explosive props going off).
#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kq-engine/stream/hit_target.hpp"

namespace kq::alpha::destruct {

using Vec3 = std::array<float, 3>;

inline constexpr std::uint32_t kPointHit = 0;
inline constexpr std::uint32_t kPushHit = 1;

struct DestructHit {
  std::uint32_t kind = kPointHit;  // 0 a hit at a point, 1 a push along a direction
  Vec3 point{0, 0, 0};             // the point, or the push direction
  float force = 0.0f;              // used by pushes
  friend bool operator==(const DestructHit&, const DestructHit&) = default;
};

struct DestructDamage {
  float amount = 0.0f;
  std::uint32_t damage_class = 0;  // a damage class's name hash; 0 when the hit has none
  float default_factor = 1.0f;     // when the target's template has no damage-table row
};

struct HitTargetHash {
  std::size_t operator()(const engine::HitTarget& t) const noexcept {
    const engine::ColliderOwner o = engine::collider_owner_of(t);
    return engine::ColliderOwnerHash{}(o);
  }
};

struct WreckEntry {
  std::uint32_t index = 0;
  DestructHit hit;
  friend bool operator==(const WreckEntry&, const WreckEntry&) = default;
};

struct DestructionLink {
  Vec3 position{0, 0, 0};
  std::uint32_t key = 0;
  friend bool operator==(const DestructionLink&, const DestructionLink&) = default;
};

struct PropBlast {
  Vec3 centre{0, 0, 0};
  float radius = 0.0f;
  friend bool operator==(const PropBlast&, const PropBlast&) = default;
};

// A break sound to play where something gave way.
struct SoundCue {
  Vec3 position{0, 0, 0};
  std::uint32_t sound_key = 0;
  friend bool operator==(const SoundCue&, const SoundCue&) = default;
};

// A layer object a vehicle broke into parts: its wreck prop takes the parts once built.
struct PartBreak {
  std::vector<std::uint32_t> parts;  // sorted, unique
  std::uint32_t object = 0;
  Vec3 velocity{0, 0, 0};
  float mass = 0.0f;
  friend bool operator==(const PartBreak&, const PartBreak&) = default;
};

struct DestructionState {
  std::unordered_map<std::uint32_t, float> prop_damage;
  std::unordered_set<std::uint32_t> destroyed_objects;
  std::unordered_map<engine::HitTarget, float, HitTargetHash> object_damage;
  std::vector<WreckEntry> wrecks;
  std::vector<DestructionLink> links;
  std::vector<PropBlast> blasts;
  // Targets whose holding a vehicle has been logged.
  std::unordered_set<engine::HitTarget, HitTargetHash> held;
  std::vector<SoundCue> sound_cues;
  std::vector<PartBreak> part_breaks;
};

}  // namespace kq::alpha::destruct
