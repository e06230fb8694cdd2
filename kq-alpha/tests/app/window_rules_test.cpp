/*
 * Checks the window's decisions as plain functions, with no window open: most tests are tables of
 * inputs and expected answers. A few rules carry state from call to call, namely the remembered
 * size with its pending request, the letters typed so far and the capture flags, so the steps of
 * those tests depend on their order. Grabbing the pointer goes through a recording fake whose
 * replies the test chooses.
 */
#include <gtest/gtest.h>

#include "kq-alpha/app/mouse_capture.hpp"
#include "kq-alpha/app/window_rules.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

using Args = std::vector<std::string>;

// The lookup is dereferenced at once, so the name must be one the key table knows.
input::KeyCode key(std::string_view name) { return *input::key_code_from_name(name); }

TEST(RestartArguments, DropLoadsAndFrontEndMarksThenAppend) {
  struct Case {
    Args in, front_end, load;
  };
  // The two restarts treat the old arguments differently. With --load-at 30 --to-front-end, the
  // front-end restart keeps the pair and ends with one mark, while the load restart drops
  // --load-at together with its 30, keeps the mark and appends the new load.
  const Case cases[] = {
      {{}, {"--to-front-end"}, {"--load", "s.toml"}},
      {{"--load", "s.toml", "--dev", "--to-front-end"}, {"--dev", "--to-front-end"}, {"--dev", "--to-front-end", "--load", "s.toml"}},
      {{"--load-at", "30", "--to-front-end"}, {"--load-at", "30", "--to-front-end"}, {"--to-front-end", "--load", "s.toml"}},
      // A trailing "--load" without its value drops only itself.
      {{"--fly", "--load"}, {"--fly", "--to-front-end"}, {"--fly", "--load", "s.toml"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restart_arguments(c.in), c.front_end);
    EXPECT_EQ(load_restart_arguments(c.in, "s.toml", false), c.load);
  }
}

TEST(RestartArguments, WholeGameLoadKeepsTheWholeGame) {
  // The path stays a single argument despite its space, since the arguments are a list and not a
  // command line to be split.
  EXPECT_EQ(load_restart_arguments(Args{"--hero", "dario"}, "a b.toml", true),
            (Args{"--hero", "dario", "--alpha", "--load", "a b.toml"}));
  // --alpha is already there and must not be added a second time.
  EXPECT_EQ(load_restart_arguments(Args{"--alpha"}, "s.toml", true), (Args{"--alpha", "--load", "s.toml"}));
}

TEST(FitWindowSize, FloorsAndNinetyPercentOfTheMonitor) {
  struct Case {
    std::uint32_t w, h;
    std::optional<MonitorSize> monitor;
    WindowSize out;
  };
  // Small sizes are raised to 320x200 side by side. Large ones shrink by one scale for both sides,
  // the smaller of the two that fit 90% of the monitor: for 4000x1000 on 1920x1080 the limits are
  // 1728x972, the scales 0.432 and 0.972, so the result is 1728x432. The last case shows that the
  // floor is not applied again after shrinking.
  const Case cases[] = {
      {100, 100, std::nullopt, {320, 200}},
      {100, 100, MonitorSize{1920, 1080}, {320, 200}},
      {1600, 900, MonitorSize{1920, 1080}, {1600, 900}},
      {2560, 1440, MonitorSize{1920, 1080}, {1728, 972}},
      {4000, 1000, MonitorSize{1920, 1080}, {1728, 432}},
      // A monitor of one pixel a side says nothing usable.
      {4000, 3000, MonitorSize{1, 1}, {4000, 3000}},
      {4000, 3000, MonitorSize{2, 1}, {4000, 3000}},
      // A tiny scale still leaves a pixel.
      {4000000000u, 320, MonitorSize{2, 2}, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_window_size(c.w, c.h, c.monitor), c.out) << c.w << "x" << c.h;
}

TEST(DescribeWindow, NamesTheKind) {
  WindowFacts w{DisplayMode::Windowed, 1600, 900, 1920, 1080, 60};
  EXPECT_EQ(describe_window(w), "Windowed, window 1600x900, monitor 1920x1080 60 Hz");
  w.mode = DisplayMode::Borderless;
  EXPECT_EQ(describe_window(w), "Borderless Fullscreen, window 1600x900, monitor 1920x1080 60 Hz");
  // Exclusive mode is named plain "Fullscreen"; only the borderless kind carries an extra word.
  w.mode = DisplayMode::Exclusive;
  w.monitor_hz = 144;
  EXPECT_EQ(describe_window(w), "Fullscreen, window 1600x900, monitor 1920x1080 144 Hz");
}

TEST(RememberWindowSize, PendingRequestsAndTheFittedSize) {
  WindowFacts facts{DisplayMode::Windowed, 1280, 720, 1920, 1080, 60};
  RememberedSize memory{1600, 900};
  std::optional<PendingSize> pending;
  // Not the window's size, a zero side, fullscreen or maximised: nothing.
  EXPECT_EQ(remember_window_size(memory, pending, facts, 1000, 720), ResizeAnswer::Ignored);
  WindowFacts zero = facts;
  zero.width = 0;
  // The reported width is 0 as well, so report and facts agree and the zero side alone is the
  // reason to ignore it.
  EXPECT_EQ(remember_window_size(memory, pending, zero, 0, 720), ResizeAnswer::Ignored);
  WindowFacts big = facts;
  big.maximised = true;
  EXPECT_EQ(remember_window_size(memory, pending, big, 1280, 720), ResizeAnswer::Ignored);
  // None of the three ignored reports may have touched the remembered size.
  EXPECT_EQ(memory.width, 1600u);

  // A size the program asked for is waited for while retries remain.
  pending = PendingSize{1024, 768, 1};
  EXPECT_EQ(remember_window_size(memory, pending, facts, 1280, 720), ResizeAnswer::AskAgain);
  EXPECT_EQ(pending->retries, 0u);
  EXPECT_EQ(remember_window_size(memory, pending, facts, 1280, 720), ResizeAnswer::Remembered);
  EXPECT_FALSE(pending);
  EXPECT_EQ(memory.width, 1280u);
  EXPECT_EQ(memory.height, 720u);

  // The remembered size shrunk to fit the monitor is not a new size.
  memory = {2560, 1440};
  WindowFacts fitted{DisplayMode::Windowed, 1728, 972, 1920, 1080, 60};
  EXPECT_EQ(remember_window_size(memory, pending, fitted, 1728, 972), ResizeAnswer::Kept);
  EXPECT_EQ(memory.width, 2560u);
}

TEST(PadButtonName, KeysOfTheDialogs) {
  // Several keys share a button: the letters and the arrows both give the four directions, and
  // three keys besides KeyE give BUTTON_PAD2_D. A key without a dialog use gives no name, so the
  // caller can pass it on to the game.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"KeyW", "BUTTON_PAD1_U"},      {"ArrowUp", "BUTTON_PAD1_U"},    {"KeyS", "BUTTON_PAD1_D"},
      {"ArrowDown", "BUTTON_PAD1_D"}, {"KeyA", "BUTTON_PAD1_L"},       {"ArrowLeft", "BUTTON_PAD1_L"},
      {"KeyD", "BUTTON_PAD1_R"},      {"ArrowRight", "BUTTON_PAD1_R"}, {"KeyE", "BUTTON_PAD2_D"},
      {"Enter", "BUTTON_PAD2_D"},     {"Space", "BUTTON_PAD2_D"},      {"NumpadEnter", "BUTTON_PAD2_D"},
      {"Backspace", "BUTTON_PAD2_R"}, {"Escape", "BUTTON_PAD2_R"},     {"KeyQ", std::nullopt},
      {"F1", std::nullopt},
  };
  for (const auto& [name, button] : cases) EXPECT_EQ(pad_button_name(key(name)), button) << name;
  EXPECT_EQ(pad_button_name(250), std::nullopt);
}

TEST(CheatCode, LastFiveLettersAndResets) {
  EXPECT_EQ(key_letter(key("KeyT")), 'T');
  EXPECT_EQ(key_letter(key("Digit1")), std::nullopt);
  // Names that begin with K without being "Key" and a letter must not be taken for letters.
  EXPECT_EQ(key_letter(key("KanaMode")), std::nullopt);
  EXPECT_EQ(key_letter(key("Katakana")), std::nullopt);

  // A '1' in the string stands for a key that is not a letter. The result is that of the last key
  // alone, so true means that the code was completed exactly there.
  auto type = [](std::string& letters, std::string_view keys) {
    bool done = false;
    for (char c : keys) done = cheat_code_typed(letters, c == '1' ? std::nullopt : std::optional<char>(c));
    return done;
  };
  std::string letters;
  // Letters typed before the code slide out and lower case counts as upper. A match empties the
  // buffer, so the same letters cannot count twice.
  EXPECT_TRUE(type(letters, "XXQtopaz"));
  EXPECT_EQ(letters, "");
  EXPECT_FALSE(type(letters, "TOP1AZ"));
  // The non-letter wiped TOP, so only the letters after it remain.
  EXPECT_EQ(letters, "AZ");
  EXPECT_FALSE(type(letters, "TOPA"));
  // AZ and TOPA make six letters and the oldest falls out, leaving ZTOPA. One more Z then pushes
  // out the leading Z and completes TOPAZ.
  EXPECT_EQ(letters, "ZTOPA");
  EXPECT_TRUE(type(letters, "Z"));
}

// Plays the window system's side: the three switches decide whether a request is granted, and
// refused requests are recorded too.
class RecordingGrab : public PointerGrab {
 public:
  bool lock_ok = true, confine_ok = true, release_ok = true;
  std::vector<std::string> calls;
  bool lock_pointer() override {
    calls.push_back("lock");
    return lock_ok;
  }
  bool confine_pointer() override {
    calls.push_back("confine");
    return confine_ok;
  }
  bool release_pointer() override {
    calls.push_back("release");
    return release_ok;
  }
  void show_pointer(bool shown) override { calls.push_back(shown ? "show" : "hide"); }
};

TEST(MouseCapture, WishesByState) {
  struct Case {
    CaptureFlags flags;
    bool menus, focused;
    std::optional<CaptureWish> wish;
  };
  // The flags are captured, then let_go. A wish comes out only when something has to change, so a
  // mouse already free gives none under a menu or without focus. With the focus lost and let_go
  // set, the reason given is the focus.
  const Case cases[] = {
      {{false, false}, false, true, CaptureWish{true, "play"}},
      {{true, false}, false, true, std::nullopt},
      {{true, true}, false, true, CaptureWish{false, "let go by its key"}},
      {{false, true}, false, true, std::nullopt},
      {{true, false}, true, true, CaptureWish{false, "menus"}},
      {{false, false}, true, true, std::nullopt},
      {{true, true}, false, false, CaptureWish{false, "window not focused"}},
      {{false, false}, false, false, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(capture_wish(c.flags, c.menus, c.focused), c.wish)
        << c.flags.captured << c.flags.let_go << c.menus << c.focused;
}

TEST(MouseCapture, GrabsConfinesAndRefusals) {
  kq::ScopedLogCapture log;
  RecordingGrab grab;
  CaptureFlags flags;
  grab.lock_ok = false;
  capture_mouse(flags, false, true, grab);
  // Confining is the fallback tried after the lock is refused, and the pointer is hidden only once
  // one of the two has worked.
  EXPECT_EQ(grab.calls, (std::vector<std::string>{"lock", "confine", "hide"}));
  EXPECT_TRUE(flags.captured);

  // A menu frees it without touching the let-go flag.
  capture_mouse(flags, true, true, grab);
  EXPECT_FALSE(flags.captured);
  EXPECT_FALSE(flags.let_go);

  // A refused grab leaves the mouse free until a click.
  grab.confine_ok = false;
  // The lock is still refused, so now both ways fail. Setting let_go is what keeps the next call
  // from asking and logging again: four calls leave three log lines.
  capture_mouse(flags, false, true, grab);
  EXPECT_FALSE(flags.captured);
  EXPECT_TRUE(flags.let_go);
  capture_mouse(flags, false, true, grab);  // (false, true): nothing asked
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"mouse: captured, pointer hidden (play)",
                                                   "mouse: free, pointer shown (menus)",
                                                   "mouse: the window would not capture it"}));
}

}  // namespace
}  // namespace kq::alpha
