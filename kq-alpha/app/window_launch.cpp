/*
 * Runs the game in an SDL window, from starting SDL's video to shutting it down, with `run_app`
 * driving the loop in between. The creation steps gather what they make in one `RunningParts`,
 * which `apply_game_options` moves into the `RunningGame` that `store_running` then hands to the
 * loop. Order matters, because later steps use what earlier ones left: the renderer needs the
 * window, the world needs the renderer, and the HUD needs both the world and the overlay. Errors
 * come back as results, and the loop's outcome becomes that of the launch. The remaining functions
 * spawn the world, write a save and read the test tick limit.
 */
#include "kq-alpha/app/window_launch.hpp"

#include <SDL.h>

#include "kq-alpha/app/game_hud_start.hpp"
#include "kq-alpha/app/loading_screen_picture.hpp"
#include "kq-alpha/app/save_now.hpp"
#include "kq-alpha/app/sdl_window.hpp"
#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/frontend/front_end.hpp"
#include "kq-alpha/game/apply_save.hpp"
#include "kq-alpha/game/hero_setup.hpp"
#include "kq-alpha/gamehud/hud_link.hpp"
#include "kq-alpha/gamehud/loading_screen.hpp"
#include "kq-alpha/overlay/hud_link_exchange.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

namespace {

// SDL keeps only its latest error text, so call this right after the failing call, before any
// other SDL call can replace it.
Error sdl_error(std::string_view what) {
  return Error::msg(kq::format("{}: {}", what, SDL_GetError()));
}

// The creation steps over SDL, the window renderer and the game's own parts.
class SdlResumeSteps final : public ResumeSteps {
 public:
  // Keeps references only, so the app and the launch must outlive the steps.
  SdlResumeSteps(App& app, WindowLaunch& launch) : app_(app), launch_(launch) {}

  // Null until `create_window` has succeeded; the caller does not own the result.
  SDL_Window* window() const { return window_ ? window_->sdl() : nullptr; }

  std::optional<display::Monitor> primary_monitor() override { return display::read_monitor(0); }

  // The window is made windowed first and switched to fullscreen after. `window_` and `parts_` are
  // set only once everything has succeeded, so a failed switch leaves no window behind in them.
  Result<void> create_window(const WindowAttributes& a) override {
    const int at = a.choice.monitor
                       ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(*a.choice.monitor))
                       : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    SDL_Window* w = SDL_CreateWindow(
        a.title.c_str(), at, at, static_cast<int>(a.size.width), static_cast<int>(a.size.height),
        SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!w) return std::unexpected(sdl_error("the game window could not be made"));
    auto window = std::make_unique<SdlWindow>(w);
    if (a.choice.fullscreen) {
      const int display = a.choice.monitor.value_or(0);
      Uint32 flag = SDL_WINDOW_FULLSCREEN_DESKTOP;
      if (a.choice.exclusive) {
        SDL_DisplayMode mode;
        // The handle is used as the mode's index in the display's list. Exclusive fullscreen is
        // chosen only if the mode can be both read and set; otherwise the flag stays at desktop
        // fullscreen, so a stale mode does not stop the launch.
        if (SDL_GetDisplayMode(display, static_cast<int>(a.choice.exclusive->handle), &mode) == 0 &&
            SDL_SetWindowDisplayMode(w, &mode) == 0)
          flag = SDL_WINDOW_FULLSCREEN;
      }
      if (SDL_SetWindowFullscreen(w, flag) != 0)
        return std::unexpected(sdl_error("the window stayed windowed"));
    }
    // Moving the owner leaves the window object where it is, so this plain pointer stays good when
    // `parts_` later moves into the running game.
    window_ = window.get();
    parts_.window = std::move(window);
    return {};
  }

  // The configured size seeds the windowed size in every mode. An exclusive 1920x1080 therefore
  // fills both the windowed and the exclusive size, while in the other modes the exclusive fields
  // keep their defaults.
  void seed_display_memory(const WindowConfig& w) override {
    frontend::DisplayState& d = parts_.display_memory;
    d.windowed_width = w.width;
    d.windowed_height = w.height;
    if (w.mode == DisplayMode::Exclusive) {
      d.fullscreen_kind = DisplayMode::Exclusive;
      d.exclusive_width = w.width;
      d.exclusive_height = w.height;
      d.exclusive_hz = w.refresh;
    } else {
      d.fullscreen_kind = DisplayMode::Borderless;
    }
  }

  std::string describe_window() override { return alpha::describe_window(window_->facts()); }

  Result<render::AdapterSummary> create_renderer(bool vsync) override {
    const auto size = window_->inner_size();
    // A window can report a zero width or height, for instance when minimised, and a surface
    // cannot be made with one; 0x0 becomes 1x1.
    auto made = render::new_window_renderer(window_->native(), std::max<std::uint32_t>(size[0], 1),
                                            std::max<std::uint32_t>(size[1], 1), vsync);
    if (!made)
      return std::unexpected(
          Error::from(made.error()).context("the window's renderer could not be made"));
    parts_.renderer = device_surface_renderer(std::move(*made));
    return parts_.renderer->adapter_info();
  }

  Result<void> spawn_world(const AppInputs& inputs) override {
    if (!launch_.spawn) return std::unexpected(Error::msg("no world spawn"));
    auto game = launch_.spawn(parts_.renderer->gpu(), inputs);
    if (!game) return std::unexpected(std::move(game.error()));
    parts_.game.emplace(std::move(*game));
    // Runs only after the game sits in `parts_`, so the save is applied to the object that will be
    // played and not to one about to be moved.
    put_save_into_world(*parts_.game, inputs.load_save);
    return {};
  }

  void drop_renderer() override { parts_.renderer.reset(); }

  bool equip_hand_weapon(const std::string& name) override {
    return game::equip_weapon_by_name(parts_.game->scene, name);
  }

  void start_in_free_camera() override { parts_.game->camera_follows_hero = false; }

  // Must come before the HUD thread and the loading screen, which both write into this overlay.
  void create_overlay() override {
    parts_.overlay.emplace(new_overlay_state());
    parts_.overlay->dev_keys = app_.inputs.dev_keys;
  }

  // The picture runs' own start: the HUD reads its scripts through the mission loader, and
  // without one it ends at once.
  void start_hud_thread(const engine::GameInstall& install) override {
    parts_.overlay->hud = start_game_hud(install, *parts_.game);
  }

  void show_loading_screen(const std::optional<engine::GameInstall>& install) override {
    if (auto loading = testruns::loading_screen_picture(install))
      parts_.overlay->movie.emplace(std::move(*loading));
  }

  // The toolkit's window input is made each frame from the window, at its scale factor.
  void make_gui_input() override {}

  void set_base_title(std::string title) override { parts_.base_title = std::move(title); }

  void start_audio(const std::optional<engine::GameInstall>& install) override {
    // The backend is stored in `parts_` first because the sound is started on a reference to it.
    parts_.audio_backend = engine::sdl_audio_backend();
    parts_.sound.emplace(sound::start_audio(*parts_.audio_backend, install));
  }

  void start_coop(const CoopOptions& coop, Hero hero) override {
    parts_.coop.emplace(coop::start_coop(coop, hero));
  }

  // Both times start from the same instant, so neither the first frame nor the title's interval
  // counts the time spent on creation before it.
  void start_frame_clock(Clock::time_point now) override {
    parts_.times.last_frame = now;
    parts_.times.title_since = now;
  }

  Clock::time_point now() override { return Clock::now(); }

  void start_mission_session(AppInputs& inputs) override {
    parts_.mission = start_window_mission(inputs);
  }

  void start_wad_loader(const engine::GameInstall& install,
                        const std::optional<std::string>& crew) override {
    parts_.archive_reader = scene::start_wad_loader(install, crew);
  }

  // Reads the install without checking for it, so this step may be called only when the inputs
  // have one.
  void new_front_end(bool shown, bool boot_movies, Hero hero, bool subtitles) override {
    parts_.front_end.emplace(
        frontend::new_front_end(app_.inputs.install->data, shown, boot_movies, hero, subtitles));
  }

  void set_load_at(Clock::time_point at) override { parts_.load_at = at; }

  // Closes the gathering of parts: `parts_` is moved from here, so any step that fills or reads it
  // has to run earlier. The options are applied to the finished game, not to the loose parts.
  void apply_game_options(const Config& config) override {
    parts_.settings_file = launch_.settings_file;
    parts_.arguments = launch_.arguments;
    parts_.launcher = platform::system_process_launcher();
    parts_.platform = platform::make_system_platform();
    parts_.save_now = launch_.save_now;
    built_ = std::make_unique<RunningGame>(app_.inputs, std::move(parts_));
    built_->apply_game_options(config);
  }

  // Gives the game away, so it is null if `apply_game_options` has not run, and on a second call.
  std::unique_ptr<RunningApp> store_running(const AppInputs&) override { return std::move(built_); }

 private:
  App& app_;
  WindowLaunch& launch_;
  SdlWindow* window_ = nullptr;
  RunningParts parts_;
  std::unique_ptr<RunningGame> built_;
};

}  // namespace

// A failed spawn is returned unchanged; the setting is written only into a world that exists.
Result<game::Game> spawn_world_at_start(render::Gpu& gpu, const AppInputs& inputs,
                                        scene::CatalogueBody catalogue) {
  auto game =
      spawn_at_start(gpu, inputs.config.world.sea_level, inputs.install, inputs.scene,
                     inputs.double_sided, inputs.mission, inputs.config.hero, std::move(catalogue));
  // The enhanced soldiers of the settings (or of --smarter-ai), as the offscreen run sets them.
  if (game) game->scene.people.smarter_ai = inputs.config.enhanced.smarter_ai;
  return game;
}

bool save_game_in_play(game::Game& game, mission::MissionSession* session,
                       const std::filesystem::path& path) {
  return save_now(game, session, path);
}

// Accepts digits alone, so a sign or a space gives none, while "0" is a real limit of zero. "250"
// is built up as 2, 25, 250.
std::optional<std::uint64_t> test_tick_limit(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    // Tests before multiplying, as the sum would wrap silently. With 1844674407370955161 read so
    // far, a next digit of 5 just fits the largest 64-bit value, and a 6 is refused.
    if (n > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

Result<void> run_game_window(AppInputs inputs, WindowLaunch launch) {
#ifndef _WIN32
  // The renderer makes its surface from an X11 window; SDL_VIDEODRIVER still wins when set.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return std::unexpected(sdl_error("the window library could not start"));
  // Declared outside the block so that it survives it. The block's end destroys the events, the
  // steps and the app while SDL's video is still running, including any parts left in the steps
  // when the launch failed midway.
  std::optional<Error> outcome;
  {
    App app{std::move(inputs), nullptr, std::nullopt, false};
    SdlResumeSteps steps(app, launch);
    SdlEvents events;
    run_app(app, steps, events, launch.tick_limit, std::move(launch.script));
    outcome = std::move(app.outcome);
    // The game and its renderer go before the window they draw into.
    app.running.reset();
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (outcome) return std::unexpected(std::move(*outcome));
  return {};
}

}  // namespace kq::alpha
