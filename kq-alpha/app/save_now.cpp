// The mission session's header comes first: its `game::` names mean kq-game's, which a
// declaration of the game's own namespace before it would hide.
// clang-format off
#include "kq-alpha/app/save_now.hpp"
#include "kq-alpha/mission/mission_session.hpp"
// clang-format on

#include "kq-alpha/game/apply_save.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/host_queries.hpp"
#include "kq-game/mission/mission_states.hpp"

namespace kq::alpha {

// An item with none in stock gets no entry. Quantities of 3, 0 and 1 give two entries, with 3 and
// 1, in that order.
PmcSave pmc_save_from(double cash, double fuel, std::span<const kq::game::SupportItem> items) {
  PmcSave pmc;
  pmc.cash = cash;
  pmc.fuel = fuel;
  for (const auto& item : items)
    if (item.support_qty > 0) pmc.stock.emplace_back(item.key, item.support_qty);
  return pmc;
}

namespace {

// Folds two cases into one null: no session at all, and a session whose scripts are not running.
kq::game::ScriptHost* scripts_running(mission::MissionSession* session) {
  return session ? mission::running_host(*session) : nullptr;
}

}  // namespace

// The parts of the record are moved into the save, so the record is spent afterwards. Without
// running scripts both pmc and scripts stay empty, which a reader can tell from a company with
// zero cash.
std::optional<SaveGame> gather_save(const game::Game& game, mission::MissionSession* session) {
  auto record = game::save_player_weapons(game);
  if (!record) return std::nullopt;
  SaveGame save;
  save.version = kSaveVersion;
  save.hero = game.scene.hero_choice;
  save.player = std::move(record->player);
  save.vehicles = std::move(record->vehicles);
  save.killed = std::move(record->killed);
  if (kq::game::ScriptHost* host = scripts_running(session)) {
    const auto [cash, fuel] = kq::game::script_cash_and_fuel(*host);
    const auto items = kq::game::script_support_items(*host);
    save.pmc = pmc_save_from(cash, fuel, items);
    // A failure here costs only the scripts' data. It is logged, and the save goes on with the
    // world, cash, fuel and stock.
    if (auto text = kq::game::script_save_text(*host))
      save.scripts = std::move(*text);
    else
      log_line(kq::format("mission: the scripts' save data: {}", text.error()));
  }
  return save;
}

bool save_now(const game::Game& game, mission::MissionSession* session,
              const std::filesystem::path& path) {
  auto save = gather_save(game, session);
  if (!save) {
    log_line("nothing to save until the island has loaded");
    return false;
  }
  // write_save gives an error value instead of throwing past this point, and false is what tells
  // the caller that no save was made.
  if (auto written = write_save(*save, path); !written) {
    log_line(kq::format("could not save: {:#}", written.error()));
    return false;
  }
  log_line(kq::format("game saved to {} (cash {}, scripts' data {} bytes)", display_path(path),
                      save->pmc ? save->pmc->cash : 0.0,
                      save->scripts ? save->scripts->size() : 0));
  // Only for the log: the file is written by now, so a failure to read the states does not change
  // the result.
  if (kq::game::ScriptHost* host = scripts_running(session)) {
    if (auto states = kq::game::script_mission_states(*host))
      log_line(kq::format("game saved with {}", *states));
    else
      log_line(kq::format("mission: the contracts' states: {}", states.error()));
  }
  return true;
}

// Does nothing without a save. The parts are copied because the caller's save is const and still
// holds the scripts' part. A refusal by apply_save is logged and not reported to the caller.
void put_save_into_world(game::Game& game, const std::optional<SaveGame>& save) {
  if (!save) return;
  game::SaveRecord record{save->player, save->vehicles, save->killed};
  if (!game::apply_save(game, std::move(record)))
    kq::log_line("load: the save could not be put into this world");
}

}  // namespace kq::alpha
