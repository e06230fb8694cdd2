#pragma once
// What the classes say about each named object (vehicle, character, model, sound effect), and
// every object's placement with its rotation made safe to use.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

inline constexpr std::uint8_t kVehicleKindCar = 0;
inline constexpr std::uint8_t kVehicleKindTank = 1;
inline constexpr std::uint8_t kVehicleKindBoat = 2;
inline constexpr std::uint8_t kVehicleKindHelicopter = 3;
inline constexpr std::uint8_t kNoVehicleKind = 255;

struct ObjectKind {
  std::optional<std::uint32_t> model;  // the resolved "ModelName" key
  std::optional<std::uint32_t> sound_effect;
  std::uint8_t character = 0;
  std::uint8_t human = 0;
  std::uint8_t vehicle_kind = kNoVehicleKind;
  friend bool operator==(const ObjectKind&, const ObjectKind&) = default;
};

struct ObjectPose {
  std::array<float, 3> position{};
  std::array<float, 4> rotation{0.0f, 0.0f, 0.0f, 1.0f};  // unit quaternion x, y, z, w
  friend bool operator==(const ObjectPose&, const ObjectPose&) = default;
};

struct ObjectKindInputs {
  const EntityMap<std::string>& names;
  const EntityMap<std::uint8_t>& vehicle_kinds;
  const EntityMap<std::uint32_t>& model_keys;  // the "ModelName" map
  const std::unordered_set<std::uint32_t>& known_models;
  const EntityMap<std::uint32_t>& sound_effects;
  const std::unordered_set<std::uint32_t>& human_physics;
  const std::unordered_set<std::uint32_t>& ai;  // entities with "AiBehavior" or "Ai"
};

EntityMap<ObjectKind> build_object_kinds(const ObjectKindInputs& in);
EntityMap<ObjectPose> build_object_poses(const EntityMap<assets::TransformRecord>& transforms);

// A model key resolved against the keys the world knows (the world's model alias rule).
std::optional<std::uint32_t> lookup_pair_key(std::uint32_t key,
                                             const std::unordered_set<std::uint32_t>& known);

}  // namespace kq::engine
