#pragma once
// The island's people as the game holds them: every person in play with its body, activity,
// combat manoeuvres, timers and flags, and the people part of the game with the templates,
// the scripts' standing orders, the placement bookkeeping, the factions and the random state
// every choice of the people step draws from.
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/npc/person_template.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::npc {

using Vec3 = engine::Vec3;
// A three-letter faction code: "Vza", "All", "Chi", "Gur", "Oil", "Pir" or "Pmc".
using FactionCode = std::string;

// Spawner ids carry this high byte; every other id is a layer object.
inline constexpr std::uint32_t kSpawnerIdByte = 0xF1;

// Where a person came from, for what a dead soldier leaves: no spawner, a placed record of the
// world, or the scripts' own people, who leave no soldier's drop.
inline constexpr std::uint32_t kNoSpawner = 0, kFromSpawner = 1, kNoSoldierDrop = 2;
inline constexpr std::uint32_t kNoObjectId = 0xffffffff;  // how logs name a person without one
// The people's random state at start (the golden ratio's bits).
inline constexpr std::uint64_t kPeopleSeed = 0x9E3779B97F4A7C15ull;

namespace activity {
struct AtPost {
  float yaw = 0;
  friend bool operator==(const AtPost&, const AtPost&) = default;
};
struct Patrol {
  std::uint32_t next = 0;
  std::int32_t step = 1;  // +1 or -1
  float pause = 0;
  std::vector<Vec3> points;
  friend bool operator==(const Patrol&, const Patrol&) = default;
};
struct Stroll {
  Vec3 home{0, 0, 0};
  Vec3 target{0, 0, 0};
  float pause = 0;
  friend bool operator==(const Stroll&, const Stroll&) = default;
};
struct ScriptPath {
  std::uint32_t next = 0;
  std::vector<Vec3> points;
  friend bool operator==(const ScriptPath&, const ScriptPath&) = default;
};
struct Follow {
  float near = 0;
  friend bool operator==(const Follow&, const Follow&) = default;
};
}  // namespace activity

using Activity = std::variant<activity::AtPost, activity::Patrol, activity::Stroll,
                              activity::ScriptPath, activity::Follow>;

// A point (or a direction) held for some seconds: a flight, a step, a cover, a detour.
struct TimedPoint {
  Vec3 point{0, 0, 0};
  float seconds = 0;
  friend bool operator==(const TimedPoint&, const TimedPoint&) = default;
};

// The water states of a person.
inline constexpr std::uint32_t kSwimmingNoShore = 0, kSwimmingToShore = 1, kOnFoot = 2;
// A person's knock-down states, which the missions read and set: upright, knocked down, getting
// up, being subdued (while the subdue clock runs), lying subdued, carried by her.
inline constexpr std::uint8_t kKnockUpright = 0, kKnockedDown = 1, kKnockGettingUp = 2,
                              kKnockSubduing = 3, kKnockSubdued = 4, kKnockCarried = 5;

struct PersonState {
  PersonBody body;
  std::optional<std::uint32_t> object_id;
  std::optional<std::uint32_t> layer_id;
  std::optional<std::uint32_t> damage_class;  // none: "Human"
  // AI tuning (speeds are factors of 7.2 m/s, sight of 80 m, hearing of 60 m).
  float advance_chance = 0.5f;
  float step_speed = 0.3f;
  float chase_speed = 0.6f;
  float cover_speed = 1.0f;
  float sight = 1.0f;
  float hearing = 1.0f;
  float vision_fov = 180.0f;  // degrees
  std::uint8_t no_grenade = 0;
  std::uint8_t no_fight = 0;
  std::uint8_t grenadier = 1;
  std::optional<Vec3> last_seen;
  std::optional<Vec3> grenade_at;
  std::optional<std::uint32_t> hand_bone;
  std::optional<std::uint32_t> grip_bone;
  std::optional<std::uint32_t> character;
  std::optional<Vec3> push;
  std::optional<WeaponUse> weapon_use;
  float accuracy = 0.5f;  // 0 to 1: how closely his shots follow his aim
  std::uint32_t water = kOnFoot;
  Vec3 shore{0, 0, 0};
  float swim_time = 0;
  float shore_timer = 0;
  Activity activity = activity::AtPost{};
  std::int32_t ambient_step = -1;
  float ambient_timer = 0;
  std::uint8_t knock_down = kKnockUpright;
  float subdue_clock = 0;  // seconds left of the subdue, in state kKnockSubduing
  SmarterAi smarter_ai;
  std::optional<FactionCode> faction;
  std::optional<TimedPoint> step;
  std::optional<TimedPoint> cover;
  std::optional<TimedPoint> detour;  // a direction
  std::optional<TimedPoint> flee;
  PersonAnims anims;
  std::optional<engine::WeaponTemplate> gun;
  std::vector<std::uint8_t> model_parts;  // one byte per node of the model, 1 = drawn
  Vec3 position{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  std::array<float, 2> capsule{0.35f, 1.8f};  // radius, height
  std::uint32_t template_index = 0;
  float yaw = 0;
  float hold_timer = 0;
  float health = 100;
  float max_health = 100;
  float countdown = 0;  // before a vehicle can hit the person again
  float shot_timer = 0;
  float unseen_time = 0;
  float look_timer = 0;
  float step_timer = 0;
  float grenade_timer = 0;
  std::uint32_t target_armor = 1;
  float detour_side = 0;
  std::uint32_t burst_left = 0;
  float since_shot = std::numeric_limits<float>::infinity();
  std::uint32_t seed = 0;
  float dead_time = 0;
  float spin = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  float stuck_time = 0;
  Vec3 hero_at{0, 0, 0};
  float busy = 0;
  std::uint8_t hostile = 0;
  std::uint8_t landed = 0;
  std::uint8_t provoked = 0;
  std::uint8_t destroy_sent = 0;
  std::uint8_t damaged = 0;
  std::uint8_t story = 0;
  std::uint8_t gun_shot = 0;
  std::uint8_t alive = 1;
  std::uint8_t fighting = 0;
  std::uint8_t shot = 0;
  std::uint8_t spotted = 0;
  std::uint8_t under_fire = 0;
  std::uint8_t far_despawn = 0;
  std::uint8_t just_died = 0;
  std::uint8_t route_end = 0;
  std::uint8_t sliding = 0;
  std::uint8_t arrived = 0;  // read and cleared once a tick by the missions
  // A soldier fights for a side; what he leaves when he dies follows the placed record (a
  // spawner of the world) he came from.
  std::uint8_t soldier = 0;
  std::uint32_t spawner_tag = kNoSpawner;
  std::uint32_t spawner_id = 0;  // the record's entity id, with kFromSpawner
};

// A script event the people step queues: "DamagePerson" or "DestroyPerson".
struct PersonEvent {
  std::optional<std::uint32_t> object_id;
  FactionCode faction;
  std::string_view name;
  Vec3 position{0, 0, 0};
  friend bool operator==(const PersonEvent&, const PersonEvent&) = default;
};

// A story template by its model key and name.
using StoryKey = std::pair<std::uint32_t, std::string>;

// Seconds summed over the hostile people near her, for the test runs' summary.
struct SoldierSeconds {
  float fighting = 0;
  float shooting = 0;
  float moving = 0;
  float still_in_sight = 0;
  float still_unseen = 0;
  float calm_in_sight = 0;
  friend bool operator==(const SoldierSeconds&, const SoldierSeconds&) = default;
};

// The people checks: seconds and counts of people that spin, aim behind them, stand in the
// sea or swim, and the scripts' runners. Each person is named in a kind's set once.
struct PeopleChecks {
  float spin_seconds = 0, behind_seconds = 0, sea_seconds = 0, swim_seconds = 0;
  std::set<std::uint32_t> spinning, aiming_behind, in_sea, swimming;
  std::set<std::uint32_t> runners, at_route_end, stuck;
};

struct PeopleState {
  std::vector<PersonTemplate> templates;
  std::vector<PersonState> people;  // in spawn order
  std::set<std::uint32_t> killed;
  std::optional<std::set<FactionCode>> hostile_factions;  // none: only "Vza"
  std::set<std::uint32_t> targets;
  std::set<StoryKey> story_requested;
  std::set<StoryKey> story_missing;
  std::vector<StoryKey> story_requests;
  std::map<std::uint32_t, Vec3> put_at;
  std::map<std::uint32_t, std::vector<Vec3>> script_paths;
  std::map<std::uint32_t, float> followers;
  std::set<std::uint32_t> riding;
  std::set<std::uint32_t> in_play;
  std::map<std::string, std::uint32_t> look_profiles;
  std::set<std::pair<std::uint32_t, std::vector<std::uint8_t>>> looks_seen;
  std::array<std::uint32_t, 2> look_random{0x7F4A7C15u, 0x9E3779B9u};  // low word first
  std::map<FactionCode, float> pursuits;                               // infinity: for good
  std::optional<std::set<std::uint32_t>> loaded_layers;          // none: every layer is loaded
  std::optional<std::map<std::uint32_t, float>> respawn_delays;  // built on first use
  std::map<std::uint32_t, float> respawn_timers;
  std::set<std::uint32_t> reported_layers;
  std::set<std::pair<std::uint32_t, std::uint32_t>> shown;  // (template, record) logged
  std::uint32_t placed_cap = 24;
  SmarterAi smarter_ai;
  std::uint32_t hero_armor = 1;
  std::array<std::uint32_t, 2> rng{static_cast<std::uint32_t>(kPeopleSeed),
                                   static_cast<std::uint32_t>(kPeopleSeed >> 32)};
  std::vector<PersonEvent> events;
  SoldierSeconds soldier_seconds;
  PeopleChecks checks;
};

}  // namespace kq::alpha::npc
