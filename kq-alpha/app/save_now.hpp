#pragma once
// Saving in play: the running game, the company's cash, fuel and stock and the mission scripts'
// own data gathered into one save, written to a given file and told on standard error.
#include <filesystem>
#include <optional>
#include <span>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-game/mission/support_catalogue.hpp"

namespace kq::alpha::mission {
struct MissionSession;
}  // namespace kq::alpha::mission

namespace kq::alpha {

// The company's part of a save from what the scripts report: the items in stock, in the
// scripts' order; their free quantities are not kept.
PmcSave pmc_save_from(double cash, double fuel, std::span<const kq::game::SupportItem> items);

// The save record of the game with the scripts' part, or none before the island has loaded.
// `session` counts only while its scripts run.
std::optional<SaveGame> gather_save(const game::Game& game, mission::MissionSession* session);

// Gathers and writes the save to `path`; true when the file was written.
bool save_now(const game::Game& game, mission::MissionSession* session,
              const std::filesystem::path& path);

// The world part of the `--load` save put into the world just spawned; the scripts' part waits
// for the mission session.
void put_save_into_world(game::Game& game, const std::optional<SaveGame>& save);

}  // namespace kq::alpha
