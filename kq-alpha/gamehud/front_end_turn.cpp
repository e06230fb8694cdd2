/*
 * Runs one turn of the HUD while the front end is up and returns the frame to show, or an end
 * reply when there is no GUI runtime. Scripts tick first, then queued engine calls and input go
 * into the shell movie, the Flash pass advances it, and the commands it raised are answered by the
 * shell bridge. Only after that is the GUI turned into quads, so the picture reflects this turn's
 * input. Queues in `state` carry work between the stages and, when a receiver isn't ready, into
 * later turns.
 */
#include "kq-alpha/gamehud/draw_steps.hpp"
#include "kq-alpha/gamehud/hud_loop.hpp"
#include "kq-alpha/gamehud/hud_small_steps.hpp"
#include "kq-alpha/gamehud/pause_bridge.hpp"
#include "kq-alpha/gamehud/pda_contract.hpp"
#include "kq-core/env.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::gamehud {

namespace {

constexpr std::string_view kShellMovie = "shell";
constexpr std::uint32_t kEnter = 13;

std::optional<std::uint32_t> shell_widget(const HudState& state) {
  for (const auto& [id, movie] : state.movies) {
    if (movie.name == kShellMovie) return id;
  }
  return std::nullopt;
}

}  // namespace

// `state.host` must be set, as it is dereferenced unchecked. The bridge, the Flash pass and the
// painter may each be null, and their share of the turn is then skipped.
HudReply front_end_turn(HudState& state, const HudRequest& request) {
  HudFrame frame;
  auto& log = frame.log;
  ShellBridge* bridge = state.services.shell.get();
  FlashPass* flash = state.services.flash.get();
  game::ScriptHost& host = *state.host;
  lua_State* L = host.L();
  // F1, F2, F3
  const double step = capped_step(request.frame_time);
  // These wait for `flash->run` below, which hands them to the movies. The loop in F4 looks at the
  // same events separately, so Enter reaches both.
  state.key_queue.insert(state.key_queue.end(), request.key_events.begin(), request.key_events.end());
  if (step > 0) {
    game::update_host(host, step);
    game::gui::tick_gui_runtime(L, step);
  }
  // F4
  if (auto shell = shell_widget(state); shell && bridge) {
    for (const auto& key : request.captured_inputs) {
      log.push_back(kq::format("shell: the keyboard table takes {}", control_debug(key)));
      bridge->key_mapping_command(static_cast<std::uint8_t>(key.kind), key.code);
    }
    auto calls = bridge->initial_calls(request.settings);
    state.menu_calls.insert(state.menu_calls.end(), calls.begin(), calls.end());
    for (const auto& key : request.key_events) {
      // Disarming at once means that a second Enter among the same events starts nothing more,
      // unless the bridge arms itself again.
      if (key.code == kEnter && key.down && bridge->press_start_armed()) {
        bridge->disarm_press_start();
        frame.front_end.start_pressed = true;
        state.menu_calls.push_back({"startShell", {}});
      }
    }
    // Drained after the pushes above, so "startShell" goes out this same turn, behind the calls
    // queued earlier and the initial ones.
    for (const auto& call : std::exchange(state.menu_calls, {})) {
      log.push_back(kq::format("shell: the engine calls {}", call.function));
      if (flash) flash->call_function(state, *shell, call.function, call.args);
    }
  }
  // F5, F6
  if (flash) {
    // Must precede `run`: the movie then sees the mouse before it advances, and the mouse lines
    // land in this turn's log.
    if (shell_widget(state)) flash->mouse_to_movie(state, kShellMovie, request.mouse);
    flash->run(state, log, step);
  }
  // F7
  static const auto shell_probe = [] {
    auto value = kq::env_switch("KQ_SHELL_PROBE");
    return value ? parse_probe_point(*value) : std::nullopt;
  }();
  if (shell_probe) {
    state.probe_clock += step;
    if (state.probe_clock >= 1.0) {
      state.probe_clock = 0;
      log.push_back(kq::format("probe {},{}:", kq::float_display((*shell_probe)[0]), kq::float_display((*shell_probe)[1])));
      if (flash) {
        for (auto& line : flash->clip_draw_rects(state, kShellMovie, (*shell_probe)[0], (*shell_probe)[1])) {
          log.push_back(std::move(line));
        }
      }
    }
  }
  // F8
  for (const auto& c : std::exchange(state.flash_commands, {})) {
    if (bridge && bridge->handle_shell_command(c.name, c.argument)) {
      log.push_back(kq::format("shell: the engine hears {}({})", c.name, c.argument));
    }
  }
  // F9
  for (const auto& call : take_lti_calls(L)) {
    // The movie's own widescreen flag is copied to the bridge before the command is handled, so
    // the mode switch can take it into account. If the flag can't be read, the earlier choice
    // stands.
    if (call.name == "LTIVideoSwitchMode" && flash && bridge) {
      if (auto wide = flash->read_variable(state, kShellMovie, "videoWidescreen")) bridge->set_wide_choice(*wide);
    }
    const bool answered =
        bridge && bridge->handle_options_command(call.name, call.argument, request.settings.video, request.settings.modes);
    log.push_back(kq::format("shell: LTILibName.{}({}){}", call.name, call.argument, answered ? "" : " not answered"));
  }
  // F10
  auto rt = game::gui::gui_runtime_of(L);
  // Ending here discards the frame, along with the log lines gathered so far.
  if (!rt) return HudEnd{"no GUI runtime"};
  // Logged only when the listing differs from the last one, which keeps an unchanged menu from
  // filling the log.
  if (std::string summary = flash_widget_listing(*rt); summary != state.shell_widgets_report) {
    log.push_back(kq::format("shell widgets: {}", summary));
    state.shell_widgets_report = std::move(summary);
  }
  const auto items = game::gui::build_draw_list(*rt, static_cast<float>(request.screen_width),
                                                static_cast<float>(request.screen_height));
  // F11: a playing movie is drawn by the game at its depth, never by the painter.
  std::vector<bool> left_out(items.size(), false);
  std::vector<std::uint32_t> met;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto* movie = std::get_if<game::gui::PaintMovie>(&items[i]);
    if (movie && movie->movie_file && movie->playing) {
      left_out[i] = true;
      // The depth is the number of quads painted before the movie: after 12 quads it is 12, and
      // later items are appended behind that mark. There is one slot, so the last playing movie in
      // the list wins. A movie that isn't playing goes to the painter like any other item.
      frame.front_end.movie =
          MenuMovie{*movie->movie_file, movie->rect, static_cast<std::uint32_t>(frame.quads.size())};
      continue;
    }
    if (state.services.painter) state.services.painter->paint(state, items[i], frame.quads, met);
  }
  std::vector<bool> painted(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) painted[i] = !left_out[i];
  log_flash_layouts(state, items, painted, log);
  // F12
  for (auto& line : std::exchange(rt->errors, {})) log.push_back(std::move(line));
  for (auto& line : std::exchange(host.log, {})) log.push_back(std::move(line));
  // The requests already queued on the host are put ahead of those taken from its context. Both
  // are taken even without a bridge, so they don't pile up.
  auto requests = game::take_requests(*host.context);
  auto queued = std::exchange(host.requests, {});
  queued.insert(queued.end(), requests.begin(), requests.end());
  if (bridge) {
    for (auto& line : bridge->apply_game_state_requests(L, std::move(queued), state.game_state)) log.push_back(std::move(line));
  }
  // F13
  if (bridge) frame.front_end.new_game_hero = bridge->take_new_game_choice(L);
  // F14
  load_new_pictures(state, request, std::move(met), frame);
  // Taken last, so that it includes whatever the bridge gathered from the commands and requests
  // handled above.
  if (bridge) frame.front_end.update = bridge->take_update();
  return frame;
}

}  // namespace kq::alpha::gamehud
