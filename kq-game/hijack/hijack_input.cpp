/*
 * Judges hijack minigames one step at a time. The handler reads the event's argument table,
 * restores its progress from the memo and lets dispatch_hijack_input_event compare the newly
 * logged inputs and held controls with what was asked. The step's notices become the event's
 * results, and its log position and last alternate input go into the next memo. That memo has to
 * come back on the next step, because the functions here keep no state themselves. minigame_prompt
 * works from the same arguments but judges nothing.
 */
#include "kq-game/hijack/hijack_input.hpp"

#include <algorithm>
#include <limits>

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace {

// `table` must be an absolute index, since a value is pushed while the field is read; the stack is
// level again on return.
std::optional<double> number_field(lua_State* L, int table, int key) {
  lua_rawgeti(L, table, key);
  auto v = read_number(L, -1);
  lua_pop(L, 1);
  return v;
}

std::optional<std::uint32_t> control_of(std::optional<double> v) {
  if (!v) return std::nullopt;
  return kq::sat_cast<std::uint32_t>(*v);
}

}  // namespace

MinigameArgs read_minigame_args(lua_State* L, int index) {
  // Turns a relative index into an absolute one that stays right while fields are pushed: with 3
  // values on the stack, -1 becomes 3. Pseudo-indices do not work here.
  int table = index < 0 ? lua_gettop(L) + index + 1 : index;
  MinigameArgs out;
  // Anything but a table leaves all fields empty, which makes a step with no notices that does not
  // finish.
  if (lua_type(L, table) != LUA_TTABLE) return out;
  out.limit = number_field(L, table, 2);
  lua_rawgeti(L, table, 3);
  out.kind = read_text(L, -1);
  lua_pop(L, 1);
  out.control = control_of(number_field(L, table, 4));
  out.fifth = number_field(L, table, 5);
  return out;
}

void update_held_inputs(std::map<std::uint32_t, double>& held, std::uint32_t control, bool is_held,
                        double time) {
  if (is_held)
    held.try_emplace(control, time);
  else
    held.erase(control);
}

MinigameStep dispatch_hijack_input_event(const MinigameArgs& args, double start, double now,
                                         std::optional<std::size_t> previous_position,
                                         std::optional<std::uint32_t> last_alternate,
                                         const EventWorld& world) {
  const std::string kind = args.kind ? kq::ascii_lower(*args.kind) : std::string();
  const auto first = args.control;
  const auto log = world.input_log();
  std::size_t from = log.size();
  if (previous_position) {
    // Clamped in case the log is now shorter than the remembered position.
    from = std::min(*previous_position, log.size());
  } else {
    // The search needs the log sorted by time. An input at exactly `start` counts: with times 1,
    // 2, 3 and a start of 2, reading begins at index 1.
    auto it = std::lower_bound(log.begin(), log.end(), start,
                               [](const auto& entry, double t) { return entry.first < t; });
    from = static_cast<std::size_t>(it - log.begin());
  }
  std::vector<std::uint32_t> inputs;
  for (std::size_t i = from; i < log.size(); ++i) inputs.push_back(log[i].second);

  MinigameStep step;
  step.last_alternate = last_alternate;
  step.log_position = log.size();
  auto add = [&](const char* name, std::optional<double> number = std::nullopt) {
    step.notices.push_back({name, number});
  };
  if (kind == "tap") {
    if (first) {
      for (auto c : inputs) {
        // One update for every matching input. Tapping has no success of its own here and finishes
        // only through the time limit.
        if (c == *first) add("update", 0.0);
      }
    }
  } else if (kind == "hold") {
    const double hold = args.fifth.value_or(0.0);
    if (first) {
      // The time runs from when the control went down, which may be before the minigame began.
      // Held since 4.0 with 1.5 asked, it succeeds at 5.5.
      if (auto since = world.held_since(*first); since && now - *since >= hold) {
        add("success");
        step.done = true;
        return step;
      }
    }
  } else if (kind == "press") {
    if (!inputs.empty()) {
      // The first new input alone decides, and later ones in the same step are ignored. With no
      // control asked for, any input fails.
      add(first && inputs.front() == *first ? "success" : "failed");
      step.done = true;
      return step;
    }
  } else if (kind == "alternate") {
    const auto second = control_of(args.fifth);
    for (auto c : inputs) {
      bool asked = (first && c == *first) || (second && c == *second);
      // Repeats of the same control do not count: with controls 1 and 2, the inputs 1, 1, 2, 1
      // give three updates. Either control may come first.
      if (asked && step.last_alternate != c) {
        step.last_alternate = c;
        add("update", 0.0);
      }
    }
  }
  // Reached only when no branch above has returned, so a success or failure in the same step wins
  // over the timeout. Updates already added stay ahead of it.
  if (args.limit && now - start >= *args.limit) {
    add("timeout");
    step.done = true;
  }
  return step;
}

MinigameHandler hijack_minigame_handler() {
  return [](lua_State* L, const EventRecord& event, double clock, const EventWorld& world) {
    MinigameArgs args;
    if (L) {
      StackGuard guard(L);
      event.params.push(L);
      args = read_minigame_args(L, -1);
    }
    std::optional<std::size_t> position;
    std::optional<std::uint32_t> last;
    if (event.memo) {
      position = (*event.memo)[0];
      // The second word tells whether the third means anything, because 0 can itself be a control.
      if ((*event.memo)[1]) last = (*event.memo)[2];
    }
    MinigameStep step = dispatch_hijack_input_event(args, event.created, clock, position, last, world);
    MinigameOutcome out;
    // The memo: log position, whether an alternate input was counted, and that input.
    const auto position_word = static_cast<std::uint32_t>(
        std::min<std::size_t>(step.log_position, std::numeric_limits<std::uint32_t>::max()));
    out.memo = std::array<std::uint32_t, 3>{position_word, step.last_alternate ? 1u : 0u,
                                            step.last_alternate.value_or(0)};
    for (auto& n : step.notices) out.results.emplace_back(std::move(n.name), n.number);
    out.finished = step.done;
    return out;
  };
}

std::optional<MinigamePrompt> minigame_prompt(const MinigameArgs& args, double elapsed) {
  if (!args.kind) return std::nullopt;
  MinigamePrompt p;
  p.kind = kq::ascii_lower(*args.kind);
  if (args.control) p.controls.push_back(*args.control);
  if (p.kind == "alternate") {
    if (auto second = control_of(args.fifth)) p.controls.push_back(*second);
  } else if (p.kind == "hold") {
    // Stays empty when the field is not a number, while the judging step then takes the hold time
    // as 0.
    p.hold_seconds = args.fifth;
  }
  if (!args.limit) return std::nullopt;
  double left = *args.limit - elapsed;
  // Never below zero: a limit of 5 with 6.5 elapsed shows 0.
  p.seconds_left = left > 0 ? left : 0.0;
  return p;
}

}  // namespace kq::game
