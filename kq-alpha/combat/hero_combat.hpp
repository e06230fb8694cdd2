#pragma once
// The combat record of the player's character: her weapons and rounds, explosives, cooldowns,
// the rifle's spread, the manned gun, health with regeneration and the down timer, the random
// state the rifle, the people's fire and the airstrike share, her tallies, and the lists the
// combat step fills for later phases. Also the tick's combat controls.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "kq-alpha/combat/combat_lists.hpp"
#include "kq-alpha/traffic/combat_tally.hpp"
#include "kq-alpha/weapons/hero_weapon.hpp"
#include "kq-core/random.hpp"
#include "kq-engine/audio/streams.hpp"
#include "kq-engine/templates/modifier_table.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::combat {

inline constexpr std::uint8_t kNoSecond = 255;  // no second weapon
inline constexpr std::uint8_t kNoBash = 2;       // no bash follow-up pending
inline constexpr std::uint32_t kRngLow = 0x4F6CDD1Du, kRngHigh = 0x2545F491u;

// The tick's combat controls: the first twelve fields of the controls record, in order.
struct CombatInput {
  std::uint8_t fire = 0;
  std::uint8_t reload = 0;
  std::uint8_t aim = 0;
  std::uint8_t throw_ = 0;
  std::uint8_t melee = 0;
  std::uint8_t explosive = 0;
  std::uint8_t detonate = 0;
  std::uint8_t seat = 0;
  std::uint8_t support = 0;
  std::uint8_t support_down = 0;
  std::uint8_t pda = 0;
  std::uint8_t weapon_slot = 255;
  friend bool operator==(const CombatInput&, const CombatInput&) = default;
};

// What blasts and large bullets multiply their damage to her by.
struct HeroDamage {
  float explosion = 0.2f;
  float explosion_large = 0.5f;
  float bullet_large = 0.4f;
  friend bool operator==(const HeroDamage&, const HeroDamage&) = default;
};

// The emplaced gun she mans: its template, where it turns and how far.
struct MannedGun {
  engine::WeaponTemplate gun;
  MuzzleRecord muzzle;
  Vec3 pivot{0, 0, 0};
  float muzzle_height = 0;
  float base_yaw = 0;
  float yaw_min = 0, yaw_max = 0, pitch_min = 0, pitch_max = 0;  // radians
  std::uint32_t gun_ammo = 0;
  friend bool operator==(const MannedGun&, const MannedGun&) = default;
};

struct LockOn {
  std::uint32_t vehicle = 0;  // the vehicle id in the physics world
  float progress = 0;         // seconds
  friend bool operator==(const LockOn&, const LockOn&) = default;
};

// Counts the test reports read beside the one-line tally.
struct ShotTallies {
  std::uint32_t impacts_known = 0, impacts_unknown = 0;
  std::map<std::string, std::uint32_t> impacts_by_effect;
  std::uint32_t muzzle_effects = 0, breech_effects = 0, muzzle_flashes = 0;
  std::map<std::pair<std::uint32_t, bool>, std::uint32_t> shots;  // (sound key, by a soldier)
  std::map<std::uint32_t, std::set<std::uint32_t>> soldiers_by_sound;
};

struct HeroCombat {
  // The pending throw.
  bool throw_pending = false;
  float throw_delay = 0;
  // Weapons: the one in use (0 the rifle, else the second weapon's slot) and the second
  // weapon's slot (kNoSecond for none).
  std::uint8_t weapon = 0;
  std::uint8_t second_slot = 1;
  HeroWeapon held;    // the rifle in her hands
  HeroWeapon second;  // valid while second_slot is not kNoSecond
  std::array<HeroWeapon, 3> carried;
  bool own_rifle = true;
  // The rifle.
  float spread_min = 0, spread_max = 0, spread_per_shot = 0;  // degrees
  float bloom = 0;
  float since_shot = 0;
  Rounds rifle_rounds;
  bool reloading = false;
  float reload_left = 0;
  bool designator_busy = false;
  std::optional<Rounds> launcher_rounds;
  Xorshift64 rng = *Xorshift64::from_words(kRngLow, kRngHigh);
  std::optional<LockOn> lock;
  std::optional<MannedGun> manned;
  // Explosives: grenade, C4, proximity mine.
  std::array<std::optional<ExplosiveSlot>, 3> explosives;
  std::uint32_t slot = 0;
  std::uint32_t grenades = 0, c4 = 0, mines = 0;
  bool detonator = false;  // the detonator is in her hand
  // The mission scripts set her weapons or explosives: a change of hero keeps what they set
  // rather than deriving her explosives again. A loaded save keeps the flag as it was.
  bool loadout_set = false;
  bool free_flare = false;
  bool throw_is_flare = false;
  // Vehicle guns.
  std::uint32_t vehicle_gun_group = 0;
  std::uint32_t vehicle_gun = 0;  // 0 the main gun, 1 the machine gun
  // Cooldowns: the on-foot weapon and the seat's first gun; the seat's second gun.
  std::array<float, 2> cooldown{0, 0};
  float bomb_cooldown = 0;
  float aim_hold = 0;
  // Health.
  float health = 100, health_max = 100;
  float respawn_left = 0;  // above 0 while she is down
  float since_damage = 0;
  bool regen_off = false;
  bool respawned = false;
  bool invincible = false;
  bool health_clamp = false;  // the scripts keep her above 1
  HeroDamage damage_scales;
  std::optional<engine::ModifierTable> modifiers;
  bool fire_was_held = false;
  std::uint8_t bash_kind = kNoBash;
  float bash_delay = 0;
  // Counters for the reports.
  std::uint32_t rifle_shots = 0, launches = 0, throws = 0, bombs = 0, vehicle_shots = 0;
  float damage_taken = 0;
  std::uint32_t hits_taken = 0;
  std::uint32_t deaths = 0;
  float blast_damage = 0;
  std::uint32_t people_hits = 0;
  traffic::CombatTally tally;
  ShotTallies shot_tallies;
  std::uint32_t explosions = 0;
  std::optional<Vec3> last_explosion;
  std::optional<LastLaunch> last_launch;
  // Running her over.
  float run_over_cooldown = 0;
  std::uint32_t run_over_count = 0;
  float run_over_damage = 0;
  std::vector<HitMarker> hit_markers;
  // Weapon scatter in degrees by weapon key, and muzzle records by launcher key.
  std::map<std::uint32_t, float> scatter;
  std::map<std::uint32_t, MuzzleRecord> muzzle_records;
  // Vehicle body pairs in contact during the previous step (smaller id first).
  std::set<std::pair<std::uint32_t, std::uint32_t>> contact_pairs;
  float damage_smoke_timer = 0;
  // The lists.
  std::vector<TimedEffect> effects;
  std::vector<EffectCue> cues;
  std::vector<FrameSoundEvent> sounds;
  std::vector<WorldHit> world_hits;
  std::vector<engine::VoiceReaction> game_events;
  std::vector<WreckSmoke> wrecks;
  std::vector<Projectile> projectiles;
  std::vector<DelayedBlast> delayed_blasts;
  std::vector<Flare> flares;
  std::vector<GroundFire> fires;
  std::vector<LargeFire> large_fires;
  // The blasts' centres: the world's hits take them at the next on-foot step; the missions
  // are told of each in the tick it went off (`blasts_made`), so that a strike's landing and
  // its blast reach them together.
  std::vector<Vec3> blast_points;
  std::vector<Vec3> blasts_made;
};

// The record with the defaults of a new game: the carbine in her hands, the rocket launcher
// as her second weapon, nine grenades, full health.
HeroCombat new_combat_state();

}  // namespace kq::alpha::combat
