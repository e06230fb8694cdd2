/*
 * Runs one fixed step of play, and starts play from a save chosen in the front end. A step passes
 * through gates: a showing front end ends it early, then the menu keys are handled, and an open
 * menu ends it too. Only past both do the play keys and the subsystems run, in a fixed order that
 * finishes with the scripts' saves and the sounds. `PlayFlags` carries the state between these
 * parts and from tick to tick.
 */
#include "kq-alpha/app/tick.hpp"

#include <algorithm>

#include "kq-alpha/app/frame_clock.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

namespace {

using input::Action;

bool take(PlayFlags& flags, Action a) { return input::take_pressed(flags.input, a); }

// The icon's time starts only when the save was really written; a failed save leaves it as it was.
void save_to(PlayFlags& flags, TickCalls& calls, const std::filesystem::path& path) {
  if (calls.save_now(path)) flags.save_indicator = kSaveIndicatorSeconds;
}

// The menu part: pause, shop and cheats, which run whether or not the game stands still.
void menu_part(PlayFlags& flags, Config& config, TickCalls& calls) {
  // One key both opens and closes: with a menu open it closes the menus, otherwise it opens the
  // pause menu and clears the input, so that presses already gathered do not act behind it.
  if (take(flags, Action::Quit)) {
    if (flags.menu_open) {
      calls.close_menus(flags);
    } else {
      calls.open_pause(flags, config);
      flags.menu_open = true;
      calls.update_capture(flags);
      input::clear_input(flags.input);
    }
  }
  // The press is taken before the menu test, so pressing the key in a menu does not open the shop
  // later.
  if (take(flags, Action::Shop) && !flags.menu_open)
    calls.open_shop(flags, 0, config.enhanced.shop.unlock_all);
  // The request is read and cleared in one go, so it is spent even if an open menu blocks it. It
  // works without the developer keys, which the key press needs.
  const bool requested = std::exchange(flags.cheat_request, false);
  const bool key = take(flags, Action::Cheats);
  if ((requested || (key && flags.dev_keys)) && !flags.menu_open) {
    kq::log_line(kq::format("cheats: {}", calls.open_cheats(flags)));
    flags.menu_open = true;
    calls.update_capture(flags);
    input::clear_input(flags.input);
  }
}

void play_keys(PlayFlags& flags, Config& config, TickCalls& calls) {
  if (take(flags, Action::ToggleMouse)) {
    // A toggle: a captured pointer is marked as let go, and one that is not captured has the mark
    // removed.
    flags.capture.let_go = flags.capture.captured;
    calls.update_capture(flags);
  }
  if (take(flags, Action::Fullscreen)) {
    kq::log_line(kq::format("display: F11: {}", calls.toggle_fullscreen(config)));
    calls.save_settings(config, "display");
  }
  // Without the developer keys the presses are still taken, and their results dropped.
  if (!flags.dev_keys) {
    take(flags, Action::ToggleFly);
    take(flags, Action::QuickSave);
    take(flags, Action::QuickLoad);
  } else {
    if (take(flags, Action::QuickSave)) save_to(flags, calls, calls.quick_save_path());
    if (take(flags, Action::QuickLoad)) calls.load_save_in_play(flags, calls.newest_quick_save());
  }
  if (flags.load_at && calls.now() >= *flags.load_at) {
    // Cleared before loading, so the delayed load happens once.
    flags.load_at.reset();
    kq::log_line("load: --load-at: loading as the pause menu does");
    // As the pause menu's load does: the newer of the quick save and the autosave.
    calls.load_save_in_play(flags, calls.newest_quick_save());
  }
  if (take(flags, Action::ToggleMusic)) calls.next_music_track();
  const bool gait = take(flags, Action::NextGait);
  const bool culling = take(flags, Action::ToggleCulling);
  if (flags.dev_keys) {
    if (gait) calls.cycle_model_gait();
    if (culling) {
      flags.culling_off = !flags.culling_off;
      if (auto failed = calls.set_double_sided(flags.culling_off))
        kq::log_line(kq::format("culling toggle failed: {}", *failed));
      kq::log_line(kq::format("back-face culling {}", flags.culling_off ? "off" : "on"));
    }
  }
}

}  // namespace

// The icon's time falls before anything in the tick can save, so a save made now keeps its full
// seconds for the next tick.
void step_tick(PlayFlags& flags, Config& config, TickCalls& calls) {
  // The save icon shows for its seconds from the tick of the save, menus open or not.
  flags.save_indicator = std::max(0.0f, flags.save_indicator - kTickStep);
  if (auto showing = calls.run_front_end(flags, config); showing && *showing) {
    input::clear_input(flags.input);
    calls.camera_and_voices();
    return;
  }
  menu_part(flags, config, calls);
  // Tested after the menu part, so the very tick that opens the pause menu already leaves the
  // world unstepped.
  if (flags.menu_open) {
    // The game stands still while a menu of the program's own is open.
    calls.camera_and_voices();
    return;
  }
  play_keys(flags, config, calls);
  calls.hijack_scripts(flags);
  calls.grapple(flags);
  calls.world_step(flags, config);
  calls.hold_cheats(flags.invincible, flags.endless_ammo);
  calls.coop_step();
  calls.hijack_driver();
  for (const std::string& name : calls.mission_scripts(flags)) {
    // Only the name "autosave" obeys the option; other saves the scripts ask for are written
    // regardless.
    if (!config.options.autosave && name == "autosave") {
      kq::log_line("save: the scripts' autosave left out (Auto Save is off)");
      continue;
    }
    save_to(flags, calls, save_file_name(name));
  }
  calls.sounds(flags);
}

void start_from_save(PlayFlags& flags, Config& config, const std::filesystem::path& path,
                     SaveStartCalls& calls) {
  auto save = calls.read_save(path);
  if (!save) {
    kq::log_line(kq::format("front end: could not load: {:#}", save.error()));
    return;
  }
  // The hero is settled before the scripts start or the world loads. The config takes the saved
  // hero even when the game already plays that one; only a real change is applied to the game.
  if (save->hero) {
    config.hero = *save->hero;
    if (*save->hero != calls.game_hero()) {
      kq::log_line(kq::format("hero: playing as {}", hero_name(*save->hero)));
      calls.apply_hero(*save->hero);
    }
  }
  const std::string shown = display_path(path);
  if (save->scripts && !calls.scripts_started()) {
    kq::log_line(kq::format("front end: play starts from {}", shown));
    // The save is moved from here, so nothing may read it afterwards; the return makes sure of
    // that.
    calls.start_scripts_from(std::move(*save));
    return;
  }
  // Only the world comes back; say why the scripts' part does not.
  const std::string_view why = save->scripts ? " (world only: the scripts already run)"
                                             : " (world only: the save has no scripts' data)";
  kq::log_line(kq::format("front end: play starts from {}{}", shown, why));
  calls.load_save_in_play(flags, path);
}

}  // namespace kq::alpha
