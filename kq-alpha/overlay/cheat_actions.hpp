#pragma once
// What the cheat window's actions do to the running game and the mission scripts, each
// answered with one line for the window. The game and the scripts are reached through two
// small interfaces: the game's own adapters carry them out, tests record them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/overlay/overlay_outcome.hpp"

namespace kq::alpha {

struct ActionOutcome {
  std::string message;         // shown in the window and logged
  bool close_windows = false;  // play resumes at once
  friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;
};

// The cheat switches the overlay state keeps: god mode, then infinite ammunition.
struct CheatSwitches {
  bool invincible = false;
  bool endless_ammo = false;
};

struct HeroPlace {
  std::array<float, 3> position{};
  float yaw = 0;  // radians; she faces (sin yaw, 0, cos yaw)
};

class CheatGame {
 public:
  virtual ~CheatGame() = default;
  virtual bool give_hero_weapon(std::string_view name) = 0;
  // The models a vehicle name is delivered with; empty when there are none, or the game has no
  // templates or no install to load from.
  virtual std::vector<std::uint32_t> delivery_models(std::string_view name) = 0;
  // Starts the background load of the vehicle, parked beside her once loaded.
  virtual void start_delivery(std::string_view name) = 0;
  virtual void heal_hero() = 0;
  virtual std::optional<HeroPlace> hero() = 0;  // none without a character
  virtual bool hero_on_foot() = 0;
  virtual void raise_arrival_hold() = 0;
  // Puts her at the place at rest: no velocity, her movement restarting there.
  virtual void put_hero_at(const std::array<float, 3>& place) = 0;
};

class CheatScripts {
 public:
  virtual ~CheatScripts() = default;
  virtual bool host_running() = 0;
  // Whether the scripts took the item (stocked, or called in).
  virtual bool stock_or_call_in_support(std::string_view key, bool call_in) = 0;
  // Cash and fuel through the scripts, their log lines then written to the mission log.
  virtual void give_resources(double cash, double fuel, std::string_view source) = 0;
  virtual std::vector<std::array<float, 3>> objective_markers() = 0;
};

inline constexpr double kCheatCash = 1'000'000.0, kCheatFuel = 1000.0;
inline constexpr float kTeleportAhead = 100.0f, kTeleportUp = 50.0f;
// A teleport farther than this waits for the world around the new place to load.
inline constexpr float kArrivalHoldDistance = 300.0f;

// `scripts` is none without a mission session.
ActionOutcome apply_overlay_action(CheatGame& game, CheatScripts* scripts, CheatSwitches& switches,
                                   const CheatAction& action);

// God mode and infinite ammo as the game and the cheat check hold them every tick.
void hold_cheat_switches(const CheatSwitches& switches, combat::HeroCombat& combat);

}  // namespace kq::alpha
