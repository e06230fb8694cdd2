/*
 * Runs one redraw of the game in a fixed order, with step_frame as the entry point. PlayFlags
 * carries requests between the steps: route_pad queues key events, HUD buttons and texts, the
 * overlay pass takes them, and step_frame empties the queues so that nothing is delivered twice.
 * What the pass returns goes to carry_out_news before the draw, so menu choices already count for
 * the same picture. FrameTimes keeps the tick debt and the title and pace counters from one frame
 * to the next.
 */
#include "kq-alpha/app/frame.hpp"

#include <algorithm>

#include "kq-alpha/app/frame_clock.hpp"
#include "kq-alpha/app/game_settings.hpp"
#include "kq-alpha/input/keytable.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-alpha/settings/save_slots.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

// The order of the tests is the priority: the front end wins over everything, an open menu hides a
// pending dialog, and an open shop makes the menu a plain Menu even when the HUD link is in its
// menu state.
PadSituation pad_situation(const PadFacts& facts, bool menu_open) {
  if (facts.front_end_menus) return PadSituation::FrontEnd;
  if (menu_open && !facts.shop_open && facts.overlay && facts.hud_menu) return PadSituation::HudMenu;
  if (menu_open) return PadSituation::Menu;
  if (facts.dialog_pending) return PadSituation::Dialog;
  return PadSituation::Play;
}

PadRoute route_pad_event(std::uint8_t code, PadSituation situation, bool hud_arrows) {
  using K = PadRoute::Kind;
  // The code indexes the tables below, so anything past the six known events is dropped here.
  if (code > 5) return {};
  static constexpr std::string_view kFrontEnd[] = {"Enter", "Escape", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"};
  // Only four entries: left and right (4 and 5) have no dialog button, hence the code < 4 test
  // before this table is read.
  static constexpr std::string_view kDialog[] = {"BUTTON_PAD2_D", "BUTTON_PAD2_R", "BUTTON_PAD1_U", "BUTTON_PAD1_D"};
  switch (situation) {
    case PadSituation::FrontEnd:
      return {K::FrontEndKey, kFrontEnd[code]};
    case PadSituation::HudMenu:
    case PadSituation::Menu: {
      if (code == 0) return {K::GuiKey, "Enter"};
      if (code == 1) return {K::CloseMenus, ""};
      if (code >= 4) return {K::GuiKey, kFrontEnd[code]};
      // Up and down stay arrow keys only if the HUD menu asks for them. Otherwise they step
      // through the controls as Tab, with shift set for up (code 2) and clear for down (code 3).
      if (situation == PadSituation::HudMenu && hud_arrows) return {K::GuiKey, kFrontEnd[code]};
      return {K::GuiKey, "Tab", code == 2};
    }
    case PadSituation::Dialog:
      if (code < 4) return {K::HudButton, kDialog[code]};
      return {};
    case PadSituation::Play:
      if (code == 0) return {K::Selection, "Enter"};
      if (code == 1) return {};
      return {K::GuiKey, kFrontEnd[code]};
  }
  // Each enumerator returns above; this answers a value outside the enum with Nothing.
  return {};
}

float window_aspect(std::uint32_t width, std::uint32_t height) {
  // A height of 0 counts as 1 to avoid dividing by zero: 1920x1080 gives about 1.78, 1280x0 gives
  // 1280.
  return static_cast<float>(width) / static_cast<float>(std::max<std::uint32_t>(height, 1));
}

namespace {

// Queues the press and the release together, so a pad event never leaves a key held down in the
// toolkit.
void gui_key(PlayFlags& flags, std::string_view key) {
  flags.gui_events.push_back(ToolkitKeyEvent{std::string(key), true, false});
  flags.gui_events.push_back(ToolkitKeyEvent{std::string(key), false, false});
}

void route_pad(PlayFlags& flags, const std::vector<std::uint8_t>& events, FrameCalls& calls) {
  if (events.empty()) return;
  // Facts and situation are read once for the whole batch. If the first event closes the menus,
  // the rest of the batch is still routed as menu input.
  const PadFacts facts = calls.pad_facts();
  const PadSituation situation = pad_situation(facts, flags.menu_open);
  for (std::uint8_t code : events) {
    const PadRoute route = route_pad_event(code, situation, facts.hud_arrows);
    switch (route.kind) {
      case PadRoute::Kind::Nothing:
        break;
      case PadRoute::Kind::FrontEndKey:
        calls.front_end_key(route.name);
        break;
      case PadRoute::Kind::GuiKey:
        // The toolkit's key events carry no modifiers, so Shift+Tab reaches it as Tab.
        gui_key(flags, route.name);
        break;
      case PadRoute::Kind::CloseMenus:
        calls.close_menus(flags);
        break;
      case PadRoute::Kind::HudButton:
        flags.hud_buttons.emplace_back(route.name);
        break;
      case PadRoute::Kind::Selection:
        // step_frame looks for this exact text to decide whether to call the fanfare.
        flags.hud_texts.emplace_back("selection");
        gui_key(flags, route.name);
        break;
    }
  }
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Both reports measure with the frame's starting time, so a gap runs from one frame start to the
// next and includes the drawing in between.
void title_and_pace(PlayFlags&, FrameTimes& times, Clock::time_point now, const std::string& base_title,
                    FrameCalls& calls) {
  times.title_frames += 1;
  // The count is divided by the real time passed, not by one second: 90 frames in 1.5 s show as 60
  // fps.
  const double title_seconds = seconds_between(times.title_since, now);
  if (title_seconds >= 1.0) {
    const auto at = calls.view_position();
    calls.set_title(kq::format("{} - {:.0} fps - ({:.0}, {:.0}, {:.0})", base_title,
                               times.title_frames / title_seconds, at[0], at[1], at[2]));
    times.title_since = now;
    times.title_frames = 0;
  }
  // The first call only opens the pace window. The profile gathered until then is taken and
  // dropped, so earlier phases do not count in the first report.
  if (!times.pace_since) {
    times.pace_since = now;
    times.pace_last = now;
    take_profile();
    return;
  }
  times.pace_frames += 1;
  const Clock::duration gap = now - times.pace_last;
  times.pace_slowest = std::max(times.pace_slowest, gap);
  if (gap > std::chrono::milliseconds(50)) times.pace_over_50ms += 1;
  times.pace_last = now;
  const float window = std::chrono::duration<float>(now - *times.pace_since).count();
  if (window < 30.0f) return;
  const auto at = calls.view_position();
  const PaceCounts counts = calls.pace_counts();
  std::vector<ProfileEntry> entries = take_profile();
  // Largest total first, because join_with_commas keeps just the first 12 entries. Seconds decide,
  // then nanoseconds; equal totals keep their order.
  std::stable_sort(entries.begin(), entries.end(), [](const ProfileEntry& a, const ProfileEntry& b) {
    return a.total.secs != b.total.secs ? a.total.secs > b.total.secs : a.total.nanos > b.total.nanos;
  });
  const double secs = window;
  const std::string head = kq::format(
      "pace: {:.0} fps over {:.0} s, slowest frame {:.0} ms, {} over 50 ms, {}x{}", times.pace_frames / secs, secs,
      std::chrono::duration<double, std::milli>(times.pace_slowest).count(), times.pace_over_50ms, counts.width,
      counts.height);
  kq::log_line(kq::format("{}; at ({:.0}, {:.0}), {} vehicles, {} people, {} riders; ms a second: {}", head, at[0],
                          at[2], counts.vehicles, counts.people, counts.riders,
                          join_with_commas(entries, 12, secs)));
  // pace_last is left alone: it already holds this frame's time, from which the next gap is
  // measured.
  times.pace_since = now;
  times.pace_frames = 0;
  times.pace_slowest = {};
  times.pace_over_50ms = 0;
}

}  // namespace

// An absent optional means no request and leaves the matching state untouched. The order matters
// where steps build on each other, as with settings copied before they are applied and saved.
void carry_out_news(PlayFlags& flags, Config& config, News news, NewsCalls& calls) {
  gamehud::HudUpdate& u = news.update;
  for (const std::string& name : u.sounds_to_stop) calls.stop_ui_sound(name);
  for (const std::string& name : u.sounds_to_play) calls.play_ui_sound(name);
  if (u.volumes_preview) calls.apply_volumes(*u.volumes_preview);
  if (u.medevac) calls.call_medevac();
  if (!news.music_score.empty()) calls.set_music(news.music_score);
  for (const std::string& name : u.changed_variables)
    kq::log_line(kq::format("pause: {} kept in the menu; the alpha has nothing for it", name));
  if (u.key_capture) flags.key_capture = *u.key_capture;
  if (u.keys) {
    // The bindings change in config before the write, so new keys hold for this run even if the
    // file cannot be saved.
    input::bindings_from_keymap_table(*u.keys, config.keys);
    if (auto failed = calls.write_settings(config))
      kq::log_line(kq::format("pause: could not save {}: {}", calls.settings_file(), *failed));
    else
      kq::log_line(kq::format("pause: keys kept, saved to {}", calls.settings_file()));
  }
  if (u.settings) {
    // Must come first: apply_game_options and save_settings below both read config.
    copy_settings_page(config, *u.settings);
    if (u.video) calls.apply_video_choice(*u.video, "pause");
    calls.apply_game_options(config);
    calls.save_settings(config, "pause");
  }
  if (u.save_slot) {
    // Announced only once the save is written: a refused or failed save logs its own reason.
    if (calls.save_now(save_file_name(slot_name(*u.save_slot)))) {
      kq::log_line(kq::format("pause: the game saved in slot {}", *u.save_slot));
      flags.save_indicator = kSaveIndicatorSeconds;
    }
  }
  // Comes after the save, so if both are requested the current game is written before another
  // replaces it.
  if (u.load_slot) {
    kq::log_line(kq::format("pause: loading slot {}", *u.load_slot));
    calls.load_save_in_play(flags, save_file_name(slot_name(*u.load_slot)));
    calls.close_menus(flags);
  }
  // Quitting takes precedence over returning to play. With a front end up it only sets a flag,
  // otherwise the event loop is asked to exit.
  if (news.unloading) {
    if (calls.front_end_up()) {
      kq::log_line("pause: Quit: back to the front end");
      flags.restart_to_front_end = true;
    } else {
      kq::log_line("pause: Quit: the alpha closes (it has no front end up)");
      calls.quit();
    }
  } else if (news.in_game && flags.menu_open) {
    calls.close_menus(flags);
  }
}

std::optional<Error> step_frame(PlayFlags& flags, FrameTimes& times, Config& config, const std::string& base_title,
                                FrameCalls& calls) {
  // 1. The frame time.
  const Clock::time_point now = calls.now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - times.last_frame);
  const double dt = frame_seconds(elapsed);

  // 2. The pad and the keyboard look, only with focus.
  if (flags.focused) {
    const bool in_vehicle = calls.in_vehicle();
    // Taking the request resets it, so each rumble is passed on once. Without focus it stays in
    // the flags until a focused frame.
    const double rumble = std::exchange(flags.rumble_request, 0.0);
    route_pad(flags, calls.poll_pad(flags, rumble, in_vehicle, dt), calls);
    // Tested after route_pad, which may just have closed the menus.
    if (!flags.menu_open) input::apply_keyboard_look(flags.input, dt);
  }

  // 3. The ticks the time pays for.
  add_to_tick_debt(times.tick_debt, elapsed);
  // Set even when no tick is due, since the unpaid time stays in the debt.
  times.last_frame = now;
  // The loop leaves less than one tick in the debt, so with the 0.25 s cap a frame runs at most 16
  // ticks, however long the stall before it.
  while (take_tick(times.tick_debt)) {
    const auto start = Clock::now();
    calls.tick(flags, config);
    profile_phase("ticks", Clock::now() - start);
  }

  // 4. and 5. The mouse capture and the window input for the toolkit.
  calls.update_capture(flags);
  // Remembered before the menus run, so that the present mode is set again only when they changed
  // it.
  const bool vsync = config.window.vsync;
  calls.gui_takes_window_input(flags);

  // 6. The front end's menus draw alone; the frame's toolkit events went with the window input.
  if (calls.front_end_menus()) {
    flags.gui_events.clear();
    return calls.front_end_frame(flags, config);
  }

  // 7. to 12. The HUD request and the overlay pass.
  std::vector<std::string> texts = std::exchange(flags.hud_texts, {});
  // Searched before the texts are moved into the call below.
  const bool selection = std::find(texts.begin(), texts.end(), "selection") != texts.end();
  std::optional<News> news = calls.hud_and_overlay(flags, config, std::move(texts));
  // Cleared only after the pass has had them. hud_texts was emptied before it, so texts added
  // during the pass wait for the next frame.
  flags.hud_buttons.clear();
  flags.gui_events.clear();

  // 13. The pause menu's requests, then the HUD callbacks and dialog answers.
  if (news) {
    carry_out_news(flags, config, std::move(*news), calls);
    calls.hud_callbacks_and_choices();
  }
  calls.frame_sounds();
  // 14. The contract's fanfare closes on Enter.
  if (selection) calls.fanfare(flags.menu_open);
  // 15. The vsync setting as the menus left it.
  if (config.window.vsync != vsync) calls.set_present_mode(config.window.vsync);
  // 16. What the overlay windows asked for.
  calls.carry_out_overlay_outcome(flags, config);

  // 17. The draw.
  const auto size = calls.window_size();
  const float aspect = config.window.wide ? window_aspect(size[0], size[1]) : 4.0f / 3.0f;
  // A failed draw returns at once, and the title and pace counters do not count that frame.
  if (auto failed = calls.draw(config.camera.fov, aspect)) return failed;

  // 18. and 19. The title and the pace report.
  title_and_pace(flags, times, now, base_title, calls);
  return std::nullopt;
}

}  // namespace kq::alpha
