#pragma once
// The game's HUD data for a frame as the program's own overlay reads it: fades, texts, world
// rings and markers, the player's status, prompts, the support item and the designator's
// targeting screen. The frame fills it; the overlay only draws from it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-render/math.hpp"

namespace kq::alpha::pause {

using Rgba = std::array<std::uint8_t, 4>;

struct WorldRing {
  std::array<float, 3> centre{};
  float radius = 0;
  std::array<std::uint8_t, 3> rgb{};
  friend bool operator==(const WorldRing&, const WorldRing&) = default;
};

// A marker in the world: a HUD picture name, or a label name ("HUD_objective_...").
struct WorldMarker {
  std::string name;
  std::array<float, 3> position{};
  Rgba rgba{};
  float min_distance = 0, max_distance = 0;
  float size = 0;  // in 480ths of the screen height
  friend bool operator==(const WorldMarker&, const WorldMarker&) = default;
};

// An action prompt with the button pictures its text names.
struct OverlayPrompt {
  std::string text;
  std::vector<std::string> buttons;
  friend bool operator==(const OverlayPrompt&, const OverlayPrompt&) = default;
};

struct OverlaySupport {
  std::string name;
  std::uint32_t count = 0;
  bool free = false;
  std::string note;
  friend bool operator==(const OverlaySupport&, const OverlaySupport&) = default;
};

// The designator's state as the targeting screen reads it.
struct TargetingData {
  bool up = false;
  std::array<float, 3> view_point{};
  float time = 0;  // seconds
  float cost = 0;  // thousands
  std::uint8_t stage = 2;  // 0 first wedge ahead, 1 first wedge passed, 2 aiming
  std::array<float, 2> wedges{};  // centre angles, radians
  float half_width = 0;           // radians
  bool second_passed = false;
  float marker_angle = 0;  // radians, 0 up, clockwise
  float dial_scale = 0;    // 0 to 1
  std::uint8_t result = 2;  // 0 missed, 1 hit, 2 none yet
  friend bool operator==(const TargetingData&, const TargetingData&) = default;
};

inline constexpr std::uint8_t kNoSecondWeapon = 255;

struct OverlayHudData {
  bool mission_hud = false;  // a mission's HUD is up
  float flash = 0;           // 0 to 1
  float fade = 0;            // 0 to 1
  std::optional<std::string> top_message;
  std::optional<std::string> info_line;
  std::vector<std::string> objectives;
  std::optional<std::string> hint_box;
  bool contract_complete = false;
  bool waiting_for_enter = false;
  std::optional<std::string> objective_banner;
  bool objective_completed = false;
  std::vector<WorldRing> rings;
  std::vector<WorldMarker> markers;
  std::optional<std::array<float, 3>> player_position;
  bool camera_valid = false;
  render::Mat4 view_projection = render::identity_matrix();
  std::optional<std::array<float, 3>> aim_point;
  bool playing = true;  // false: the free camera is on
  bool down = false;
  float health = 100;
  std::string weapon_name;
  std::uint32_t loaded = 0, reserve = 0;
  bool show_counts = false;
  std::uint8_t launcher_kind = 0;  // 0 the rifle is in hand, 1 RPG, 2 grenade launcher
  std::string launcher_name;
  std::uint8_t second_kind = kNoSecondWeapon;  // 0 rifle, 1 RPG, 2 grenade launcher
  std::optional<std::string> held_item;
  std::string grenade_name;
  std::uint32_t grenade_count = 0;
  std::optional<std::string> vehicle_name;
  float vehicle_speed = 0;  // m/s
  bool vehicle_wrecked = false;
  std::optional<OverlayPrompt> prompt;
  std::optional<std::string> nearby_vehicle;
  std::optional<float> bomb_countdown;  // seconds
  std::optional<OverlaySupport> support;
  bool support_menu_open = false;
  bool pda_open = false;
  TargetingData targeting;
};

}  // namespace kq::alpha::pause
