#pragma once
// The bash-target check after the contract (--bash-target): out of the headquarters 20 s
// before, a test target named 10 s before when the scripts named none, she is put by the first
// target that is a person, and a second later she bashes him, or he is killed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/settings/launch_options.hpp"

namespace kq::alpha::testruns {

inline constexpr float kHeadquartersHeight = 300.0f;
inline constexpr float kBashDistance = 1.2f;
inline constexpr std::uint32_t kScriptGuidLimit = 0x40000000;

// What the check asks of the scripts.
struct VerifySide {
  std::function<std::optional<std::uint32_t>()> test_target;  // `__kq_test_target`
  std::function<void(std::uint32_t guid)> name_test_target;
  std::function<std::vector<std::uint32_t>()> marker_guids;  // the HUD's objective markers
};

// --call-extraction: the extraction helicopter called in from the support menu, and once it
// has been there 45 s she is put 5 m from it.
enum class ExtractionPhase : std::uint8_t { Waiting = 0, Called = 1, Confirming = 2, Placed = 3, GivenUp = 9 };
struct ExtractionCheck {
  ExtractionPhase phase = ExtractionPhase::Waiting;
  float timer = 0;
  bool flip = false;
};
// The scripts' objects matching "ExtractionHelicopter" with their positions; empty without
// scripts.
using ExtractionHelicopters = std::function<std::vector<std::pair<std::uint32_t, engine::Vec3>>()>;
void step_call_extraction(ExtractionCheck& check, float extraction_seconds, float since,
                          const ExtractionHelicopters& helicopters, game::Game& game,
                          player::HeroControls& controls);

// Puts her `distance` from the point toward where she stands in the ground plane, at its
// height, at rest and to fall onto the spot.
void put_her_by(game::Game& game, const engine::Vec3& point, float distance);

// One tick after the contract, `since` seconds after it, before the world step.
void step_bash_target(const BashTarget& option, float since, const VerifySide& side, game::Game& game,
                      player::HeroControls& controls);

}  // namespace kq::alpha::testruns
