#pragma once
// The script host's own state that its natives read and write: the cached object table by
// guid, the request queue, the printed lines and the flags and lists the host core uses.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kq-game/host/ledger.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/mission/music_state.hpp"
#include "kq-game/host/object_record.hpp"
#include "kq-game/host/script_request.hpp"

namespace kq::game {

// A landing zone of a player: its order number and the layer object's id.
using LandingZone = std::pair<std::int64_t, std::uint32_t>;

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

struct PendingSubtitle {
  std::string text;
  LuaRef callback;
};
struct EndedLine {
  std::uint32_t line = 0;
  LuaRef callback;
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

// The view the host tests visibility against; none when the game gave no view.
using ViewTest = std::function<bool(const Position&)>;

struct HostContext {
  std::map<std::uint32_t, ObjectRecord> objects;
  std::map<std::string, std::uint32_t> names;  // lower-case object name -> guid
  std::map<int, std::vector<LandingZone>> players;
  std::map<std::uint32_t, std::set<std::string>> classes;
  std::map<std::uint32_t, double> held;  // control -> time since held
  std::vector<std::pair<double, std::uint32_t>> pad_queue;
  std::vector<ScriptRequest> requests;
  std::vector<std::string> prints;
  std::string game_state;
  std::set<std::string> loaded_layers;
  std::vector<std::uint32_t> boundaries;
  std::map<std::uint32_t, std::vector<std::pair<float, float>>> boundary_polygons;
  std::optional<std::string> saved;
  LuaRef boundary_callback;
  bool out_of_area = false;
  std::uint32_t player_counter = 0;
  std::uint32_t hero_counter = 0;

  // From the mission data.
  std::uint32_t region_shapes = 0;
  std::vector<std::string> strings;
  std::map<std::string, std::uint32_t> second_names;

  std::optional<std::uint32_t> player_character;
  std::optional<ViewTest> view;
  std::set<std::uint32_t> not_visible;
  std::map<std::uint32_t, std::pair<bool, std::uint32_t>> winch;  // cargo -> (winched, carrier)
  std::map<std::uint32_t, bool> action_complete;
  std::vector<ButtonPress> button_presses;
  std::vector<ContextActionNote> context_actions;
  std::vector<StateTransition> state_transitions;
  std::vector<AnimationEventNote> animation_events;

  std::vector<QueuedCall> queued_calls;      // asset-load callbacks
  std::vector<QueuedCall> drop_zone_calls;   // drop-zone callbacks
  std::vector<GoalCallback> goal_callbacks;
  std::vector<PendingSubtitle> pending_subtitles;
  std::vector<EndedLine> ended_lines;

  std::vector<PendingLayerCall> pending_layers;
  MusicState music;
  InfractionLedger infractions;
  ReverbSelection reverb;
  HeldItems held_items;
};

void push_request(HostContext& host, ScriptRequest request);
std::vector<ScriptRequest> take_requests(HostContext& host);
void insert_script_object(HostContext& host, std::uint32_t guid, ObjectRecord record);

}  // namespace kq::game
