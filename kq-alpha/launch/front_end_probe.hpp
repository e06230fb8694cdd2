#pragma once
// The front-end picture probe's rules that need no HUD thread: the simulated clock, the
// schedule of key presses, clicks and pictures after the menus came up, the limits that end
// the probe, the picture names and the lines it logs of the menus' results.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/app/offscreen_plan.hpp"
#include "kq-alpha/gamehud/frontend_records.hpp"
#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/launch/offscreen.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-alpha/settings/shell_options.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha {

// The probe's clock moves by exactly this much a step.
inline constexpr double kProbeStep = 1.0 / 30.0;
inline constexpr std::uint32_t kClickMarker = 0xFFFFFFFFu;
inline constexpr std::uint32_t kFlashEnter = 13;

inline constexpr std::string_view kMenusNeverUp =
    "front end: the menus did not come up in a minute";
// The front end's HUD thread ended before its menus came up (its own reason is in its log).
inline constexpr std::string_view kMenusClosedEarly =
    "the front end's menus could not start: their HUD thread stopped";

// One entry of the key script: a Flash key code (0 presses nothing), or a click at a point.
struct ProbeEntry {
  std::uint32_t code = 0;
  std::optional<std::array<float, 2>> click;
  friend bool operator==(const ProbeEntry&, const ProbeEntry&) = default;
};

// The keys in order, each click marker taking the position of the click that names its index
// (a marker no click names clicks at the origin).
std::vector<ProbeEntry> probe_script(std::span<const std::uint32_t> keys,
                                     std::span<const ClickAt> clicks);

// What one step does once the menus are up, `t` being the time since they came up at the start
// of the step: the keys pressed and released, the pointer and its button, a picture due, and
// whether the schedule has ended.
struct ProbeStep {
  struct Key {
    std::uint32_t code = 0;
    bool pressed = false;
    friend bool operator==(const Key&, const Key&) = default;
  };
  std::vector<Key> keys;
  std::vector<std::size_t> pressed_entries;  // the entries whose press falls in this step
  std::optional<std::array<float, 2>> pointer;
  std::optional<bool> button;  // the left button pressed (true) or released (false) in this step
  bool picture = false;
  bool done = false;
  friend bool operator==(const ProbeStep&, const ProbeStep&) = default;
};

ProbeStep probe_step(std::span<const ProbeEntry> script, double t);

// With press start: Enter is pressed and released in the first step of each whole second.
bool press_start_enter_due(double clock);

// The menus not up after a minute of clock (three with press start) end the probe with
// `kMenusNeverUp`: a front end that never showed its menus is a failed probe.
bool menus_overdue(double clock, bool press_start);

// Beside the picture path: "{stem}-front-{n}.ppm", "{stem}-backdrop-{n}.ppm", "{stem}-play.ppm".
std::filesystem::path front_picture_path(const std::filesystem::path& screenshot, std::uint32_t n);
std::filesystem::path backdrop_picture_path(const std::filesystem::path& screenshot,
                                            std::uint32_t n);
std::filesystem::path play_picture_path(const std::filesystem::path& screenshot);

// What the HUD thread reported of the front end after a frame.
struct ProbeReport {
  bool front_end_shown = false;
  bool press_start_left = false;
  bool menus_shown = false;
  bool closed = false;
};

// One frame of the probe's input: the keys pressed and released, the pointer and its left
// button, the step.
struct ProbeInput {
  std::vector<ProbeStep::Key> keys;
  std::optional<std::array<float, 2>> pointer;
  bool pointer_down = false;
  double dt = kProbeStep;
  // The probe's clock at this step: a movie playing is advanced by it, not by the wall.
  double clock = 0;
};

// The movie the menus show behind them, as a picture takes it: its name and current frame,
// the rectangle it is drawn in, the number of primitives drawn over it, and its pixels
// (RGBA rows, top first).
struct ProbeBackdrop {
  std::string name;
  std::uint64_t frame = 0;
  std::array<float, 4> rect{};
  std::size_t prims_over = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

// What the menus' results of a frame leave for the loop: the save to play from when they chose
// one, and whether a picture is due (a new game was named).
struct ProbeResults {
  std::optional<std::filesystem::path> play_from;
  bool picture = false;
};

// What the probe's loop asks of the front end and the renderer.
class ProbeCalls {
 public:
  virtual ~ProbeCalls() = default;
  // The overlay pass with the HUD thread over this frame's input; what the HUD reports after it.
  virtual ProbeReport frame(const ProbeInput& input) = 0;
  // The menus' results of the frame carried out.
  virtual ProbeResults results() = 0;
  // The front end drawn offscreen and written at `path`.
  virtual std::optional<Error> picture(const std::filesystem::path& path) = 0;
  // The movie backdrop showing now with a frame, if any.
  virtual std::optional<ProbeBackdrop> backdrop() = 0;
};

struct ProbeEnd {
  double clock = 0;
  std::optional<std::filesystem::path> play_from;
};

// The loop on the simulated clock: press start, the schedule once the menus are up, the
// pictures (a movie backdrop's frame written first, as "{stem}-backdrop-{n}.ppm"), until the schedule ends, the front end closes or a save is chosen. Menus that never
// come up end it with that error; a picture that cannot be drawn or written ends it with its own.
Result<ProbeEnd> run_probe_loop(std::span<const ProbeEntry> script, bool press_start,
                                const std::filesystem::path& screenshot, ProbeCalls& calls);

// The menus' results of one frame carried out in their order: the video and the settings the
// program has no place for logged, options and key mappings folded into `config` and saved to
// `settings_file`, a deleted slot's file removed, Load Game or Continue giving the save to play
// from, Exit logged, and a new game named with a character logged with a picture due.
ProbeResults carry_out_menu_results(gamehud::HudUpdate update, std::optional<std::string> new_game,
                                    Config& config, const std::filesystem::path& settings_file);


// The probe itself over an install: the front end's menus on their HUD thread, driven and
// pictured on the simulated clock, then the picture run of the game when they chose a save.
std::expected<void, Error> run_front_end_probe(const LaunchOptions& options, Config config,
                                               const std::filesystem::path& settings_file,
                                               const engine::GameInstall& install,
                                               const SceneChoice& scene,
                                               const OffscreenDevices& devices = device_offscreen());



}  // namespace kq::alpha
