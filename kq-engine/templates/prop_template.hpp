#pragma once
// How heavy the island's placed objects are, how much they can take, how a building collapses
// and what an object breaks into.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/chunk_template.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

struct PropPhysicsTemplate {
  std::optional<float> mass;  // finite and greater than 0.0
  std::uint8_t flag = 0;
  friend bool operator==(const PropPhysicsTemplate&, const PropPhysicsTemplate&) = default;
};

struct CollapseAnim {
  float lean_angle_min = 8.0f;  // as stored, no unit conversion
  float lean_angle_max = 10.0f;
  std::uint32_t type = 0;
  float sink_accel = 2.5f;
  float sink_speed_max = -1.0f;
  friend bool operator==(const CollapseAnim&, const CollapseAnim&) = default;
};

struct HealthTemplate {
  std::optional<CollapseAnim> collapse;
  float health = 0.0f;
  std::uint8_t invincible = 0;
  friend bool operator==(const HealthTemplate&, const HealthTemplate&) = default;
};

struct DebrisNode {
  std::uint32_t name = 0;  // a node name hash of the object's model
  float health = 0.0f;
  float damage_passthrough = 1.0f;
  float extra = 0.0f;
  friend bool operator==(const DebrisNode&, const DebrisNode&) = default;
};

struct NodeModifier {
  std::uint32_t name = 0;
  std::uint32_t modifier_key = 0;
  friend bool operator==(const NodeModifier&, const NodeModifier&) = default;
};

struct DebrisTemplate {
  std::optional<std::uint32_t> tick_node;  // the node that takes damage over time
  std::vector<DebrisNode> nodes;
  std::vector<NodeModifier> modifiers;
  std::vector<ChunkTemplate> chunks;
  friend bool operator==(const DebrisTemplate&, const DebrisTemplate&) = default;
};

// Prop masses (greater than 0.0), found through the object named by the prop's
// "PropTemplate" parameter.
EntityMap<float> read_prop_templates(const assets::ComponentDb& db,
                                     const EntityMap<std::string>& names);
EntityMap<PropPhysicsTemplate> read_prop_physics_templates(const assets::ComponentDb& db);
EntityMap<HealthTemplate> read_health_templates(const assets::ComponentDb& db);
// The "Health" value by the float-or-integer rule.
EntityMap<float> read_health_rows(const assets::ComponentDb& db);
EntityMap<DebrisTemplate> read_debris_templates(const assets::ComponentDb& db);

}  // namespace kq::engine
