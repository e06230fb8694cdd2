/*
 * Declares plain value records for people and the functions that produce them. Three readers take
 * the whole component database and return a map from entity to one record type, while the flag
 * reader works on a single row whose fields the caller has already resolved. The records hold no
 * references to the database, and their defaulted comparisons go member by member, so two read
 * results can be compared directly.
 */
#pragma once
// People: the movement speeds of a human body, its animation set, and the AI description of
// computer-controlled people.
#include <cstdint>
#include <optional>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

struct HumanPhysicsTemplate {
  float upright_walk_speed = 0.0f;
  float upright_jog_speed = 0.0f;
  float upright_run_speed = 0.0f;
  friend bool operator==(const HumanPhysicsTemplate&, const HumanPhysicsTemplate&) = default;
};

struct HumanAnimationRecord {
  std::uint32_t gender = 0;
  std::uint32_t character_name = 0;
  friend bool operator==(const HumanAnimationRecord&, const HumanAnimationRecord&) = default;
};

// Every flag starts false, so a default-built set carries no restriction.
struct AiBehaviorFlags {
  bool no_crouch = false;
  bool no_prone = false;
  bool no_alarm = false;
  bool no_capture = false;
  bool no_vehicle = false;
  bool no_turret = false;
  bool no_grenades = false;
  bool no_follow = false;
  bool no_exit_vehicle = false;
  bool pacifist = false;
  friend bool operator==(const AiBehaviorFlags&, const AiBehaviorFlags&) = default;
};

// A default-built record is not all zeros: health is 100, rifle_skill 60 and accuracy 0.4. Float
// members compare with ordinary ==, so a record holding a NaN differs from its own copy.
struct AiTemplate {
  std::optional<std::uint32_t> modifier_key;  // a non-zero "ModifierKey"
  float health = 100.0f;
  float aggressive = 0.3f;
  float offensive = 0.5f;
  float accuracy = 0.4f;
  float combat_speed = 0.3f;
  float pursue_speed = 0.6f;
  float sprint_speed = 1.0f;
  float rifle_skill = 60.0f;
  float vision = 1.0f;
  float hearing = 1.0f;
  float vision_fov = 180.0f;  // degrees, as stored
  AiBehaviorFlags behavior;
  bool has_grenades = false;
  friend bool operator==(const AiTemplate&, const AiTemplate&) = default;
};

EntityMap<HumanPhysicsTemplate> read_human_physics_templates(const assets::ComponentDb& db);
EntityMap<HumanAnimationRecord> read_human_animation_sets(const assets::ComponentDb& db);
EntityMap<AiTemplate> read_ai_templates(const assets::ComponentDb& db);
AiBehaviorFlags read_ai_behavior_flags(const FieldMap& fields, Row row);

}  // namespace kq::engine
