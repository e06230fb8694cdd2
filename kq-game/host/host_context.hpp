#pragma once
// The script host's own state that its natives read and write: the cached object table by
// guid, the request queue, the printed lines and the flags and lists the host core uses.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kq-game/host/ledger.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/mission/mission_host_state.hpp"
#include "kq-game/mission/music_state.hpp"
#include "kq-game/host/object_record.hpp"
#include "kq-game/host/script_request.hpp"
#include "kq-game/shop/hud_record.hpp"

namespace kq::game {

// A layer callback kept until the game reports the layer operation done.
struct PendingLayerCall {
  std::string name;  // lower-case
  std::uint8_t op = 0;
  LuaRef callback;
  std::vector<LuaRef> args;
};

// A Lua function with an optional argument, queued by a native for the next host step.
struct QueuedCall {
  LuaRef function;
  LuaRef argument;
};

struct GoalCallback {
  LuaRef function;
  std::uint32_t guid = 0;
  LuaRef argument;
};

// A drop-zone test of `Ai.TestDropZone`, answered by the next host update.
struct DropZoneTest {
  LuaRef function;
  Position at{};
};

// A strike's completion callback with its optional data table, by the strike's guid.
struct StrikeCallback {
  LuaRef function;
  LuaRef data;
  std::uint32_t guid = 0;
};

// A voice line from its cue until it ends or is cancelled.
struct VoiceLine {
  bool started = false;
  std::optional<double> length;  // seconds, once the game reports it
  LuaRef callback;
  std::optional<std::uint32_t> speaker;
  std::string cue;
  std::uint32_t id = 0;
  double start = 0;  // the host clock when it started
};

// What the eye of the player's view sees: a cone along `forward` (any length) with the full
// opening angle `fov`, widened across by `aspect`, out to `range`.
struct PlayerView {
  Position eye{};
  Position forward{};
  float fov = 0;
  float aspect = 1;
  float range = 0;
};

// The one pursuit the factions put on the player.
struct PursuitState {
  std::int64_t level = 0;
  std::optional<std::uint32_t> faction;
  std::optional<std::pair<float, float>> level_times;  // levels 1 and 2, level 3
};

// A text the game offers as an action near its object.
struct ContextActionOffer {
  std::string text;
  float radius = 2.0f;
};

struct ButtonPress {
  double time = 0;
  std::string button;
};
struct ContextActionNote {
  double time = 0;
  std::uint32_t guid = 0;
};
struct StateTransition {
  double time = 0;
  std::string from;
  std::uint32_t guid = 0;
  std::string to;
};
struct AnimationEventNote {
  double time = 0;
  std::uint32_t guid = 0;
  std::string name;
};

// The player natives' own values: switches, cash, costume and the fuel capacity.
struct PlayerSettings {
  bool cinematic = false;
  bool health_clamp = false;
  bool survival = false;
  bool grapple = false;
  bool vehicle_disguise = false;  // the scripts' switch; `HostContext::vehicle_disguise` is the game's state
  float cash = 0;
  float profile_costume = 0;
  std::optional<float> fuel_capacity;  // none reads as 100
};

// The hijack under way, from `Vehicle.HijackStart` until it completes or its abort is done.
struct ActiveHijack {
  std::uint32_t hero = 0;
  std::uint32_t driver = 0;
  std::uint32_t vehicle = 0;
};

// First guid of the objects the host makes; one counter serves spawns, weapon instances,
// designators and layer members, taken and then incremented, so no guid is handed out twice.
inline constexpr std::uint32_t kFirstSpawnGuid = 0x40000001;
inline constexpr std::uint32_t kFirstVirtualGuid = 0x30000000;

// An object the scripts spawned, as they asked for it.
struct HostSpawn {
  std::uint32_t guid = 0;
  std::string what;  // its template
  Position position{};
  float yaw = 0;
  friend bool operator==(const HostSpawn&, const HostSpawn&) = default;
};

struct HostContext {
  // The state's handle, for the Lua values natives keep (never keeps the state alive).
  std::shared_ptr<LuaAnchor> anchor;
  std::map<std::uint32_t, ObjectRecord> objects;
  std::map<std::string, std::uint32_t> names;  // the named guids: lower-case layer name -> guid
  // Landing zones: group (1 or 2) -> number -> guid.
  std::map<std::int64_t, std::map<std::int64_t, std::uint32_t>> landing_zones;
  std::map<std::uint32_t, std::set<std::string>> classes;
  std::map<std::uint32_t, double> held;  // control -> time since held
  std::vector<std::pair<double, std::uint32_t>> pad_queue;  // the input log: (time, control)
  std::vector<ScriptRequest> requests;
  std::vector<std::string> prints;  // the notes, printed in the frame log
  std::string game_state;
  std::set<std::string> loaded_layers;
  std::vector<std::uint32_t> boundaries;
  // The line regions: guid -> points (a, b) in the region object's own frame.
  std::map<std::uint32_t, std::vector<std::pair<float, float>>> boundary_polygons;
  std::optional<std::string> saved;
  LuaRef boundary_callback;
  bool out_of_area = false;

  // From the mission data.
  std::uint32_t region_shapes = 0;
  std::vector<std::string> strings;
  std::map<std::string, std::uint32_t> second_names;

  std::optional<std::uint32_t> player_character;
  std::optional<PlayerView> player_view;
  std::set<std::uint32_t> not_visible;
  std::map<std::uint32_t, std::pair<bool, std::uint32_t>> winch;  // cargo -> (winched, carrier)
  std::map<std::uint32_t, bool> action_complete;  // the mark kept with a human action
  std::map<std::uint32_t, std::string> human_actions;
  std::vector<ButtonPress> button_presses;
  std::vector<ContextActionNote> context_actions;
  std::vector<StateTransition> state_transitions;
  std::vector<AnimationEventNote> animation_events;

  // The object table's bookkeeping.
  std::uint32_t spawn_counter = 0;
  // What the scripts removed and spawned, kept until the game takes them each tick: the
  // removed objects leave the island's placed objects and the people in play, the spawns near
  // her come into play among the people.
  std::vector<std::uint32_t> removed_objects;
  std::vector<HostSpawn> story_spawns;
  std::vector<std::uint32_t> awake_exempt;  // this frame's objects the awake update skips
  std::map<std::string, std::uint32_t> virtual_objects;  // lower-case name -> guid
  std::map<std::uint32_t, Position> second_positions;    // objects outside the table
  std::map<std::string, std::string> drivers;            // lower-case template -> driver template
  std::map<std::string, std::vector<std::string>> crews;  // lower-case template -> crew templates
  // Weapons: classes and reserve maxima by lower-case name, and the gun names.
  std::map<std::string, std::vector<std::uint32_t>> weapon_classes;
  std::set<std::string> gun_names;
  std::map<std::string, std::uint32_t> reserve_max;

  // What the game side writes.
  std::optional<std::uint32_t> controlled_object;
  std::uint8_t vehicle_disguise = 2;  // 0 off, 1 on, 2 unknown
  std::uint8_t player_grappling = 0;
  std::map<std::uint32_t, std::uint32_t> carried;  // carrier -> what it carries
  std::set<std::uint32_t> swimmers;

  std::map<std::uint32_t, std::set<std::string>> invincibility;  // guid -> reasons
  PursuitState pursuit;
  std::map<std::uint32_t, ContextActionOffer> offered_actions;
  std::map<std::pair<std::string, std::string>, float> relations;
  std::map<std::uint32_t, std::string> open_reports;  // guid -> faction
  std::vector<std::pair<std::uint32_t, bool>> finished_reports;  // (guid, completed)
  LuaRef report_callback;

  // Strikes: the designator of each owner and the owner of each designator the game reported.
  std::uint32_t random_state = 0x2545F491;
  std::map<std::uint32_t, std::uint32_t> designators;
  std::map<std::uint32_t, std::uint32_t> designator_owners;
  std::vector<StrikeCallback> flyby_callbacks;
  std::vector<StrikeCallback> ordnance_callbacks;

  // Voice lines, their pending subtitles (line ids) and the last id handed out.
  std::vector<VoiceLine> voice_lines;
  std::vector<std::uint32_t> pending_subtitle_lines;
  std::uint32_t line_counter = 0;
  bool subtitles_off = false;
  bool tutorials_off = false;
  bool ini_briefing = false;
  std::optional<std::string> skip_mission;
  std::uint32_t asset_request_max = 0;

  std::vector<QueuedCall> queued_calls;  // pending calls: asset-load and deploy callbacks
  std::vector<DropZoneTest> drop_zone_calls;
  std::vector<GoalCallback> goal_callbacks;

  std::vector<PendingLayerCall> pending_layers;
  MusicState music;
  InfractionLedger infractions;
  ReverbSelection reverb;
  HeldItems held_items;  // held weapons and the holders' inventories
  HudRecord hud;          // what the `Net` and `Marker` natives record for the HUD
  PlayerSettings player;
  std::optional<ActiveHijack> active_hijack;
  std::set<std::uint32_t> flying_vehicles;  // vehicles in the air, as the game reports them
  MissionHostState mission;
  // A native holds the context for its whole call; a second native entered meanwhile is a
  // broken invariant of the host (see HostBorrow).
  bool in_use = false;
};

// Exclusive use of the host context for one native call. A native that runs script code (a
// metamethod while it reads a table) gives the context back for that stretch (HostRelease), so
// that the script may call natives itself.
class HostBorrow {
 public:
  explicit HostBorrow(HostContext& host);
  ~HostBorrow() { host_.in_use = false; }
  HostBorrow(const HostBorrow&) = delete;
  HostBorrow& operator=(const HostBorrow&) = delete;

 private:
  HostContext& host_;
};

class HostRelease {
 public:
  explicit HostRelease(HostContext& host) : host_(host), held_(host.in_use) {
    host_.in_use = false;
  }
  ~HostRelease() { host_.in_use = held_; }
  HostRelease(const HostRelease&) = delete;
  HostRelease& operator=(const HostRelease&) = delete;

 private:
  HostContext& host_;
  bool held_;
};

// A vehicle's node point as the game recorded it when it spawned the vehicle for a hijack
// (`mission.spawned` under the vehicle's guid and the node name's hash), or none.
std::optional<Position> hardpoint_point(const HostContext& host, std::uint32_t guid,
                                        std::uint32_t name_hash);

void push_request(HostContext& host, ScriptRequest request);
std::vector<ScriptRequest> take_requests(HostContext& host);
void insert_script_object(HostContext& host, std::uint32_t guid, ObjectRecord record);

}  // namespace kq::game
