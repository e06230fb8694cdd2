#pragma once
// The game once its window exists: the window, the renderer, the world, the overlay with its
// HUD link, the game's sound and the flags the frame, the tick and the event routing share.
// It answers the frame's, the tick's and the routing's calls over those parts; a part that
// is absent (no HUD thread, no sound) makes its calls do nothing.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/app/frame.hpp"
#include "kq-alpha/app/frame_draw.hpp"
#include "kq-alpha/app/front_end_tick.hpp"
#include "kq-alpha/app/game_window.hpp"
#include "kq-alpha/app/tick.hpp"
#include "kq-alpha/app/window_app.hpp"
#include "kq-alpha/app/window_moves.hpp"
#include "kq-alpha/app/window_events.hpp"
#include "kq-alpha/coop/coop_step.hpp"
#include "kq-alpha/frontend/shell_flow.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/input/pad.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"
#include "kq-alpha/platform/child_process.hpp"
#include "kq-alpha/scene/wad_loaders.hpp"
#include "kq-alpha/sound/sound_state.hpp"
#include "kq-alpha/sound/tick_inputs.hpp"
#include "kq-alpha/sound/tick_sounds.hpp"
#include "kq-engine/audio/device.hpp"

namespace kq::alpha {

// A frame renderer that draws into the window's surface, which follows the window's size and
// the vsync setting.
class SurfaceRenderer : public FrameRenderer {
 public:
  virtual void resize_surface(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_present_mode(bool vsync) = 0;
};

// The `[window]` settings after a display switch, so that saving them keeps the new mode.
void keep_display_result(WindowConfig& window, const frontend::DisplayResult& result);

std::unique_ptr<SurfaceRenderer> device_surface_renderer(
    std::unique_ptr<render::Renderer> renderer);

// Writes a save of the running game at `path`, logging its own lines; whether it was written.
// `session` is the mission session when one runs.
using SaveNow = std::function<bool(game::Game& game, mission::MissionSession* session,
                                   const std::filesystem::path& path)>;

// The window's mission session: started over the install's data folder with the
// `--mission-driver` texts, then handed the `--load` save's scripts' data (taken out of the
// inputs), the bindings, the `--support` keys, the `--skip-to` choice and the skip-mode choice.
std::unique_ptr<mission::MissionPlay> start_window_mission(
    AppInputs& inputs, std::optional<std::filesystem::path> log_path = std::nullopt);

// Everything the running game is made of, as the window's creation gathers it.
struct RunningParts {
  std::unique_ptr<GameWindow> window;
  std::unique_ptr<SurfaceRenderer> renderer;
  std::optional<game::Game> game;
  std::optional<OverlayState> overlay;
  std::unique_ptr<engine::AudioBackend> audio_backend;
  std::optional<sound::SoundState> sound;
  std::unique_ptr<mission::MissionPlay> mission;
  // The archive reader thread's record (the hijack data with `--hijack-crew`'s name); the
  // game's hijack record takes its receiving end when the running game is made.
  std::optional<scene::HijackLoad> archive_reader;
  // The pad is read through the platform; without one no pad is polled.
  std::unique_ptr<platform::Platform> platform;
  Pad pad;
  std::string base_title;
  FrameTimes times;
  frontend::DisplayState display_memory;
  std::optional<Clock::time_point> load_at;
  std::filesystem::path settings_file;
  std::vector<std::string> arguments;  // the process's, the program's path left out
  std::unique_ptr<platform::ProcessLauncher> launcher;
  SaveNow save_now;
  std::function<Clock::time_point()> clock = [] { return Clock::now(); };
  // The front-end flow of the whole game over an install: boot movies, the front end's menus,
  // then the scripts' movies once play has begun; none outside the whole game.
  std::optional<frontend::ShellFlow> front_end;
  // The co-op session with --host, --join or an accepted clipboard invite; dropped first.
  std::optional<coop::CoopState> coop;
};

class RunningGame final : public RunningApp,
                          public FrameCalls,
                          public TickCalls,
                          public EventCalls,
                          public FrontEndCalls,
                          public SaveStartCalls {
 public:
  RunningGame(AppInputs& inputs, RunningParts parts);

  // RunningApp
  std::optional<Error> on_window_event(const WindowEvent& event) override;
  void on_mouse_motion(double dx, double dy) override;
  void on_pointer_at(float x, float y) override { pointer_ = std::array{x, y}; }
  std::uint64_t ticks_run() const override { return ticks_; }
  bool exit_requested() const override { return exit_; }

  PlayFlags& flags() { return flags_; }
  game::Game& game() { return *parts_.game; }
  const Pad& pad() const { return parts_.pad; }
  mission::MissionPlay* mission() { return parts_.mission.get(); }
  OverlayState* overlay() { return parts_.overlay ? &*parts_.overlay : nullptr; }
  Config& config() { return inputs_.config; }

  // Shared by the three call sets.
  void close_menus(PlayFlags& flags) override;
  void update_capture(PlayFlags& flags) override;
  bool save_now(const std::filesystem::path& path) override;
  void load_save_in_play(PlayFlags& flags, const std::filesystem::path& path) override;
  std::string toggle_fullscreen(Config& config) override;
  void save_settings(const Config& config, std::string_view prefix) override;
  void quit() override { exit_ = true; }
  // The front end shows its menus: a flow that has not handed over to the game.
  bool front_end_menus() override;
  Clock::time_point now() override { return parts_.clock(); }

  // NewsCalls
  void stop_ui_sound(const std::string& name) override;
  void play_ui_sound(const std::string& name) override;
  void apply_volumes(const std::array<double, 3>& percent) override;
  void call_medevac() override;
  void set_music(const std::string& name) override;
  std::optional<std::string> write_settings(const Config& config) override;
  std::string settings_file() override;
  void apply_video_choice(const mission::Video& video, std::string_view prefix) override;
  void apply_game_options(const Config& config) override;
  bool front_end_up() override { return parts_.front_end.has_value(); }

  // FrameCalls
  bool in_vehicle() override;
  std::vector<std::uint8_t> poll_pad(PlayFlags& flags, double rumble_request, bool in_vehicle,
                                     double dt) override;
  PadFacts pad_facts() override;
  void front_end_key(std::string_view key) override;
  void tick(PlayFlags& flags, Config& config) override;
  void gui_takes_window_input(PlayFlags& flags) override;
  std::optional<Error> front_end_frame(PlayFlags& flags, const Config& config) override;
  std::optional<News> hud_and_overlay(PlayFlags& flags, const Config& config,
                                      std::vector<std::string> texts) override;
  void hud_callbacks_and_choices() override {}
  void frame_sounds() override;
  void fanfare(bool) override {}
  void set_present_mode(bool vsync) override;
  void carry_out_overlay_outcome(PlayFlags& flags, Config& config) override;
  // The outcome the next frame carries out, as the overlay's pass leaves it.
  void set_overlay_outcome(OverlayOutcome outcome) { overlay_outcome_ = std::move(outcome); }
  std::optional<Error> draw(float fov, float aspect) override;
  std::array<std::uint32_t, 2> window_size() override;
  void set_title(const std::string& title) override;
  std::array<float, 3> view_position() override;
  PaceCounts pace_counts() override;

  // TickCalls
  std::optional<bool> run_front_end(PlayFlags& flags, Config& config) override;
  void open_pause(PlayFlags& flags, const Config& config) override;
  void open_shop(PlayFlags& flags, std::uint32_t faction, bool unlock_all) override;
  std::string open_cheats(PlayFlags& flags) override;
  void camera_and_voices() override;
  std::filesystem::path quick_save_path() override;
  std::filesystem::path newest_quick_save() override;
  void next_music_track() override { toggle_music_ = true; }
  void cycle_model_gait() override {}
  std::optional<std::string> set_double_sided(bool double_sided) override;
  void hijack_scripts(PlayFlags& flags) override;
  void grapple(PlayFlags& flags) override;
  void world_step(PlayFlags& flags, const Config& config) override;
  void hold_cheats(bool invincible, bool endless_ammo) override;
  void coop_step() override;
  void hijack_driver() override;
  std::vector<std::string> mission_scripts(PlayFlags& flags) override;
  void sounds(PlayFlags& flags) override;

  // EventCalls
  std::vector<std::string> process_arguments() override { return parts_.arguments; }
  Result<void> start_again(const std::vector<std::string>& args) override;
  bool whole_game() override { return inputs_.whole_game; }
  bool gui_consumes(const WindowEvent& event) override;
  void resize_surface(std::uint32_t width, std::uint32_t height) override;
  std::array<std::uint32_t, 2> surface_size() override;
  std::array<std::uint32_t, 2> inner_size() override;
  void remember_window_size(std::uint32_t width, std::uint32_t height) override;
  std::string describe_window() override;
  void push_digit_key(input::KeyCode code) override;
  bool front_end_movie_plays() override;
  bool dialog_pending() override;
  void push_captured_key(std::uint8_t kind, std::uint8_t code) override;
  std::optional<Error> frame() override;

  // FrontEndCalls
  std::optional<std::string> delete_save_file(const std::filesystem::path& path) override;
  std::filesystem::path save_slot_path(std::uint32_t slot) override;
  std::optional<std::uint32_t> newest_readable_slot() override;
  void start_from_save(PlayFlags& flags, Config& config,
                       const std::filesystem::path& path) override;
  Hero game_hero() override;
  void apply_hero(Hero hero) override { choose_hero(hero); }

  // SaveStartCalls
  Result<SaveGame> read_save(const std::filesystem::path& path) override;
  bool scripts_started() override;
  void start_scripts_from(SaveGame save) override;

  frontend::ShellFlow* front_end() { return parts_.front_end ? &*parts_.front_end : nullptr; }
  // The settings page the menus show, from the settings and the window as they are now.
  mission::Settings settings_page(const Config& config);

 private:
  sound::SoundCamera sound_camera() const;
  mission::MissionSession* session() { return parts_.mission ? &parts_.mission->session : nullptr; }
  // The scripts' sound requests of this tick, taken whole from the session.
  sound::ScriptSoundRequests take_script_sounds();
  ::kq::game::ScriptHost* script_host();
  void carry_out_cheat(PlayFlags& flags, const CheatAction& action);
  void choose_hero(Hero hero);
  void buy(const std::string& id);
  render::OverlayPainter overlay_painter();
  // The overlay's windows with the scripts' movie drawn beneath them while one plays.
  OverlayWindows with_movie_screen(OverlayWindows windows);
  // The window's display as the menus' settings page records it.
  std::optional<mission::Video> current_video();

  AppInputs& inputs_;
  RunningParts parts_;
  PlayFlags flags_;
  std::uint64_t ticks_ = 0;
  bool exit_ = false;
  bool toggle_music_ = false;
  sound::UiSoundRequests frame_ui_;
  sound::ScriptSoundRequests script_sounds_;
  sound::SoundsMemory sounds_memory_;
  WindowMoves moves_;
  // What the overlay windows asked for in this frame's pass, carried out later in the frame.
  std::optional<OverlayOutcome> overlay_outcome_;
  // What the sound was last told of the scripts' music and reverb, which the session keeps as
  // state rather than as requests.
  std::optional<std::optional<std::string>> music_told_;
  std::optional<std::optional<engine::ReverbPreset>> reverb_told_;
  GuiInput gui_input_;
  std::optional<std::array<float, 2>> pointer_;
  bool pointer_down_ = false;
  std::optional<PendingSize> pending_size_;
  RememberedSize remembered_;
  std::uint32_t shop_faction_ = 0;
  // The inputs caught for the pause menu's key table, for the next HUD request.
  std::vector<input::Control> captured_;
  // The front end drives this mixer when the game has no sound of its own.
  engine::Mixer silent_mixer_ = engine::new_mixer(48000);
};

// The shop's factions by index: the short name the scripts are asked with, the long one the
// log shows.
struct ShopFaction {
  std::string_view short_name, long_name;
};
inline constexpr ShopFaction kShopFactions[] = {
    {"All", "Rorera Ruzevez"},      {"Chi", "China"},    {"Gur", "VURU"}, {"Pir", "Pirates"},
    {"Oil", "Ruzidavur Udavivoda"}, {"Pmc", "Your PMC"},
};

}  // namespace kq::alpha
