/*
 * Carries a launch from its options to the running window and drives the frame loop. The options
 * are gathered into one set of inputs, the resume steps use them in order to build the window,
 * renderer, world and sessions, and the loop then feeds events to the running state until an exit
 * is asked for. A text script can add timed events, which take the same path as those of the
 * window. Failures end up in the `App`, whose outcome and exit flag the steps and the loop share.
 */
#include "kq-alpha/app/window_app.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <cmath>
#include <string_view>

#include "kq-alpha/input/action.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

AppInputs app_inputs(LaunchOptions o, Config config, std::optional<engine::GameInstall> install,
                     SceneChoice scene, bool whole_game) {
  AppInputs in;
  in.config = std::move(config);
  in.install = std::move(install);
  in.scene = std::move(scene);
  in.coop = std::move(o.coop);
  // The developer keys are on for `--fly` or `--dev`, and also whenever this is not the whole
  // game.
  in.dev_keys = o.fly || o.dev || !whole_game;
  in.whole_game = whole_game;
  in.double_sided = o.double_sided;
  in.fly = o.fly;
  in.grapple = o.grapple;
  in.mission = o.mission;
  in.old_hud = o.old_hud;
  in.no_boot = o.no_boot;
  in.to_front_end = o.to_front_end;
  in.skip_mode_off = o.skip_mode_off;
  in.mission_drivers = std::move(o.mission_drivers);
  in.support_keys = std::move(o.support);
  in.gun_names = std::move(o.guns);
  in.hijack_crew = std::move(o.hijack_crew);
  in.skip_to = std::move(o.skip_to);
  in.load_save = std::move(o.load);
  in.load_at_seconds = o.load_at;
  in.gait = o.gait;
  in.drive = o.drive;
  return in;
}

// A zero, negative, NaN or infinite wait means now. A finite wait that would pass the end of the
// clock gives the clock's last instant, because converting it could overflow the tick count.
// Otherwise 2.5 gives the instant two and a half seconds on.
Clock::time_point load_at_instant(Clock::time_point now, float seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return now;
  const double room = std::chrono::duration<double>(Clock::time_point::max() - now).count();
  if (static_cast<double>(seconds) >= room) return Clock::time_point::max();
  return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

namespace {

bool is_island(const SceneChoice& scene) {
  return std::holds_alternative<SceneChoice::Island>(scene.v);
}

// The error is logged before it is moved into the outcome; the exit flag is what keeps the loop
// from running.
void fail(App& app, Error e) {
  kq::log_line(kq::format("error: {:#}", e));
  app.outcome = std::move(e);
  app.exit_requested = true;
}

}  // namespace

// Each step may rely on those before it: the renderer comes after the window, the world after the
// renderer, and the running state is stored last. A failure in making the window, renderer or
// world returns at once, leaving `app.running` empty.
void on_resumed(App& app, ResumeSteps& s) {
  // 1. Only the first call makes the window.
  if (app.running || app.exit_requested) return;
  AppInputs& in = app.inputs;
  const WindowConfig& w = in.config.window;

  // 2. to 5. The monitor, the display choice and the window.
  const std::optional<display::Monitor> monitor = s.primary_monitor();
  display::WindowChoice choice = display::choose_display_mode(monitor ? &*monitor : nullptr, w.mode,
                                                              w.width, w.height, w.refresh);
  std::optional<MonitorSize> monitor_size;
  if (monitor) monitor_size = MonitorSize{monitor->width, monitor->height};
  // Copied out now, since the choice is moved into the window attributes next and the start line
  // still needs the note.
  const std::string note = choice.note;
  WindowAttributes attributes{std::string(kWindowTitle),
                              fit_window_size(w.width, w.height, monitor_size), std::move(choice)};
  if (auto made = s.create_window(attributes); !made) return fail(app, std::move(made.error()));

  // 6. and 7. The display memory and the start line.
  s.seed_display_memory(w);
  kq::log_line(kq::format("display: start {}: {}", note, s.describe_window()));

  // 8. and 9. The surface and the renderer.
  auto adapter = s.create_renderer(w.vsync);
  if (!adapter) return fail(app, std::move(adapter.error()));
  kq::log_line(kq::format("adapter: {}", *adapter));

  // 10. The world; a failed spawn drops the renderer before the launch ends.
  if (auto spawned = s.spawn_world(in); !spawned) {
    // The renderer already exists at this point, so it has to be dropped here by hand, before the
    // error is recorded.
    s.drop_renderer();
    return fail(app, std::move(spawned.error()));
  }

  // 11. The hand weapons asked for, and the free camera.
  for (const std::string& name : in.gun_names)
    if (!s.equip_hand_weapon(name))
      kq::log_line(kq::format("--gun {}: no hand weapon of that name in the templates", name));
  if (in.fly) s.start_in_free_camera();

  // 12. to 14. The overlay, the HUD thread and the loading screen.
  s.create_overlay();
  // The HUD thread needs an install and an island, so a model row gets none, and neither does a
  // run with the old HUD.
  if (in.install && is_island(in.scene) && !in.old_hud) s.start_hud_thread(*in.install);
  s.show_loading_screen(in.install);

  // 15. to 17.
  kq::log_line(
      kq::format("keys: the developer's (F4 free camera, F5/F9 quick save and load, F3 culling, N "
                 "gait, F7 cheat menu) {}",
                 in.dev_keys ? "on" : "off (--dev)"));
  s.make_gui_input();
  s.set_base_title(kq::format("{} - {} on {}", kWindowTitle, adapter->name, adapter->backend));

  // 18. and 19. The audio output and the co-op session.
  s.start_audio(in.install);
  if (in.coop) s.start_coop(*in.coop, in.config.hero);

  // 20. The frame clock.
  s.start_frame_clock(s.now());

  // 21. to 23. The mission session, the archive reader and the front end.
  if (in.install && is_island(in.scene) && in.mission) s.start_mission_session(in);
  if (in.install && is_island(in.scene)) s.start_wad_loader(*in.install, in.hijack_crew);
  // The two flags come out as true, true by default; as false, false with only `no_boot`; and as
  // true, false whenever `to_front_end` is set, whatever `no_boot` says.
  if (in.install && in.whole_game)
    s.new_front_end(in.to_front_end || !in.no_boot, !in.to_front_end && !in.no_boot, in.config.hero,
                    in.config.options.subtitles);

  // 24. The delayed load.
  if (in.load_at_seconds) s.set_load_at(load_at_instant(s.now(), *in.load_at_seconds));

  // 25. The options applied, and the running state kept.
  s.apply_game_options(in.config);
  app.running = s.store_running(in);
  if (!app.running) fail(app, Error::msg("the game window could not be kept"));
}

namespace {

// The unsigned decimal at the start of `text`, and the rest after one space.
std::optional<std::pair<std::uint64_t, std::string_view>> script_count(std::string_view text) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - '0');
    // Tests for overflow before multiplying: n * 10 + digit fits exactly when n is at most
    // (UINT64_MAX - digit) / 10.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  // At least one digit and a following space are required, so "12 key" gives 12 and "key", while
  // "12" alone gives nothing.
  if (i == 0 || i >= text.size() || text[i] != ' ') return std::nullopt;
  return std::pair{n, text.substr(i + 1)};
}

// `text` as a whole unsigned decimal.
std::optional<std::uint64_t> script_number(std::string_view text) {
  // The added space lets a bare number satisfy `script_count`. "12" becomes "12 " and leaves an
  // empty rest; "12 3" leaves "3 " and is refused.
  const std::string spaced = std::string(text) + " ";
  const auto n = script_count(spaced);
  if (!n || !n->second.empty()) return std::nullopt;
  return n->first;
}

std::string_view trimmed_entry(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// Entries are split at semicolons, and each carries a frame number and an event. A `wait` holds
// for the entries after it until the next one, which replaces it rather than adding to it. In
// "wait 10; 2 click 3", the button goes down 2 frames after tick 10 was seen and comes up at frame
// 5. The first bad entry fails the whole script.
Result<std::vector<ScriptedEvent>> parse_event_script(std::string_view text) {
  std::vector<ScriptedEvent> out;
  std::uint64_t wait = 0;
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    const std::string_view entry = trimmed_entry(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Empty entries are skipped, so a trailing semicolon does no harm.
    if (entry.empty()) continue;
    auto bad = [&] { return std::unexpected(Error::msg(kq::format("test keys: no event in \"{}\"", entry))); };
    if (entry.starts_with("wait ")) {
      const auto ticks = script_number(entry.substr(5));
      if (!ticks) return bad();
      wait = *ticks;
      continue;
    }
    const std::size_t first = out.size();
    const auto at = script_count(entry);
    if (!at) return bad();
    const auto [frame, what] = *at;
    if (what == "close") {
      out.push_back({frame, LoopEvent{WindowEvent{WindowEvent::CloseRequested{}}}});
    } else if (what == "focus") {
      out.push_back({frame, LoopEvent{WindowEvent{WindowEvent::Focused{true}}}});
    } else if (what.starts_with("key ")) {
      const auto code = input::key_code_from_name(what.substr(4));
      // The release is put one frame after the press, so the last possible frame number is refused
      // to keep the sum from wrapping.
      if (!code || frame == UINT64_MAX) return bad();
      out.push_back({frame, LoopEvent{WindowEvent{WindowEvent::Key{code, true, false}}}});
      out.push_back({frame + 1, LoopEvent{WindowEvent{WindowEvent::Key{code, false, false}}}});
    } else if (what == "click" || what.starts_with("click ")) {
      const auto held = what == "click" ? std::optional<std::uint64_t>(1) : script_number(what.substr(6));
      // A hold of 0 frames is refused, as is one whose release frame would overflow. A plain
      // "click" holds for 1 frame.
      if (!held || *held == 0 || *held > UINT64_MAX - frame) return bad();
      out.push_back({frame, LoopEvent{WindowEvent{WindowEvent::MouseButton{0, true}}}});
      out.push_back({frame + *held, LoopEvent{WindowEvent{WindowEvent::MouseButton{0, false}}}});
    } else if (what.starts_with("pointer ")) {
      const auto x = script_count(what.substr(8));
      if (!x) return bad();
      const auto y = script_number(x->second);
      if (!y) return bad();
      // The motion is zero and only the position is given, so the pointer is placed without any
      // relative movement.
      out.push_back({frame, LoopEvent{LoopEvent::Motion{
                               0, 0, std::array{static_cast<float>(x->first), static_cast<float>(*y)}}}});
    } else {
      return bad();
    }
    // One entry can add two events, press and release, and both get the wait in force.
    for (std::size_t i = first; i < out.size(); ++i) out[i].after_ticks = wait;
  }
  // The loop walks the script with a single cursor, so it must be in time order. A long hold can
  // put a release behind later entries: "0 click 5; 2 focus" has to deliver the focus at 2 before
  // the release at 5. Being stable, the sort leaves events of the same moment in script order.
  std::stable_sort(out.begin(), out.end(), [](const ScriptedEvent& a, const ScriptedEvent& b) {
    return a.after_ticks != b.after_ticks ? a.after_ticks < b.after_ticks : a.frame < b.frame;
  });
  return out;
}

// Each pass delivers the window's events first, then the script events that are due, then one
// redraw. If the resume failed, the loop is never entered.
void run_app(App& app, ResumeSteps& steps, EventSource& events,
             std::optional<std::uint64_t> tick_limit, std::vector<ScriptedEvent> script) {
  on_resumed(app, steps);
  std::size_t next_scripted = 0;
  std::uint64_t frames = 0;
  // The wait the script has passed, and the frame on which it passed.
  std::uint64_t waited = 0;
  std::uint64_t waited_from = 0;
  while (!app.exit_requested && app.running) {
    RunningApp& running = *app.running;
    auto route = [&](const WindowEvent& event) {
      // A failure is kept as the outcome but does not end the loop by itself; only the running
      // state's exit request does.
      if (auto failed = running.on_window_event(event)) app.outcome = std::move(failed);
      if (running.exit_requested()) app.exit_requested = true;
    };
    auto deliver = [&](LoopEvent& e) {
      if (auto* motion = std::get_if<LoopEvent::Motion>(&e.v)) {
        running.on_mouse_motion(motion->dx, motion->dy);
        if (motion->at) running.on_pointer_at((*motion->at)[0], (*motion->at)[1]);
      } else
        route(std::get<WindowEvent>(e.v));
    };
    for (LoopEvent& e : events.poll_events()) {
      if (app.exit_requested) break;
      deliver(e);
    }
    while (!app.exit_requested && next_scripted < script.size()) {
      ScriptedEvent& next = script[next_scripted];
      // Frames are counted anew from the pass on which a wait is met. If tick 10 is first seen at
      // frame 40, an event at frame 2 after "wait 10" goes out at frame 42.
      if (next.after_ticks > waited) {
        if (running.ticks_run() < next.after_ticks) break;
        waited = next.after_ticks;
        waited_from = frames;
      }
      // Stopping at the first event not yet due is enough, because the sorted order puts none that
      // is due sooner behind it. The subtraction cannot wrap, since `waited_from` is an earlier or
      // equal value of `frames`.
      if (next.frame > frames - waited_from) break;
      deliver(next.event);
      ++next_scripted;
    }
    // An exit asked for by an event above leaves before another frame is drawn.
    if (app.exit_requested) break;
    // The loop went idle: the next frame.
    route(WindowEvent{WindowEvent::Redraw{}});
    ++frames;
    // The limit is tested after the frame and sent as an ordinary close request, so the running
    // state handles it as it would the window's. If that does not lead to an exit, the request is
    // repeated after the next frame.
    if (tick_limit && !app.exit_requested && running.ticks_run() >= *tick_limit)
      route(WindowEvent{WindowEvent::CloseRequested{}});
  }
}

}  // namespace kq::alpha
