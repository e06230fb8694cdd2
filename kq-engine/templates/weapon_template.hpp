#pragma once
// Weapons, thrown weapons and the weapon parts mounted on vehicles, read from one component
// database; and the compact table of the weapons that fire single shots.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/chunk_template.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/entity_map.hpp"
#include "kq-engine/templates/projectile_template.hpp"

namespace kq::engine {

struct HomingLock {
  float lock_on_time = 0.0f;
  float lock_on_max_distance = 0.0f;
  friend bool operator==(const HomingLock&, const HomingLock&) = default;
};

// How non-player characters use a weapon.
struct AiWeaponUse {
  std::array<float, 4> armor{};  // none, light, medium, heavy: the words as stored
  float min_fire_range = 0.0f;
  float fire_range = 0.0f;
  float fire_angle = 0.0f;  // the word as stored
  float burst_on = 0.0f;
  float burst_off = 0.0f;
  float burst_on_close = 0.0f;
  float burst_off_close = 0.0f;
  // Compared by bits: the armour words and the fire angle are taken as stored, NaN included.
  friend bool operator==(const AiWeaponUse& a, const AiWeaponUse& b);
};

struct AimAssist {
  float horizontal_close = 0.0f;  // cone half-angles in degrees
  float vertical_close = 0.0f;
  float horizontal_far = 0.0f;
  float vertical_far = 0.0f;
  std::uint32_t enabled = 0;  // the assist acts only when non-zero
  friend bool operator==(const AimAssist&, const AimAssist&) = default;
};

struct CameraModifier {
  float fov = 0.0f;
  float crouch_fov = 0.0f;
  float yaw_speed = 0.0f;
  float pitch_speed = 0.0f;
  float crouch_yaw_speed = 0.0f;
  float crouch_pitch_speed = 0.0f;
  friend bool operator==(const CameraModifier&, const CameraModifier&) = default;
};

struct ScopeZoom {
  float min_zoom = 0.0f;
  float max_zoom = 0.0f;
  friend bool operator==(const ScopeZoom&, const ScopeZoom&) = default;
};

struct WeaponUi {
  std::uint32_t texture = 0;
  std::uint32_t reticle_texture = 0;
  bool reticle_crosshair = false;
  friend bool operator==(const WeaponUi&, const WeaponUi&) = default;
};

struct WeaponTemplate {
  std::uint32_t entity = 0;
  std::string name;  // the object's name; empty when it has none
  std::optional<std::uint32_t> model;
  std::optional<std::uint32_t> equipment_class;
  ProjectileTemplate projectile;  // the ammunition named by "AmmoTemplate"
  bool automatic = false;
  float rate_of_fire = 60.0f;
  std::uint16_t clip_size = 1;  // the stored count's low 16 bits; the data relies on the cut
  std::uint8_t max_ammo_reserve = 0;  // low 8 bits
  std::uint8_t bullets_per_shot = 1;  // low 8 bits
  std::uint8_t rounds_per_reload = 0;  // low 8 bits
  std::optional<HomingLock> homing;
  std::optional<std::uint32_t> pickup_ammo;
  std::optional<std::uint32_t> sound_effect;
  std::optional<std::uint32_t> sound_set;
  std::optional<std::uint32_t> muzzle_flash;
  std::optional<std::uint32_t> shell_eject;
  std::optional<std::uint32_t> shell_eject_hardpoint;
  std::array<float, 7> scatter{};
  float spread = 0.0f;
  std::optional<AiWeaponUse> ai_use;
  std::optional<AimAssist> aim_assist;
  std::optional<CameraModifier> camera;
  std::optional<ScopeZoom> scope;
  std::optional<WeaponUi> ui;
  friend bool operator==(const WeaponTemplate&, const WeaponTemplate&) = default;
};

struct ThrowPoint {
  float pitch = 0.0f;  // degrees
  float speed = 0.0f;
  friend bool operator==(const ThrowPoint&, const ThrowPoint&) = default;
};

struct ThrownTemplate {
  std::uint32_t entity = 0;
  std::string name;
  std::optional<std::uint32_t> model;
  ProjectileTemplate projectile;
  std::optional<std::uint32_t> trigger_template;
  std::optional<ProjectileTemplate> response_projectile;
  float response_visibility = 0.0f;  // meaningful only with a response projectile
  std::uint8_t max_ammo_reserve = 0;
  std::array<ThrowPoint, 3> throw_curve{};
  float throw_angle = 0.0f;
  bool cook = false;
  friend bool operator==(const ThrownTemplate&, const ThrownTemplate&) = default;
};

struct ParentLink {
  std::uint32_t part = 0;
  std::uint32_t parent = 0;
  friend bool operator==(const ParentLink&, const ParentLink&) = default;
};

// One seat and the weapon parts its controller lists, in priority order.
struct PartGroup {
  std::uint32_t group = 0;
  std::vector<std::uint32_t> parts;
  friend bool operator==(const PartGroup&, const PartGroup&) = default;
};

// The weapon parts an entity (a vehicle) carries through its "PhysicalLink" rows.
struct VehiclePartRecord {
  std::vector<PartLink> part_links;  // never empty
  std::vector<ParentLink> parent_links;
  std::vector<PartGroup> groups;
  friend bool operator==(const VehiclePartRecord&, const VehiclePartRecord&) = default;
};

struct WeaponTemplates {
  EntityMap<WeaponTemplate> weapons;
  EntityMap<ThrownTemplate> thrown;
  EntityMap<VehiclePartRecord> links;
};

// The compact record of a weapon whose "FireType" is 0.
struct WeaponStats {
  std::uint32_t entity = 0;
  std::optional<std::uint32_t> model;
  std::optional<std::uint32_t> damage_key;  // present whenever the field is (0 included)
  std::optional<AiWeaponUse> ai_use;
  float rate_of_fire = 0.0f;
  std::uint16_t clip_size = 0;  // low 16 bits; 0 stays 0
  std::uint8_t max_ammo_reserve = 0;
  float damage = 0.0f;
  std::uint8_t bullets_per_shot = 1;
  friend bool operator==(const WeaponStats&, const WeaponStats&) = default;
};

WeaponTemplates read_weapon_templates(const assets::ComponentDb& db);
EntityMap<WeaponStats> read_weapon_projectile_templates(const assets::ComponentDb& db);
std::optional<AiWeaponUse> read_ai_weapon_use(const ClassView& weapon_hint, std::uint32_t entity);

}  // namespace kq::engine
