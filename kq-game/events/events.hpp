#pragma once
// The scripts' event system: the `Event` module, the records of registered and posted events
// and the pump that decides, once per script step, which events fire.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "kq-game/events/event_world.hpp"
#include "kq-game/host/lua_host.hpp"

namespace kq::game {

struct EventRecord {
  std::optional<std::array<std::uint32_t, 3>> memo;
  LuaRef callback;
  double since = 0;
  double created = 0;
  std::string kind;
  LuaRef params;
  std::uint32_t id = 0;
  LuaRef self_table;
  std::set<std::uint32_t> seen;
  bool persistent = false;
  bool latch = false;
  bool primed = false;
};

struct PostedEvent {
  std::string name;
  LuaRef data;
};

struct EventState {
  double clock = 0;
  std::vector<EventRecord> events;
  std::vector<PostedEvent> posted;
  std::vector<std::string> trace;
  std::vector<std::string> new_unhandled;
  std::set<std::string> reported_unhandled;
  std::uint32_t next_id = 0;
  std::weak_ptr<LuaAnchor> lua;
  bool stub_args = false;
  bool borrowed = false;  // a nested use is a broken invariant
};

// A callback argument: nil, a guid (light userdata), a number, a string, a held Lua value or a
// Lua array of guids made when the call runs.
struct GuidArg {
  std::uint32_t guid = 0;
};
using EventArg = std::variant<std::monostate, GuidArg, double, std::string, LuaRef,
                              std::vector<std::uint32_t>>;

struct FireCall {
  LuaRef callback;
  std::string label;
  LuaRef self_table;
  std::vector<EventArg> args;
};

struct PumpError {
  std::string label;
  std::string error;
};

// The "Minigame" events' handler (the hijack input). Given the event and the event clock it
// gives the named results to fire (name, optional number), a new memo, and whether the event is
// finished.
struct MinigameOutcome {
  std::optional<std::array<std::uint32_t, 3>> memo;
  std::vector<std::pair<std::string, std::optional<double>>> results;
  bool finished = false;
};
using MinigameHandler = std::function<MinigameOutcome(lua_State* L, const EventRecord& event,
                                                      double clock, const EventWorld& world)>;

std::expected<void, std::string> build_event_module(std::shared_ptr<EventState> state,
                                                    LuaParts& parts);

std::vector<PumpError> pump_events(EventState& state, double step, const EventWorld& world,
                                   const MinigameHandler* minigame = nullptr);

void post_script_event(EventState& state, std::string name, LuaRef data);
std::vector<std::string> describe_events(EventState& state);
std::vector<std::uint32_t> collect_visibility_watch_ids(EventState& state, const EventWorld& world);
// The number of events registered (the request log's "events pending").
inline std::size_t pending_event_count(const EventState& state) { return state.events.size(); }

// The dispatch (the pump's middle step), exposed for the kind evaluators.
struct FilterMatch {
  const void* filter = nullptr;
  std::size_t posted = 0;
  friend auto operator<=>(const FilterMatch&, const FilterMatch&) = default;
};
std::vector<FireCall> dispatch_events(EventState& state, double step, lua_State* L,
                                      const EventWorld& world,
                                      const std::set<FilterMatch>& matches,
                                      const MinigameHandler* minigame);

}  // namespace kq::game
