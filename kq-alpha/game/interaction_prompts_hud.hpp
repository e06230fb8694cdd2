#pragma once
// The player's part of the frame's HUD record, which the text overlay and the HUD thread read.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/interaction_prompts.hpp"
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
  std::optional<std::string> prompt;
  std::optional<std::string> get_in_name;
};

// Fills the player's part from the game: her vehicle, the vehicle she could get into, the
// scripts' offered action as the prompt, her weapons, ammunition, explosives and health.
void offer_interaction_prompts(HudFrame& out, const Game& game, ScriptStrings strings);

}  // namespace kq::alpha::game
