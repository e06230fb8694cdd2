/*
 * Feeds hand-made window events to on_window_event and checks what comes out: the calls it makes
 * on a recording fake, the play flags it changes, the lines it logs and the error it may return.
 * One fixture keeps flags, config and fake alive from event to event, so each test is a sequence
 * in which later steps build on the state left by earlier ones. Expected call lists are compared
 * whole, which pins the order and also proves that nothing else was called. The last test leaves
 * events aside and checks how scancodes, key codes and key names map to each other.
 */
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include "kq-alpha/app/scancode_keys.hpp"
#include "kq-alpha/app/window_events.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha {
namespace {

using Calls = std::vector<std::string>;
using input::Action;

// Stands in for what the handler reaches outside its flags. The public switches set the answers it
// gets; actions are written to calls as text, in order. Questions such as gui_consumes or
// surface_size leave no entry, so an expected list holds actions alone.
class RecordingEvents : public EventCalls {
 public:
  Calls calls;
  std::vector<std::vector<std::string>> started;
  bool start_fails = false;
  bool consumes = false;
  bool front_end = false;
  bool dialog = false;
  bool whole = false;
  std::optional<Error> frame_error;
  // Both sizes start equal, so a redraw finds nothing to resize unless a test changes one of them.
  std::array<std::uint32_t, 2> surface{1600, 900}, inner{1600, 900};

  // The list already holds a load and a front-end mark, so the restart tests can show that an old
  // load is replaced and the mark is not doubled.
  std::vector<std::string> process_arguments() override { return {"--load", "s.toml", "--dev", "--to-front-end"}; }
  Result<void> start_again(const std::vector<std::string>& args) override {
    // Recorded before the failure is decided, so started also lists attempts that did not succeed.
    started.push_back(args);
    if (start_fails) return std::unexpected(Error::msg("No such file or directory"));
    return {};
  }
  bool whole_game() override { return whole; }
  std::string toggle_fullscreen(Config&) override {
    calls.push_back("toggle fullscreen");
    return "Borderless Fullscreen";
  }
  void save_settings(const Config&, std::string_view prefix) override { calls.push_back(kq::format("save {}", prefix)); }
  bool gui_consumes(const WindowEvent&) override { return consumes; }
  void resize_surface(std::uint32_t w, std::uint32_t h) override {
    calls.push_back(kq::format("resize {}x{}", w, h));
    // The new size must be kept: the next redraw compares it with inner_size, and a stale value
    // would make every redraw resize again.
    surface = {w, h};
  }
  std::array<std::uint32_t, 2> surface_size() override { return surface; }
  std::array<std::uint32_t, 2> inner_size() override { return inner; }
  void remember_window_size(std::uint32_t w, std::uint32_t h) override { calls.push_back(kq::format("remember {}x{}", w, h)); }
  std::string describe_window() override { return "Windowed, window 800x600, monitor 1920x1080 60 Hz"; }
  void quit() override { calls.push_back("quit"); }
  void update_capture(PlayFlags&) override { calls.push_back("capture"); }
  bool front_end_menus() override { return front_end; }
  void push_digit_key(input::KeyCode code) override { calls.push_back(kq::format("front end {}", input::key_code_name(code))); }
  bool dialog_pending() override { return dialog; }
  void push_captured_key(std::uint8_t kind, std::uint8_t code) override { calls.push_back(kq::format("captured {} {}", kind, code)); }
  std::optional<Error> frame() override {
    calls.push_back("frame");
    return frame_error;
  }
};

// The defaults make a fresh press; (true, true) is a repeat and (false) a release.
WindowEvent key(std::string_view name, bool pressed = true, bool repeat = false) {
  return WindowEvent{WindowEvent::Key{input::key_code_from_name(name), pressed, repeat}};
}
WindowEvent button(std::uint8_t b, bool pressed = true) { return WindowEvent{WindowEvent::MouseButton{b, pressed}}; }

struct Fixture {
  RecordingEvents calls;
  PlayFlags flags;
  Config config;
  // Keys are ignored without focus, so the key tests would see nothing happen if this started
  // false.
  Fixture() { flags.focused = true; }
  // An empty result means the program carries on; an error is the outcome it ends with.
  std::optional<Error> send(const WindowEvent& e) { return on_window_event(flags, config, e, calls); }
};

TEST(WindowEvents, RestartsComeFirstAndTheLoadWins) {
  kq::ScopedLogCapture log;
  Fixture f;
  f.flags.restart_with_load = "saves/x.toml";
  f.flags.restart_to_front_end = true;
  // Both requests are waiting, yet one event serves one of them: the load goes first and the
  // front-end flag stays set for the next send.
  EXPECT_FALSE(f.send(key("KeyW")));
  ASSERT_EQ(f.calls.started.size(), 1u);
  EXPECT_EQ(f.calls.started[0], (std::vector<std::string>{"--dev", "--to-front-end", "--load", "saves/x.toml"}));
  // The program quits after the new one is started, and the list holds no other call because the
  // event went no further.
  EXPECT_EQ(f.calls.calls, (Calls{"quit"}));
  EXPECT_TRUE(f.flags.input.held.empty());  // the event itself is dropped
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"load: started again with --load saves/x.toml"}));

  // The front-end request waits for the next event.
  f.send(key("KeyW"));
  // These arguments are built from process_arguments again, not from the first restart, so
  // saves/x.toml does not appear in them.
  EXPECT_EQ(f.calls.started.back(), (std::vector<std::string>{"--dev", "--to-front-end"}));
  EXPECT_FALSE(f.flags.restart_to_front_end);
}

TEST(WindowEvents, AFailedRestartIsTheOutcome) {
  kq::ScopedLogCapture log;
  Fixture f;
  f.calls.start_fails = true;
  f.flags.restart_to_front_end = true;
  // A redraw is sent to show that the restart is looked at before the event: no frame is recorded
  // below.
  auto outcome = f.send(WindowEvent{WindowEvent::Redraw{}});
  ASSERT_TRUE(outcome);
  // The returned error carries its context in front of the cause, while the log line has its own
  // wording and the bare cause. Quit is called even though nothing was started.
  EXPECT_EQ(kq::format("{:#}", *outcome), "the program could not start again: No such file or directory");
  EXPECT_EQ(f.calls.calls, (Calls{"quit"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"quit: could not start again: No such file or directory"}));
}

TEST(WindowEvents, AltEnterIsSwallowedWhole) {
  kq::ScopedLogCapture log;
  Fixture f;
  f.send(key("AltLeft"));
  f.send(key("Enter"));
  // The held key's repeat and its release must be swallowed too. A repeat let through would toggle
  // the display again, which the single toggle in the call list rules out.
  f.send(key("Enter", true, true));
  f.send(key("Enter", false));
  // Saving comes after the toggle, so the settings written are those of the new display mode.
  EXPECT_EQ(f.calls.calls, (Calls{"toggle fullscreen", "save display"}));
  // Enter on its own adds "selection" to these texts, as the end of the test shows, so an empty
  // list proves that no part of the chord reached the game.
  EXPECT_TRUE(f.flags.hud_texts.empty());
  EXPECT_FALSE(f.flags.input.held.contains(Action::Use));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"display: Alt+Enter: Borderless Fullscreen"}));
  // Alt up: Enter is a key again.
  f.send(key("AltLeft", false));
  f.send(key("Enter"));
  EXPECT_EQ(f.flags.hud_texts, (std::vector<std::string>{"selection"}));
}

TEST(WindowEvents, ClickCapturesFirstAndFiresOnceCaptured) {
  Fixture f;
  f.flags.capture.let_go = true;
  // With the mouse let go, a click is a request to take it back: it clears let_go and must not
  // fire a shot as well.
  f.send(button(0));
  EXPECT_FALSE(f.flags.capture.let_go);
  EXPECT_FALSE(f.flags.input.pressed.contains(Action::Fire));
  f.send(button(0, false));
  EXPECT_FALSE(f.flags.input.held.contains(Action::Fire));
  // Set by hand because the fake's update_capture only records that it was called and grabs
  // nothing.
  f.flags.capture.captured = true;
  f.send(button(0));
  EXPECT_TRUE(f.flags.input.pressed.contains(Action::Fire));
  f.send(button(0, false));
  EXPECT_FALSE(f.flags.input.held.contains(Action::Fire));
}

TEST(WindowEvents, FocusEmptiesTheInput) {
  Fixture f;
  // An Alt released while another window has the focus is not reported here, so the mark has to be
  // dropped together with the focus, like the held keys.
  f.flags.alt_down = true;
  f.send(key("KeyW"));
  EXPECT_TRUE(f.flags.input.held.contains(Action::MoveForward));
  f.send(WindowEvent{WindowEvent::Focused{false}});
  EXPECT_FALSE(f.flags.focused);
  EXPECT_FALSE(f.flags.alt_down);
  EXPECT_TRUE(f.flags.input.held.empty());
  // Without focus keys are ignored.
  f.send(key("KeyW"));
  EXPECT_TRUE(f.flags.input.held.empty());
  f.send(WindowEvent{WindowEvent::Focused{true}});
  // Losing and gaining the focus each ask for the capture to be worked out again; the key presses
  // in between do not.
  EXPECT_EQ(f.calls.calls, (Calls{"capture", "capture"}));
}

TEST(WindowEvents, ConsumedByTheMenusButKeysGoOn) {
  Fixture f;
  f.flags.menu_open = true;
  // The mouse counts as captured, so the click would fire if the menus had not consumed it. That
  // leaves the menus as the one reason for the missing shot.
  f.flags.capture.captured = true;
  f.calls.consumes = true;
  f.send(button(0));
  EXPECT_FALSE(f.flags.input.pressed.contains(Action::Fire));
  // The fake still claims to consume this event, but a key goes on to the game all the same, so
  // Escape keeps working while a menu is open.
  f.send(key("Escape"));
  EXPECT_TRUE(f.flags.input.pressed.contains(Action::Quit));
}

TEST(WindowEvents, KeyCaptureTakesKeysButtonsAndTheWheel) {
  Fixture f;
  // The first number is the kind: 0 goes with a key code, 1 with a mouse input. Buttons pass their
  // own number, and the wheel is 3 whichever way and however far it turns, as -1.0 and 2.5 show.
  const std::pair<WindowEvent, std::string> cases[] = {
      {key("KeyQ"), kq::format("captured 0 {}", *input::key_code_from_name("KeyQ"))},
      {button(2), "captured 1 2"},
      {WindowEvent{WindowEvent::Wheel{-1.0}}, "captured 1 3"},
      {WindowEvent{WindowEvent::Wheel{2.5}}, "captured 1 3"},
  };
  for (const auto& [event, call] : cases) {
    f.calls.calls.clear();
    // One input ends the capture, so the flag has to be raised again for each case.
    f.flags.key_capture = true;
    f.send(event);
    EXPECT_EQ(f.calls.calls, (Calls{call}));
    EXPECT_FALSE(f.flags.key_capture);
    // The captured input must not act in the game as well, or binding a key would also trigger its
    // present action.
    EXPECT_TRUE(f.flags.input.pressed.empty());
  }
  // A repeat or a release leaves the capture waiting; a fourth button is not an input.
  f.calls.calls.clear();
  f.flags.key_capture = true;
  f.send(key("KeyQ", true, true));
  f.send(key("KeyQ", false));
  f.send(button(4));
  EXPECT_TRUE(f.flags.key_capture);
  EXPECT_TRUE(f.calls.calls.empty());
}

TEST(WindowEvents, FrontEndAndDialogsTakeKeys) {
  Fixture f;
  f.calls.front_end = true;
  f.send(key("KeyW"));
  f.send(key("KeyW", true, true));
  // One entry for two events: the front end gets the first press and the repeat is dropped. The
  // key is not held for play either.
  EXPECT_EQ(f.calls.calls, (Calls{"front end KeyW"}));
  EXPECT_TRUE(f.flags.input.held.empty());

  f.calls.front_end = false;
  f.calls.dialog = true;
  f.send(key("Escape"));
  f.send(key("KeyQ"));  // no dialog name: the game's own path
  // Escape becomes the dialog's button instead of Quit, so answering a dialog does not also act as
  // the game's own Escape.
  EXPECT_EQ(f.flags.hud_buttons, (std::vector<std::string>{"BUTTON_PAD2_R"}));
  EXPECT_FALSE(f.flags.input.pressed.contains(Action::Quit));
}

TEST(WindowEvents, TypedCheatCodeAsksForTheWindow) {
  kq::ScopedLogCapture log;
  Fixture f;
  // Each letter is a separate event, so the typed letters must be kept in the flags between sends.
  // The fifth one completes the code and raises the request.
  for (std::string_view k : {"KeyT", "KeyO", "KeyP", "KeyA", "KeyZ"}) f.send(key(k));
  EXPECT_TRUE(f.flags.cheat_request);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"cheats: code typed"}));
}

TEST(WindowEvents, WheelResizeRedrawAndClose) {
  kq::ScopedLogCapture log;
  Fixture f;
  f.send(WindowEvent{WindowEvent::Wheel{1.0}});  // not captured: nothing
  EXPECT_TRUE(f.flags.input.pressed.empty());
  f.flags.capture.captured = true;
  // Raised so that the test can see the wheel, a mouse input, take over from the pad.
  f.flags.input.pad_active = true;
  f.send(WindowEvent{WindowEvent::Wheel{1.0}});
  EXPECT_TRUE(f.flags.input.pressed.contains(Action::ZoomIn));
  // A wheel step has no release event, so it counts as pressed without being held; a held zoom
  // would have nothing to end it.
  EXPECT_FALSE(f.flags.input.held.contains(Action::ZoomIn));
  EXPECT_FALSE(f.flags.input.pad_active);

  f.send(WindowEvent{WindowEvent::Resized{800, 600}});
  // The surface is 800x600 by now, so the first redraw resizes it to 1024x768 before drawing. The
  // second finds both equal and only draws. This catch-up does not remember a size or log a line,
  // unlike the Resized event.
  f.calls.inner = {1024, 768};
  f.send(WindowEvent{WindowEvent::Redraw{}});
  f.send(WindowEvent{WindowEvent::Redraw{}});
  f.send(WindowEvent{WindowEvent::CloseRequested{}});
  EXPECT_EQ(f.calls.calls, (Calls{"resize 800x600", "remember 800x600", "resize 1024x768", "frame", "frame", "quit"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "display: resized: Windowed, window 800x600, monitor 1920x1080 60 Hz, swapchain 800x600"}));

  f.calls.frame_error = Error::msg("lost").context("drawing");
  // A failed frame is logged with its context first, quits the program and is also returned to the
  // caller.
  auto failed = f.send(WindowEvent{WindowEvent::Redraw{}});
  ASSERT_TRUE(failed);
  EXPECT_EQ(log.lines().back(), "error: drawing: lost");
  EXPECT_EQ(f.calls.calls.back(), "quit");
}

TEST(ScancodeKeys, OneTableOfNames) {
  const std::pair<int, std::string_view> cases[] = {
      {SDL_SCANCODE_A, "KeyA"},          {SDL_SCANCODE_RETURN, "Enter"},  {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
      {SDL_SCANCODE_LALT, "AltLeft"},    {SDL_SCANCODE_F11, "F11"},       {SDL_SCANCODE_GRAVE, "Backquote"},
      {SDL_SCANCODE_UP, "ArrowUp"},      {SDL_SCANCODE_ESCAPE, "Escape"}, {SDL_SCANCODE_APOSTROPHE, "Quote"},
  };
  for (const auto& [scancode, name] : cases)
    EXPECT_EQ(input::key_code_name(*key_code_of_scancode(scancode)), name) << scancode;
  EXPECT_EQ(key_code_of_scancode(SDL_SCANCODE_UNKNOWN), std::nullopt);
  // Numbers outside the scancode range must be turned down before any lookup uses them as an
  // index.
  EXPECT_EQ(key_code_of_scancode(-1), std::nullopt);
  EXPECT_EQ(key_code_of_scancode(100000), std::nullopt);
  EXPECT_EQ(input::toolkit_key_name(*input::key_code_from_name("KeyA")), "A");
  EXPECT_EQ(input::toolkit_key_name(*input::key_code_from_name("Digit7")), "7");
  EXPECT_EQ(input::toolkit_key_name(*input::key_code_from_name("ArrowUp")), "ArrowUp");
  // Every key's toolkit name names that key again.
  for (std::size_t c = 0; c < input::kKeyCodeCount; ++c) {
    const auto code = static_cast<input::KeyCode>(c);
    // This holds only if no two keys share a toolkit name; with a shared one, the way back could
    // name just one of them.
    EXPECT_EQ(input::key_code_of_toolkit_name(input::toolkit_key_name(code)), code) << c;
  }
}

}  // namespace
}  // namespace kq::alpha
