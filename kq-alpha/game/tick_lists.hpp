#pragma once
// The lists the combat and people steps fill during a tick, handed on after the step to whoever
// reads them: the combat's particle cues to the effects phase, her reactions to the frame's
// sounds, the people's script events to the mission side. Every list is bounded; what does not
// fit is counted, and each list's first drop is logged once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/combat/combat_lists.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::game {

// Far more than a tick of the heaviest fight queues; a list that reaches its cap means that
// nobody takes it.
inline constexpr std::size_t kEffectRequestsCap = 1024;
inline constexpr std::size_t kHeroReactionsCap = 64;
inline constexpr std::size_t kPersonEventsCap = 256;

// Appends when the list has room; otherwise counts the item as dropped, logging the first drop.
template <class T>
void push_bounded(std::vector<T>& list, T item, std::size_t cap, std::uint64_t& dropped,
                  std::string_view what) {
  if (list.size() < cap) {
    list.push_back(std::move(item));
    return;
  }
  if (dropped++ == 0)
    log_line(kq::format("game: {} full at {}; later ones are dropped and counted", what, cap));
}

// The particle request of a combat cue: a keyed cue refreshes the emitter its two key words
// name. None for a cue the effects phase cannot start (one of its built-in effects, which no
// layer entity stands for) or one at a point that is not finite.
std::optional<EffectRequest> effect_request_of(const combat::EffectCue& cue);

// Moves the combat's cues into the tick's effect requests, leaving the cue list empty.
void take_combat_cues(Game& game);

// Moves her reactions (the combat's game events) and the people's script events into the
// game's bounded lists, leaving the combat's and the people's lists empty.
void take_step_events(Game& game);

}  // namespace kq::alpha::game
