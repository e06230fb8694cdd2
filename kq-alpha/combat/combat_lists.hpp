#pragma once
// The entries of the lists the combat step fills and other phases drain: running visuals,
// particle requests, sound requests, world hits, projectiles, delayed blasts, flares, fires
// and the hit markers the HUD shows.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/stream/hit_target.hpp"
#include "kq-engine/templates/projectile_template.hpp"

namespace kq::alpha::combat {

using Vec3 = engine::Vec3;

// The kinds of a running visual.
enum class EffectKind : std::uint32_t {
  Tracer = 0,
  MuzzleFlash = 1,
  Smoke = 2,
  FireLight = 3,
  RisingSmoke = 4,
  Spray = 5,  // thrown up beside a fast boat's hull
  Foam = 6,   // left at its stern
};

// A running visual. A tracer runs from `point` to `end`; a muzzle flash sits at `point` facing
// `end` (a unit direction) with `size`; spray rises from `point` by the displacement `end`
// with `size`; the others are a point and a size.
struct TimedEffect {
  EffectKind kind = EffectKind::Smoke;
  Vec3 point{0, 0, 0};
  Vec3 end{0, 0, 0};
  float size = 0;
  float left = 0;    // seconds
  float length = 0;  // seconds it was queued for
  friend bool operator==(const TimedEffect&, const TimedEffect&) = default;
};

// An effect named by its template id rather than a text.
struct EffectId {
  std::uint32_t id = 0;
  friend bool operator==(const EffectId&, const EffectId&) = default;
};
// One of the effects phase's own emitters, given by number, with its parameter.
struct BuiltinEffect {
  std::uint32_t number = 0;
  std::uint32_t parameter = 0;
  friend bool operator==(const BuiltinEffect&, const BuiltinEffect&) = default;
};
using EffectRef = std::variant<std::string, EffectId, BuiltinEffect>;

// The two words that name a keyed emitter from tick to tick.
struct CueKey {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  friend bool operator==(const CueKey&, const CueKey&) = default;
};

// A particle request: a one-shot effect (no key) or a keyed emitter.
struct EffectCue {
  std::optional<CueKey> key;
  EffectRef effect;
  Vec3 position{0, 0, 0};
  friend bool operator==(const EffectCue&, const EffectCue&) = default;
};

// The sound requests of a tick, by tag: shots (0 or 1), rocket launches (2), grenade launches
// (3), explosions (4), tank shots (5), reloads (6), pickups (7), large explosions (8), collapses
// (9) and breaks (10).
namespace sound {
struct Shot {
  std::optional<std::uint32_t> set;  // the tag is 1 with a sound set
  Vec3 position{0, 0, 0};
  std::uint32_t shooter = 0;  // the soldier number; 0 for no soldier
  std::uint8_t npc = 0;
  friend bool operator==(const Shot&, const Shot&) = default;
};
struct Keyed {
  std::uint32_t tag = 2;
  std::optional<std::uint32_t> set;
  Vec3 position{0, 0, 0};
  friend bool operator==(const Keyed&, const Keyed&) = default;
};
struct At {
  std::uint32_t tag = 4;
  Vec3 position{0, 0, 0};
  friend bool operator==(const At&, const At&) = default;
};
struct Break {
  Vec3 position{0, 0, 0};
  std::uint32_t cue = 0;
  friend bool operator==(const Break&, const Break&) = default;
};
inline constexpr std::uint32_t kRocketLaunch = 2, kGrenadeLaunch = 3, kExplosion = 4, kTankShot = 5,
                               kReload = 6, kPickup = 7, kLargeExplosion = 8, kCollapse = 9, kBreak = 10;
}  // namespace sound
struct FrameSoundEvent {
  std::variant<sound::Shot, sound::Keyed, sound::At, sound::Break> v;
  std::uint32_t tag() const;
  friend bool operator==(const FrameSoundEvent&, const FrameSoundEvent&) = default;
};
FrameSoundEvent keyed_sound(std::uint32_t tag, std::optional<std::uint32_t> set, const Vec3& position);
FrameSoundEvent sound_at(std::uint32_t tag, const Vec3& position);

// A hit of the tick for the world's destruction phase.
struct WorldHit {
  std::optional<engine::HitTarget> target;  // none when the ray hit nothing it knows
  Vec3 point{0, 0, 0};
  float force = 0;
  float damage = 0;
  std::uint32_t damage_class = 0;  // a name hash
  friend bool operator==(const WorldHit&, const WorldHit&) = default;
};

// Blast data travels as the templates' record; state 2 means the default grenade blast.
using Blast = engine::BlastTemplate;
inline Blast default_blast() { return Blast{}; }
inline bool is_default_blast(const Blast& b) { return b.state == engine::kNoBlast; }

namespace projectile {
struct Rocket {
  std::uint32_t from_vehicle = 0;  // 1: a vehicle fired it
  std::uint32_t shooter_vehicle = 0;
  bool homing = false;
  std::uint32_t target_vehicle = 0;
  float turn_rate = 0;  // radians a second
  std::optional<std::uint32_t> damage_class;
  Blast blast;
  Vec3 position{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  float travelled = 0;
  bool streak = false;
  friend bool operator==(const Rocket&, const Rocket&) = default;
};
struct Grenade {
  Blast blast;
  Vec3 position{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  float fuse = 0;
  friend bool operator==(const Grenade&, const Grenade&) = default;
};
struct Shell {
  Blast blast;
  Vec3 position{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  float travelled = 0;
  friend bool operator==(const Shell&, const Shell&) = default;
};
struct Placed {
  std::uint32_t slot = 0;  // the explosive slot it came from, and its template
  std::uint32_t slot_template = 0;
  Blast blast;
  std::optional<Blast> mine;  // none for a charge that is not a mine
  float mine_limit = 0;
  float trigger_radius = 0;
  float mine_life = 0;
  Vec3 position{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  float fuse = 0;  // infinity: only the detonator sets it off
  bool landed = false;
  friend bool operator==(const Placed&, const Placed&) = default;
};
}  // namespace projectile
using Projectile = std::variant<projectile::Rocket, projectile::Grenade, projectile::Shell, projectile::Placed>;

// One explosion of the tick's impact list.
struct Impact {
  Blast blast;
  Vec3 point{0, 0, 0};
  std::optional<std::uint32_t> damage_class;  // a rocket's class
  friend bool operator==(const Impact&, const Impact&) = default;
};

struct DelayedBlast {
  Vec3 point{0, 0, 0};
  float left = 0;
  friend bool operator==(const DelayedBlast&, const DelayedBlast&) = default;
};

struct Flare {
  std::uint32_t kind = 0;
  Vec3 position{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  float age = 0;
  std::uint8_t flag = 0;
  friend bool operator==(const Flare&, const Flare&) = default;
};

struct GroundFire {
  Vec3 point{0, 0, 0};
  float size = 0;
  float time_left = 0;
  float emit_timer = 0;
  friend bool operator==(const GroundFire&, const GroundFire&) = default;
};

struct LargeFire {
  Vec3 point{0, 0, 0};
  float time_left = 0;
  float emit_timer = 0;
  friend bool operator==(const LargeFire&, const LargeFire&) = default;
};

struct WreckSmoke {
  std::uint32_t vehicle = 0;  // index in the vehicles in play
  float smoke_timer = 0;
  friend bool operator==(const WreckSmoke&, const WreckSmoke&) = default;
};

struct HitMarker {
  float amount = 0;
  std::optional<Vec3> source;
  friend bool operator==(const HitMarker&, const HitMarker&) = default;
};
inline constexpr std::size_t kMaxHitMarkers = 16;

// Her latest rocket, kept for the view.
struct LastLaunch {
  Vec3 muzzle{0, 0, 0};
  Vec3 aim_point{0, 0, 0};
  friend bool operator==(const LastLaunch&, const LastLaunch&) = default;
};

}  // namespace kq::alpha::combat
