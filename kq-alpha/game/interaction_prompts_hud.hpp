#pragma once
// The player's part of the frame's HUD record, which the text overlay and the HUD thread read.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/interaction_prompts.hpp"
#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha::game {

struct HudFrame {
  std::optional<std::string> status_text;
  float health_percent = 0;
  bool down = false;
  bool camera_follows_hero = false;
  std::uint8_t active_slot = 0;
  Hero hero = Hero::Rosalyn;
  std::string rifle_name;
  std::string launcher_name;
  std::uint8_t launcher_kind = combat::kNoSecond;
  std::string explosive_name;
  std::uint32_t explosive_count = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> ammo;
  std::optional<std::string> vehicle_name;
  float vehicle_speed = 0;
  bool vehicle_wrecked = false;
  std::optional<combat::PersonHit> crosshair_person;
  std::optional<std::string> prompt;
  std::optional<std::string> get_in_name;
  player::DesignatorView designator;  // the designator choice the HUD shows
};

inline constexpr std::string_view kLoadingIsland = "Loading the island...",
                                  kFindingVehicles = "Finding vehicles and people...", kArriving = "Arriving...";

// Fills the player's part from the game: the loading status, her vehicle, the person under
// her crosshair, the vehicle she could get into, the prompt (a pickup in reach or the
// scripts' offered action), her weapons, ammunition, explosives and health. The pickup prompt
// needs the missions code's pickup rules; without them a pickup in reach offers nothing.
void offer_interaction_prompts(HudFrame& out, const Game& game, ScriptStrings strings,
                               const PickupRules* rules = nullptr);

// The loading status line: the far terrain still streaming, then the loaders still sending
// vehicles and people, then her arrival; none once all are done.
std::optional<std::string> status_text(const Game& game);

// The vehicle in play her seat names; none on foot or when the seat's index lies outside the list.
const traffic::VehicleInPlay* seated_vehicle(const Game& game);

// Health in percent: in a vehicle its own (0 when wrecked, else clamped to 0..100 of the
// template's health, at least 1, or 500 without one); on foot hers of her maximum (at least 1),
// not clamped.
float hud_health_percent(const Game& game);

}  // namespace kq::alpha::game
