/*
 * Plays one vehicle hijack through without a player, and logs and pictures it on the way.
 * run_hijack_shot starts the script machinery, waits for the scripts, puts her at a vehicle's
 * entry and hands over to hijack_from_prompt, whose loop steps scripts, game and driver, passes
 * the HUD, takes pictures and answers the prompts until the hijack ends or the time limit is
 * passed. One InputState goes through all of it and carries the presses to the scripts, while the
 * hijack's own state lives in game.hijack and game.hijack_game. No vehicle, no prompt or a grapple
 * that fails ends the run with success; an Error comes back only from drawing, streaming or
 * writing.
 */
#include "kq-alpha/testruns/hijack_run.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <variant>

#include "kq-alpha/app/game_hud_start.hpp"
#include "kq-alpha/app/hud_snapshot.hpp"
#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/game/use_action.hpp"
#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/hijack/hero_hold.hpp"
#include "kq-alpha/hijack/hijack_driver.hpp"
#include "kq-alpha/hijack/hijack_hud.hpp"
#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-alpha/npc/hijack_clips.hpp"
#include "kq-alpha/overlay/hud_link_exchange.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"
#include "kq-alpha/scene/wad_loaders.hpp"
#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/grapple_run.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

std::expected<void, Error> failed(Error e) { return std::unexpected(std::move(e)); }

std::array<float, 3> arr(const Vec3& v) { return {v.x, v.y, v.z}; }

// An index past the end gives an empty name, so the log lines can be written without a check of
// their own.
std::string vehicle_name(const game::Game& game, std::uint32_t vehicle) {
  return vehicle < game.scene.vehicles.size() ? game.scene.vehicles[vehicle].name : std::string();
}

bool driving(const game::Game& game, std::uint32_t vehicle) {
  return game::vehicle_she_drives(game) == vehicle;
}

GuiInput picture_input(const FrameRenderer& renderer, double time) {
  GuiInput in;
  in.screen = GuiRect{0, 0, static_cast<float>(renderer.width()),
                      static_cast<float>(renderer.height())};
  in.time = time;
  return in;
}

// The run's HUD over the game's HUD thread, or none with --old-hud or when it does not start.
std::optional<HijackRunHud> start_run_hud(ScenarioInputs& in, OverlayState& overlay) {
  // Both functions of the returned HUD hold references to in and overlay, so those two must
  // outlive any call to them.
  if (in.options.old_hud || !in.install) return std::nullopt;
  overlay.hud = start_game_hud(*in.install, in.game);
  if (!overlay.hud) return std::nullopt;
  overlay.hud_reply_wait = kPictureHudWait;
  // The log is opened only when an output path is given and the link really is a HudLinkExchange;
  // with another kind the cast gives null and the HUD runs without a log.
  if (!in.out.empty())
    if (auto* exchange = dynamic_cast<HudLinkExchange*>(overlay.hud.get()))
      gamehud::open_hud_log(exchange->link(),
                            in.out.parent_path() / kq::format("{}-hud.log", hijack_stem(in.out)));
  HijackRunHud hud;
  hud.pass = [&in, &overlay](float t) {
    // Filled by build_hud_snapshot and handed back, so the hijack loop can log the calls and queue
    // pictures for the buttons shown.
    std::vector<hijack::RecordedGuiCall> calls;
    HudView view = build_hud_snapshot(in.game, nullptr, in.fov, in.aspect, &calls);
    run_hud_overlay_pass(overlay, OverlayInput{picture_input(in.renderer, t)}, view, {});
    return calls;
  };
  hud.frame = [&in, &overlay]() -> std::optional<Error> {
    const render::OverlayPainter paint = [&overlay](const render::OverlayTarget& target) {
      paint_overlay(overlay, target);
    };
    return stream_draw_present(in.renderer, in.game, in.fov, in.aspect, &paint);
  };
  return hud;
}

std::optional<Error> picture(ScenarioInputs& in, const std::optional<HijackRunHud>& hud,
                             const std::string& name) {
  // The frame is drawn with the HUD over it when there is one, else plain. With out "pics/run.ppm"
  // and name "01" the file is "pics/run-01.ppm".
  if (auto e = hud ? hud->frame() : frame(in)) return e;
  return write_picture(in.renderer, in.out.parent_path() /
                                        kq::format("{}-{}.ppm", hijack_stem(in.out), name));
}

// The crewman's wait: at once when his template is in, else streaming and stepping until it
// is (without a crew name, for the whole wait).
std::optional<Error> wait_for_crewman(ScenarioInputs& in, input::InputState& input,
                                      const std::optional<std::string>& crew) {
  game::Game& game = in.game;
  // False for as long as no crew name is given, which is why such a run waits out the whole cap
  // and logs "not in".
  const auto in_now = [&] { return crew && hijack::find_soldier_template(*crew, game.scene); };
  // Two clocks: the game's seconds limit the wait, the run's clock gives the time logged.
  const double began = in.clock(), began_in_game = game::game_seconds(game);
  double waited = 0;
  if (!in_now()) {
    while (game::game_seconds(game) - began_in_game < kCrewmanWaitCap) {
      waited = in.clock() - began;
      if (auto e = stream_frame_part(in.renderer, game)) return e;
      hijack_scripts_tick(game, input);
      if (in_now()) break;
    }
  }
  log_line(kq::format("hijack: crewman {} after {:.1} s", in_now() ? "in" : "not in", waited));
  return std::nullopt;
}

void log_seat_point(const game::Game& game, float t) {
  const auto report = hijack::hijack_stand_report(game.hijack, game.scene);
  if (!report) return;
  log_line(kq::format("hijack: t={:.1} her feet in the vehicle's space {:.2} (its box {:.2} to "
                      "{:.2}) {}",
                      t, arr(report->in_vehicle), report->box.min, report->box.max, report->text));
}

// What the crewman plays: whether his clip loops shows only in his player, so the interval
// pictures say it beside what they draw.
void log_crewman_clip(const game::Game& game, float t) {
  const auto& crewman = game.hijack.crewman;
  // Nothing is logged without a crewman, while he plays no clip, or without his clip list. The
  // next check keeps the clip's index inside that list.
  if (!crewman || !crewman->player.current || !crewman->clips) return;
  const engine::ClipSlot& slot = *crewman->player.current;
  if (slot.clip >= crewman->clips->size()) return;
  log_line(kq::format("hijack: t={:.1} the crewman's clip {:08x} {}, {:.2} s in", t,
                      (*crewman->clips)[slot.clip].clip_id, slot.once ? "plays once" : "loops",
                      slot.time));
}

}  // namespace

Receiver<hijack::HijackDataMessage> settled_hijack_load(Receiver<hijack::HijackDataMessage> rx,
                                                        [[maybe_unused]] double seconds) {
#ifdef KQ_TEST_BUILD
  // In a test build this blocks until the data is in or the time is up. On a timeout the same
  // receiver goes back, so a late message can still arrive through it.
  auto got = rx.recv_timeout(std::chrono::duration<double>(seconds));
  if (!got && got.error() == RecvTimeoutError::Timeout) return rx;
  // The message has been taken out of rx, so it is sent on through a fresh channel and the caller
  // can receive it as if nothing had been read. After any error but a timeout nothing is sent, and
  // the new sender ends with this function.
  auto [tx, fresh] = unbounded_channel<hijack::HijackDataMessage>();
  if (got) (void)tx.send(std::move(*got));
  return std::move(fresh);
#else
  return rx;
#endif
}

void start_hijack_machinery(game::Game& game, const engine::GameInstall& install,
                            const std::optional<std::string>& crew) {
  scene::HijackLoad load = scene::start_wad_loader(install, crew);
  game.hijack =
      hijack::new_hijack_state(settled_hijack_load(std::move(*load.rx), kHijackDataWait));
  // Set after the assignment above, which replaces the whole state and would wipe it.
  game.hijack.fallback_crew = crew;
}

// Any other state of the script host, running or not, ends the wait in run_hijack_shot.
bool hijack_scripts_loading(const game::Game& game) {
  return std::holds_alternative<hijack::ScriptsLoading>(game.hijack.script_host);
}

void step_hijack_driver(game::Game& game) {
  auto* running = std::get_if<hijack::ScriptsRunning>(&game.hijack.script_host);
  // Empty unless the scripts run and have a host, so the hold must cope with having no script
  // time.
  const std::optional<double> clock =
      running && running->host ? std::optional(running->host->clock) : std::nullopt;
  // She is pinned before the driver advances, so the hold works from the state the last step left.
  hijack::pin_hero_in_hijack(game.hijack, game.scene, game.hijack_camera, clock);
  hijack::step_hijack(game.hijack, game.scene, game.hijack_game, game::focus_point(game),
                      kHijackTick);
}

void drop_hijack_machinery(game::Game& game) {
  // The marks cleared below live outside HijackState, in hijack_game and on the hero, so a fresh
  // state alone would leave her flagged as still in a hijack.
  game.hijack = hijack::HijackState{};
  game.hijack_game.hijack_in_progress = false;
  game.hijack_game.hero_seated_drawn = false;
  game.hijack_game.hero_drawn_matrix.reset();
  if (game.scene.hero) {
    game.scene.hero->in_hijack = false;
    game.scene.hero->hijack_seat_matrix.reset();
  }
}

void hijack_scripts_step(game::Game& game, input::InputState& input) {
  hijack::HijackGame& shared = game.hijack_game;
  // The scripts work on this copy of the camera flag, and it is written back after the step.
  // Without copying it in first, the write-back would undo a change made to the game's flag since
  // the last step.
  shared.view_follows_her = game.camera_follows_hero;
  hijack::HijackTick tick{input, game.scene.combat.health,
                          hijack::archive_clip_names(game.scene.asset_store.get())};
  hijack::load_hijack_scripts(game.hijack, game.scene, shared, tick, kScenarioStep);
  // A failed hijack lets go of the scripts' camera anchor; no pad shakes in a picture run.
  game.camera_follows_hero = shared.view_follows_her;
  shared.rumble = 0;
}

// Scripts first, then the game, with neutral controls: the step of the waits and the settling. The
// hijack loop makes the two calls itself because it has to clear the press between them.
void hijack_scripts_tick(game::Game& game, input::InputState& input) {
  hijack_scripts_step(game, input);
  tick(game, game::neutral_controls());
}

void queue_button_pictures(std::vector<float>& times,
                           std::span<const hijack::RecordedGuiCall> calls, float t) {
  for (const hijack::RecordedGuiCall& c : calls) {
    // Each ShowButton call queues two times, one soon after it and one later; other calls queue
    // none. The list is not kept in order of time.
    if (c.method != "ShowButton") continue;
    times.push_back(t + kButtonPictureSoon);
    times.push_back(t + kButtonPictureLate);
  }
}

std::optional<float> take_due_button_picture(std::vector<float>& times, float t) {
  // Takes the first due time in the list's order and leaves the others for later calls. With 2.1,
  // 2.5 and 2.3 queued and t = 2.4 it takes 2.1, the next call takes 2.3, and 2.5 waits until t
  // reaches it.
  const auto due = std::find_if(times.begin(), times.end(), [t](float at) { return t >= at; });
  if (due == times.end()) return std::nullopt;
  const float at = *due;
  times.erase(due);
  return at;
}

std::vector<player::HijackPrompt> hijack_prompts(game::Game& game) {
  std::vector<player::HijackPrompt> out;
  ::kq::game::ScriptHost* host = hijack::running_hijack_host(game.hijack);
  // Without a running host the list is empty, so the loop simply has no prompt to answer.
  if (!host) return out;
  for (::kq::game::MinigamePrompt& p : hijack::hijack_minigame_prompts(*host))
    out.push_back({std::move(p.kind), std::move(p.controls), static_cast<float>(p.seconds_left)});
  return out;
}

// "pics/jack.ppm" gives "jack"; an empty path, or one that ends in a slash, has no file name and
// gives "hijack".
std::string hijack_stem(const std::filesystem::path& out) {
  return out.has_filename() ? out.stem().string() : std::string("hijack");
}

std::expected<void, Error> hijack_from_prompt(ScenarioInputs& in, std::uint32_t vehicle,
                                              input::InputState& input,
                                              const std::optional<std::string>& crew,
                                              const std::optional<HijackRunHud>& hud) {
  game::Game& game = in.game;
  const std::string name = vehicle_name(game, vehicle);
  // 8. and 9. The prompt beside it.
  if (!hijack::hijack_scripts_running(game.hijack) || !game.hijack.entrance) {
    log_line(kq::format("hijack: no prompt beside the {}", name));
    return {};
  }
  log_line(kq::format("hijack: prompt \"Hijack {}\"", game.hijack.entrance->vehicle_name));
  // 10. to 12. The crewman, the HUD's first pass and the press.
  if (auto e = wait_for_crewman(in, input, crew)) return failed(std::move(*e));
  // The calls from this first pass are dropped: they are neither logged nor queued for pictures.
  if (hud) (void)hud->pass(0);
  set_action_state(input, input::Action::Use, true);

  // Counted up by kHijackTick on each turn, so picture times and the limit follow the steps played
  // and not how long drawing takes.
  float t = 0;
  std::uint32_t intervals = 0, buttons = 0;
  std::vector<float> button_times;
  player::PromptTracker tracker;
  const bool out_given = !in.out.empty();
  for (;;) {
    // 13. The scripts (they see the press on the first pass), the tick, her hold and the driver.
    hijack_scripts_step(game, input);
    // Erased only after the scripts have had their pass. Left in, the same press would look new to
    // them on every tick.
    input.pressed.erase(input::Action::Use);
    tick(game, game::neutral_controls());
    // After the tick, so the hold acts on where the tick left her, and before the pictures below
    // are drawn.
    step_hijack_driver(game);
    t += kHijackTick;
    // 14. The HUD pass with the calls the scripts made since the last one.
    if (hud) {
      const std::vector<hijack::RecordedGuiCall> calls = hud->pass(t);
      for (const hijack::RecordedGuiCall& c : calls)
        log_line(kq::format("hijack: t={:.1} HUD call {}.{}", t, c.module, c.method));
      queue_button_pictures(button_times, calls, t);
    }
    // 15. A picture every 2 s.
    if (out_given && t >= kHijackPictureEvery * static_cast<float>(intervals + 1)) {
      // The due times are multiples of the interval: a picture taken slightly after 2 s still
      // leaves the next one due at 4 s, so lateness does not add up.
      ++intervals;
      log_seat_point(game, t);
      log_crewman_clip(game, t);
      if (auto e = picture(in, hud, kq::format("{:02}", intervals))) return failed(std::move(*e));
    }
    // 16. At most one button picture a tick.
    if (take_due_button_picture(button_times, t)) {
      // Counted and drawn even without an output path; only the writing depends on one.
      ++buttons;
      if (auto e = hud ? hud->frame() : frame(in)) return failed(std::move(*e));
      if (out_given) {
        const std::filesystem::path path =
            in.out.parent_path() / kq::format("{}-button{:02}.ppm", hijack_stem(in.out), buttons);
        log_line(kq::format("hijack: t={:.1} button picture {}", t, path.string()));
        if (auto e = write_picture(in.renderer, path)) return failed(std::move(*e));
      }
    }
    // 17. The end.
    if (!game::hijacking(game) || t > kHijackLimit) {
      // If the scripts' first pass does not start a hijack, the loop already ends here after one
      // tick.
      log_line(kq::format("hijack: over after {:.1} s; driving it: {}", t, driving(game, vehicle)));
      // The last frame is drawn without the HUD, even when there is one.
      if (auto e = frame(in)) return failed(std::move(*e));
      return {};
    }
    // 18. The prompts' answers.
    player::answer_hijack_prompts(tracker, hijack_prompts(game), input, t);
  }
}

std::expected<void, Error> run_hijack_shot(ScenarioInputs& in) {
  // 1. and 2. The machinery, only with an install.
  if (!in.install) return {};
  game::Game& game = in.game;
  const std::optional<std::string>& crew = in.options.hijack_crew;
  start_hijack_machinery(game, *in.install, crew);
  input::InputState input;
  const double began = in.clock();
  // 3. The overlay and the HUD link.
  std::optional<OverlayState> overlay(new_overlay_state());
  const std::optional<HijackRunHud> hud = start_run_hud(in, *overlay);
  // Every return from here on goes through this, so the machinery and the marks it leaves in the
  // game are cleared on success and on failure alike.
  const auto done = [&](std::expected<void, Error> r) {
    // The machinery and the HUD live for this run only.
    overlay.reset();
    drop_hijack_machinery(game);
    return r;
  };
  // 4. The scripts.
  double waited = 0;
  const double began_in_game = game::game_seconds(game);
  // Limited by the game's seconds, which the ticks in the loop move on; waited, from the run's
  // clock, is for the log line.
  while (hijack_scripts_loading(game) && game::game_seconds(game) - began_in_game < kHijackScriptsWaitCap) {
    hijack_scripts_tick(game, input);
    waited = in.clock() - began;
  }
  log_line(kq::format("hijack: scripts {} after {:.1} s",
                      hijack::hijack_scripts_running(game.hijack) ? "loaded" : "still loading",
                      waited));
  // 5. The vehicle, and her at its entry.
  bool follows = game.camera_follows_hero;
  // The camera flag goes in as a local and is written back, so a change the search makes to it
  // reaches the game.
  const auto vehicle = hijack::find_hijack_entry(game.scene, follows, game.free_camera.position,
                                                 game.hijack, in.options.vehicle);
  game.camera_follows_hero = follows;
  if (!vehicle) {
    log_line("hijack: no hijackable vehicle with a driver parked");
    return done({});
  }
  // 6. Settling beside it.
  for (std::uint32_t i = 0; i < kHijackEntryTicks; ++i) hijack_scripts_tick(game, input);
  // 7. The grapple's start from afar.
  if (in.options.grapple) {
    // Three ways on: an Error ends the run as a failure, false ends it as a success with the
    // reason already logged, and true goes on to the prompt.
    auto grappled = run_grapple_test(in, *vehicle, input);
    if (!grappled) return done(std::unexpected(std::move(grappled.error())));
    if (!*grappled) return done({});
  }
  // The hijack is played while the argument is worked out, so it is over before done takes the
  // overlay away from under the HUD's functions.
  return done(hijack_from_prompt(in, *vehicle, input, crew, hud));
}

}  // namespace kq::alpha::testruns
