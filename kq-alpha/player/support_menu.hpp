#pragma once
// The support menu and the designator minigame in the game: the strikes in stock and in
// flight, the blasts still showing, the menu's items and selection, the state with its
// screen effects, and what a tick hands the rest of the game (landings, script events,
// interface sounds, a chosen item, a designation).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/player/designator.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::player {

struct StrikeSupply {
  std::uint32_t count = 0;
  DesignatorKind kind = DesignatorKind::Satellite;
  friend bool operator==(const StrikeSupply&, const StrikeSupply&) = default;
};

struct TimedStrike {
  GroundPoint at;
  float seconds = 0;
  friend bool operator==(const TimedStrike&, const TimedStrike&) = default;
};

// 0: a strike landed; 1: its blast ended.
struct ExpiredStrike {
  std::uint32_t kind = 0;
  GroundPoint at;
  friend bool operator==(const ExpiredStrike&, const ExpiredStrike&) = default;
};

// A support item of the scripts' list.
struct SupportItem {
  std::string display_name;
  std::string short_name;
  std::uint32_t count = 0;
  friend bool operator==(const SupportItem&, const SupportItem&) = default;
};

// A designation for the mission driver to call in: "Satellite Designator" or "Laser
// Designator" and the point.
struct Designation {
  std::string_view designator;
  engine::Vec3 point{0, 0, 0};
  friend bool operator==(const Designation&, const Designation&) = default;
};

struct Designator {
  std::vector<StrikeSupply> supplies;
  std::vector<TimedStrike> inflight;
  std::vector<TimedStrike> showing;
  std::vector<ExpiredStrike> expired;    // filled each tick
  std::vector<std::string_view> events;  // script events to post this tick
  std::vector<std::string_view> sounds;  // interface sounds to play this tick
  std::vector<SupportItem> items;
  std::optional<std::string> requested;  // a chosen item, for the mission driver
  DesignatorState state = designator::Idle{};
  float flash = 0;
  float shake = 0;
  float shake_time = 0;
  std::uint32_t selection = 0;
  std::optional<Designation> designation;
  engine::Vec3 hero_at{0, 0, 0};
  bool fire_latch = false;
  bool pda_open = false;
  std::int8_t stick_latch = 0;  // -1, 0 or 1
};

// What the world step hands the designator each tick.
struct DesignatorInput {
  std::optional<engine::Vec3> laser_point = std::nullopt;
  std::array<float, 2> move{0, 0};
  bool up_pressed = false;
  bool down_pressed = false;
  bool confirm = false;
  bool fire = false;
  bool cancel = false;
  bool hurt = false;
  bool pda = false;
};

// One row of the menu: a strike in stock (its index in `supplies`) or a named item.
struct MenuRow {
  bool strike = false;
  std::uint32_t index = 0;
  friend bool operator==(const MenuRow&, const MenuRow&) = default;
};

// What the HUD and the prompts show of the designator.
struct DesignatorView {
  std::optional<GroundPoint> point;
  std::optional<float> wheel_angle;
  std::array<bool, 2> hit{false, false};
  std::optional<bool> mark;
  float fade = 0;
  std::optional<std::string> row_name;
  std::optional<std::string> row_short_name;
  std::optional<std::uint32_t> row_count;
  std::optional<std::string_view> designator;
  float flash = 0;
  bool pda_open = false;
};

std::vector<MenuRow> menu_rows(const Designator& d);
void step_designator(Designator& d, const DesignatorInput& in, const engine::Vec3& hero_at,
                     float dt);
DesignatorView designator_view(const Designator& d);
// The scripts' request to equip a designator: "Satellite" or "Laser"; false for other names.
bool equip_designator(Designator& d, std::string_view kind);

}  // namespace kq::alpha::player
