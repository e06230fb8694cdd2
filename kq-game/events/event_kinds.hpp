#pragma once
// Internal: what one event's kind means at one pump.
#include <set>
#include <string>
#include <vector>

#include "kq-game/events/events.hpp"

namespace kq::game {

struct EventEntry {
  std::uint32_t guid = 0;
  bool condition = false;
  bool seat_flag = false;
  std::vector<EventArg> args;
};

struct Evaluation {
  enum class Form { FireNow, Edge, NewTrue, Change, Seat, Memo, Passive, Unhandled };
  Form form = Form::Passive;
  bool condition = false;  // fire now: whether it fires; edge: the condition
  std::vector<EventArg> args;
  std::vector<EventEntry> entries;
  std::string mode;
  MinigameOutcome memo;
};

struct EvalContext {
  lua_State* L = nullptr;  // the host's state, or null when it is gone
  const EventWorld& world;
  double clock = 0;
  const std::vector<PostedEvent>& posted;
  const std::set<FilterMatch>& matches;
  const MinigameHandler* minigame = nullptr;
};

// Evaluates the event by its kind; may update its `primed` and `seen` priming.
Evaluation evaluate_event(EventRecord& event, const EvalContext& ctx);

}  // namespace kq::game
