#pragma once
// The running game over a window and a renderer that only record, on the small island: what
// the window's tests and the tick's benchmark stand on. Kept free of the test framework.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/app/running_game.hpp"
#include "kq-alpha/app/window_launch.hpp"
#include "kq-alpha/frontend/front_end.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/small_island_shell.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::testing {

class RecordingSurface final : public SurfaceRenderer {
 public:
  render::RecordingGpu gpu_;
  std::uint32_t w = 320, h = 200;
  std::vector<std::string> surface_calls;
  render::Gpu& gpu() override { return gpu_; }
  render::RenderResult<void> end_frame_with_overlay(const render::OverlayPainter&) override {
    surface_calls.push_back("overlay");
    return gpu_.end_frame();
  }
  render::RenderResult<std::vector<std::uint8_t>> read_back_frame() override {
    return std::unexpected(render::RenderError::Device{"a recording has no pixels"});
  }
  std::uint32_t width() const override { return w; }
  std::uint32_t height() const override { return h; }
  render::AdapterSummary adapter_info() const override { return {"recording", "none", "Cpu"}; }
  void resize_surface(std::uint32_t width, std::uint32_t height) override {
    w = width;
    h = height;
    surface_calls.push_back(kq::format("resize {}x{}", width, height));
  }
  void set_present_mode(bool vsync) override {
    surface_calls.push_back(kq::format("vsync {}", vsync));
  }
};

class RecordingWindow final : public GameWindow {
 public:
  std::array<std::uint32_t, 2> size{320, 200};
  frontend::FullscreenState state;
  std::vector<std::string> calls;
  std::string title;
  bool grabs_work = true;

  std::array<std::uint32_t, 2> inner_size() const override { return size; }
  float scale_factor() const override { return 1.0f; }
  void set_title(const std::string& t) override { title = t; }
  WindowFacts facts() const override {
    WindowFacts f;
    f.mode = state.mode;
    f.width = size[0];
    f.height = size[1];
    f.monitor_width = 1920;
    f.monitor_height = 1080;
    f.monitor_hz = 60;
    return f;
  }
  void request_inner_size(std::uint32_t w, std::uint32_t h) override {
    calls.push_back(kq::format("ask {}x{}", w, h));
  }
  render::NativeWindow native() const override { return {}; }
  std::optional<int> monitor_index() const override { return std::nullopt; }
  bool lock_pointer() override { return grabs_work; }
  bool confine_pointer() override { return grabs_work; }
  bool release_pointer() override { return grabs_work; }
  void show_pointer(bool) override {}
  frontend::FullscreenState fullscreen_state() const override { return state; }
  std::string set_display_mode(DisplayMode mode, std::uint32_t w, std::uint32_t h,
                               std::uint32_t hz) override {
    calls.push_back(kq::format("mode {} {}x{} {}", display_mode_name(mode), w, h, hz));
    state.mode = mode;
    if (mode == DisplayMode::Windowed) size = {w, h};
    if (mode == DisplayMode::Exclusive) state = {mode, w, h, hz * 1000};
    return "switched";
  }
};

class RecordingLauncher final : public platform::ProcessLauncher {
 public:
  std::vector<std::vector<std::string>> started;
  bool works = true;
  Result<std::unique_ptr<platform::ChildProcess>> start(const std::filesystem::path&,
                                                        const std::vector<std::string>& args,
                                                        bool) override {
    started.push_back(args);
    if (!works) return std::unexpected(Error::msg("No such file or directory"));
    return std::unique_ptr<platform::ChildProcess>{};
  }
  std::optional<platform::ChildOutput> run_captured(const std::filesystem::path&,
                                                    const std::vector<std::string>&) override {
    return std::nullopt;
  }
  Result<void> start_again(const std::filesystem::path&,
                           const std::vector<std::string>& args) override {
    started.push_back(args);
    if (!works) return std::unexpected(Error::msg("No such file or directory"));
    return {};
  }
};

// How a test's running game differs from the plain one.
struct IslandSetup {
  std::vector<std::string> arguments;  // the process's, the program's path left out
  // The island's catalogue thread; none starts nothing.
  scene::CatalogueBody catalogue;
  // The data folder of a mission archive: the window's mission session reads its scripts there.
  std::optional<std::filesystem::path> mission_data;
  // What the pad is read through; none polls no pad.
  std::unique_ptr<platform::Platform> platform;
  // The archive reader thread's record, as the window's launch hands it over; none starts none.
  std::optional<scene::HijackLoad> archive_reader = std::nullopt;
  // The whole game's front end over the island's shell.wad, shown at once (no boot movies),
  // with no movie decoder; its HUD thread logs to "shell.log" in the test's folder.
  bool front_end = false;
};

// The running game on the small island, its world spawned as the window's launch does, with a
// clock the test moves.
struct IslandWindow {
  TempDir dir;
  AppInputs inputs;
  RecordingSurface* surface = nullptr;
  RecordingWindow* window = nullptr;
  RecordingLauncher* launcher = nullptr;
  Clock::time_point clock = Clock::time_point{} + std::chrono::hours(1);
  std::unique_ptr<RunningGame> game;

  explicit IslandWindow(std::vector<std::string> arguments = {})
      : IslandWindow(IslandSetup{std::move(arguments), {}, std::nullopt, nullptr}) {}

  explicit IslandWindow(IslandSetup setup) {
    assets::testing::write_small_island(dir.path());
    inputs.install = engine::GameInstall{dir.path(), dir.path() / "data"};
    inputs.scene = SceneChoice{SceneChoice::Island{std::array<float, 2>{10, 10}}};
    inputs.dev_keys = true;
    // The front end offers Torben first; a new game as anyone else changes the game's hero.
    if (setup.front_end) inputs.config.hero = Hero::Torben;
    RunningParts parts;
    auto s = std::make_unique<RecordingSurface>();
    surface = s.get();
    auto w = std::make_unique<RecordingWindow>();
    window = w.get();
    auto l = std::make_unique<RecordingLauncher>();
    launcher = l.get();
    kq::ScopedLogCapture quiet;
    scene::CatalogueBody catalogue = setup.catalogue
                                         ? std::move(setup.catalogue)
                                         : [](Sender<scene::SceneLoad>, scene::CatalogueJob) {};
    auto spawned = spawn_world_at_start(s->gpu(), inputs, std::move(catalogue));
    if (!spawned) return;
    if (setup.mission_data) {
      AppInputs mission_inputs = inputs;
      mission_inputs.install =
          engine::GameInstall{setup.mission_data->parent_path(), *setup.mission_data};
      parts.mission = start_window_mission(mission_inputs, dir.path() / "kq-alpha-mission.log");
    }
    parts.window = std::move(w);
    parts.renderer = std::move(s);
    parts.game.emplace(std::move(*spawned));
    parts.overlay.emplace(new_overlay_state());
    parts.settings_file = dir.path() / "kq-alpha.toml";
    parts.arguments = std::move(setup.arguments);
    parts.launcher = std::move(l);
    parts.platform = std::move(setup.platform);
    parts.archive_reader = std::move(setup.archive_reader);
    parts.save_now = save_game_in_play;
    if (setup.front_end) parts.front_end.emplace(island_front_end());
    parts.clock = [this] { return clock; };
    parts.times.last_frame = clock;
    parts.times.title_since = clock;
    game = std::make_unique<RunningGame>(inputs, std::move(parts));
  }

  struct NoDecoder final : frontend::MovieOpener {
    bool has_decoder() const override { return false; }
    Result<std::unique_ptr<frontend::FlowMovie>> open(std::string_view) override {
      return std::unexpected(Error::msg("no decoder"));
    }
  };

  frontend::ShellFlow island_front_end() {
    assets::testing::write_small_island_shell(dir.path());
    frontend::FlowServices services;
    services.opener = std::make_unique<NoDecoder>();
    services.start_menus = [data = dir.path() / "data", log = dir.path() / "shell.log"] {
      auto link = frontend::start_front_end_menus(data);
      gamehud::open_hud_log(static_cast<frontend::HudFrontEndLink&>(*link).link(), log);
      return link;
    };
    return frontend::new_shell_flow(std::move(services), true, false, Hero::Torben, true);
  }
};

}  // namespace kq::alpha::testing
