#pragma once
// The weapons the player's character carries: what a weapon fires, the rounds she has for it,
// the template values the shot and launcher code read, and one explosive slot.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kq-alpha/weapons/leaves.hpp"
#include "kq-engine/templates/projectile_template.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::combat {

// What a weapon fires; each kind belongs to one carried slot.
enum class FireKind : std::uint8_t { Round = 0, Straight = 1, Lobbed = 2, Homing = 3 };

// 0 for rounds, 1 for rockets (straight or homing), 2 for lobbed grenades.
constexpr std::uint8_t slot_of(FireKind k) {
  switch (k) {
    case FireKind::Round: return 0;
    case FireKind::Lobbed: return 2;
    default: return 1;
  }
}

// Round counts add without wrapping: counts from saves may be anything.
constexpr std::uint32_t add_rounds(std::uint32_t a, std::uint32_t b) {
  return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b;
}

struct Rounds {
  std::uint32_t clip = 0;
  std::uint32_t stored = 0;
  friend bool operator==(const Rounds&, const Rounds&) = default;
};

// The muzzle and breech effects (effect template ids) and the sound key of a weapon's shot.
// An empty record has none of them.
struct MuzzleRecord {
  bool empty = true;
  std::optional<std::uint32_t> muzzle_effect;
  std::optional<std::uint32_t> breech_effect;
  std::optional<std::uint32_t> sound;
  friend bool operator==(const MuzzleRecord&, const MuzzleRecord&) = default;
};

// The template values the shot and launcher code read.
struct WeaponData {
  std::optional<engine::ProjectileTemplate> projectile;  // the ammunition
  std::optional<engine::HomingLock> lock;                // the lock-on: time and range
  bool homing_mark = false;                              // the template marks its rounds homing
  std::optional<std::uint32_t> sound;
  MuzzleRecord muzzle;
  std::optional<engine::AimAssist> aim_assist;
  float rate = 0;  // rounds a minute, as the template gives it
  friend bool operator==(const WeaponData&, const WeaponData&) = default;
};

struct HeroWeapon {
  std::optional<std::uint32_t> template_id;  // the weapon template it was built from
  std::optional<std::uint32_t> model;        // name hash of the model name
  WeaponData data;
  std::string name;
  std::string kind;     // "bullpup", "ak47", "rpg", "mgl" or "m4"
  float interval = 0;   // seconds between shots
  std::uint32_t clip_size = 0;
  std::uint32_t stored = 0;  // the most rounds it carries besides the clip
  float damage = 0;          // a round's damage without a projectile template
  std::uint32_t bullets = 1;  // 0 counts as 1
  bool semi_auto = false;
  FireKind fire_kind = FireKind::Round;
  friend bool operator==(const HeroWeapon&, const HeroWeapon&) = default;
};

// A mine's part of a thrown explosive: its own blast, how near a body sets it off, how long it
// arms and how long it lies.
struct MinePart {
  engine::BlastTemplate blast;
  float trigger_radius = 0;
  float arming = 0;
  float lifetime = 0;
  friend bool operator==(const MinePart&, const MinePart&) = default;
};

// One explosive slot: grenade, C4 or proximity mine.
struct ExplosiveSlot {
  std::uint32_t template_id = 0;
  std::string name;
  float pitch_offset = 0;  // degrees added to the aim pitch
  std::array<engine::ThrowPoint, 3> throw_curve{};  // speed by aim pitch
  bool sticks = false;
  std::optional<MinePart> mine;
  std::optional<float> fuse;
  engine::BlastTemplate blast;  // state 2: the default grenade blast
  friend bool operator==(const ExplosiveSlot&, const ExplosiveSlot&) = default;
};

}  // namespace kq::alpha::combat
