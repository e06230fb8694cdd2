/*
 * Checks the probe that plays a script of keys and clicks into the front end, from its pure timing
 * functions up to the whole loop. probe_step turns a script and a time since the menus came up
 * into the events of one step; run_probe_loop adds the wait for the menus and drives a ProbeCalls
 * object, here a scripted one that counts frames and records requests. The last tests cover
 * carry_out_menu_results, which turns the menus' choices into log lines, a picture request, a save
 * to play from and a written settings file.
 */
#include "kq-alpha/launch/front_end_probe.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kq-alpha/settings/save_slots.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

struct Timeline {
  std::vector<std::string> events;
  // Stays -1 if the schedule does not end within the step limit, which fails the lower bound
  // checked for each case.
  double done_at = -1;
};

// Runs the schedule from the menus coming up until it ends, naming each step's events with
// the time since the menus came up at the end of that step.
Timeline run_schedule(const std::vector<ProbeEntry>& script) {
  Timeline out;
  double t = 0;
  // The cap keeps a schedule that never reports its end from hanging the test.
  for (int step = 0; step < 2000; ++step) {
    const ProbeStep s = probe_step(script, t);
    const double at = t + kProbeStep;
    // Checked before the events are gathered, so nothing from the closing step enters the
    // timeline.
    if (s.done) {
      out.done_at = t;
      break;
    }
    for (const auto& k : s.keys)
      out.events.push_back(kq::format("{:.1} {} {}", at, k.pressed ? "press" : "release", k.code));
    if (s.button) out.events.push_back(kq::format("{:.1} {}", at, *s.button ? "click" : "unclick"));
    if (s.picture) out.events.push_back(kq::format("{:.1} picture", at));
    t = at;
  }
  return out;
}

TEST(ProbeSchedule, KeysClicksAndPictures) {
  struct Case {
    const char* name;
    std::vector<ProbeEntry> script;
    std::vector<std::string> events;
    double ends_after;  // the schedule ends once t passes 2n + 4
  };
  // Entry n, counted from 1, is pressed at 2n + 1 s, released 0.2 s later and pictured at 2n + 1.5
  // s. For the second entry that is 5.0, 5.2 and 5.5. The picture at 1.5 s belongs to no entry, so
  // even an empty script has one.
  const Case cases[] = {
      {"no keys: one picture, the end after 4 s", {}, {"1.5 picture"}, 4.0},
      {"a key and its picture",
       {{13, std::nullopt}},
       {"1.5 picture", "3.0 press 13", "3.2 release 13", "3.5 picture"},
       6.0},
      {"a 0 takes its turn and its picture but presses nothing",
       {{0, std::nullopt}, {40, std::nullopt}},
       {"1.5 picture", "3.5 picture", "5.0 press 40", "5.2 release 40", "5.5 picture"},
       8.0},
      {"a click",
       {{kClickMarker, std::array<float, 2>{100, 50}}},
       {"1.5 picture", "3.0 click", "3.2 unclick", "3.5 picture"},
       6.0},
  };
  for (const Case& c : cases) {
    const Timeline got = run_schedule(c.script);
    EXPECT_EQ(got.events, c.events) << c.name;
    EXPECT_GT(got.done_at, c.ends_after) << c.name;
    // The end can only be noticed at a step's start, so it may come a step late; the second step
    // leaves room for rounding in the summed time.
    EXPECT_LT(got.done_at, c.ends_after + 2 * kProbeStep) << c.name;
  }
}

TEST(ProbeSchedule, ThePointerStandsAroundAClick) {
  const std::vector<ProbeEntry> script{{kClickMarker, std::array<float, 2>{100, 50}}};
  // From 1/15 s before the press until 1/30 s after the release.
  struct Case {
    double t;
    bool pointer;
  };
  // The press at 3.0 s and the release at 3.2 s put the window at about 2.93 to 3.23 s. Each t is
  // the start of a step, and 2.91 already counts.
  const Case cases[] = {{2.80, false}, {2.91, true}, {3.0, true},
                        {3.2, true},   {3.23, true}, {3.27, false}};
  for (const Case& c : cases)
    EXPECT_EQ(probe_step(script, c.t).pointer.has_value(), c.pointer) << c.t;
  // The step that starts at 2.98 s takes in the press at 3.0 s and names it by its index in the
  // script.
  EXPECT_EQ(probe_step(script, 2.98).pressed_entries, (std::vector<std::size_t>{0}));
}

TEST(ProbeScript, ClickMarkersTakeTheirClicks) {
  const std::uint32_t keys[] = {13, kClickMarker, 0, kClickMarker};
  // Each click carries the index of its key first, then x and y. They are listed out of order to
  // show that the index decides the match, not the position in the list.
  const ClickAt clicks[] = {{3, 7, 8}, {1, 1, 2}};
  EXPECT_EQ(probe_script(keys, clicks),
            (std::vector<ProbeEntry>{{13, std::nullopt},
                                     {kClickMarker, std::array<float, 2>{1, 2}},
                                     {0, std::nullopt},
                                     {kClickMarker, std::array<float, 2>{7, 8}}}));
}

TEST(ProbeClock, PressStartAndTheMinute) {
  // Enter is due during the first thirtieth of each second: 2.01 is inside it, 2.04 is past 2.033.
  EXPECT_TRUE(press_start_enter_due(1.0 / 30.0 - 1e-9));
  EXPECT_TRUE(press_start_enter_due(2.01));
  EXPECT_FALSE(press_start_enter_due(2.04));
  // The limit itself is still in time; only a later clock is overdue. Waiting on the press-start
  // screen raises it from 60 s to 180 s.
  EXPECT_FALSE(menus_overdue(60.0, false));
  EXPECT_TRUE(menus_overdue(60.01, false));
  EXPECT_FALSE(menus_overdue(120.0, true));
  EXPECT_TRUE(menus_overdue(180.01, true));
}

TEST(ProbeNames, PicturesAndLines) {
  EXPECT_EQ(front_picture_path("out/menu.ppm", 2), std::filesystem::path("out/menu-front-2.ppm"));
  EXPECT_EQ(backdrop_picture_path("out/menu.ppm", 0),
            std::filesystem::path("out/menu-backdrop-0.ppm"));
  EXPECT_EQ(play_picture_path("menu.ppm"), std::filesystem::path("menu-play.ppm"));
  // A path that ends in a separator has no file name, so the stem falls back to a fixed word.
  EXPECT_EQ(picture_stem("out/"), "shot");
  EXPECT_EQ(hero_full_name(Hero::Dario), "Dario Fenwick");
  // The third value is the refresh rate; without one the mode reads as windowed.
  EXPECT_EQ(video_kept_line({1280, 720, std::nullopt}),
            "front end: video kept: 1280 x 720, Windowed (a window would now be resized to it)");
  EXPECT_EQ(
      video_kept_line({1920, 1080, 60}),
      "front end: video kept: 1920 x 1080, 60 Hz (a window would now be fullscreen at that mode)");
}

// A front end that shows its menus after a number of frames (never when none), leaves its
// press-start screen after a number of Enter presses, and records what the probe asks.
class ScriptedFrontEnd : public ProbeCalls {
 public:
  std::optional<int> menus_after;
  std::optional<int> press_start_after;  // Enter presses
  std::optional<int> closes_after;
  std::optional<int> chooses_save_after;
  std::optional<int> new_game_after;
  bool pictures_fail = false;
  std::optional<ProbeBackdrop> shown;  // the movie behind the menus
  int frames = 0, enters = 0;
  std::vector<std::string> pictures;
  std::vector<std::uint32_t> pressed;
  std::vector<double> clocks;

  ProbeReport frame(const ProbeInput& in) override {
    // Counted before the report is built, so a threshold of 3 is met on the third call itself.
    ++frames;
    clocks.push_back(in.clock);
    for (const auto& k : in.keys)
      if (k.pressed) {
        pressed.push_back(k.code);
        if (k.code == kFlashEnter) ++enters;
      }
    ProbeReport r;
    r.front_end_shown = true;
    // The states use >= and therefore stay true once reached, as a real screen stays up. An unset
    // option keeps its state false for the whole run.
    r.press_start_left = press_start_after && enters >= *press_start_after;
    r.menus_shown = menus_after && frames >= *menus_after;
    r.closed = closes_after && frames >= *closes_after;
    return r;
  }
  ProbeResults results() override {
    ProbeResults r;
    // Compared with ==, so a choice is handed over on one frame only. The frame count is the one
    // that frame() last raised, which means results() speaks for the frame just run.
    if (chooses_save_after && frames == *chooses_save_after)
      r.play_from = std::filesystem::path("kq-alpha-save2.toml");
    r.picture = new_game_after && frames == *new_game_after;
    return r;
  }
  std::optional<Error> picture(const std::filesystem::path& p) override {
    // A failed picture is not recorded, so the list holds only those that were accepted.
    if (pictures_fail) return Error::msg("no pixels");
    pictures.push_back(p.string());
    return std::nullopt;
  }
  std::optional<ProbeBackdrop> backdrop() override { return shown; }
};

TEST(ProbeLoop, MenusUpThenTheScheduleToItsEnd) {
  ScriptedFrontEnd fe;
  fe.menus_after = 3;  // up at 0.1 s
  const std::vector<ProbeEntry> script{{13, std::nullopt}};
  kq::ScopedLogCapture log;
  auto end = run_probe_loop(script, false, "out/menu.ppm", fe);
  ASSERT_TRUE(end) << end.error().report();
  EXPECT_FALSE(end->play_from);
  // Each picture's name beside the one given, joined as the system joins paths.
  const auto beside = [](const char* name) { return (std::filesystem::path("out") / name).string(); };
  EXPECT_EQ(fe.pictures, (std::vector<std::string>{beside("menu-front-0.ppm"), beside("menu-front-1.ppm")}));
  EXPECT_EQ(fe.pressed, (std::vector<std::uint32_t>{13}));
  // The log counts from the start of the loop, not from the menus: the key due 3.0 s into the
  // schedule is logged at 3.1 s, because the menus took 0.1 s to appear.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "front end: the menus are up after 0.1 s",
                "front end: pictured " + beside("menu-front-0.ppm"), "front end: key 13 at 3.1 s",
                "front end: pictured " + beside("menu-front-1.ppm"), "front end: done after 6.2 s"}));
}

TEST(ProbeLoop, AMovieBackdropIsPicturedBeforeTheMenus) {
  testing::TempDir dir;
  ScriptedFrontEnd fe;
  fe.menus_after = 3;
  // Two RGBA pixels in one row, matching the width of 2 and height of 1 given below.
  const std::vector<std::uint8_t> rgba{10, 20, 30, 255, 40, 50, 60, 255};
  fe.shown = ProbeBackdrop{"title", 44, {0, 0, 640, 480}, 7, 2, 1, rgba};
  kq::ScopedLogCapture log;
  auto end = run_probe_loop({}, false, dir / "menu.ppm", fe);
  ASSERT_TRUE(end) << end.error().report();
  const auto lines = log.lines();
  // The lines are read by index next, so a short log must stop the test here.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], "front end: backdrop title frame 44 in [0.0, 0.0, 640.0, 480.0], over 7 prims");
  EXPECT_EQ(lines[2], kq::format("front end: pictured {}", (dir / "menu-front-0.ppm").string()));
  std::ifstream in(dir / "menu-backdrop-0.ppm", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The header takes 11 bytes and the two pixels 3 bytes each, which makes 17; the alpha bytes are
  // not written.
  EXPECT_EQ(bytes, std::string("P6\n2 1\n255\n\x0a\x14\x1e\x28\x32\x3c", 17));
  // Each frame is handed the probe's own clock, which a movie is paced by.
  ASSERT_GE(fe.clocks.size(), 2u);
  // The first frame already gets one full step on its clock, not zero.
  EXPECT_DOUBLE_EQ(fe.clocks[0], kProbeStep);
  EXPECT_DOUBLE_EQ(fe.clocks[1], 2 * kProbeStep);

  // A backdrop that cannot be written ends the probe with the write's error.
  ScriptedFrontEnd bad;
  bad.menus_after = 1;
  bad.shown = fe.shown;
  kq::ScopedLogCapture quiet;
  // The missing folder makes the backdrop's write fail. Since the backdrop goes first, the front
  // end is not asked for any picture.
  auto failed = run_probe_loop({}, false, dir / "no-such-folder" / "menu.ppm", bad);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(bad.pictures.empty());
}

TEST(ProbeLoop, MenusThatNeverComeUpFailTheProbe) {
  struct Case {
    bool press_start;
    double limit;
  };
  // Neither case sets a frame for the menus to appear, so both run until the limit. The error text
  // is the same for both limits; the time in the last log line tells them apart.
  for (const Case c : {Case{false, 60.0}, Case{true, 180.0}}) {
    ScriptedFrontEnd fe;
    kq::ScopedLogCapture log;
    auto end = run_probe_loop({}, c.press_start, "menu.ppm", fe);
    ASSERT_FALSE(end);
    EXPECT_EQ(kq::display(end.error()), "the menus did not come up in a minute");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(kMenusNeverUp));
    EXPECT_EQ(lines[1], kq::format("front end: done after {:.1} s", c.limit + kProbeStep));
    EXPECT_TRUE(fe.pictures.empty());
    // With press start, Enter went once a second, from the first whole second on.
    if (c.press_start) {
      // Whether the last whole second still gets its Enter depends on rounding in the clock, so
      // both counts are accepted.
      EXPECT_GE(fe.enters, 179);
      EXPECT_LE(fe.enters, 180);
    }
  }
}

TEST(ProbeLoop, PressStartCountsTheMenusUpWhenLeft) {
  ScriptedFrontEnd fe;
  // The menus themselves are never reported as shown here; leaving the press-start screen is
  // enough to start the schedule.
  fe.press_start_after = 2;
  kq::ScopedLogCapture log;
  auto end = run_probe_loop({}, true, "menu.ppm", fe);
  ASSERT_TRUE(end);
  // Enter at the first and second whole seconds; the screen is left after the second.
  EXPECT_EQ(log.lines().front(), "front end: started from press-start at 2.0 s");
  EXPECT_EQ(fe.pictures.size(), 1u);
}

TEST(ProbeLoop, ASaveChosenOrAClosedFrontEndEndsTheLoop) {
  {
    ScriptedFrontEnd fe;
    fe.menus_after = 1;
    fe.chooses_save_after = 10;
    kq::ScopedLogCapture quiet;
    auto end = run_probe_loop({}, false, "menu.ppm", fe);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->play_from, std::filesystem::path("kq-alpha-save2.toml"));
    // The loop stops on the frame that made the choice and runs none after it.
    EXPECT_EQ(fe.frames, 10);
  }
  {
    ScriptedFrontEnd fe;
    fe.menus_after = 1;
    // Closing once the menus have been up is a normal end of the loop, while the next case closes
    // before that and gets an error.
    fe.closes_after = 5;
    kq::ScopedLogCapture quiet;
    auto end = run_probe_loop({}, false, "menu.ppm", fe);
    ASSERT_TRUE(end);
    EXPECT_EQ(fe.frames, 5);
  }
  {
    // A front end whose HUD thread ends before its menus come up fails the probe at once.
    ScriptedFrontEnd fe;
    fe.closes_after = 1;
    kq::ScopedLogCapture log;
    auto end = run_probe_loop({}, false, "menu.ppm", fe);
    ASSERT_FALSE(end);
    EXPECT_EQ(kq::display(end.error()), kMenusClosedEarly);
    EXPECT_EQ(fe.frames, 1);
    EXPECT_EQ(log.lines().back(), "front end: done after 0.1 s");
  }
  {
    ScriptedFrontEnd fe;
    fe.menus_after = 1;
    // The error from the front end's picture call comes out of the loop unchanged.
    fe.pictures_fail = true;
    kq::ScopedLogCapture quiet;
    auto end = run_probe_loop({}, false, "menu.ppm", fe);
    ASSERT_FALSE(end);
    EXPECT_EQ(kq::display(end.error()), "no pixels");
  }
}

TEST(ProbeLoop, ANewGameTakesAPictureOfItsOwn) {
  ScriptedFrontEnd fe;
  fe.menus_after = 1;
  fe.new_game_after = 10;  // well before the schedule's first picture at 1.5 s
  kq::ScopedLogCapture quiet;
  auto end = run_probe_loop({}, false, "menu.ppm", fe);
  ASSERT_TRUE(end);
  // Both kinds of picture share one counter: the new game's takes number 0, and the schedule's
  // first picture moves on to number 1.
  EXPECT_EQ(fe.pictures, (std::vector<std::string>{"menu-front-0.ppm", "menu-front-1.ppm"}));
}

TEST(ProbeResults, TheMenusResultsInTheirOrder) {
  testing::TempDir dir;
  const auto settings_file = dir / "kq-alpha.toml";
  struct Case {
    const char* name;
    gamehud::HudUpdate update;
    std::optional<std::string> new_game;
    std::vector<std::string> lines;
    bool picture;
    std::optional<std::string> play_from;  // the slot file's name
  };
  gamehud::HudUpdate video_and_vars;
  video_and_vars.video = mission::Video{1280, 720, std::nullopt};
  // A changed variable alone, without a settings record, is reported but saves nothing, which the
  // check for the settings file after the loop relies on.
  video_and_vars.changed_variables = {"LTIBrightness"};
  gamehud::HudUpdate load_and_exit;
  // Both choices are set in one update to pin their order: the load is logged first, and the exit
  // does not cancel the save to play from.
  load_and_exit.load_slot = 3;
  load_and_exit.exit = true;
  gamehud::HudUpdate missing_delete;
  missing_delete.delete_slot = 20;
  // The case holds only while no file for this slot exists. The expected reason is built from the
  // error code, since the system's wording differs between platforms.
  const std::string save20 = slot_path(20).string();
  const Case cases[] = {
      {"video and a setting the program has no place for",
       video_and_vars,
       std::nullopt,
       {"front end: video kept: 1280 x 720, Windowed (a window would now be resized to it)",
        "front end: LTIBrightness kept in the menu; the alpha has nothing for it"},
       false,
       std::nullopt},
      {"Load Game before Exit",
       load_and_exit,
       std::nullopt,
       {"front end: Load Game: slot 3", "front end: Exit"},
       false,
       slot_path(3).string()},
      {"a slot without its file",
       missing_delete,
       std::nullopt,
       {kq::format("front end: could not delete {}: {}", save20,
                   std::make_error_code(std::errc::no_such_file_or_directory).message())},
       false,
       std::nullopt},
      {"a new game as a hero", {}, "rosa", {"front end: a new game as rosa (Rosalyn)"}, true,
       std::nullopt},
      {"a character that names no hero",
       {},
       "Bo",
       {"front end: the character Bo names no hero", "front end: a new game as Bo (no hero)"},
       true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // A new config and log for each case keep one case's results out of the next.
    Config config;
    kq::ScopedLogCapture log;
    const ProbeResults r = carry_out_menu_results(c.update, c.new_game, config, settings_file);
    EXPECT_EQ(log.lines(), c.lines) << c.name;
    EXPECT_EQ(r.picture, c.picture) << c.name;
    EXPECT_EQ(r.play_from ? std::optional(r.play_from->string()) : std::nullopt, c.play_from)
        << c.name;
  }
  // One check after the loop covers every case, because they all share this path.
  EXPECT_FALSE(std::filesystem::exists(settings_file));
}

TEST(ProbeResults, KeptOptionsAndKeysAreSaved) {
  testing::TempDir dir;
  const auto settings_file = dir / "kq-alpha.toml";
  Config config;
  gamehud::HudUpdate u;
  u.settings = mission::default_settings_record();
  // A mouse value of 100 in the record becomes a camera sensitivity of 0.01.
  u.settings->mouse = 100;
  kq::ScopedLogCapture log;
  carry_out_menu_results(u, std::nullopt, config, settings_file);
  EXPECT_FLOAT_EQ(config.camera.mouse_sensitivity, 0.01f);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{kq::format(
                             "front end: settings kept, saved to {}", settings_file.string())}));
  EXPECT_TRUE(std::filesystem::exists(settings_file));
}

}  // namespace
}  // namespace kq::alpha
