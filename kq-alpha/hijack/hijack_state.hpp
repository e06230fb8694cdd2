#pragma once
// The hijack module's one record, kept beside the game for the whole run: the hijack in
// progress with its crewman, the hijack scripts' slot and clock, the hijack table, the
// entrance in reach, and the caches of seats, clips and riders (a key's first answer, present
// or absent, is final for the run).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/figure/figure.hpp"
#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-alpha/loading/vehicle_anim_groups.hpp"
#include "kq-assets/model/model_node.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/templates/vehicle_seat.hpp"
#include "kq-game/host/script_host.hpp"

namespace kq::alpha::hijack {

using engine::Vec3;

// How a person sits in a seat: the seat's InVehicle Idle clip, the seat point in the
// vehicle's frame, and whether the figure is drawn there (not under a closed driver hatch).
struct SeatPose {
  std::uint32_t clip = 0;
  Vec3 point{0, 0, 0};
  bool drawn = true;
  friend bool operator==(const SeatPose&, const SeatPose&) = default;
};

// The vehicle tables that arrive with the hijack scripts: the vehicle animation tables, each
// template's animation set and seat links by lower-cased name, and each model's part states.
using HijackAnimData = scene::VehicleAnimGroups;

// The vehicle classes that can be hijacked, by the model key their vehicles carry.
struct HijackRow {
  std::string class_name;
  std::vector<engine::VehicleEntrance> entrances;  // in data order
  friend bool operator==(const HijackRow&, const HijackRow&) = default;
};
using HijackTable = std::map<std::uint32_t, HijackRow>;

// The entrance in reach of the character.
struct EntranceInReach {
  engine::VehicleEntrance entrance;
  std::string vehicle_name;  // the table row's class name
  std::string crew_name;
  std::uint32_t vehicle = 0;  // index among the vehicles in play
  Vec3 point{0, 0, 0};        // world
};

enum class HijackStage : std::uint8_t { Zero, One };
enum class Shown : std::uint8_t { Hidden, Shown };

// Six counters of this tick's vehicle riders: seats wanted, riders placed, and the seats left
// out for want of a seat pose, a person template or a clip that binds, or because the seat
// pose hides its rider.
struct RiderTally {
  std::uint32_t seats = 0;
  std::uint32_t drawn = 0;
  std::uint32_t no_seat = 0;
  std::uint32_t no_kind = 0;
  std::uint32_t no_clip = 0;
  std::uint32_t hidden = 0;
  friend bool operator==(const RiderTally&, const RiderTally&) = default;
};
// "RiderTally { seats: 3, drawn: 2, ... }".
void debug_fmt(DebugFormatter& f, const RiderTally& t);

struct RiderKey {
  std::string model_name;  // lower case
  std::uint32_t model_key = 0;
  std::uint32_t seat = 0;
  friend auto operator<=>(const RiderKey&, const RiderKey&) = default;
};

// Where a prop rider sits this tick, for the mission scripts.
struct PropRiderPose {
  std::uint32_t occupant = 0;
  Vec3 position{0, 0, 0};
  float yaw = 0;  // radians
  friend bool operator==(const PropRiderPose&, const PropRiderPose&) = default;
};

// The tables that seat riders on props: each prop template's animation set and seat links,
// by its lower-cased name.
struct PropSeatTables {
  std::map<std::string, engine::VehicleAnimationRecord> animation_sets;
  std::map<std::string, std::vector<engine::SeatLinkEntry>> seat_links;
};

// The hijack scripts' slot: waiting on the loader thread, running, or gone for the run.
// The loader thread's one message: the hijack scripts' objects with the vehicle tables, or
// why they could not be read.
using HijackDataMessage =
    std::expected<scene::IslandArchive<scene::VehicleAnimGroups>, std::string>;
struct ScriptsLoading {
  Receiver<HijackDataMessage> rx;
};
// Each vehicle model's hidden parts by its lower-cased name: (node name hash, part state hash)
// pairs.
using HiddenPartMap = std::map<std::string, std::vector<std::pair<std::uint32_t, std::uint32_t>>>;

struct ScriptsRunning {
  std::unique_ptr<::kq::game::ScriptHost> host;
  HijackAnimData data;
  PropSeatTables props;
  HiddenPartMap hidden_parts;
};
struct ScriptsGone {};
using HijackScripts = std::variant<ScriptsLoading, ScriptsRunning, ScriptsGone>;

// A vehicle model's node table (local matrix, name hash and parent link per node, in node
// order), as its node records hold it.
using VehicleSkeleton = std::vector<assets::ModelNode>;

struct HijackState {
  std::optional<HijackStage> stage;
  std::uint32_t hero_clip = 0;
  std::optional<float> lift;
  std::optional<std::uint32_t> lift_clip;
  std::optional<float> hatch_height;  // the hatch's pivot height in the vehicle's model
  std::optional<Vec3> hatch_point;
  std::optional<std::uint32_t> hijackee_clip;
  std::optional<Vec3> crew_offset;  // known once measured
  std::optional<float> loop_lift;
  std::optional<scene::Figure> crewman;
  std::vector<std::uint8_t> crewman_model;  // his built look: one byte a node, 1 = drawn
  std::uint32_t crewman_template = 0;
  bool crewman_shown = false;
  double started_at = 0;
  // The vehicle's animation group: the two keys of its animation set, when it has one.
  std::optional<engine::VehicleAnimationRecord> anim_group;
  std::optional<assets::Mat4> pistol_parent;
  std::vector<std::pair<std::uint32_t, double>> ready_timers;  // (guid, due time)
  std::vector<std::uint32_t> held_controls;
  std::string crew_name;
  std::vector<float> lift_samples;
  std::shared_ptr<const engine::DecodedClip> vehicle_clip;
  std::optional<VehicleSkeleton> vehicle_skeleton;
  // The hijacked vehicle's nodes as its hijack clip poses them (model space): what its draw
  // puts over its rest pose; emptied when the hijack ends.
  std::vector<std::pair<std::uint32_t, engine::Mat4>> vehicle_pose;
  std::uint32_t pending_clip = 0;
  std::optional<bool> pending_looped;  // none: nothing pending
  float pending_wait = 0;
  std::uint32_t vehicle = 0;
  std::uint32_t hero_guid = 0;
  Vec3 camera_target{0, 0, 0};
  std::uint32_t crewman_guid = 0;
  bool stick_flicked = false;
  std::optional<Shown> hero_shown;

  // The caches, never emptied during the run.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::optional<Vec3>> hardpoint_cache;
  std::map<std::pair<std::uint32_t, std::string>, std::optional<SeatPose>> hero_seat_cache;
  std::map<std::pair<std::uint32_t, std::string>, bool> seat_overrides;
  std::set<std::pair<std::uint32_t, std::uint32_t>> parts_done;  // (vehicle index, model key)
  // The riders' caches: seat poses by seat, clips by name hash (null: it did not load), the
  // (clip, template) pairs that did not bind, and the riders' built looks.
  std::map<RiderKey, std::optional<SeatPose>> rider_seats;
  std::map<std::uint32_t, std::shared_ptr<const engine::DecodedClip>> clips;
  std::set<std::pair<std::uint32_t, std::uint32_t>> failed_binds;
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>>
      rider_models;  // (vehicle index, model key, seat hash)
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::optional<SeatPose>>
      prop_seats;  // (prop model key, prop entity id, seat hash)
  std::map<std::uint32_t, std::vector<std::uint8_t>> prop_rider_models;  // by occupant id
  RiderTally tally;
  RiderTally logged_tally;

  HijackScripts script_host = ScriptsGone{};

  HijackTable hijack_table;
  std::optional<EntranceInReach> entrance;
  std::optional<std::string> fallback_crew;
  float script_clock = 0;
};

}  // namespace kq::alpha::hijack
