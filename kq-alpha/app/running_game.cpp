/*
 * Joins the running game's parts (window, renderer, sound, mission session, overlay, co-op) to the
 * shared frame, tick and event routines, which receive this object and work through its methods.
 * Parts may be absent, so the methods test for what they use and otherwise do nothing or give a
 * neutral answer. Requests raised at one stage wait in members such as `frame_ui_`, `captured_`
 * and `script_sounds_` until a later stage exchanges them for empty ones, which hands them on
 * once. Within a tick the world steps before the mission scripts, and the scripts' sounds are
 * collected for the sound stage after that.
 */
#include "kq-alpha/app/running_game.hpp"
#include "kq-alpha/overlay/cheat_actions.hpp"

#include <imgui.h>

#include <algorithm>

#include "kq-alpha/app/frame_clock.hpp"
#include "kq-alpha/app/game_hud_values.hpp"
#include "kq-alpha/app/game_settings.hpp"
#include "kq-alpha/app/hud_snapshot.hpp"
#include "kq-alpha/app/scancode_keys.hpp"
#include "kq-alpha/coop/game_coop.hpp"
#include "kq-alpha/game/action_context.hpp"
#include "kq-alpha/game/apply_save.hpp"
#include "kq-alpha/game/grapple_line.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/hijack/hero_hold.hpp"
#include "kq-alpha/hijack/hijack_driver.hpp"
#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-alpha/mission/scripts_outfit.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/npc/hijack_clips.hpp"
#include "kq-alpha/overlay/hud_link_exchange.hpp"
#include "kq-alpha/overlay/overlay_windows.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/platform/running_executable.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/scene/people_templates.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-alpha/sound/ui_sounds.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/profile.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/mixer.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/host_queries.hpp"
#include "kq-game/mission/voice_lines.hpp"

namespace kq::alpha {

namespace {

// Owns a render::Renderer and passes the SurfaceRenderer calls on to it, so that the rest of the
// game depends on the interface alone.
class DeviceSurfaceRenderer final : public SurfaceRenderer {
 public:
  explicit DeviceSurfaceRenderer(std::unique_ptr<render::Renderer> r) : r_(std::move(r)) {}
  render::Gpu& gpu() override { return *r_; }
  render::RenderResult<void> end_frame_with_overlay(
      const render::OverlayPainter& overlay) override {
    return r_->end_frame_with_overlay(overlay);
  }
  render::RenderResult<std::vector<std::uint8_t>> read_back_frame() override {
    return r_->read_back_frame();
  }
  std::uint32_t width() const override { return r_->width(); }
  std::uint32_t height() const override { return r_->height(); }
  render::AdapterSummary adapter_info() const override { return r_->gpu_adapter_info(); }
  void resize_surface(std::uint32_t w, std::uint32_t h) override { r_->resize_targets(w, h); }
  void set_present_mode(bool vsync) override { r_->set_present_mode(vsync); }

 private:
  std::unique_ptr<render::Renderer> r_;
};

// Times one phase of the tick into the thread's profile.
template <class F>
void timed(std::string_view label, F&& body) {
  const auto start = Clock::now();
  // The body runs in place, so it may fill the caller's locals by reference.
  body();
  kq::profile_phase(label, Clock::now() - start);
}

}  // namespace

std::unique_ptr<SurfaceRenderer> device_surface_renderer(
    std::unique_ptr<render::Renderer> renderer) {
  return std::make_unique<DeviceSurfaceRenderer>(std::move(renderer));
}

CurrentDisplay current_display(const GameWindow& window) {
  const auto size = window.inner_size();
  const frontend::FullscreenState state = window.fullscreen_state();
  CurrentDisplay d{size[0], size[1], state.mode != DisplayMode::Windowed, 0};
  // A windowed display keeps the refresh of 0 set above. Exclusive mode converts the window's own
  // rate in millihertz, while borderless asks the monitor that the window is on.
  if (state.mode == DisplayMode::Exclusive)
    d.refresh_hz = frontend::refresh_hz_of(state.millihertz);
  else if (state.mode == DisplayMode::Borderless)
    d.refresh_hz = display::monitor_refresh_hz(window.monitor_index());
  return d;
}

RunningGame::RunningGame(AppInputs& inputs, RunningParts parts)
    : inputs_(inputs), parts_(std::move(parts)), moves_{inputs.gait, inputs.drive} {
  flags_.dev_keys = inputs_.dev_keys;
  flags_.grapple_enabled = inputs_.grapple;
  flags_.load_at = parts_.load_at;
  remembered_ = {inputs_.config.window.width, inputs_.config.window.height};
  // The hijack scripts wait on the archive reader's channel; without it they never run.
  if (parts_.game && parts_.archive_reader && parts_.archive_reader->rx) {
    // Assigning the new state replaces the whole hijack state, so `fallback_crew` has to be set
    // after this line or it would be lost.
    parts_.game->hijack = hijack::new_hijack_state(std::move(*parts_.archive_reader->rx));
    // Moving the receiver out leaves the optional engaged, so the reset is what marks the channel
    // as taken.
    parts_.archive_reader->rx.reset();
    parts_.game->hijack.fallback_crew = parts_.archive_reader->name;
  }
}

// ---- shared -------------------------------------------------------------------------------

void RunningGame::update_capture(PlayFlags& flags) {
  if (parts_.window)
    capture_mouse(flags.capture, flags.menu_open || front_end_menus(), flags.focused,
                  *parts_.window);
}

// False covers a build without a save function, a missing game and whatever failure the save
// function itself reports; the first of these is logged here.
bool RunningGame::save_now(const std::filesystem::path& path) {
  if (!parts_.save_now) {
    kq::log_line(
        kq::format("save: {} not written: this build saves no game in play", display_path(path)));
    return false;
  }
  if (!parts_.game) return false;
  return parts_.save_now(*parts_.game, session(), path);
}

// Three outcomes are possible: an unreadable save is logged and dropped, one with scripts' data is
// left to a restart when a session runs, and the others are applied to the running world.
void RunningGame::load_save_in_play(PlayFlags&, const std::filesystem::path& path) {
  auto save = read_save(path);
  if (!save) {
    kq::log_line(kq::format("could not load: {:#}", save.error()));
    return;
  }
  // The scripts' data cannot be put into scripts that already run: the program starts again
  // from the save instead.
  if (save->scripts && parts_.mission) {
    kq::log_line(kq::format("load: {} has the scripts' data: the game starts again from it",
                            display_path(path)));
    // Nothing of the save is applied on this path; the stored file path is the request, and the
    // running world goes on unchanged until it is acted on.
    flags_.restart_with_load = path;
    return;
  }
  game::SaveRecord record{save->player, save->vehicles, save->killed};
  if (!parts_.game || !game::apply_save(*parts_.game, std::move(record))) {
    kq::log_line(
        kq::format("could not load: {} does not fit the running world", display_path(path)));
    return;
  }
  // The resources come after the world has accepted the record, so a save that does not fit leaves
  // the session's cash, fuel and stock as they were.
  if (parts_.mission && save->pmc)
    mission::restore_resources(parts_.mission->session, save->pmc->cash, save->pmc->fuel,
                               save->pmc->stock);
  kq::log_line(kq::format("game loaded from {}", display_path(path)));
}

std::string RunningGame::toggle_fullscreen(Config& config) {
  if (!parts_.window) return "no window";
  const frontend::DisplayOutcome out =
      frontend::toggle_fullscreen(parts_.display_memory, *parts_.window);
  // The outcome goes into the caller's config, so that the settings follow the display; writing
  // them to the file is a separate call.
  keep_display_result(config.window, out.result);
  return out.description;
}

void keep_display_result(WindowConfig& window, const frontend::DisplayResult& result) {
  window.mode = result.mode;
  // Borderless stores just the mode. The earlier width, height and refresh stay in the config, as
  // they do for the refresh when the result is windowed.
  if (result.mode == DisplayMode::Borderless) return;
  window.width = result.width;
  window.height = result.height;
  if (result.mode == DisplayMode::Exclusive) window.refresh = result.refresh_hz;
}

void RunningGame::save_settings(const Config& config, std::string_view prefix) {
  save_config(config, prefix, parts_.settings_file);
}

// ---- the pause menu's requests ------------------------------------------------------------

void RunningGame::stop_ui_sound(const std::string& name) { frame_ui_.stop.push_back(name); }
// Like stop_ui_sound, this queues the name; `frame_sounds` hands the queue to the sound and
// empties it.
void RunningGame::play_ui_sound(const std::string& name) { frame_ui_.play.push_back(name); }

// The order is that of the SoundVolumes fields. A second call before `frame_sounds` replaces the
// first instead of adding to it.
void RunningGame::apply_volumes(const std::array<double, 3>& p) {
  frame_ui_.volumes = sound::SoundVolumes{static_cast<float>(p[0]), static_cast<float>(p[1]),
                                          static_cast<float>(p[2])};
}

void RunningGame::call_medevac() {
  if (parts_.mission) mission::call_medevac(parts_.mission->session);
}

void RunningGame::set_music(const std::string& name) {
  frame_ui_.music = std::optional<std::string>(name);
  // The session gets the name too, so that its current music agrees with what was chosen in the
  // menu.
  if (parts_.mission) mission::set_current_music_name(parts_.mission->session, name);
}

// An empty answer means the file was written and a text is the write error. A config that cannot
// be turned into text stops the program, since there would be nothing to write.
std::optional<std::string> RunningGame::write_settings(const Config& config) {
  auto text = config_toml_text(config);
  if (!text) kq::fatal_stop("config serialises");
  if (auto written = write_file_replacing(parts_.settings_file, *text); !written)
    return written.error();
  return std::nullopt;
}

std::string RunningGame::settings_file() { return display_path(parts_.settings_file); }

void RunningGame::apply_video_choice(const mission::Video& video, std::string_view prefix) {
  if (!parts_.window) return;
  if (video_choice_idles(current_display(*parts_.window), video)) return;
  // `fullscreen` carries the refresh rate and its presence picks the mode: 60 means exclusive at
  // 60 Hz, and none means windowed with a rate of 0 passed on.
  const DisplayMode mode = video.fullscreen ? DisplayMode::Exclusive : DisplayMode::Windowed;
  const std::string outcome = parts_.window->set_display_mode(mode, video.width, video.height,
                                                              video.fullscreen.value_or(0));
  const std::string rate =
      video.fullscreen ? kq::format("{} Hz", *video.fullscreen) : std::string("Windowed");
  kq::log_line(kq::format("{}: video kept: {} x {}, {}: {}", prefix, video.width, video.height,
                          rate, outcome));
}

// The mixer and the pad are set before the test for a game, so their options take hold even when
// no game is loaded; the brightness, shadows and streaming distances need one.
void RunningGame::apply_game_options(const Config& config) {
  const GameOptions& o = config.options;
  if (parts_.sound)
    engine::apply_volumes(*parts_.sound->mixer, static_cast<float>(o.sfx_volume),
                          static_cast<float>(o.music_volume), static_cast<float>(o.dialog_volume));
  Pad& pad = parts_.pad;
  pad.look_speed = pad_sensitivity_factor(o.pad_sensitivity);
  pad.invert_look = o.invert_pad;
  pad.rumble_enabled = o.rumble;
  if (!parts_.game) return;
  game::Game& g = *parts_.game;
  g.brightness = o.brightness;
  g.shadows = o.advanced_video[3] != 0;
  if (g.scene.stream_world) {
    // One view distance setting yields three limits: for objects, for the scatter near the ground
    // and for the cap on object distance.
    const StreamDistances d = stream_distances(o.view_distance);
    engine::StreamSettings& s = g.scene.stream_world->settings;
    s.object_distance = static_cast<float>(d.far);
    s.scatter_radius = static_cast<float>(d.near_ground);
    s.object_distance_cap = static_cast<float>(d.near_models);
  }
}

// ---- the frame ----------------------------------------------------------------------------

bool RunningGame::in_vehicle() {
  if (!parts_.game || !parts_.game->scene.stream_world) return false;
  const auto seat = game::her_vehicle(*parts_.game);
  return seat && parts_.game->scene.vehicles[*seat].body.has_value();
}

std::vector<std::uint8_t> RunningGame::poll_pad(PlayFlags& flags, double rumble_request,
                                                bool in_vehicle, double dt) {
  Pad& pad = parts_.pad;
  // The larger value wins, so a new request can lengthen a running rumble but not cut it short:
  // 0.2 s asked during 0.5 s leaves 0.5, while 1.0 s raises it to 1.0.
  if (rumble_request > 0 && pad.rumble_enabled)
    pad.rumble_time = std::max(pad.rumble_time, rumble_request);
  if (!parts_.platform) return {};
  return alpha::poll_pad(pad, flags.input, in_vehicle, dt, *parts_.platform);
}

PadFacts RunningGame::pad_facts() {
  PadFacts f;
  f.overlay = parts_.overlay.has_value();
  f.shop_open = parts_.overlay && parts_.overlay->shop_window.has_value();
  f.dialog_pending = dialog_pending();
  f.front_end_menus = front_end_menus();
  return f;
}

void RunningGame::tick(PlayFlags& flags, Config& config) {
  step_tick(flags, config, *this);
  // Counted after the step, so during a tick `ticks_` holds the number of ticks finished before
  // it.
  ++ticks_;
}

void RunningGame::gui_takes_window_input(PlayFlags& flags) {
  // Starting from a fresh value keeps nothing from the previous input.
  gui_input_ = GuiInput{};
  const auto size = inner_size();
  const float ppp = parts_.window ? parts_.window->scale_factor() : 1.0f;
  gui_input_.pixels_per_point = ppp;
  // The window's size is in pixels and the GUI works in points: 2560 by 1440 at a scale of 2 gives
  // a screen of 1280 by 720.
  gui_input_.screen =
      GuiRect{0, 0, static_cast<float>(size[0]) / ppp, static_cast<float>(size[1]) / ppp};
  gui_input_.time = std::chrono::duration<double>(now().time_since_epoch()).count();
  gui_input_.pointer = pointer_;
  gui_input_.pointer_down = pointer_down_;
  // The events are copied, not taken, so the list in the flags stays as it is after this call.
  gui_input_.events = flags.gui_events;
}

std::optional<News> RunningGame::hud_and_overlay(PlayFlags&, const Config& config,
                                                 std::vector<std::string> texts) {
  // No news at all is a different answer from an empty News: the first means the pass did not run,
  // the second that it ran and nothing was pending.
  if (!parts_.overlay || !parts_.game) return std::nullopt;
  OverlayState& overlay = *parts_.overlay;
  const auto size = window_size();
  HudView view = build_hud_snapshot(*parts_.game, parts_.mission.get(), config.camera.fov,
                                    window_aspect(size[0], size[1]));
  // `hud_input` is used unchecked from here on, so build_hud_snapshot must have filled it.
  view.hud_input->host_texts = std::move(texts);
  // The HUD shows the save icon while the indicator runs, and the loading screen stays up while
  // the game holds play for the world around her to load.
  view.hud_input->values.saving = flags_.save_indicator > 0;
  view.loading = parts_.game->arrival_clock.has_value();
  // Button presses and captured inputs are exchanged for empty lists, so one press reaches the HUD
  // once and not again in the next frame.
  view.hud_input->controller_presses = std::exchange(flags_.hud_buttons, {});
  view.hud_input->captured_inputs = std::exchange(captured_, {});
  // The game's scripts hear the pause while the pause window is up, so that their own pause
  // menu shows beside it; the cheat window and the shop are the program's alone.
  view.hud_input->paused = flags_.menu_open && !overlay.cheat_window && !overlay.shop_window;
  // Declared outside the timed body because the body assigns it and the lines below read it.
  OverlayAnswer answer;
  const OverlayWindows windows =
      with_movie_screen(overlay_window_set(overlay, flags_.menu_open, inputs_.config));
  timed("hud",
        [&] { answer = run_hud_overlay_pass(overlay, OverlayInput{gui_input_}, view, windows); });
  overlay_outcome_ = std::move(answer.outcome);
  News news;
  // Pending news exists only on a HUD that is a HudLinkExchange; with another kind the cast gives
  // null and `news` stays empty.
  if (auto* link = dynamic_cast<HudLinkExchange*>(overlay.hud.get()))
    news = std::exchange(link->link().pending_state, {});
  return news;
}

void RunningGame::frame_sounds() {
  // The requests are taken even when there is no sound, so they do not pile up over the frames.
  sound::UiSoundRequests ui = std::exchange(frame_ui_, {});
  if (parts_.sound) sound::frame_sounds(*parts_.sound, ui);
}

void RunningGame::set_present_mode(bool vsync) {
  if (parts_.renderer) parts_.renderer->set_present_mode(vsync);
}

// The painter captures this object and dereferences the overlay without a test. It may therefore
// be called only while both exist, which `draw` ensures by making it after checking the overlay.
render::OverlayPainter RunningGame::overlay_painter() {
  return [this](const render::OverlayTarget& target) { paint_overlay(*parts_.overlay, target); };
}

std::optional<Error> RunningGame::draw(float fov, float aspect) {
  if (!parts_.renderer || !parts_.game) return std::nullopt;
  if (parts_.overlay) {
    const render::OverlayPainter painter = overlay_painter();
    // The painter is a local passed by address, so it is valid for the length of this call.
    return stream_draw_present(*parts_.renderer, *parts_.game, fov, aspect, &painter);
  }
  return stream_draw_present(*parts_.renderer, *parts_.game, fov, aspect);
}

std::array<std::uint32_t, 2> RunningGame::window_size() { return inner_size(); }

void RunningGame::set_title(const std::string& title) {
  if (parts_.window) parts_.window->set_title(title);
}

// The focus point of the game is reported, or the origin when there is no game.
std::array<float, 3> RunningGame::view_position() {
  if (!parts_.game) return {0, 0, 0};
  const engine::Vec3 p = game::focus_point(*parts_.game);
  return {p.x, p.y, p.z};
}

PaceCounts RunningGame::pace_counts() {
  const auto size = window_size();
  // The size is filled in first, so without a game the answer still has it, with the other counts
  // at 0.
  PaceCounts c{size[0], size[1], 0, 0, 0};
  if (!parts_.game) return c;
  const scene::SceneState& s = parts_.game->scene;
  c.vehicles = static_cast<std::uint32_t>(s.vehicles.size());
  c.people = static_cast<std::uint32_t>(s.people.people.size());
  return c;
}

// ---- the tick -----------------------------------------------------------------------------

// The pause window is the overlay's; opening it is the menu flag the tick sets.
void RunningGame::open_pause(PlayFlags&, const Config&) {}

sound::SoundCamera RunningGame::sound_camera() const {
  if (!parts_.game) return {};
  const game::View v = game::camera_view(*parts_.game);
  return {{v.eye.x, v.eye.y, v.eye.z}, {v.direction.x, v.direction.y, v.direction.z}};
}

void RunningGame::camera_and_voices() {
  // While the game stands still the sound's pump still runs: arrived voice lines start.
  if (parts_.sound) sound::tick_sounds_before_step(*parts_.sound, {}, true, false, sound_camera());
}

std::filesystem::path RunningGame::quick_save_path() {
  return data_file_path("kq-alpha-save.toml");
}

std::filesystem::path RunningGame::newest_quick_save() { return pick_save_file(); }

// An empty answer means success; otherwise the text says why the materials were not made again.
std::optional<std::string> RunningGame::set_double_sided(bool double_sided) {
  if (!parts_.game || !parts_.renderer) return std::string("no scene");
  // Every material made so far is made again, so the toggle shows on what is already drawn.
  if (auto r = engine::recreate_materials(parts_.game->scene.render_cache, parts_.renderer->gpu(),
                                          double_sided);
      !r)
    return kq::format("{}", r.error());
  return std::nullopt;
}

void RunningGame::world_step(PlayFlags& flags, const Config& config) {
  if (!parts_.game) return;
  // Taken before the sound is looked at, so the toggle acts for one step and is cleared even when
  // there is no sound to hear it.
  const bool toggle_music = std::exchange(toggle_music_, false);
  if (parts_.sound)
    sound::tick_sounds_before_step(*parts_.sound, {}, false, toggle_music, sound_camera());
  const auto start = Clock::now();
  // Both branches give the same kind of step to update_action_context, which calls it with the
  // controls. The difference is that the session's branch also records the step's phases in the
  // profile.
  if (!parts_.mission) {
    const game::WorldStepper step = [&](game::Game& g, player::HeroControls& c, float dt) {
      apply_window_moves(moves_, g, c);
      game::step_world(g, c, dt);
    };
    game::update_action_context(*parts_.game, flags.input, config.camera, flags.capture.captured,
                                kTickStep, step);
    kq::profile_phase("game", Clock::now() - start);
    return;
  }
  // The scripts run later in the tick, after the co-op exchange and the hijack driver
  // (`mission_scripts`), so the world step here is the world's alone.
  const game::PhaseRecorder record = [](std::string_view label, std::chrono::nanoseconds elapsed) {
    kq::profile_phase(label, elapsed);
  };
  const game::WorldStepper step = [&](game::Game& g, player::HeroControls& c, float dt) {
    // The launch moves go in ahead of the step, so that the controls it reads already contain
    // them.
    apply_window_moves(moves_, g, c);
    game::step_world(g, c, dt, record);
  };
  game::update_action_context(*parts_.game, flags.input, config.camera, flags.capture.captured,
                              kTickStep, step);
  kq::profile_phase("game", Clock::now() - start);
}

void RunningGame::hijack_scripts(PlayFlags& flags) {
  if (!parts_.game) return;
  game::Game& g = *parts_.game;
  timed("hijacks", [&] {
    hijack::HijackGame& shared = g.hijack_game;
    // The flag is lent to the shared hijack state for the scripts to change, and is read back into
    // the game after they have run.
    shared.view_follows_her = g.camera_follows_hero;
    // The tick holds the input and the combat health for the scripts, with the clip names read
    // from the scene's asset store.
    hijack::HijackTick tick{flags.input, g.scene.combat.health,
                           hijack::archive_clip_names(g.scene.asset_store.get())};
    hijack::load_hijack_scripts(g.hijack, g.scene, shared, tick, kTickStep);
    // A failed hijack lets go of the scripts' camera anchor: the view follows her again.
    g.camera_follows_hero = shared.view_follows_her;
    // The scripts' pad shake waits for the frame's next pad poll.
    if (shared.rumble > 0)
      flags.rumble_request = std::max(flags.rumble_request, std::exchange(shared.rumble, 0.0));
  });
}

void RunningGame::grapple(PlayFlags& flags) {
  if (!parts_.game) return;
  // The program's switch allows the line; without it the running scripts decide.
  ::kq::game::ScriptHost* host = script_host();
  // The host is asked only when the program's switch is off, because the test stops at the first
  // true side. With neither a switch nor a host the line is not allowed.
  const bool allowed = flags.grapple_enabled || (host && ::kq::game::scripts_grapple_enabled(*host));
  // The step is also called when the line is not allowed, with that answer passed in, and the
  // result goes to the scripts as 1 or 0 on each tick that has a host.
  const bool attached = hijack::step_grapple_line(*parts_.game, flags.input, allowed);
  if (host) ::kq::game::set_hero_grappling(*host, attached ? 1 : 0);
}

void RunningGame::hijack_driver() {
  if (!parts_.game) return;
  game::Game& g = *parts_.game;
  const auto* running = std::get_if<hijack::ScriptsRunning>(&g.hijack.script_host);
  // There is a clock only while the hijack scripts are in their running state and have a host; in
  // the other states the hero is pinned without one.
  const std::optional<double> clock =
      running && running->host ? std::optional(running->host->clock) : std::nullopt;
  hijack::pin_hero_in_hijack(g.hijack, g.scene, g.hijack_camera, clock);
  hijack::step_hijack(g.hijack, g.scene, g.hijack_game, game::focus_point(g), kTickStep);
}

// Runs the session for one tick, dresses the hero as the scripts asked and returns the save
// requests they made. The list is taken from the session, so a request is returned once.
std::vector<std::string> RunningGame::mission_scripts(PlayFlags&) {
  if (!parts_.mission || !parts_.game) return {};
  mission::MissionPlay& play = *parts_.mission;
  game::Game& g = *parts_.game;
  timed("scripts", [&] { mission::run_mission_session(play, g, kTickStep); });
  // The outfit the scripts asked for: her model, and the people templates loaded for it.
  mission::dress_her_in_scripts_outfit(play, g, parts_.renderer ? &parts_.renderer->gpu() : nullptr,
                                       inputs_.config.hero);
  // Kept until `sounds` takes them. They are gathered after the session has run, so what the
  // scripts asked for in this tick is included.
  script_sounds_ = take_script_sounds();
  return std::exchange(play.session.save_requests, {});
}

// The session is used without a test, so the caller must have made sure there is a mission, as
// `mission_scripts` does. The lists are taken whole, leaving the session's own empty for the next
// tick.
sound::ScriptSoundRequests RunningGame::take_script_sounds() {
  mission::MissionSession& s = parts_.mission->session;
  sound::ScriptSoundRequests out;
  for (mission::VoiceLineCue& v : std::exchange(s.voice_lines, {}))
    out.says.push_back(sound::SayRequest{
        v.id, std::move(v.cue), v.found ? std::optional<sound::Vec3>(v.at) : std::nullopt});
  out.hushes = std::exchange(s.hushes, {});
  for (const mission::SoundCategoryChange& c : std::exchange(s.sound_category_changes, {})) {
    const auto bus = engine::parse_bus_name(c.bus);
    if (!bus) continue;  // the session logs the names it does not know
    // A change that is not a pitch change is sent as a fade, so a further kind of change would
    // need its own case here.
    out.commands.push_back(sound::MixerCommand{c.kind == mission::SoundChangeKind::Pitch
                                                   ? sound::MixerCommandKind::Pitch
                                                   : sound::MixerCommandKind::Fade,
                                               *bus, c.value, c.seconds});
  }
  for (mission::SoundCue& cue : std::exchange(s.sound_cues, {}))
    out.ui.push_back(sound::UiCueRequest{std::move(cue.name), cue.stop});
  // The music and the reverb are the session's state: the sound hears of each change once.
  if (music_told_ != s.current_music) {
    // Remembering the name that was passed on keeps the same music from being sent again in each
    // tick; the reverb below works the same way.
    music_told_ = s.current_music;
    out.music = s.current_music;
  }
  if (reverb_told_ != s.reverb) {
    reverb_told_ = s.reverb;
    out.reverb = s.reverb;
  }
  return out;
}

void RunningGame::hold_cheats(bool invincible, bool endless_ammo) {
  if (!parts_.game) return;
  hold_cheat_switches(CheatSwitches{invincible, endless_ammo}, parts_.game->scene.combat);
}

void RunningGame::coop_step() {
  if (!parts_.coop || !parts_.game || !parts_.renderer) return;
  // The view is made anew for each step over the current game and GPU. Its clipboard function
  // answers false when there is no platform to hold the text.
  coop::GameCoop view(*parts_.game, parts_.renderer->gpu(), [this](std::string_view text) {
    return parts_.platform && parts_.platform->set_clipboard_text(text);
  });
  coop::step_coop(*parts_.coop, view, kTickStep);
}

void RunningGame::sounds(PlayFlags&) {
  if (!parts_.game) return;
  game::Game& g = *parts_.game;
  // The tick's queued sounds and the figures' fired events are taken whole, so the next tick
  // starts empty.
  std::vector<combat::FrameSoundEvent> events = std::exchange(g.scene.combat.sounds, {});
  sound::TickSoundsAfterStep in;
  in.camera = sound_camera();
  // The scripts' vehicles-placed flag holds for the tick that raised it.
  const bool placed =
      parts_.mission && std::exchange(parts_.mission->world.scene().vehicles_placed, false);
  // This comes before the test for sound, so the game's side is gathered even when nothing can be
  // played. The flag was cleared just above for the same reason: it must not last into a later
  // tick.
  sound::gather_game_sounds(g, sounds_memory_, in, placed);
  if (!parts_.sound) return;
  in.events = std::move(events);
  in.scripts = std::exchange(script_sounds_, {});
  ::kq::game::ScriptHost* host =
      parts_.mission ? mission::running_host(parts_.mission->session) : nullptr;
  in.scripts_running = host != nullptr;
  // The lengths of the started voice lines go back to the scripts' host, if one runs; without it
  // they are dropped.
  for (const sound::VoiceLength& v : sound::tick_sounds_after_step(*parts_.sound, in))
    if (host) ::kq::game::report_voice_length(*host, v.line, v.seconds);
}

// ---- the window's events ------------------------------------------------------------------

std::optional<Error> RunningGame::on_window_event(const WindowEvent& event) {
  return alpha::on_window_event(flags_, inputs_.config, event, *this);
}

void RunningGame::on_mouse_motion(double dx, double dy) { alpha::on_mouse_motion(flags_, dx, dy); }

// Fails with an error when there is no launcher or when the program cannot find its own
// executable; otherwise the launcher's result is returned.
Result<void> RunningGame::start_again(const std::vector<std::string>& args) {
  if (!parts_.launcher) return std::unexpected(Error::msg("no process launcher"));
  auto self = platform::running_executable();
  if (!self) return std::unexpected(std::move(self.error()));
  return parts_.launcher->start_again(*self, args);
}

// Tells whether the GUI keeps an event for itself. Keys are noted for the GUI but still go on to
// the game, so a key is answered with false; a mouse button is kept when the overlay wants the
// mouse.
bool RunningGame::gui_consumes(const WindowEvent& event) {
  if (const auto* key = std::get_if<WindowEvent::Key>(&event.v)) {
    if (key->code)
      flags_.gui_events.push_back(
          ToolkitKeyEvent{input::toolkit_key_name(*key->code), key->pressed, key->repeat});
    return false;
  }
  if (const auto* b = std::get_if<WindowEvent::MouseButton>(&event.v)) {
    // Noted before the overlay test, so the state of button 0 stays right for presses and releases
    // alike, whether or not there is an overlay.
    if (b->button == 0) pointer_down_ = b->pressed;
    if (!parts_.overlay) return false;
    // ImGui's current context is global, so the overlay's is set for the one question and the
    // previous one put back; otherwise later ImGui calls would act on the wrong context.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(parts_.overlay->gui->imgui());
    const bool wants = ImGui::GetIO().WantCaptureMouse;
    ImGui::SetCurrentContext(previous);
    return wants;
  }
  return false;
}

void RunningGame::resize_surface(std::uint32_t width, std::uint32_t height) {
  // Both sides are raised to at least 1: a minimised window can report 0 by 0, and a surface needs
  // an area.
  if (parts_.renderer)
    parts_.renderer->resize_surface(std::max<std::uint32_t>(width, 1),
                                    std::max<std::uint32_t>(height, 1));
}

std::array<std::uint32_t, 2> RunningGame::surface_size() {
  if (!parts_.renderer) return {0, 0};
  return {parts_.renderer->width(), parts_.renderer->height()};
}

std::array<std::uint32_t, 2> RunningGame::inner_size() {
  // Without a window, as in an offscreen run, the renderer's size stands in, and without a
  // renderer the size is 0 by 0.
  if (!parts_.window) return surface_size();
  return parts_.window->inner_size();
}

void RunningGame::remember_window_size(std::uint32_t width, std::uint32_t height) {
  if (!parts_.window) return;
  const ResizeAnswer answer = alpha::remember_window_size(remembered_, pending_size_,
                                                          parts_.window->facts(), width, height);
  // The wanted size is still pending and the window came out different, so it is requested once
  // more.
  if (answer == ResizeAnswer::AskAgain && pending_size_)
    parts_.window->request_inner_size(pending_size_->width, pending_size_->height);
  // A size that was accepted is copied into the display memory, which `toggle_fullscreen` works
  // from.
  if (answer == ResizeAnswer::Remembered) {
    parts_.display_memory.windowed_width = remembered_.width;
    parts_.display_memory.windowed_height = remembered_.height;
  }
}

std::string RunningGame::describe_window() {
  if (!parts_.window) return "no window";
  return alpha::describe_window(parts_.window->facts());
}

bool RunningGame::dialog_pending() {
  return parts_.mission && mission::scripts_dialog_pending(parts_.mission->session);
}

// The order of a frame's stages is in step_frame, which gets this object as its host along with
// the flags, the times and the config.
std::optional<Error> RunningGame::frame() {
  return step_frame(flags_, parts_.times, inputs_.config, parts_.base_title, *this);
}

}  // namespace kq::alpha
