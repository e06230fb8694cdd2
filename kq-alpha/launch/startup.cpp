#include "kq-alpha/launch/startup.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "kq-alpha/app/crash_log.hpp"
#include "kq-alpha/app/window_launch.hpp"
#include "kq-alpha/launch/front_end_probe.hpp"
#include "kq-alpha/launch/offscreen.hpp"
#include "kq-alpha/platform/files.hpp"
#include "kq-alpha/scene/catalogue_thread.hpp"
#include "kq-alpha/settings/command_line.hpp"
#include "kq-core/env.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {

std::atomic<uint8_t> attach_grip{1};

namespace {

#ifdef KQ_TEST_BUILD
void unset_test_keys() {
#ifdef _WIN32
  _putenv_s("KQ_TEST_KEYS", "");
#else
  unsetenv("KQ_TEST_KEYS");
#endif
}
#endif

constexpr std::string_view kRegistryKeys[] = {
    "SOFTWARE\\WOW6432Node\\Orvane Games\\Harrowmark 2 Salt and Smoke",
    "SOFTWARE\\Orvane Games\\Harrowmark 2 Salt and Smoke",
};
constexpr std::string_view kRegistryValue = "Install Dir";

int report_error(const Error& e) {
  std::string text = kq::error_report(e) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  return 1;
}

// Asks on the terminal whether to join the invite found on the clipboard, naming what it would
// contact; without a terminal nothing is joined.
bool player_agrees_to_join(const net::Invite& invite) {
  if (!::isatty(STDIN_FILENO)) return false;
  const std::string question = clipboard_invite_question(invite);
  std::fwrite(question.data(), 1, question.size(), stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

void apply_overrides(Config& c, const LaunchOptions& o) {
  if (o.hero) c.hero = *o.hero;
  if (o.install) c.install = *o.install;
  if (o.size) {
    c.window.width = o.size->first;
    c.window.height = o.size->second;
  }
  if (o.vsync) c.window.vsync = *o.vsync;
  if (o.fullscreen && c.window.mode == DisplayMode::Windowed) c.window.mode = DisplayMode::Borderless;
  if (o.display) c.window.mode = *o.display;
  if (o.refresh) c.window.refresh = *o.refresh;
  if (o.sea) c.world.sea_level = *o.sea;
  if (o.smarter_ai) c.enhanced.smarter_ai.enabled = true;
}

std::expected<std::optional<engine::GameInstall>, Error> find_game_install(
    const Config& config, const std::filesystem::path& settings_file, platform::Platform& platform,
    const std::function<std::optional<std::string>(std::string_view)>& getenv) {
  if (config.install) {
    auto named = engine::resolve_data_dir(*config.install);
    if (!named) return std::unexpected(Error::from(named.error()));
    return std::optional{*named};
  }
  std::optional<engine::GameInstall> found = engine::find_install_dir(getenv);
  for (size_t i = 0; !found && i < std::size(kRegistryKeys); ++i) {
    if (auto dir = platform.read_registry_string(kRegistryKeys[i], kRegistryValue))
      if (auto r = engine::resolve_data_dir(*dir)) found = *r;
  }
  if (found) {
    kq::log_line(kq::format("found the game in {}", display_path(found->root)));
  } else {
    kq::log_line(kq::format("Harrowmark 2 not found: set `install` in {} or pass --install <dir>. Showing the ground only.",
                            display_path(settings_file)));
  }
  return found;
}

SceneChoice choose_scene(const LaunchOptions& o, bool have_install) {
  if (!o.models.empty())
    return SceneChoice{SceneChoice::Models{o.models, o.clips, o.turn, o.gait.value_or(Gait::Idle)}};
  if (have_install) return SceneChoice{SceneChoice::Island{o.spawn}};
  return SceneChoice{SceneChoice::Models{{kDefaultHeroModel}, {}, 0, o.gait.value_or(Gait::Idle)}};
}

int run_program(std::span<const std::string> args, platform::Platform& platform) {
  // 1. The crash log's handler, before anything can fail.
  install_crash_handler();
#ifdef KQ_TEST_BUILD
  // A test's way into each kind of fatal end: a signal, an uncaught exception, the fatal stop.
  // Only the test build has it: the program players run never crashes on an environment value.
  if (auto fatal = kq::env_switch("KQ_TEST_FATAL")) {
    if (*fatal == "signal") std::raise(SIGSEGV);
    if (*fatal == "throw") throw std::runtime_error("a test threw past main");
    kq::fatal_stop("a test asked for a fatal stop");
  }
#endif

  // 2. The command line.
  auto parsed = parse_command_line(args, platform);
  if (!parsed) return report_error(parsed.error());
  if (std::holds_alternative<ShowUsage>(*parsed)) {
    const std::string& usage = usage_text();
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  LaunchOptions opts = std::move(std::get<LaunchOptions>(*parsed));

  // 3. The weapon grip.
  attach_grip = opts.grip ? 0 : 1;

  // 4. The settings, and 5. the command line's overrides.
  std::filesystem::path settings_file = settings_file_for(opts.config);
  auto loaded = load_config(settings_file);
  if (!loaded) return report_error(loaded.error());
  Config config = std::move(*loaded);
  apply_overrides(config, opts);

  // 6. --write-config prints the settings as they stand and ends the run.
  if (opts.write_config) {
    auto text = config_toml_text(config);
    // A record with no TOML form (a path that is not valid UTF-8) is reported, not a crash.
    if (!text) return report_error(Error::msg(text.error()).context("the settings have no TOML form"));
    std::fwrite(text->data(), 1, text->size(), stdout);
    std::fflush(stdout);
    return 0;
  }

  // 7. The install.
  auto install = find_game_install(config, settings_file, platform, engine::process_env);
  if (!install) return report_error(install.error());

  // 8. The scene.
  SceneChoice scene = choose_scene(opts, install->has_value());

  // 9. The launch.
  if (opts.screenshot && opts.front_end && *install) {
    auto ran = run_front_end_probe(opts, std::move(config), settings_file, **install, scene);
    return ran ? 0 : report_error(ran.error());
  }
  if (opts.screenshot) {
    auto ran = run_offscreen(config, opts, *install, scene, *opts.screenshot, device_offscreen(), args);
    return ran ? 0 : report_error(ran.error());
  }
  if (opts.clipboard_invite && player_agrees_to_join(*opts.clipboard_invite)) join_clipboard_invite(opts);
  const bool whole_game = opts.alpha || is_whole_game(args);
  WindowLaunch launch;
  launch.settings_file = settings_file;
  launch.arguments.assign(args.begin(), args.end());
  launch.spawn = [](render::Gpu& gpu, const AppInputs& in) {
    return spawn_world_at_start(gpu, in, catalogue::build_catalogue);
  };
  launch.save_now = save_game_in_play;
#ifdef KQ_TEST_BUILD
  // A test's way to end the window after a number of ticks, as its close button would.
  launch.tick_limit = test_tick_limit(kq::env_switch("KQ_TEST_TICKS"));
  // The keys a test types, by frame; the script is this launch's alone, so a program started
  // again from this one (a restart) does not type them once more.
  if (auto keys = kq::env_switch("KQ_TEST_KEYS")) {
    auto script = parse_event_script(*keys);
    if (!script) return report_error(script.error());
    launch.script = std::move(*script);
    unset_test_keys();
  }
#endif
  auto ran = run_game_window(app_inputs(std::move(opts), std::move(config), std::move(*install), std::move(scene),
                                        whole_game),
                             std::move(launch));
  if (!ran) return report_error(ran.error());
  return 0;
}

}  // namespace kq::alpha
