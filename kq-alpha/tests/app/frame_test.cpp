#include <gtest/gtest.h>

#include "kq-alpha/app/frame.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

using Calls = std::vector<std::string>;
using std::chrono::milliseconds;

// Calls that do work append a line of text to calls; plain queries such as now and window_size
// answer from fields or fixed values and leave no trace. A query that recorded itself would break
// the exact lists the tests compare.
class RecordingFrame : public FrameCalls {
 public:
  Calls calls;
  Clock::time_point clock{};
  std::vector<std::uint8_t> pad_events;
  PadFacts facts;
  bool front_end_shows = false;
  bool front_end_is_up = false;
  // What the overlay hands back on the next frame; set it before step_frame to feed a request in.
  std::optional<News> news = News{};
  bool overlay = true;
  bool saves_work = true;
  std::array<std::uint32_t, 2> size{1600, 900};
  std::optional<Error> draw_error;
  float last_aspect = 0;
  std::string title;

  void push(std::string s) { calls.push_back(std::move(s)); }
  void stop_ui_sound(const std::string& n) override { push("stop " + n); }
  void play_ui_sound(const std::string& n) override { push("play " + n); }
  void apply_volumes(const std::array<double, 3>& v) override { push(kq::format("volumes {} {} {}", v[0], v[1], v[2])); }
  void call_medevac() override { push("medevac"); }
  void set_music(const std::string& n) override { push("music " + n); }
  std::optional<std::string> write_settings(const Config&) override {
    push("write settings");
    return std::nullopt;
  }
  std::string settings_file() override { return "kq-alpha.toml"; }
  void apply_video_choice(const mission::Video& v, std::string_view prefix) override {
    push(kq::format("video {} {}x{}", prefix, v.width, v.height));
  }
  void apply_game_options(const Config&) override { push("game options"); }
  void save_settings(const Config&, std::string_view prefix) override { push(kq::format("save settings {}", prefix)); }
  bool save_now(const std::filesystem::path& p) override {
    push("save " + p.filename().string());
    return saves_work;
  }
  void load_save_in_play(PlayFlags&, const std::filesystem::path& p) override { push("load " + p.filename().string()); }
  // Clears the flag as well as recording, so code that looks at menu_open afterwards sees the
  // menus closed.
  void close_menus(PlayFlags& f) override {
    push("close menus");
    f.menu_open = false;
  }
  bool front_end_up() override { return front_end_is_up; }
  void quit() override { push("quit"); }

  Clock::time_point now() override { return clock; }
  bool in_vehicle() override { return false; }
  std::vector<std::uint8_t> poll_pad(PlayFlags&, double rumble, bool, double dt) override {
    push(kq::format("pad {} {}", rumble, dt));
    return pad_events;
  }
  PadFacts pad_facts() override { return facts; }
  void front_end_key(std::string_view key) override { push(kq::format("front end key {}", key)); }
  void tick(PlayFlags&, Config&) override { push("tick"); }
  void update_capture(PlayFlags&) override { push("capture"); }
  void gui_takes_window_input(PlayFlags&) override { push("gui input"); }
  bool front_end_menus() override { return front_end_shows; }
  std::optional<Error> front_end_frame(PlayFlags&, const Config&) override {
    push("front end frame");
    return std::nullopt;
  }
  std::optional<News> hud_and_overlay(PlayFlags&, const Config&, std::vector<std::string> texts) override {
    push(kq::format("hud {}", texts.size()));
    if (!overlay) return std::nullopt;
    // News is handed out once and replaced by an empty one, so a later frame does not carry the
    // same request out again.
    return std::exchange(news, News{});
  }
  void hud_callbacks_and_choices() override { push("hud callbacks"); }
  void frame_sounds() override { push("frame sounds"); }
  void fanfare(bool) override { push("fanfare"); }
  void set_present_mode(bool vsync) override { push(kq::format("present mode {}", vsync)); }
  void carry_out_overlay_outcome(PlayFlags&, Config&) override { push("outcome"); }
  std::optional<Error> draw(float, float aspect) override {
    // The aspect is noted before the error is returned, so a test can check it on a failed draw
    // too.
    push("draw");
    last_aspect = aspect;
    return draw_error;
  }
  std::array<std::uint32_t, 2> window_size() override { return size; }
  // Kept out of calls, so the title does not show up in the expected order of a frame.
  void set_title(const std::string& t) override { title = t; }
  std::array<float, 3> view_position() override { return {1.4f, 2.6f, -3.5f}; }
  PaceCounts pace_counts() override { return {1600, 900, 2, 5, 1}; }
};

std::size_t count(const Calls& calls, std::string_view what) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), what));
}

TEST(StepFrame, OrderOfAGameFrame) {
  RecordingFrame calls;
  PlayFlags flags;
  FrameTimes times;
  Config config;
  flags.focused = true;
  flags.rumble_request = 0.5;
  // 20 ms pay for one tick of 16,666,666 ns and leave the 3,333,334 checked below.
  calls.clock += milliseconds(20);
  EXPECT_FALSE(step_frame(flags, times, config, "base", calls));
  EXPECT_EQ(calls.calls, (Calls{"pad 0.5 0.02", "tick", "capture", "gui input", "hud 0", "hud callbacks", "frame sounds", "outcome",
                                "draw"}));
  // The request went to the pad in this frame and is spent, so it does not repeat in the next.
  EXPECT_EQ(flags.rumble_request, 0.0);
  EXPECT_EQ(times.tick_debt, (Duration{0, 3'333'334}));
}

TEST(StepFrame, WithoutFocusNoPadButTicksAndDraws) {
  RecordingFrame calls;
  PlayFlags flags;
  FrameTimes times;
  Config config;
  calls.clock += milliseconds(250);
  step_frame(flags, times, config, "base", calls);
  // 250 ms pay 15 ticks. The first recorded call is a tick, which shows the pad was not polled
  // without focus.
  EXPECT_EQ(count(calls.calls, "tick"), 15u);
  EXPECT_EQ(calls.calls.front(), "tick");
  EXPECT_EQ(calls.calls.back(), "draw");
}

TEST(StepFrame, FrontEndMenusDrawAloneAndTakeThePad) {
  RecordingFrame calls;
  PlayFlags flags;
  FrameTimes times;
  Config config;
  flags.focused = true;
  calls.front_end_shows = true;
  calls.facts.front_end_menus = true;
  // Codes 0 and 3 are confirm and down, which the front end receives as Enter and ArrowDown.
  calls.pad_events = {0, 3};
  // 5 ms are less than a tick, so none is expected in the list.
  calls.clock += milliseconds(5);
  step_frame(flags, times, config, "base", calls);
  EXPECT_EQ(calls.calls, (Calls{"pad 0 0.005", "front end key Enter", "front end key ArrowDown", "capture", "gui input",
                                "front end frame"}));
  EXPECT_EQ(calls.title, "");
}

TEST(StepFrame, AspectTitleAndDrawError) {
  RecordingFrame calls;
  PlayFlags flags;
  FrameTimes times;
  Config config;
  // A height of 0, as a minimised window can have, must not divide by zero: it counts as 1, and
  // the aspect becomes 800.
  calls.size = {800, 0};
  calls.clock += milliseconds(1000);
  step_frame(flags, times, config, "base", calls);
  EXPECT_EQ(calls.last_aspect, 800.0f);
  // One frame in one second gives 1 fps, and the view position (1.4, 2.6, -3.5) is rounded to
  // whole numbers.
  EXPECT_EQ(calls.title, "base - 1 fps - (1, 3, -4)");

  // The title changes at most once a second.
  calls.title.clear();
  calls.clock += milliseconds(500);
  step_frame(flags, times, config, "base", calls);
  EXPECT_EQ(calls.title, "");

  // Without wide the aspect is 4:3 whatever the window's size.
  config.window.wide = false;
  calls.draw_error = Error::msg("lost device");
  // 1100 ms after the last title a new one would be due, but the failed draw ends the frame first
  // and the title stays empty.
  calls.clock += milliseconds(600);
  auto failed = step_frame(flags, times, config, "base", calls);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message(), "lost device");
  EXPECT_EQ(calls.last_aspect, 4.0f / 3.0f);
  EXPECT_EQ(calls.title, "");
}

TEST(StepFrame, PaceLineAfterThirtySeconds) {
  kq::ScopedLogCapture log;
  RecordingFrame calls;
  PlayFlags flags;
  FrameTimes times;
  Config config;
  // Its time is the start from which the 30 s are measured; the frames of 100 ms and 29,900 ms
  // then fill them exactly.
  step_frame(flags, times, config, "base", calls);  // opens the window
  calls.clock += milliseconds(100);
  step_frame(flags, times, config, "base", calls);
  calls.clock += milliseconds(29'900);
  step_frame(flags, times, config, "base", calls);
  ASSERT_FALSE(log.lines().empty());
  const std::string line = log.lines().back();
  // A few frames in 30 s round to 0 fps, and both long ones are over 50 ms. The place gives x and
  // z only. The text is compared up to the tick time, because measured durations differ from run
  // to run.
  EXPECT_TRUE(line.starts_with("pace: 0 fps over 30 s, slowest frame 29900 ms, 2 over 50 ms, 1600x900; at (1, -4), "
                               "2 vehicles, 5 people, 1 riders; ms a second: ticks "))
      << line;
  // The count starts again at 0 after the line, ready for the next window.
  EXPECT_EQ(times.pace_frames, 0u);
}

TEST(StepFrame, VsyncChangeSwitchesThePresentMode) {
  RecordingFrame calls;
  PlayFlags flags;
  FrameTimes times;
  Config config;
  News news;
  news.update.settings = mission::default_settings_record();
  // Set to the opposite of the current value, so the page is certain to bring a change; the config
  // starts with vsync on, hence the expected false.
  news.update.settings->vsync = !config.window.vsync;
  calls.news = news;
  step_frame(flags, times, config, "base", calls);
  EXPECT_EQ(count(calls.calls, "present mode false"), 1u);
}

TEST(PadRoutes, TableBySituation) {
  using K = PadRoute::Kind;
  struct Case {
    PadSituation situation;
    bool arrows;
    // Indexed by pad code: confirm, back, up, down, left, right.
    std::array<PadRoute, 6> routes;
  };
  // The arrows flag matters only in the HUD's menu, where it decides whether up and down send
  // arrows or move by Tab. The other menus use Tab even with the flag set. An empty route means
  // the button does nothing, as with left and right in a dialog and back during play.
  const Case cases[] = {
      {PadSituation::FrontEnd, false,
       {{{K::FrontEndKey, "Enter"}, {K::FrontEndKey, "Escape"}, {K::FrontEndKey, "ArrowUp"},
         {K::FrontEndKey, "ArrowDown"}, {K::FrontEndKey, "ArrowLeft"}, {K::FrontEndKey, "ArrowRight"}}}},
      {PadSituation::HudMenu, true,
       {{{K::GuiKey, "Enter"}, {K::CloseMenus, ""}, {K::GuiKey, "ArrowUp"}, {K::GuiKey, "ArrowDown"},
         {K::GuiKey, "ArrowLeft"}, {K::GuiKey, "ArrowRight"}}}},
      {PadSituation::HudMenu, false,
       {{{K::GuiKey, "Enter"}, {K::CloseMenus, ""}, {K::GuiKey, "Tab", true}, {K::GuiKey, "Tab"},
         {K::GuiKey, "ArrowLeft"}, {K::GuiKey, "ArrowRight"}}}},
      {PadSituation::Menu, true,
       {{{K::GuiKey, "Enter"}, {K::CloseMenus, ""}, {K::GuiKey, "Tab", true}, {K::GuiKey, "Tab"},
         {K::GuiKey, "ArrowLeft"}, {K::GuiKey, "ArrowRight"}}}},
      {PadSituation::Dialog, false,
       {{{K::HudButton, "BUTTON_PAD2_D"}, {K::HudButton, "BUTTON_PAD2_R"}, {K::HudButton, "BUTTON_PAD1_U"},
         {K::HudButton, "BUTTON_PAD1_D"}, {}, {}}}},
      {PadSituation::Play, false,
       {{{K::Selection, "Enter"}, {}, {K::GuiKey, "ArrowUp"}, {K::GuiKey, "ArrowDown"}, {K::GuiKey, "ArrowLeft"},
         {K::GuiKey, "ArrowRight"}}}},
  };
  for (const Case& c : cases)
    for (std::uint8_t code = 0; code < 6; ++code)
      EXPECT_EQ(route_pad_event(code, c.situation, c.arrows), c.routes[code])
          << static_cast<int>(c.situation) << " " << int(code);

  // The first situation that holds wins; the shop is never the HUD's menu.
  PadFacts f;
  // Facts are added and never cleared, so each step also shows that the new situation beats those
  // before it: front end, then menu, HUD menu, dialog and play.
  EXPECT_EQ(pad_situation(f, false), PadSituation::Play);
  f.dialog_pending = true;
  EXPECT_EQ(pad_situation(f, false), PadSituation::Dialog);
  f.overlay = f.hud_menu = true;
  EXPECT_EQ(pad_situation(f, true), PadSituation::HudMenu);
  f.shop_open = true;
  EXPECT_EQ(pad_situation(f, true), PadSituation::Menu);
  f.front_end_menus = true;
  EXPECT_EQ(pad_situation(f, true), PadSituation::FrontEnd);
}

TEST(PadRoutes, PlayConfirmIsSelectionAndEnter) {
  RecordingFrame calls;
  PlayFlags flags;
  FrameTimes times;
  Config config;
  flags.focused = true;
  calls.pad_events = {0};
  calls.clock += milliseconds(1);
  step_frame(flags, times, config, "base", calls);
  // One text reaches the HUD, against none in a frame without pad events, and the same press sets
  // off the fanfare.
  EXPECT_EQ(count(calls.calls, "hud 1"), 1u);
  EXPECT_EQ(count(calls.calls, "fanfare"), 1u);
}

// One request with the exact calls and log lines it must cause; both lists are compared whole, so
// an extra call fails too.
struct NewsCase {
  const char* what;
  std::function<void(News&)> fill;
  Calls calls;
  std::vector<std::string> log;
};

TEST(CarryOutNews, EachRequestInItsOrder) {
  auto settings = [](News& n) {
    n.update.settings = mission::default_settings_record();
    n.update.video = mission::Video{1280, 720, std::nullopt};
  };
  // Stops come before plays although the case fills them in the other order. Slot 0 is the
  // autosave file, other slots carry their number. The last case holds requests that belong to the
  // front end, which must cause nothing here.
  const NewsCase cases[] = {
      {"sounds",
       [](News& n) {
         n.update.sounds_to_play = {"a"};
         n.update.sounds_to_stop = {"b"};
         n.update.volumes_preview = std::array<double, 3>{1, 2, 3};
         n.update.medevac = true;
         n.music_score = "theme";
       },
       {"stop b", "play a", "volumes 1 2 3", "medevac", "music theme"},
       {}},
      {"unused", [](News& n) { n.update.changed_variables = {"LTIBrightness"}; }, {},
       {"pause: LTIBrightness kept in the menu; the alpha has nothing for it"}},
      {"keys", [](News& n) { n.update.keys = input::KeyTable{}; }, {"write settings"},
       {"pause: keys kept, saved to kq-alpha.toml"}},
      {"settings", settings, {"video pause 1280x720", "game options", "save settings pause"}, {}},
      {"save", [](News& n) { n.update.save_slot = 0; }, {"save kq-alpha-autosave.toml"},
       {"pause: the game saved in slot 0"}},
      {"load", [](News& n) { n.update.load_slot = 4; }, {"load kq-alpha-save4.toml", "close menus"},
       {"pause: loading slot 4"}},
      {"quit", [](News& n) { n.unloading = true; }, {"quit"},
       {"pause: Quit: the alpha closes (it has no front end up)"}},
      {"resume", [](News& n) { n.in_game = true; }, {"close menus"}, {}},
      {"dropped", [](News& n) {
         n.update.continue_game = true;
         n.update.delete_slot = 2;
       }, {}, {}},
  };
  for (const NewsCase& c : cases) {
    kq::ScopedLogCapture log;
    RecordingFrame calls;
    PlayFlags flags;
    // Resume closes the menus only when one is open, so each case starts with an open menu.
    flags.menu_open = true;
    Config config;
    News news;
    c.fill(news);
    carry_out_news(flags, config, news, calls);
    EXPECT_EQ(calls.calls, c.calls) << c.what;
    EXPECT_EQ(log.lines(), c.log) << c.what;
  }
}

TEST(CarryOutNews, SavedLineOnlyAfterTheSaveAndQuitToTheFrontEnd) {
  kq::ScopedLogCapture log;
  RecordingFrame calls;
  PlayFlags flags;
  Config config;
  // A failed save must not claim success: neither the log line nor the indicator may appear.
  calls.saves_work = false;
  News news;
  news.update.save_slot = 3;
  carry_out_news(flags, config, news, calls);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(flags.save_indicator, 0.0f);

  // With a front end to return to, Quit sets the restart flag instead of calling quit, so the call
  // list still holds only the save.
  calls.front_end_is_up = true;
  News quit;
  quit.unloading = true;
  carry_out_news(flags, config, quit, calls);
  EXPECT_TRUE(flags.restart_to_front_end);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"pause: Quit: back to the front end"}));
  EXPECT_EQ(calls.calls, (Calls{"save kq-alpha-save3.toml"}));

  // Capture and resume without an open menu.
  News capture;
  capture.update.key_capture = true;
  capture.in_game = true;
  carry_out_news(flags, config, capture, calls);
  EXPECT_TRUE(flags.key_capture);
  // The menu was never opened in this test, so resuming adds no call to the one already recorded.
  EXPECT_EQ(calls.calls.size(), 1u);
}

}  // namespace
}  // namespace kq::alpha
