/*
 * Drives the front-end menus without a person at the keyboard, on a clock that moves a fixed step
 * per frame, and writes numbered pictures of what they show. run_front_end_probe builds the
 * renderer, game, overlay and menu link, then hands a script and a HudProbe to run_probe_loop.
 * Each turn of that loop takes due input from probe_step, runs one frame, carries out the menus'
 * results and writes the pictures due. The loop sees the front end only through ProbeCalls, so its
 * timing rules need neither a HUD thread nor a renderer. HudProbe and the loop's caller share one
 * flow record and one config, so settings changed in the menus carry into the game run that
 * follows when a save was chosen.
 */
#include "kq-alpha/launch/front_end_probe.hpp"

#include <cmath>

#include "kq-alpha/app/front_end_tick.hpp"
#include "kq-alpha/app/game_settings.hpp"
#include "kq-alpha/display/display_modes.hpp"
#include "kq-alpha/frontend/front_end.hpp"
#include "kq-alpha/game/hero_setup.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"
#include "kq-alpha/overlay/overlay_state.hpp"
#include "kq-alpha/scene/scene_state.hpp"
#include "kq-alpha/settings/front_end_names.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-alpha/settings/save_slots.hpp"
#include "kq-core/env.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-render/picture.hpp"

namespace kq::alpha {

namespace {

constexpr double kPressAfter = 3.0;    // the first key, after the menus came up
constexpr double kKeyEvery = 2.0;      // one key every two seconds
constexpr double kHeld = 0.2;          // how long a key or the button stays down
constexpr double kFirstPicture = 1.5;  // then one 0.5 s after each key

// The interval is open at its start and closed at its end: a moment equal to t_next belongs to
// this step, and a following step that starts from that same value does not claim it again. This
// is what keeps a press or a picture from firing twice.
bool within(double at, double t, double t_next) { return at > t && at <= t_next; }

}  // namespace

// Entries keep the index of their key, because probe_step derives the press time from the index
// and ClickAt names its target by it.
std::vector<ProbeEntry> probe_script(std::span<const std::uint32_t> keys,
                                     std::span<const ClickAt> clicks) {
  std::vector<ProbeEntry> out;
  out.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ProbeEntry e{keys[i], std::nullopt};
    if (keys[i] == kClickMarker) {
      e.click = std::array<float, 2>{0, 0};
      // The search runs through every click without stopping, so when two name the same index the
      // later one wins. A click whose index holds no click marker is ignored.
      for (const ClickAt& c : clicks)
        if (c.index == i) e.click = std::array<float, 2>{c.x, c.y};
    }
    out.push_back(e);
  }
  return out;
}

// Works from the script and the time alone and keeps no state between calls, so the caller has to
// pass times that advance step by step, or presses and releases are missed or repeated. Entry i
// goes down at 3 + 2i seconds and up 0.2 s later: entry 2 is pressed at 7.0 and released at 7.2.
ProbeStep probe_step(std::span<const ProbeEntry> script, double t) {
  ProbeStep step;
  const double t_next = t + kProbeStep;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const ProbeEntry& e = script[i];
    const double press = kPressAfter + kKeyEvery * static_cast<double>(i);
    const double release = press + kHeld;
    if (e.click) {
      // The pointer is in place about two steps before the button goes down and stays until about
      // a step after it comes up, so the press and the release both happen at the click's point.
      // For entry 0 that is from about 2.93 s to 3.23 s; outside such windows the step has no
      // pointer.
      if (t_next >= press - 2 * kProbeStep && t <= release + kProbeStep) step.pointer = e.click;
      if (within(press, t, t_next)) {
        step.button = true;
        step.pressed_entries.push_back(i);
      }
      // The button is given a value only in the steps where it changes. Between press and release
      // it stays empty, and the loop holds the last state.
      if (within(release, t, t_next)) step.button = false;
      // A click entry still carries the marker as its code, so it must leave here before the key
      // handling below, which would send the marker as a key.
      continue;
    }
    // A zero code sends nothing but still uses up its two-second slot, which makes it a pause with
    // a picture of its own.
    if (e.code == 0) continue;
    if (within(press, t, t_next)) {
      step.keys.push_back({e.code, true});
      step.pressed_entries.push_back(i);
    }
    if (within(release, t, t_next)) step.keys.push_back({e.code, false});
  }
  // The bound is inclusive, giving one picture more than there are entries: the first shows the
  // menus before any input. Two entries are pressed at 3.0 and 5.0, with pictures at 1.5, 3.5 and
  // 5.5.
  for (std::size_t q = 0; q <= script.size(); ++q)
    if (within(kFirstPicture + kKeyEvery * static_cast<double>(q), t, t_next)) step.picture = true;
  // The last picture falls at 1.5 s plus two per entry, so the schedule runs on for 2.5 s after
  // it. With two entries it ends once t is past 8.0.
  step.done = t > kKeyEvery * static_cast<double>(script.size()) + 4.0;
  return step;
}

// Looks only at the fraction of the second: 5.01 is due, 5.05 is not, as a step is about 0.033 s.
bool press_start_enter_due(double clock) { return clock - std::floor(clock) < kProbeStep; }

bool menus_overdue(double clock, bool press_start) { return clock > (press_start ? 180.0 : 60.0); }

// The picture lands in the screenshot's own directory. With the stem shot and n 2 the name is
// shot-front-2.ppm; the number is not padded.
std::filesystem::path front_picture_path(const std::filesystem::path& screenshot, std::uint32_t n) {
  return screenshot.parent_path() / kq::format("{}-front-{}.ppm", picture_stem(screenshot), n);
}

std::filesystem::path backdrop_picture_path(const std::filesystem::path& screenshot,
                                            std::uint32_t n) {
  return screenshot.parent_path() / kq::format("{}-backdrop-{}.ppm", picture_stem(screenshot), n);
}

std::filesystem::path play_picture_path(const std::filesystem::path& screenshot) {
  return screenshot.parent_path() / kq::format("{}-play.ppm", picture_stem(screenshot));
}

// The report used at the top of a turn is the one the previous frame returned, so a change in the
// front end takes effect one step after it was reported. Errors from a picture leave at once,
// while the other endings go through the closing log line first.
Result<ProbeEnd> run_probe_loop(std::span<const ProbeEntry> script, bool press_start,
                                const std::filesystem::path& screenshot, ProbeCalls& calls) {
  double clock = 0;
  std::optional<double> menus_up_at;
  ProbeReport report;
  std::uint32_t pictures = 0;
  std::optional<std::filesystem::path> play_from;
  bool overdue = false;
  bool closed_early = false;
  bool pointer_down = false;
  for (;;) {
    // 1. The clock.
    const double before = clock;
    clock += kProbeStep;
    ProbeInput input;
    // 2. Press start, until the front end says its press-start screen was left.
    if (press_start && report.front_end_shown) {
      if (report.press_start_left) {
        kq::log_line(kq::format("front end: started from press-start at {:.1} s", clock));
        press_start = false;
        // The schedule starts from this same step with t one step below zero, where nothing is due
        // yet, so the first press still comes three seconds after press start was left.
        menus_up_at = clock;
      } else if (press_start_enter_due(clock)) {
        // Down and up go into the same frame, so no key is left held if the screen changes before
        // the next step.
        input.keys = {{kFlashEnter, true}, {kFlashEnter, false}};
      }
    }
    // 3. The schedule once the menus are up.
    bool picture_due = false;
    if (menus_up_at) {
      const ProbeStep step = probe_step(script, before - *menus_up_at);
      // Leaves before the frame is run, so the step that finds the schedule ended sends no input
      // and takes no picture.
      if (step.done) break;
      for (const ProbeStep::Key& k : step.keys) input.keys.push_back(k);
      for (std::size_t i : step.pressed_entries) {
        if (script[i].click)
          kq::log_line(kq::format("front end: click at {} at {:.1} s", *script[i].click, clock));
        else
          kq::log_line(kq::format("front end: key {} at {:.1} s", script[i].code, clock));
      }
      input.pointer = step.pointer;
      // The state outlives the step: it changes only on a press or release and is sent with each
      // frame in between, which is what makes the button appear held.
      if (step.button) pointer_down = *step.button;
      picture_due = step.picture;
    } else if (menus_overdue(clock, press_start)) {
      // 4. Menus that never came up.
      kq::log_line(std::string(kMenusNeverUp));
      overdue = true;
      break;
    }
    // 5. The front end closed by itself; before its menus came up that is a failed probe.
    if (report.closed) {
      // Closing after the menus were up is an ordinary end and gives a ProbeEnd without a save.
      if (!menus_up_at) closed_early = true;
      break;
    }
    // 6. and 7. The movie the menus asked for on the probe's clock, the frame, and 8. the menus
    // coming up.
    input.pointer_down = pointer_down;
    input.clock = clock;
    report = calls.frame(input);
    // While press start is still awaited, menus_shown is not enough, because HudProbe sets it as
    // soon as the front end runs, press-start screen included. In that mode the menus count as up
    // only through press_start_left above.
    if (!menus_up_at && !press_start && report.menus_shown) {
      menus_up_at = clock;
      kq::log_line(kq::format("front end: the menus are up after {:.1} s", clock));
    }
    // 9. The menus' results; 10. the pictures due.
    ProbeResults results = calls.results();
    // Kept apart from the loop's end, which is tested after the pictures, so a picture due in the
    // frame that chose the save is still written.
    if (results.play_from) play_from = std::move(results.play_from);
    // A new game forces a picture outside the schedule. It takes the next number, so picture
    // numbers match the script's entries only while no new game is named.
    if (results.picture) picture_due = true;
    if (picture_due) {
      // The backdrop file takes the same number as the front picture written after it, so the two
      // can be paired. Numbers without a movie frame have no backdrop file.
      if (std::optional<ProbeBackdrop> b = calls.backdrop()) {
        kq::log_line(kq::format("front end: backdrop {} frame {} in {:?}, over {} prims", b->name,
                                b->frame, b->rect, b->prims_over));
        if (auto failed = render::write_picture_pixels(b->width, b->height, b->rgba,
                                                       backdrop_picture_path(screenshot, pictures)))
          return std::unexpected(std::move(*failed));
      }
      const std::filesystem::path path = front_picture_path(screenshot, pictures);
      if (auto failed = calls.picture(path)) return std::unexpected(std::move(*failed));
      kq::log_line(kq::format("front end: pictured {}", path.string()));
      ++pictures;
    }
    // 11. A save to play from ends the loop.
    if (play_from) break;
  }
  kq::log_line(kq::format("front end: done after {:.1} s", clock));
  // The message is built from the constant with its leading "front end: " cut off, so the constant
  // must keep that prefix or the cut takes other text.
  if (overdue)
    return std::unexpected(
        Error::msg(std::string(kMenusNeverUp.substr(std::string_view("front end: ").size()))));
  if (closed_early) return std::unexpected(Error::msg(std::string(kMenusClosedEarly)));
  return ProbeEnd{clock, std::move(play_from)};
}

// More than one result can arrive in a frame, and each is handled on its own, except that Load
// Game takes precedence over Continue. The config is changed in place, so the caller's copy has
// the new settings and keys as well as the file.
ProbeResults carry_out_menu_results(gamehud::HudUpdate u, std::optional<std::string> new_game,
                                    Config& config, const std::filesystem::path& settings_file) {
  ProbeResults out;
  if (u.video) log_line(video_kept_line(*u.video));
  for (const std::string& name : u.changed_variables)
    log_line(kq::format("front end: {} kept in the menu; the alpha has nothing for it", name));
  if (u.settings) {
    copy_settings_page(config, *u.settings);
    save_config(config, "front end", settings_file);
  }
  if (u.keys) {
    input::bindings_from_keymap_table(*u.keys, config.keys);
    save_config(config, "front end", settings_file);
  }
  // Deletion comes before the Load Game and Continue handling, so the search for the newest slot
  // runs after the deleted slot's file was dealt with.
  if (u.delete_slot) delete_save_slot_file(*u.delete_slot, slot_path(*u.delete_slot));
  if (u.load_slot) {
    log_line(kq::format("front end: Load Game: slot {}", *u.load_slot));
    out.play_from = slot_path(*u.load_slot);
  } else if (u.continue_game) {
    // With no save to continue, play_from stays empty and the probe goes on with its schedule.
    if (auto newest = newest_save_slot()) {
      log_line(kq::format("front end: Continue: slot {}", *newest));
      out.play_from = slot_path(*newest);
    } else {
      log_line("front end: Continue: no saves");
    }
  }
  // Exit is only noted here; it does not itself end the loop.
  if (u.exit) log_line("front end: Exit");
  if (new_game) {
    // A name that matches no hero is logged and otherwise treated like the rest: the picture is
    // still due. The parsed hero serves the log line only and is not stored in the config.
    const std::optional<Hero> hero = parse_hero_name(*new_game);
    if (!hero) log_line(kq::format("front end: the character {} names no hero", *new_game));
    log_line(kq::format("front end: a new game as {} ({})", *new_game,
                        hero ? hero_display_name(*hero) : std::string_view("no hero")));
    out.picture = true;
  }
  return out;
}

namespace {

// The menus' answer to each request is waited for this long at most: the probe's clock is its
// own, so a step that did not wait would race the HUD thread, and one that gave up on a busy
// machine would show another step's answer.
constexpr double kReplyWait = kPictureHudWait;
constexpr float kProbeFov = 60.0f;

// The probe's side of the HUD link: the front-end screen run in a toolkit pass of its own over
// the flow record, which holds the link, the movie and the settings snapshot; the front end
// drawn over an empty scene for its pictures.
class HudProbe final : public ProbeCalls {
 public:
  HudProbe(FrameRenderer& renderer, game::Game& game, OverlayState& overlay,
           frontend::ShellFlow& flow, Config& config, std::filesystem::path settings_file,
           std::filesystem::path movies)
      : renderer_(renderer),
        game_(game),
        overlay_(overlay),
        flow_(flow),
        config_(config),
        settings_file_(std::move(settings_file)),
        movies_(std::move(movies)) {}

  // The order matters: the movie is opened or dropped first, then advanced to the probe's clock,
  // and the keys are queued before the front end is drawn, so that drawing works with this step's
  // movie frame and input. The resulting paint waits in the overlay state for picture().
  ProbeReport frame(const ProbeInput& in) override {
    time_ += in.dt;
    play_requested_movie();
    if (flow_.movie) flow_.movie->take_frames_until(in.clock);
    for (const ProbeStep::Key& k : in.keys)
      flow_.key_queue.push_back({k.code, static_cast<std::uint8_t>(k.pressed ? 1 : 0)});
    GuiInput gui;
    gui.screen = GuiRect{0, 0, static_cast<float>(renderer_.width()),
                         static_cast<float>(renderer_.height())};
    gui.time = time_;
    gui.pointer = in.pointer;
    gui.pointer_down = in.pointer_down;
    GuiContext::Frame frame = frontend::draw_front_end_frame(flow_, *overlay_.gui, gui);
    hand_over_paint(overlay_.pending_paint, std::move(frame.paint));
    ProbeReport r;
    // Without a link the report stays all false, which the loop reads as menus not up yet, not as
    // closed.
    if (!flow_.link) return r;
    const frontend::MenuStatus status = flow_.link->status();
    r.front_end_shown = status == frontend::MenuStatus::Running;
    r.menus_shown = r.front_end_shown;
    r.closed = status == frontend::MenuStatus::Failed;
    // The cast is unchecked, so the flow's link must be a HudFrontEndLink, as the one put there by
    // run_front_end_probe is.
    auto& link = static_cast<frontend::HudFrontEndLink&>(*flow_.link).link();
    // Reading the flag also clears it, so one press of start is reported by one frame only.
    r.press_start_left = std::exchange(link.pending_frame.start_pressed, false);
    return r;
  }

  ProbeResults results() override {
    if (!flow_.link) return {};
    return carry_out_menu_results(flow_.link->take_update(), flow_.link->take_new_game_choice(),
                                  config_, settings_file_);
  }

  // Draws before it writes, since the file is made from what the renderer last drew. The painter
  // refers to this object and is passed by address, which is enough because it is used within the
  // call.
  std::optional<Error> picture(const std::filesystem::path& path) override {
    const float aspect =
        static_cast<float>(renderer_.width()) / static_cast<float>(renderer_.height());
    const render::OverlayPainter paint = [&](const render::OverlayTarget& target) {
      paint_overlay(overlay_, target);
    };
    if (auto e = stream_draw_present(renderer_, game_, kProbeFov, aspect, &paint)) return e;
    return write_picture(renderer_, path);
  }

  // Gives nothing unless the menus asked for a movie, it opened, and a frame is decoded;
  // shell_movie alone stays true even when opening failed.
  std::optional<ProbeBackdrop> backdrop() override {
    if (!flow_.shell_movie || !flow_.movie || !flow_.movie->has_frame()) return std::nullopt;
    ProbeBackdrop b;
    const std::vector<std::uint8_t>* rgba = flow_.movie->frame(b.width, b.height);
    // A frame the decoder cut short has no picture to give.
    if (!rgba || rgba->size() < std::size_t{b.width} * b.height * 4) return std::nullopt;
    b.name = flow_.movie->name();
    b.frame = flow_.movie->frame_index();
    b.rect = flow_.shell_movie_rect;
    if (flow_.link) {
      const std::size_t items = flow_.link->item_count();
      const std::size_t below = flow_.link->movie_depth();
      // The counts are unsigned, so the test keeps a depth above the item count from wrapping to a
      // huge number: 120 items with the movie at depth 20 give 100, and 20 items at depth 30 give
      // 0.
      b.prims_over = items > below ? items - below : 0;
    }
    // A view of the movie's own pixels, not a copy. It has to be used before the movie is advanced
    // or released, as the loop does by writing it out at once.
    b.rgba = *rgba;
    return b;
  }

 private:
  // The movie the menus asked for in the previous frame's replies, opened once per request.
  void play_requested_movie() {
    // A missing link counts as no request, so a movie started for the menus is dropped in that
    // case too.
    const auto request = flow_.link ? flow_.link->movie_request() : std::nullopt;
    if (!request) {
      if (flow_.shell_movie) {
        flow_.movie.reset();
        flow_.shell_movie = false;
        // Forgetting the name lets the same movie be opened afresh if the menus ask for it again
        // later.
        asked_.reset();
      }
      return;
    }
    flow_.shell_movie = true;
    // Updated each frame, ahead of the name check, so a movie already playing follows a rectangle
    // that moves.
    flow_.shell_movie_rect = request->rect;
    if (asked_ == request->name) return;
    // Noted before opening is tried, so a movie that fails to open is logged once and not tried
    // again every frame while the request stands.
    asked_ = request->name;
    log_line(kq::format("front end: plays {} in {}", request->name, movies_.string()));
    flow_.movie.reset();
    if (!flow_.opener) return;
    auto opened = flow_.opener->open(request->name);
    if (!opened) {
      log_line(kq::format("front end: {}: {:#}", request->name, opened.error()));
      return;
    }
    flow_.movie = std::move(*opened);
  }

  FrameRenderer& renderer_;
  game::Game& game_;
  OverlayState& overlay_;
  frontend::ShellFlow& flow_;
  Config& config_;
  std::filesystem::path settings_file_;
  std::filesystem::path movies_;
  double time_ = 0;
  std::optional<std::string> asked_;
};

}  // namespace

// The config is taken by value: the menus' changes and the save's hero alter this copy, which then
// goes to run_offscreen.
std::expected<void, Error> run_front_end_probe(const LaunchOptions& options, Config config,
                                               const std::filesystem::path& settings_file,
                                               const engine::GameInstall& install,
                                               const SceneChoice& scene,
                                               const OffscreenDevices& devices) {
  // 1. The renderer, 2. the scene and her combat record.
  auto made = devices.make_renderer(config.window.width, config.window.height);
  if (!made) return std::unexpected(std::move(made.error()));
  std::unique_ptr<FrameRenderer> renderer = std::move(*made);
  auto scene_state = scene::new_scene_state(renderer->gpu());
  if (!scene_state) return std::unexpected(std::move(scene_state.error()));
  // Held in an optional, like the overlay, so that it can be destroyed by hand before the game run
  // instead of at the end of the function.
  std::optional<game::Game> game(game::set_up_hero_combat(std::move(*scene_state), {}));
  // 3. The overlay state, 4. the menus' HUD thread.
  std::optional<OverlayState> overlay(new_overlay_state());
  frontend::ShellFlow flow;
  flow.state = frontend::FlowState::FrontEnd;
  flow.hero = config.hero;
  auto link = frontend::start_front_end_menus(install.data);
  // Must be set before the link moves into the flow and the first frame runs, so that every step
  // waits for its own reply.
  static_cast<frontend::HudFrontEndLink&>(*link).wait_for_replies(kReplyWait);
  flow.link = std::move(link);
  // 5. The display modes and the decoder.
  std::vector<mission::Mode> modes = monitor_modes();
  flow.opener = frontend::decoder_movie_opener(install.data);
  // 6. The picture stem is the screenshot path's; 7. the front end's inputs.
  const std::filesystem::path screenshot = *options.screenshot;
  // Listed once for the hero in the config. The list handed to the menus is not rebuilt here when
  // a slot is deleted during the run.
  std::vector<SaveEntry> saves = list_save_slots(config.hero);
  log_line(kq::format("front end: {} saves listed", saves.size()));
  flow.settings = probe_settings_record(config_to_shell_options(config), config.hero,
                                        std::move(modes), std::move(saves));
  // 8. Press start.
  const bool press_start = kq::env_switch("KQ_SHELL_PRESS_START").has_value();

  const std::vector<ProbeEntry> script = probe_script(options.shell_keys, options.shell_clicks);
  // The probe keeps references to the renderer, game, overlay, flow and config, so it must not be
  // called once the resets below have begun.
  HudProbe calls(*renderer, *game, *overlay, flow, config, settings_file,
                 install.data / "Movies");
  auto end = run_probe_loop(script, press_start, screenshot, calls);
  // The HUD thread and the movie are let go before anything else runs.
  flow.link.reset();
  flow.movie.reset();
  if (!end) return std::unexpected(std::move(end.error()));
  // The scene state inside the game was made on the renderer's GPU, so the renderer goes last. All
  // three are gone before run_offscreen is given the same devices.
  overlay.reset();
  game.reset();
  renderer.reset();
  // Ending without a chosen save is success: the front pictures were the whole job.
  if (!end->play_from) return {};

  auto save = read_save(*end->play_from);
  if (!save) return std::unexpected(std::move(save.error()));
  // A save that names no hero keeps the one already in the config.
  config.hero = save->hero.value_or(config.hero);
  log_line(kq::format("front end: play starts from {} as {}", end->play_from->string(),
                      hero_display_name(config.hero)));
  // The game run gets the caller's options with only the save to load replaced, and its picture
  // goes to the play name, leaving the front pictures in place.
  LaunchOptions play = options;
  play.load = std::move(*save);
  return run_offscreen(config, play, install, scene, play_picture_path(screenshot), devices);
}

}  // namespace kq::alpha
