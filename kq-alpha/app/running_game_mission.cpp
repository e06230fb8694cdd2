// The mission session the game window runs, set up from the launch's inputs.
#include "kq-alpha/app/running_game.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

std::unique_ptr<mission::MissionPlay> start_window_mission(
    AppInputs& in, std::optional<std::filesystem::path> log_path) {
  if (!in.install) return nullptr;
  std::vector<mission::Snippet> drivers = mission::mission_driver_snippets(in.mission_drivers);
  auto play = std::make_unique<mission::MissionPlay>(mission::MissionPlay{
      mission::start_mission_session(in.install->data, std::move(drivers), std::move(log_path)),
      {}});
  mission::MissionSession& s = play->session;
  // The save's scripts' data waits for the scripts' boot, which reads it as data only.
  if (in.load_save) {
    std::optional<SaveGame> save = std::exchange(in.load_save, std::nullopt);
    s.pending_restore = std::move(save->scripts);
    // Cash, fuel and stock live in the scripts: they are handed back once the scripts run.
    if (save->pmc)
      s.pending_resources = mission::MissionSession::SavedResources{
          save->pmc->cash, save->pmc->fuel, save->pmc->stock};
  }
  s.key_bindings = in.config.keys;
  s.support_to_call = in.support_keys;
  if (in.skip_to) s.skip_to = mission::SkipTo{in.skip_to->first, in.skip_to->second};
  s.end_skip_mode = in.skip_mode_off;
  // The whole game plays the scripts' movies; the other window launches leave them to the scripts.
  s.movies = in.whole_game;
  return play;
}

}  // namespace kq::alpha
