/*
 * Carries out what the front end's menus asked for in one tick, calling the game through
 * `FrontEndCalls` and changing the flags and the settings record in place. Requests are
 * independent optionals, so one tick may hold several, and their order decides what the later ones
 * see. Failures to delete a save or write the keys are logged and do not stop the rest. The save
 * removal and the monitor's mode list are plain functions usable without a tick.
 */
#include "kq-alpha/app/front_end_tick.hpp"

#include <system_error>

#include "kq-alpha/app/game_settings.hpp"
#include "kq-alpha/display/display_modes.hpp"
#include "kq-alpha/input/keytable.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

namespace {

void log_deleted(std::uint32_t slot, const std::filesystem::path& path,
                 const std::optional<std::string>& failed) {
  if (failed)
    kq::log_line(kq::format("front end: could not delete {}: {}", path.string(), *failed));
  else
    kq::log_line(kq::format("front end: save {} deleted ({})", slot, path.string()));
}

}  // namespace

std::optional<std::string> remove_save_file(const std::filesystem::path& path) {
  // `remove` returns false without an error for a missing file, so that case is given an error
  // code here to yield a reason like other failures.
  std::error_code ec;
  // A file that is not there is not removed either: the system's own words say why.
  if (!std::filesystem::remove(path, ec) && !ec)
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return ec.message();
  return std::nullopt;
}

void delete_save_slot_file(std::uint32_t slot, const std::filesystem::path& path) {
  log_deleted(slot, path, remove_save_file(path));
}

void carry_out_front_end_news(PlayFlags& flags, Config& config, gamehud::HudUpdate u,
                              std::optional<Hero> new_game_hero, FrontEndCalls& calls) {
  // Stops go first, so a sound named in both lists ends with its play request.
  for (const std::string& name : u.sounds_to_stop) calls.stop_ui_sound(name);
  for (const std::string& name : u.sounds_to_play) calls.play_ui_sound(name);
  if (u.volumes_preview) calls.apply_volumes(*u.volumes_preview);
  for (const std::string& name : u.changed_variables)
    kq::log_line(kq::format("front end: {} kept in the menu; the alpha has nothing for it", name));
  if (u.key_capture) flags.key_capture = *u.key_capture;
  if (u.keys) {
    // The bindings change before the write so the file receives them; if the write fails they
    // still hold in `config`.
    input::bindings_from_keymap_table(*u.keys, config.keys);
    if (auto failed = calls.write_settings(config))
      kq::log_line(kq::format("front end: could not save {}: {}", calls.settings_file(), *failed));
    else
      kq::log_line(kq::format("front end: keys kept, saved to {}", calls.settings_file()));
  }
  if (u.settings) {
    copy_settings_page(config, *u.settings);
    // A display choice that arrives with the page is applied before the save, so one save serves
    // both.
    if (u.video) calls.apply_video_choice(*u.video, "front end");
    calls.apply_game_options(config);
    calls.save_settings(config, "front end");
  } else if (u.video) {
    calls.apply_video_choice(*u.video, "front end");
    calls.save_settings(config, "front end");
  }
  // Deletion comes before Continue, so the search for the newest slot runs after the file's
  // removal was asked for.
  if (u.delete_slot) {
    const std::filesystem::path path = calls.save_slot_path(*u.delete_slot);
    log_deleted(*u.delete_slot, path, calls.delete_save_file(path));
  }
  if (u.continue_game) {
    if (const auto newest = calls.newest_readable_slot()) {
      kq::log_line(kq::format("front end: Continue: slot {}", *newest));
      calls.start_from_save(flags, config, calls.save_slot_path(*newest));
    } else {
      kq::log_line("front end: Continue: no saves");
    }
  } else if (u.load_slot) {
    kq::log_line(kq::format("front end: Load Game: slot {}", *u.load_slot));
    calls.start_from_save(flags, config, calls.save_slot_path(*u.load_slot));
  }
  if (u.exit) {
    kq::log_line("front end: Exit");
    calls.quit();
  }
  if (new_game_hero) {
    config.hero = *new_game_hero;
    if (*new_game_hero != calls.game_hero()) calls.apply_hero(*new_game_hero);
  }
}

std::vector<mission::Mode> monitor_modes() {
  std::vector<mission::Mode> out;
  // Adding 500 before the division rounds to the nearest hertz: 59940 gives 60, 59499 gives 59.
  for (const MonitorMode& m : display::list_display_modes())
    out.push_back({m.width, m.height, (m.refresh_millihertz + 500) / 1000});
  return out;
}

}  // namespace kq::alpha
