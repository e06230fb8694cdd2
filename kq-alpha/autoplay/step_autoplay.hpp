#pragma once
// The self-play driver: once a tick, before the world step, it reads the game and the
// contract's markers, chooses one goal and fills the tick's controls as a player's keys would.
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "kq-alpha/autoplay/autoplay_state.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"

namespace kq::alpha::autoplay {

void step_autoplay(player::HeroControls& controls, AutoplayState& state, game::Game& game,
                   std::span<const ObjectiveMarker> markers, std::span<const std::string> objective_texts,
                   std::span<const std::string> awaited_events, const AutoplayWorld& world, float step);

// The goal the rules choose this tick, with its label; none when nothing is to be done.
std::optional<std::pair<AutoplayGoal, std::string>> choose_goal(const AutoplayState& state, const game::Game& game,
                                                                std::span<const ObjectiveMarker> markers,
                                                                const AutoplayWorld& world);

// The support state's name in the log: "idle", "the support menu", … "aiming a designator".
std::string_view support_state_name(const game::Game& game);

}  // namespace kq::alpha::autoplay
