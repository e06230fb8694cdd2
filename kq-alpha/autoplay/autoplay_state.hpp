#pragma once
// The self-play driver's records: the goal of a tick, the state the mission run keeps between
// ticks, the contract's markers as the driver reads them, and what the driver asks of the
// game that the game's record does not hold (gates, spawners, the pickups' contents).
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/combat/pickups.hpp"
#include "kq-alpha/traffic/loose_pickup.hpp"
#include "kq-alpha/traffic/route_search.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::autoplay {

using engine::Vec3;

// One of the contract's objective markers, as the mission run hands them in each tick.
struct ObjectiveMarker {
  std::string kind;  // "objective", "radar", "verify", "destroy", "outpost" or another word
  std::string name;
  std::uint32_t guid = 0;
  Vec3 position{0, 0, 0};
  bool shown = false;
  friend bool operator==(const ObjectiveMarker&, const ObjectiveMarker&) = default;
};

namespace goal {
struct GoTo {
  std::uint32_t guid = 0;
  Vec3 target{0, 0, 0};
};
struct Shoot {
  std::size_t person = 0;
};
struct Destroy {
  std::uint32_t guid = 0;
  Vec3 target{0, 0, 0};
};
struct Board {
  std::size_t vehicle = 0;
};
struct OpenCrate {
  std::uint32_t crate = 0;
};
struct TakePickup {
  std::uint32_t crate = 0;
  std::uint32_t key = 0;
};
struct CallIn {
  std::string key;
};
}  // namespace goal

// The tag order is fixed: GoTo 0 … CallIn 6.
using AutoplayGoal = std::variant<goal::GoTo, goal::Shoot, goal::Destroy, goal::Board, goal::OpenCrate,
                                  goal::TakePickup, goal::CallIn>;

// Equal tags with the same first datum (both data for a pickup, the key for a call-in).
bool same_goal(const AutoplayGoal& a, const AutoplayGoal& b);

struct Progress {
  Vec3 position{0, 0, 0};
  float time = 0;
};

struct PlannedWay {
  traffic::Route route;
  Vec3 goal{0, 0, 0};
  float planned_at = 0;
  bool driving = false;
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct AutoplayState {
  std::optional<Progress> progress;
  bool arrived = false;
  float arrived_at = 0;
  std::optional<std::pair<std::uint32_t, float>> arrived_at_marker;
  std::optional<std::pair<std::size_t, Vec3>> shooting_spot;
  std::optional<std::pair<std::uint32_t, Vec3>> throwing_spot;
  std::optional<float> c4_placed;
  std::optional<std::pair<std::size_t, float>> boarding;
  bool jumping = false;
  float jump_side = 0;
  float jump_time_left = 0;
  bool reversing = false;
  float reverse_steer = 0;
  float reverse_time_left = 0;
  std::optional<std::size_t> last_vehicle;
  std::optional<std::pair<std::uint32_t, float>> crate_in_hand;
  struct PickupInHand {
    std::uint32_t crate = 0;
    std::uint32_t key = 0;
    float since = 0;
  };
  std::optional<PickupInHand> pickup_in_hand;
  std::optional<float> pda_open_since;
  std::optional<float> pda_awaited_since;
  std::optional<float> last_call_in;
  std::optional<AutoplayGoal> goal;
  std::vector<Vec3> watched_points;
  std::string goal_label;
  std::vector<Vec3> spots_tried;
  std::vector<std::size_t> vehicles_given_up;
  std::vector<std::size_t> vehicles_used;
  std::vector<std::pair<Vec3, Vec3>> hops;
  std::vector<std::string> objective_texts;
  std::vector<std::uint32_t> crates_left_shut;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pickups_left;
  std::optional<PlannedWay> way;
  std::string last_support_state;
  float clock = 0;
  float closest = kInfinity;
  float closest_at = 0;
  float aimed = 0;
  float no_clear_shot = 0;
  float last_context_take = 0;
  float in_range = 0;
  float jump_side_last = 0;
  float stall_time = 0;
  float use_wait = 0;
  float last_way_log = 0;
  float next_report = 0;
  float pda_wait = 0;
  float left_behind = 0;
  bool leaving_vehicle = false;
  bool toggle = false;
  // Whether "the {} not reached in {} s: left" was said for the boarding record's vehicle, so
  // that a vehicle chosen again after it was given up is not reported every tick.
  bool boarding_left_logged = false;
};

// What the driver asks of the game beyond its record: the mission's gates and population
// spawners by guid, and the pickups' contents with the missions' weapon tests.
class AutoplayWorld {
 public:
  virtual ~AutoplayWorld() = default;
  virtual bool is_gate(std::uint32_t guid) const = 0;
  virtual bool is_population_spawner(std::uint32_t guid) const = 0;
  virtual combat::PickupContents pickup_contents(const traffic::LoosePickup& pickup) const = 0;
  virtual bool slot_matches(std::uint32_t pickup, std::uint32_t weapon, std::optional<std::uint32_t> ammo) const = 0;
  // 0 nothing to offer, 1 her weapon (ammunition is taken), 2 another weapon.
  virtual std::uint8_t classify_weapon_pickup(const traffic::LoosePickup& pickup) const = 0;
};

// The tick's inputs from the mission run.
struct AutoplayInputs {
  std::vector<ObjectiveMarker> markers;
  std::vector<std::string> objective_texts;
  std::vector<std::string> awaited_events;
};

}  // namespace kq::alpha::autoplay
