#pragma once
// The game in a window: the record start-up hands the event loop, the creation of everything
// the game needs when the loop first lets the application make its window (in a fixed order,
// through `ResumeSteps`, so the order can be checked apart), and the loop that drives the
// handlers until a close, a restart, a quit or a frame error ends it.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/app/play_flags.hpp"
#include "kq-alpha/app/scene_choice.hpp"
#include "kq-alpha/app/window_events.hpp"
#include "kq-alpha/app/window_rules.hpp"
#include "kq-alpha/display/display_modes.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-render/gpu/renderer.hpp"

namespace kq::alpha {

inline constexpr std::string_view kWindowTitle = "Harrowmark 2 (alpha)";

// What start-up hands the window application.
struct AppInputs {
  Config config;
  std::optional<engine::GameInstall> install;
  SceneChoice scene{SceneChoice::Island{}};
  std::optional<CoopOptions> coop;
  bool dev_keys = false;
  bool whole_game = false;
  bool double_sided = false;
  bool fly = false;
  bool grapple = false;
  bool mission = false;
  bool old_hud = false;
  bool no_boot = false;
  bool to_front_end = false;
  bool skip_mode_off = true;
  std::vector<std::string> mission_drivers;
  std::vector<std::string> support_keys;
  std::vector<std::string> gun_names;
  std::optional<std::string> hijack_crew;
  std::optional<std::pair<std::string, bool>> skip_to;
  std::optional<SaveGame> load_save;
  std::optional<float> load_at_seconds;
  // --gait and --drive: how she moves in the window without a player (window_moves.hpp).
  std::optional<Gait> gait;
  bool drive = false;
};

// The developer keys are on in every launch but the whole game, and there with --fly or --dev.
AppInputs app_inputs(LaunchOptions options, Config config,
                     std::optional<engine::GameInstall> install, SceneChoice scene,
                     bool whole_game);

// The instant `--load-at` loads at: a negative or non-finite time loads at the first tick, and
// one past what the clock can hold loads as late as it can.
Clock::time_point load_at_instant(Clock::time_point now, float seconds);

// The game once its window exists; the real one drives SDL, the renderer and the game.
class RunningApp {
 public:
  virtual ~RunningApp() = default;
  // One window event; the frame's error when a redraw failed.
  virtual std::optional<Error> on_window_event(const WindowEvent& event) = 0;
  virtual void on_mouse_motion(double dx, double dy) = 0;
  // The pointer moved to (x, y) in the window, in points.
  virtual void on_pointer_at(float /*x*/, float /*y*/) {}
  // Ticks run so far (the test build's tick limit reads it).
  virtual std::uint64_t ticks_run() const = 0;
  // A close, a quit or a restart asked the loop to end.
  virtual bool exit_requested() const = 0;
};

struct WindowAttributes {
  std::string title;
  WindowSize size;
  display::WindowChoice choice;
};

// The steps of the window's creation, in the order `on_resumed` calls them.
class ResumeSteps {
 public:
  virtual ~ResumeSteps() = default;
  virtual std::optional<display::Monitor> primary_monitor() = 0;
  virtual Result<void> create_window(const WindowAttributes& attributes) = 0;
  virtual void seed_display_memory(const WindowConfig& window) = 0;
  virtual std::string describe_window() = 0;
  // The surface, device and renderer at the window's inner size.
  virtual Result<render::AdapterSummary> create_renderer(bool vsync) = 0;
  virtual Result<void> spawn_world(const AppInputs& inputs) = 0;
  virtual void drop_renderer() = 0;
  // False when the templates have no hand weapon of that name.
  virtual bool equip_hand_weapon(const std::string& name) = 0;
  virtual void start_in_free_camera() = 0;
  virtual void create_overlay() = 0;
  virtual void start_hud_thread(const engine::GameInstall& install) = 0;
  virtual void show_loading_screen(const std::optional<engine::GameInstall>& install) = 0;
  virtual void make_gui_input() = 0;
  virtual void set_base_title(std::string title) = 0;
  virtual void start_audio(const std::optional<engine::GameInstall>& install) = 0;
  virtual void start_coop(const CoopOptions& coop, Hero hero) = 0;
  virtual void start_frame_clock(Clock::time_point now) = 0;
  virtual Clock::time_point now() = 0;
  virtual void start_mission_session(AppInputs& inputs) = 0;
  virtual void start_wad_loader(const engine::GameInstall& install,
                                const std::optional<std::string>& crew) = 0;
  virtual void new_front_end(bool shown, bool boot_movies, Hero hero, bool subtitles) = 0;
  virtual void set_load_at(Clock::time_point at) = 0;
  virtual void apply_game_options(const Config& config) = 0;
  // The running state, with its flags at their start values; none ends the launch.
  virtual std::unique_ptr<RunningApp> store_running(const AppInputs& inputs) = 0;
};

struct App {
  AppInputs inputs;
  std::unique_ptr<RunningApp> running;
  std::optional<Error> outcome;  // none: success
  bool exit_requested = false;
};

// The first call creates the window and the game; later ones change nothing. A failure is
// printed, becomes the outcome and ends the loop.
void on_resumed(App& app, ResumeSteps& steps);

// The window library's side of the loop: its events since the last turn.
struct LoopEvent {
  struct Motion {
    double dx = 0, dy = 0;
    // Where the pointer is in the window, in points, when the library says: the menus' toolkit
    // hovers and clicks there.
    std::optional<std::array<float, 2>> at;
  };
  std::variant<WindowEvent, Motion> v;
};

class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual std::vector<LoopEvent> poll_events() = 0;
};

// An event the test build's KQ_TEST_KEYS hands the loop before its frame number `frame` (the
// first frame is 0), as the window library would hand a player's key: counted in frames, so
// the menus' toolkit sees the same states in the same frames in every run, however fast the
// machine draws them.
struct ScriptedEvent {
  std::uint64_t frame = 0;
  LoopEvent event;
  // With a wait, `frame` counts from the first frame on which the game had run this many ticks.
  std::uint64_t after_ticks = 0;
};

// KQ_TEST_KEYS: entries "FRAME WHAT" split by ';', in any order. WHAT is "key NAME" (a press of
// the key of that name before FRAME and its release a frame later), "focus" (the window gains
// the focus), "pointer X Y" (the pointer moves to (X, Y) in points), "click" (a press of the
// left button and its release a frame later), "click N" (released N frames later),
// "close" (the window's close button). An entry "wait TICKS" holds the entries written after it
// until the game has run that many ticks; their frames count from the frame that let them go
// (what the scripts do by a game time comes before them however fast the machine draws). The
// events come out ordered by wait, then by frame, in their written order within a frame. An
// empty text gives none; a malformed entry is an error naming it.
Result<std::vector<ScriptedEvent>> parse_event_script(std::string_view text);

// Runs the loop: the window made on the first turn, each turn's events routed, then a redraw,
// since the loop runs continuously. With `tick_limit` (the test build's KQ_TEST_TICKS) the
// loop is asked to close, as the window's close button would, once that many ticks have run.
// The `script`'s events are routed after the window's own events of the turn before their
// frame.
void run_app(App& app, ResumeSteps& steps, EventSource& events,
             std::optional<std::uint64_t> tick_limit, std::vector<ScriptedEvent> script = {});

}  // namespace kq::alpha
