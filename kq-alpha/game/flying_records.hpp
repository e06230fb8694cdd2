#pragma once
// The records of the things that move by themselves, kept in the game between ticks: the
// aircraft flying over a target and the ordnance in flight, with what arrived and burst, and
// the player's grapple line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::game {

struct Flyover {
  bool passed = false;
  float flown_since_passing = 0;  // m
  std::uint32_t id = 0;           // the arrival's id
  engine::Vec3 position{0, 0, 0};
  engine::Vec3 heading{0, 0, 1};  // unit
  float speed = 0;                // m/s
  engine::Vec3 target{0, 0, 0};
  friend bool operator==(const Flyover&, const Flyover&) = default;
};

struct FlyoverArrival {
  std::uint32_t id = 0;
  engine::Vec3 target{0, 0, 0};
  friend bool operator==(const FlyoverArrival&, const FlyoverArrival&) = default;
};

// A round's kind tag: 0 and 1 carry a name and burst as plain rounds do.
inline constexpr std::uint32_t kRoundPlain = 2, kRoundProximity = 3, kRoundRangeLimited = 4;

struct Round {
  std::array<std::uint8_t, 8> owner{};  // copied into its impact
  std::uint32_t homing = 0;             // 1: it has a homing target
  std::array<float, 2> turn_limits{};   // the homing turn's cone and rate, degrees
  bool homing_active = false;
  engine::Vec3 homing_target{0, 0, 0};
  std::uint32_t fuse = 0;  // 1: it has a fuse
  float fuse_time = 0;     // s
  std::uint32_t kind = kRoundPlain;
  std::string name;    // kinds 0 and 1
  float distance = 0;  // the proximity radius (kind 3) or the range (kind 4), m
  std::uint32_t impact_key = 0;
  engine::Vec3 position{0, 0, 0};
  engine::Vec3 velocity{0, 0, 0};  // m/s
  float gravity_scale = 0;
  float distance_flown = 0;  // m
  float age = 0;             // s
  friend bool operator==(const Round&, const Round&) = default;
};

struct RoundImpact {
  std::array<std::uint8_t, 8> owner{};
  std::uint32_t impact_key = 0;
  engine::Vec3 point{0, 0, 0};
  friend bool operator==(const RoundImpact&, const RoundImpact&) = default;
};

struct FlyingObjects {
  bool first_impact_seen = false;  // never cleared by the step
  engine::Vec3 first_impact_point{0, 0, 0};
  std::vector<Flyover> flyovers;
  std::vector<Round> rounds;
  std::vector<FlyoverArrival> arrivals;  // taken by the world step
  std::vector<RoundImpact> impacts;      // taken by the world step
  std::uint32_t impact_count = 0;        // every impact ever recorded
};

inline constexpr std::uint32_t kGrappleIdle = 0, kGrappleHookFlying = 1, kGrappleReeling = 2;
// The record's two flags: the island's grappling tool is enabled (the world step takes it from
// the tool), and the line is allowed this tick (the tick sets it, game/grapple_line.hpp).
inline constexpr std::size_t kGrappleToolFlag = 0, kGrappleAllowedFlag = 1;

struct GrappleRecord {
  std::array<std::uint32_t, 2> leading{};  // the first is 0 in the idle form; left alone here
  std::uint32_t state = kGrappleIdle;
  std::uint32_t target = 0;  // the vehicle in play whose entrance is hooked
  // While the hook flies:
  float hook_reach = 0;  // m
  float hook_time = 0;   // s
  // While she is reeled in:
  float reel_time = 0;  // s
  engine::Vec3 reel_position{0, 0, 0};
  float arrive_distance = 3.0f;             // m
  float reach_limit = 65.0f;                // m; the aim test reads it
  float reel_speed = 10.0f;                 // m/s
  float hook_speed = 55.0f;                 // m/s
  float hook_time_limit = 10.0f;            // s
  std::array<std::uint8_t, 2> flags{1, 0};  // by kGrappleToolFlag and kGrappleAllowedFlag
  friend bool operator==(const GrappleRecord&, const GrappleRecord&) = default;
};

inline constexpr std::int32_t kGrappleNothing = -1, kGrappleHooked = 0, kGrappleMissed = 1,
                              kGrappleArrived = 2;

struct GrappleOutcome {
  std::int32_t code = kGrappleNothing;
  float time = 0;      // s: the hook time when hooked, the reel time on arrival
  float distance = 0;  // m from her hand to the entrance, when hooked
  friend bool operator==(const GrappleOutcome&, const GrappleOutcome&) = default;
};

}  // namespace kq::alpha::game
