#pragma once
// Self-play inside the mission run: what the driver is handed each tick (the contract's markers,
// the objective texts, the events the scripts wait for, the points their visibility events
// watch), the lines on the contract and the tutorial box, and the closing report with the look
// at the nearest story character.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/autoplay/autoplay_state.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/testruns/mission_run.hpp"

namespace kq::alpha::testruns {

inline constexpr float kWatchedPointRaise = 1.5f;
inline constexpr float kStoryLookRadius = 40.0f;
inline constexpr float kStoryLookRaise = 1.3f;

// What the driver asks beyond the game's record, answered from the game's world tables and
// the running scripts: the gates are the scripts' objects labelled "Gate", the spawners the
// world's. The contents a pickup offers stay valid until the next call.
class MissionAutoplayWorld final : public autoplay::AutoplayWorld {
 public:
  MissionAutoplayWorld(const game::Game& game, mission::MissionSession& session);
  bool is_gate(std::uint32_t guid) const override;
  bool is_population_spawner(std::uint32_t guid) const override;
  combat::PickupContents pickup_contents(const traffic::LoosePickup& pickup) const override;
  bool slot_matches(std::uint32_t pickup, std::uint32_t weapon,
                    std::optional<std::uint32_t> ammo) const override;
  std::uint8_t classify_weapon_pickup(const traffic::LoosePickup& pickup) const override;

 private:
  const game::Game& game_;
  std::vector<std::uint32_t> gates_;
  mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> contents_;
};

// The session's markers as the driver reads them: every marker the HUD lists is shown.
std::vector<autoplay::ObjectiveMarker> self_play_markers(
    const std::vector<mission::ObjectiveMarker>& markers);

// The points the scripts' visibility events watch: each watched object's prop centre, else its
// position raised 1.5 m; objects the scripts do not know are left out. Empty without scripts.
std::vector<engine::Vec3> watched_points(mission::MissionSession& session, const game::Game& game);

// One tick of self-play: the on-contract line when the contract changed, the watched points,
// then the driver, which writes the run's controls.
void self_play_tick(MissionRun& run, mission::MissionSession& session, game::Game& game);

// The tutorial box line when its text changed.
void note_tutorial_box(MissionRun& run, const std::optional<std::string>& text);

// The closing report: time played and hops, whether the contract was completed, and the look at
// the nearest story character within 40 m of her point.
void self_play_closing_report(const MissionRun& run, mission::MissionPlay& play, game::Game& game);

}  // namespace kq::alpha::testruns
