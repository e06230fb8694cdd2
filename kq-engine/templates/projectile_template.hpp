#pragma once
// Explosives, projectile physics, a weapon's ammunition and what it does when it dies or its
// fuse runs out, and the standalone projectile and explosive entries of a layer.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

struct ExplosiveTemplate {
  float radius = 0.0f;
  float damage = 0.0f;
  float min_damage = 0.0f;
  std::uint32_t damage_key = 0;  // 0 when the entity has none
  friend bool operator==(const ExplosiveTemplate&, const ExplosiveTemplate&) = default;
};

struct ProjectilePhysicsTemplate {
  float damage = 0.0f;
  std::uint32_t damage_key = 0;
  friend bool operator==(const ProjectilePhysicsTemplate&,
                         const ProjectilePhysicsTemplate&) = default;
};

// The blast states.
inline constexpr std::uint32_t kBlastWithoutKey = 0;
inline constexpr std::uint32_t kBlastWithKey = 1;
inline constexpr std::uint32_t kNoBlast = 2;

struct BlastTemplate {
  std::uint32_t state = kNoBlast;  // 2: no blast; 1: with a damage key; 0: without one
  std::uint32_t damage_key = 0;    // meaningful only when state is 1
  std::uint32_t entity = 0;
  float radius = 0.0f;
  float damage = 0.0f;      // at the centre
  float min_damage = 0.0f;  // at the edge
  float max_force = 0.0f;
  friend bool operator==(const BlastTemplate&, const BlastTemplate&) = default;
};

// The fuse states, shared by the ammunition and the standalone entries.
inline constexpr std::uint32_t kFuseWithoutResponse = 0;
inline constexpr std::uint32_t kFuseWithResponse = 1;
inline constexpr std::uint32_t kNoFuse = 2;

struct HomingTurn {
  float turn = 0.0f;
  float max_angle = 0.0f;
  friend bool operator==(const HomingTurn&, const HomingTurn&) = default;
};

struct ProjectileTemplate {
  std::optional<std::uint32_t> damage_key;  // a non-zero "DamageKey"
  std::optional<HomingTurn> homing;
  std::optional<std::uint32_t> model;  // non-zero
  BlastTemplate on_death;
  BlastTemplate on_timer;
  float fuse_time = 0.0f;           // meaningful when fuse_state is 0 or 1
  std::uint32_t fuse_state = kNoFuse;
  std::uint32_t fuse_response = 0;  // meaningful when fuse_state is 1
  std::uint32_t entity = 0;
  float velocity = 0.0f;
  float max_velocity = 0.0f;
  float human_boost = 1.0f;
  float gravity_scale = 0.0f;
  float damage = 0.0f;
  float min_damage = 0.0f;
  float falloff_start = 0.0f;
  float falloff_end = 0.0f;
  float falloff_fraction = 1.0f;
  float hero_multiplier = 1.0f;
  std::uint8_t sticky = 0;
  friend bool operator==(const ProjectileTemplate&, const ProjectileTemplate&) = default;
};

// The views one reading of ammunition templates needs, built once per database.
struct ProjectileContext {
  ClassView controller_velocity;
  ClassView projectile_physics;
  ClassView damage_key;
  ClassView spawn_on_death;
  ClassView timer_response;
  ClassView trigger_on_timer;
  ClassView explosive;
  ClassView homing_projectile;
  ClassView sticky;
  ClassView stimulus;
  ClassView physical_link;
  EntityMap<std::uint32_t> models;  // entity id to its "ModelName" key
};

struct Fuse {
  std::uint32_t state = kNoFuse;
  float time = 0.0f;           // meaningful when state is 0 or 1
  std::uint32_t response = 0;  // meaningful when state is 1
  friend bool operator==(const Fuse&, const Fuse&) = default;
};

struct CameraShake {
  float amplitude = 0.0f;
  float duration = 0.0f;
  friend bool operator==(const CameraShake&, const CameraShake&) = default;
};

// One per "ProjectilePhysics" entity of a layer.
struct ProjectileEntry {
  std::optional<std::uint32_t> model;
  std::optional<HomingTurn> homing;
  Fuse fuse;
  std::vector<std::uint32_t> on_death;
  float velocity = 0.0f;
  float max_velocity = 0.0f;
  float gravity_scale = 1.0f;
  float damage = 0.0f;
  friend bool operator==(const ProjectileEntry&, const ProjectileEntry&) = default;
};

// One per "Explosive" entity whose first row has a finite "Radius".
struct ExplosiveEntry {
  std::optional<CameraShake> camera_shake;
  Fuse fuse;
  std::vector<std::uint32_t> linked;
  float radius = 0.0f;
  float damage = 0.0f;
  float min_damage = 0.0f;
  float max_force = 0.0f;
  friend bool operator==(const ExplosiveEntry&, const ExplosiveEntry&) = default;
};

// The two maps of `read_projectile_templates`, projectiles first: the world tables keep them
// as `projectile_links` and `projectile_templates`.
struct ProjectileTemplateTables {
  EntityMap<ProjectileEntry> projectiles;
  EntityMap<ExplosiveEntry> explosives;
};

EntityMap<ExplosiveTemplate> read_explosive_templates(const assets::ComponentDb& db);
EntityMap<ProjectilePhysicsTemplate> read_projectile_physics_templates(
    const assets::ComponentDb& db);

ProjectileContext projectile_context(const assets::ComponentDb& db);
BlastTemplate read_blast(const ProjectileContext& ctx, std::uint32_t entity);
BlastTemplate read_combined_blast(const ProjectileContext& ctx, std::uint32_t entity);
ProjectileTemplate read_projectile_template(const ProjectileContext& ctx, std::uint32_t entity);

ProjectileTemplateTables read_projectile_templates(const assets::ComponentDb& db);

}  // namespace kq::engine
