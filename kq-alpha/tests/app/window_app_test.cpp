/*
 * Checks how the window app launches and loops, with no real window. on_resumed walks the launch
 * through RecordingSteps, whose store_running hands back a FakeRunning that writes to the same
 * list, so one list shows the launch steps followed by the loop's events and redraws. run_app
 * takes turns of events from ScriptedEvents, mixes in the entries of a parsed script, and stops on
 * a close, a tick limit or an error, which ends up in app.outcome. The other tests cover launch
 * options, load times, tick limits and the script's grammar.
 */
#include "kq-alpha/app/window_app.hpp"

#include <gtest/gtest.h>

#include <set>

#include "kq-alpha/app/window_launch.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

using Calls = std::vector<std::string>;

// Runs one tick for each redraw, so tests can count frames and ticks as the same thing. Exit is
// set by a close or by a failed redraw; the remaining window events are recorded as a plain event.
class FakeRunning : public RunningApp {
 public:
  // Points into the RecordingSteps that made this object. It has to be set before the first event,
  // and the list has to outlive the calls made here.
  Calls* calls = nullptr;
  std::uint64_t ticks = 0;
  bool exit = false;
  bool fail_redraw = false;
  std::optional<Error> on_window_event(const WindowEvent& e) override {
    if (std::holds_alternative<WindowEvent::Redraw>(e.v)) {
      calls->push_back("redraw");
      ++ticks;
      if (fail_redraw) {
        exit = true;
        return Error::msg("the frame broke");
      }
    } else if (std::holds_alternative<WindowEvent::CloseRequested>(e.v)) {
      calls->push_back("close");
      exit = true;
    } else {
      calls->push_back("event");
    }
    return std::nullopt;
  }
  void on_mouse_motion(double dx, double) override {
    calls->push_back(kq::format("motion {}", dx));
  }
  std::uint64_t ticks_run() const override { return ticks; }
  bool exit_requested() const override { return exit; }
};

class RecordingSteps : public ResumeSteps {
 public:
  Calls calls;
  std::optional<std::string> fail_at;
  std::set<std::string> rejected_guns;
  std::optional<WindowAttributes> attributes;
  // Not owned: the app holds the object, so this is valid only after store_running and while the
  // app keeps it.
  FakeRunning* running = nullptr;

  // Records the name before it fails, so the list shows the step that failed. Only window,
  // renderer and spawn come through here, so fail_at has an effect for those three names alone.
  Result<void> step(std::string name) {
    calls.push_back(name);
    if (fail_at == name) return std::unexpected(Error::msg(name + " failed"));
    return {};
  }
  std::optional<display::Monitor> primary_monitor() override {
    calls.push_back("monitor");
    display::Monitor m;
    m.width = 1920;
    m.height = 1080;
    return m;
  }
  Result<void> create_window(const WindowAttributes& a) override {
    attributes = a;
    return step("window");
  }
  void seed_display_memory(const WindowConfig&) override { calls.push_back("display memory"); }
  std::string describe_window() override {
    return "Windowed, window 1600x900, monitor 1920x1080 60 Hz";
  }
  Result<render::AdapterSummary> create_renderer(bool) override {
    if (auto r = step("renderer"); !r) return std::unexpected(std::move(r.error()));
    return render::AdapterSummary{"llvmpipe", "OpenGL", "Cpu"};
  }
  Result<void> spawn_world(const AppInputs&) override { return step("spawn"); }
  void drop_renderer() override { calls.push_back("drop renderer"); }
  bool equip_hand_weapon(const std::string& name) override {
    calls.push_back("gun " + name);
    return !rejected_guns.contains(name);
  }
  void start_in_free_camera() override { calls.push_back("free camera"); }
  void create_overlay() override { calls.push_back("overlay"); }
  void start_hud_thread(const engine::GameInstall&) override { calls.push_back("hud"); }
  void show_loading_screen(const std::optional<engine::GameInstall>&) override {
    calls.push_back("loading");
  }
  void make_gui_input() override { calls.push_back("gui input"); }
  void set_base_title(std::string title) override { calls.push_back("title " + title); }
  void start_audio(const std::optional<engine::GameInstall>&) override { calls.push_back("audio"); }
  void start_coop(const CoopOptions&, Hero) override { calls.push_back("coop"); }
  void start_frame_clock(Clock::time_point) override { calls.push_back("clock"); }
  // Fixed at 100 seconds, so a load 30 seconds after the start shows up as load at 130.
  Clock::time_point now() override { return Clock::time_point{} + std::chrono::seconds(100); }
  void start_mission_session(AppInputs&) override { calls.push_back("mission"); }
  void start_wad_loader(const engine::GameInstall&, const std::optional<std::string>&) override {
    calls.push_back("wad loader");
  }
  void new_front_end(bool shown, bool boot, Hero, bool) override {
    calls.push_back(kq::format("front end shown {} boot {}", shown, boot));
  }
  void set_load_at(Clock::time_point at) override {
    calls.push_back(kq::format(
        "load at {}",
        std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count()));
  }
  void apply_game_options(const Config&) override { calls.push_back("options"); }
  std::unique_ptr<RunningApp> store_running(const AppInputs&) override {
    calls.push_back("running");
    auto r = std::make_unique<FakeRunning>();
    r->calls = &calls;
    running = r.get();
    return r;
  }
};

// The base that tests vary: an install, the island scene and the developer's keys, with the other
// inputs at their defaults.
AppInputs island_inputs() {
  AppInputs in;
  in.install = engine::GameInstall{"/games/h2", "/games/h2/data"};
  in.scene = SceneChoice{SceneChoice::Island{}};
  in.dev_keys = true;
  return in;
}

TEST(OnResumed, IslandWindowStepsInOrder) {
  App app{island_inputs()};
  app.inputs.gun_names = {"ak47", "spoon"};
  app.inputs.load_at_seconds = 30;
  RecordingSteps steps;
  steps.rejected_guns = {"spoon"};
  kq::ScopedLogCapture log;
  on_resumed(app, steps);
  // The window opens with the bare title, because there is no adapter to name until the renderer
  // exists; the longer title follows. The refused gun is logged and the launch goes on. No
  // mission, co-op, front end or free camera step appears, since none was asked for.
  EXPECT_EQ(steps.calls, (Calls{"monitor", "window", "display memory", "renderer", "spawn",
                                "gun ak47", "gun spoon", "overlay", "hud", "loading", "gui input",
                                "title Harrowmark 2 (alpha) - llvmpipe on OpenGL", "audio", "clock",
                                "wad loader", "load at 130", "options", "running"}));
  EXPECT_TRUE(app.running);
  EXPECT_FALSE(app.outcome);
  EXPECT_EQ(log.text(),
            "display: start windowed: Windowed, window 1600x900, monitor 1920x1080 60 Hz\n"
            "adapter: llvmpipe (OpenGL, Cpu)\n"
            "--gun spoon: no hand weapon of that name in the templates\n"
            "keys: the developer's (F4 free camera, F5/F9 quick save and load, F3 culling, N gait, "
            "F7 cheat menu) on\n");
  EXPECT_EQ(steps.attributes->title, "Harrowmark 2 (alpha)");
  EXPECT_EQ(steps.attributes->size, (WindowSize{1600, 900}));

  // A later call changes nothing.
  steps.calls.clear();
  on_resumed(app, steps);
  EXPECT_TRUE(steps.calls.empty());
}

// The HUD thread needs an install, the island and no old HUD; the WAD loader needs just the first
// two. Without an install neither a mission nor the front end starts, and a mission does not start
// in the models scene either. Co-op and the free camera need neither install nor island. With
// no_boot the front end is still made, but hidden; to_front_end shows it again without the boot.
TEST(OnResumed, WhichSessionsStart) {
  struct Case {
    const char* name;
    // Filled by position in the table below, so the order of these flags must match the columns of
    // the rows.
    bool install, island, old_hud, mission, whole_game, to_front_end, no_boot, coop, fly;
    Calls wanted;  // the conditional steps, in order
  };
  // clang-format off
  const Case cases[] = {
      {"island", true, true, false, false, false, false, false, false, false, {"hud", "wad loader"}},
      {"old hud", true, true, true, false, false, false, false, false, false, {"wad loader"}},
      {"models", true, false, false, true, false, false, false, false, false, {}},
      {"no install", false, true, false, true, true, false, false, false, false, {}},
      {"mission", true, true, false, true, false, false, false, false, false, {"hud", "mission", "wad loader"}},
      {"whole game", true, true, false, false, true, false, false, false, false, {"hud", "wad loader", "front end shown true boot true"}},
      {"no boot", true, true, false, false, true, false, true, false, false, {"hud", "wad loader", "front end shown false boot false"}},
      {"to front end", true, true, false, false, true, true, true, false, false, {"hud", "wad loader", "front end shown true boot false"}},
      {"coop and fly", false, false, false, false, false, false, false, true, true, {"free camera", "coop"}},
  };
  // clang-format on
  const std::set<std::string> conditional = {"hud", "mission", "wad loader", "coop", "free camera"};
  for (const Case& c : cases) {
    App app{island_inputs()};
    if (!c.install) app.inputs.install.reset();
    if (!c.island) app.inputs.scene = SceneChoice{SceneChoice::Models{}};
    app.inputs.old_hud = c.old_hud;
    app.inputs.mission = c.mission;
    app.inputs.whole_game = c.whole_game;
    app.inputs.to_front_end = c.to_front_end;
    app.inputs.no_boot = c.no_boot;
    app.inputs.fly = c.fly;
    if (c.coop) app.inputs.coop = CoopOptions{};
    RecordingSteps steps;
    kq::ScopedLogCapture quiet;
    on_resumed(app, steps);
    Calls got;
    // Keeps the order of the calls while dropping the unconditional ones. The front end is matched
    // by its start because its entry carries two varying values.
    for (const std::string& s : steps.calls)
      if (conditional.contains(s) || s.starts_with("front end")) got.push_back(s);
    EXPECT_EQ(got, c.wanted) << c.name;
  }
}

// When the window or the renderer fails, the failing step is the last call, as there is no
// renderer to drop. When spawning fails the renderer already exists and has to be dropped.
TEST(OnResumed, FailuresEndTheLaunchWithoutARunningState) {
  struct Case {
    const char* step;
    Calls tail;  // the last calls made
  };
  const Case cases[] = {
      {"window", {"monitor", "window"}},
      {"renderer", {"display memory", "renderer"}},
      {"spawn", {"spawn", "drop renderer"}},
  };
  for (const Case& c : cases) {
    App app{island_inputs()};
    RecordingSteps steps;
    steps.fail_at = c.step;
    kq::ScopedLogCapture log;
    on_resumed(app, steps);
    EXPECT_FALSE(app.running) << c.step;
    ASSERT_TRUE(app.outcome) << c.step;
    EXPECT_TRUE(app.exit_requested);
    // Without this check the iterator below could land before the start of a shorter list.
    ASSERT_GE(steps.calls.size(), c.tail.size());
    EXPECT_EQ(
        Calls(steps.calls.end() - static_cast<std::ptrdiff_t>(c.tail.size()), steps.calls.end()),
        c.tail)
        << c.step;
    EXPECT_NE(log.text().find(kq::format("error: {} failed", c.step)), std::string::npos)
        << log.text();
    // The launch stays ended: a later call makes nothing.
    steps.calls.clear();
    on_resumed(app, steps);
    EXPECT_TRUE(steps.calls.empty());
  }
}

TEST(OnResumed, DeveloperKeysLineWhenOff) {
  App app{island_inputs()};
  app.inputs.dev_keys = false;
  RecordingSteps steps;
  kq::ScopedLogCapture log;
  on_resumed(app, steps);
  EXPECT_NE(log.text().find("F7 cheat menu) off (--dev)\n"), std::string::npos) << log.text();
}

// The developer's keys are off only for a whole game started with neither fly nor dev, the second
// row. The first row shows that other launches have them without asking.
TEST(AppInputs, DeveloperKeys) {
  struct Case {
    bool whole_game, fly, dev, want;
  };
  const Case cases[] = {{false, false, false, true},
                        {true, false, false, false},
                        {true, true, false, true},
                        {true, false, true, true}};
  for (const Case& c : cases) {
    LaunchOptions o;
    o.fly = c.fly;
    o.dev = c.dev;
    const AppInputs in = app_inputs(std::move(o), Config{}, std::nullopt,
                                    SceneChoice{SceneChoice::Island{}}, c.whole_game);
    EXPECT_EQ(in.dev_keys, c.want) << c.whole_game << c.fly << c.dev;
    EXPECT_EQ(in.whole_game, c.whole_game);
  }
}

// Negative, NaN and infinite times mean now. 3.0e38 is finite but more seconds than the clock can
// hold, so it is held at the last time point instead of overflowing.
TEST(LoadAtInstant, BadTimesLoadAtTheFirstTick) {
  const Clock::time_point now = Clock::time_point{} + std::chrono::seconds(50);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float seconds;
    Clock::time_point want;
  };
  const Case cases[] = {
      {30.0f, now + std::chrono::seconds(30)},
      {0.0f, now},
      {-5.0f, now},
      {std::numeric_limits<float>::quiet_NaN(), now},
      {inf, now},
      {-inf, now},
      {3.0e38f, Clock::time_point::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(load_at_instant(now, c.seconds), c.want) << c.seconds;
}

// The text must be digits from end to end, so a sign or a trailing space refuses it. The last
// value is 2 to the 64th, one more than an unsigned 64-bit count holds, and it is refused rather
// than wrapped to 0.
TEST(TestTickLimit, DecimalCountsOnly) {
  EXPECT_EQ(test_tick_limit(std::nullopt), std::nullopt);
  EXPECT_EQ(test_tick_limit(""), std::nullopt);
  EXPECT_EQ(test_tick_limit("120"), 120u);
  EXPECT_EQ(test_tick_limit("+5"), std::nullopt);
  EXPECT_EQ(test_tick_limit("5 "), std::nullopt);
  EXPECT_EQ(test_tick_limit("18446744073709551616"), std::nullopt);
}

// Gives one turn's events per poll, then empty turns for good, so the loop keeps redrawing until
// something else ends it. Turns are moved out, so a script plays once.
class ScriptedEvents : public EventSource {
 public:
  std::vector<std::vector<LoopEvent>> turns;
  std::size_t turn = 0;
  std::vector<LoopEvent> poll_events() override {
    return turn < turns.size() ? std::move(turns[turn++]) : std::vector<LoopEvent>{};
  }
};

TEST(RunApp, EventsThenARedrawEachTurnUntilAClose) {
  App app{island_inputs()};
  RecordingSteps steps;
  ScriptedEvents events;
  events.turns = {
      {LoopEvent{WindowEvent{WindowEvent::Focused{true}}}, LoopEvent{LoopEvent::Motion{2, 0}}},
      {},
      {LoopEvent{WindowEvent{WindowEvent::CloseRequested{}}},
       LoopEvent{WindowEvent{WindowEvent::Other{}}}}};
  kq::ScopedLogCapture quiet;
  run_app(app, steps, events, std::nullopt);
  // Skips the launch steps. It relies on the launch having recorded running, since the search
  // result is stepped one past.
  const Calls tail(std::find(steps.calls.begin(), steps.calls.end(), "running") + 1,
                   steps.calls.end());
  // The close ends the loop at once: the event after it and the turn's redraw never come.
  EXPECT_EQ(tail, (Calls{"event", "motion 2", "redraw", "redraw", "close"}));
  EXPECT_FALSE(app.outcome);
}

TEST(RunApp, TheTickLimitClosesAsTheWindowWould) {
  App app{island_inputs()};
  RecordingSteps steps;
  ScriptedEvents events;
  kq::ScopedLogCapture quiet;
  // With no events at all, three redraws reach the limit. The loop then sends a close request to
  // the running app just as the window would, which is why the fake records close.
  run_app(app, steps, events, 3);
  EXPECT_EQ(steps.running->ticks, 3u);
  EXPECT_EQ(steps.calls.back(), "close");
  EXPECT_FALSE(app.outcome);
}

TEST(RunApp, AFrameErrorIsTheOutcome) {
  App app{island_inputs()};
  RecordingSteps steps;
  ScriptedEvents events;
  kq::ScopedLogCapture quiet;
  // The fake fails its first redraw once the running state exists.
  struct FailingSteps : RecordingSteps {
    std::unique_ptr<RunningApp> store_running(const AppInputs& in) override {
      // The base call has to come first, as running is null until it has made the fake.
      auto r = RecordingSteps::store_running(in);
      running->fail_redraw = true;
      return r;
    }
  } failing;
  run_app(app, failing, events, std::nullopt);
  ASSERT_TRUE(app.outcome);
  EXPECT_EQ(kq::display(*app.outcome), "the frame broke");
}

TEST(RunApp, ScriptedKeysComeBeforeTheirFrames) {
  App app{island_inputs()};
  RecordingSteps steps;
  ScriptedEvents events;
  kq::ScopedLogCapture quiet;
  auto script = parse_event_script("2 key F3");
  ASSERT_TRUE(script);
  // Frames count from 0, so two redraws pass before the press at frame 2. A key is held for one
  // frame, so its release comes at frame 3, whose redraw is the fourth tick and reaches the limit.
  run_app(app, steps, events, 4, std::move(*script));
  const Calls tail(std::find(steps.calls.begin(), steps.calls.end(), "running") + 1,
                   steps.calls.end());
  // The press before the third frame, its release before the fourth.
  EXPECT_EQ(tail, (Calls{"redraw", "redraw", "event", "redraw", "event", "redraw", "close"}));
}

// A wait holds the entries after it until the game has run its ticks (the fake runs one a
// frame); their frames count from the frame that let them go.
TEST(RunApp, EntriesAfterAWaitComeByTicksThenByTheirFrames) {
  App app{island_inputs()};
  RecordingSteps steps;
  ScriptedEvents events;
  kq::ScopedLogCapture quiet;
  auto script = parse_event_script("0 focus; wait 3; 1 key F3");
  ASSERT_TRUE(script);
  // Three redraws run the ticks the wait asks for, so the later frames count from frame 3. The
  // press at 1 then falls on frame 4, after the fourth redraw, and the release on frame 5. The
  // sixth to eighth redraws follow, reach the limit and bring the close.
  run_app(app, steps, events, 8, std::move(*script));
  const Calls tail(std::find(steps.calls.begin(), steps.calls.end(), "running") + 1,
                   steps.calls.end());
  EXPECT_EQ(tail, (Calls{"event", "redraw", "redraw", "redraw", "redraw", "event", "redraw", "event",
                         "redraw", "redraw", "redraw", "close"}));
}

// Entries are sorted by wait, then by frame, and keep their written order on a tie, as 5 key F3;5
// focus shows. A second wait replaces the first rather than adding to it: after wait 600 and wait
// 60, the close waits for 60 ticks, not 660, and so is listed first. A malformed entry gives an
// error that quotes it instead of a list.
TEST(EventScript, EntriesByFrameAndMalformedOnesNamed) {
  struct Row {
    const char* text;
    std::vector<std::string> events;  // "frame kind", or the error
  };
  auto describe_unwaited = [](const ScriptedEvent& e) {
    if (const auto* m = std::get_if<LoopEvent::Motion>(&e.event.v))
      return kq::format("{} pointer {} {}", e.frame, (*m->at)[0], (*m->at)[1]);
    const auto& w = std::get<WindowEvent>(e.event.v);
    if (const auto* k = std::get_if<WindowEvent::Key>(&w.v))
      return kq::format("{} {} {}", e.frame, input::key_code_name(*k->code), k->pressed ? "down" : "up");
    if (const auto* b = std::get_if<WindowEvent::MouseButton>(&w.v))
      return kq::format("{} button {} {}", e.frame, b->button, b->pressed ? "down" : "up");
    if (std::holds_alternative<WindowEvent::CloseRequested>(w.v)) return kq::format("{} close", e.frame);
    // What is left is taken for focus, so a new kind of script event needs its own branch above or
    // it would show up as focus.
    return kq::format("{} focus", e.frame);
  };
  auto describe = [&](const ScriptedEvent& e) {
    const std::string what = describe_unwaited(e);
    // A count of 0 means the entry follows no wait, and then no prefix is written.
    return e.after_ticks ? kq::format("after {}: {}", e.after_ticks, what) : what;
  };
  // A click with a length goes up that many frames later: 9 click 20 is down at 9 and up at 9 + 20
  // = 29. A key, or a click without a length, goes up on the next frame. The refused numbers sit
  // at the edges: a length of 0, a frame too big for 64 bits, and the largest 64-bit frame, whose
  // release one frame later would not fit.
  const Row rows[] = {
      {"", {}},
      {" ; ;", {}},
      {"1 focus", {"1 focus"}},
      {"90 close;0 focus", {"0 focus", "90 close"}},
      {"30 key F3; 2 key KeyT", {"2 KeyT down", "3 KeyT up", "30 F3 down", "31 F3 up"}},
      {"5 key F3;5 focus", {"5 F3 down", "5 focus", "6 F3 up"}},
      {"4 pointer 267 213; 6 click; 9 click 20",
       {"4 pointer 267 213", "6 button 0 down", "7 button 0 up", "9 button 0 down", "29 button 0 up"}},
      {"9 focus; wait 600; 2 key F3; 0 close",
       {"9 focus", "after 600: 0 close", "after 600: 2 F3 down", "after 600: 3 F3 up"}},
      {"wait 600; 1 focus; wait 60; 5 close", {"after 60: 5 close", "after 600: 1 focus"}},
      {"wait 60", {}},
      {"wait x", {"test keys: no event in \"wait x\""}},
      {"wait", {"test keys: no event in \"wait\""}},
      {"4 pointer 267", {"test keys: no event in \"4 pointer 267\""}},
      {"4 pointer 1 2 3", {"test keys: no event in \"4 pointer 1 2 3\""}},
      {"4 click 0", {"test keys: no event in \"4 click 0\""}},
      {"4 click x", {"test keys: no event in \"4 click x\""}},
      {"x focus", {"test keys: no event in \"x focus\""}},
      {"3 key NoSuchKey", {"test keys: no event in \"3 key NoSuchKey\""}},
      {"3 press F3", {"test keys: no event in \"3 press F3\""}},
      {"99999999999999999999 focus", {"test keys: no event in \"99999999999999999999 focus\""}},
      {"18446744073709551615 key F3", {"test keys: no event in \"18446744073709551615 key F3\""}},
  };
  for (const Row& row : rows) {
    auto got = parse_event_script(row.text);
    std::vector<std::string> seen;
    if (!got) {
      seen.push_back(kq::display(got.error()));
    } else {
      for (const ScriptedEvent& e : *got) seen.push_back(describe(e));
    }
    EXPECT_EQ(seen, row.events) << row.text;
  }
}

}  // namespace
}  // namespace kq::alpha
