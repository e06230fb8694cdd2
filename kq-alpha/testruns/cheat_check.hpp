#pragma once
// The cheat check of the mission run (--cheat-check): once she has been ashore 10 s with the
// scripts running, every action of the cheat window is carried out at once through the
// window's own action handler (every weapon, a few vehicles of each kind, every support item,
// a strike, money, god mode, infinite ammo, a teleport), each answer logged; 60 s later what
// became of them is logged and the run ends.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/mission/mission_session.hpp"
#include "kq-alpha/overlay/cheat_actions.hpp"
#include "kq-alpha/overlay/menu_windows.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::testruns {

inline constexpr float kCheatWaitAshore = 10.0f;
inline constexpr float kCheatPositionAt = 5.0f;
inline constexpr float kCheatReportAt = 60.0f;
inline constexpr std::size_t kCheatVehicles = 8;

enum class CheatPhase : std::uint8_t { Waiting, Running };

// Deliveries arrived, flyovers and bursts, as the mission session counts them.
using SupportCounters = std::array<std::uint32_t, 3>;

struct CheatCheck {
  CheatPhase phase = CheatPhase::Waiting;
  float waited = 0;  // s ashore with the scripts running
  float t = 0;       // s since the actions
  std::optional<engine::Vec3> teleport_target;
  std::optional<engine::Vec3> five_second_position;
  double cash_before = 0;
  std::vector<std::string> sent;  // lower-cased base names of the vehicles on their way
  SupportCounters support_at_call{};
  CheatSwitches switches;
};

// At most eight: the first of each of the kinds "car", "tank", "boat" and "helicopter", then
// every s-th of the catalogue from the first (s = count / 8, at least 1), none twice.
std::vector<VehicleRow> choose_cheat_vehicles(const std::vector<VehicleRow>& vehicles);


// What the check asks beyond the game record: the cheat window's two action sides, the
// catalogue, and the session's counters, cash and scripts.
struct CheatCheckSides {
  CheatGame& game;
  CheatScripts* scripts = nullptr;
  std::function<CheatWindow()> catalogue;
  std::function<SupportCounters()> support_counters;
  std::function<double()> cash;  // 0 when the scripts report none
  std::function<bool()> scripts_running;
};

// True once the report is logged: the mission run ends.
bool run_cheat_check(CheatCheck& state, game::Game& game, const CheatCheckSides& sides, bool ashore, float step);

// The same over the mission session and the running game.
bool run_cheat_check(CheatCheck& state, game::Game& game, mission::MissionSession& session,
                     const std::optional<engine::GameInstall>& install, bool ashore, float step);

}  // namespace kq::alpha::testruns
