/*
 * Checks how key, wheel, mouse button and stick input become actions. Events pass through the
 * bindings into an InputState, where held lasts from press to release and pressed keeps a press
 * for take_pressed to consume. The axis and look functions read the held set and the stick, while
 * the pruning and clearing functions remove entries from the same state. The order of events
 * within a test matters, because the state carries over from one call to the next.
 */
#include <gtest/gtest.h>

#include "kq-alpha/input/input_state.hpp"

namespace kq::alpha::input {
namespace {

// Only for names in the key list: the optional is dereferenced without a check.
KeyCode key(std::string_view name) { return *key_code_from_name(name); }

TEST(KeyNames, CodesAreListPositions) {
  EXPECT_EQ(key("KeyA"), 19);
  EXPECT_EQ(key("Space"), 62);
  EXPECT_EQ(key("Escape"), 114);
  EXPECT_EQ(key("F1"), 159);
  // F1 to F35 are consecutive, 159 + 34 = 193, and the next code, 194, has no name and gives an
  // empty string.
  EXPECT_EQ(key("F35"), 193);
  EXPECT_EQ(key_code_name(193), "F35");
  EXPECT_EQ(key_code_name(194), "");
  EXPECT_FALSE(key_code_from_name("keya"));
  // A name is a key name first, then a mouse name.
  EXPECT_EQ(control_from_name("WheelUp"), Control::mouse(Mouse::WheelUp));
  EXPECT_EQ(control_from_name("KeyW"), Control::key(41));
  EXPECT_FALSE(control_from_name("Mouse4"));
  EXPECT_EQ(action_name(Action::LookRight), "look_right");
  EXPECT_EQ(action_from_name("use"), Action::Use);
  EXPECT_EQ(static_cast<int>(Action::LookRight), 46);
}

TEST(DefaultBindings, HoldEveryActionWithRifleAndLauncherUnbound) {
  auto b = default_key_bindings();
  // Unbound actions still have an entry, with an empty list, so at() finds them and does not
  // throw.
  EXPECT_EQ(b.size(), kActionCount);
  EXPECT_TRUE(b.at(Action::Rifle).empty());
  EXPECT_TRUE(b.at(Action::Launcher).empty());
  EXPECT_EQ(b.at(Action::SwitchWeapon),
            (std::vector<Control>{Control::key(key("Tab")), Control::mouse(Mouse::WheelUp),
                                  Control::mouse(Mouse::WheelDown)}));
  EXPECT_EQ(b.at(Action::Melee),
            (std::vector<Control>{Control::key(key("KeyF")), Control::mouse(Mouse::Middle)}));
}

TEST(KeyEvents, PressRepeatReleaseAndSharedKeys) {
  const auto b = default_key_bindings();
  InputState s;
  s.pad_active = true;
  apply_key_event(s, b, key("KeyR"), true, false);
  EXPECT_FALSE(s.pad_active);
  // One key bound to two actions presses both.
  EXPECT_TRUE(s.pressed.contains(Action::Reset));
  EXPECT_TRUE(s.pressed.contains(Action::Reload));
  // The first take removes the press, so one key press is acted on once.
  EXPECT_TRUE(take_pressed(s, Action::Reload));
  EXPECT_FALSE(take_pressed(s, Action::Reload));
  apply_key_event(s, b, key("KeyR"), true, true);  // auto-repeat
  // A repeat must not bring back the press just taken, yet the action stays held.
  EXPECT_FALSE(s.pressed.contains(Action::Reload));
  EXPECT_TRUE(action_held(s, Action::Reload));
  apply_key_event(s, b, key("KeyR"), false, false);
  EXPECT_FALSE(action_held(s, Action::Reload));
  EXPECT_TRUE(s.pressed.contains(Action::Reset));  // a release leaves pressed alone

  // Two keys on one action: releasing either ends the hold.
  apply_key_event(s, b, key("KeyI"), true, false);
  apply_key_event(s, b, key("ArrowUp"), true, false);
  apply_key_event(s, b, key("ArrowUp"), false, false);
  EXPECT_FALSE(s.held.contains(Action::PadY));
  // A code bound to nothing changes nothing.
  InputState before = s;
  apply_key_event(s, b, key("F35"), false, false);
  EXPECT_EQ(s.held, before.held);
}

TEST(KeyEvents, WheelPressesWithoutHolding) {
  const auto b = default_key_bindings();
  InputState s;
  apply_wheel(s, b, 1.0);
  EXPECT_TRUE(s.pressed.contains(Action::SwitchWeapon));
  EXPECT_TRUE(s.pressed.contains(Action::ZoomIn));
  EXPECT_FALSE(s.pressed.contains(Action::ZoomOut));
  EXPECT_TRUE(s.held.empty());
  InputState d;
  // The sign picks the direction and a fraction is enough: -0.5 presses just as a whole step
  // would.
  apply_wheel(d, b, -0.5);
  EXPECT_TRUE(d.pressed.contains(Action::ZoomOut));
  EXPECT_TRUE(d.pressed.contains(Action::SwitchWeapon));
  apply_mouse_button(d, b, 0, true, false);
  EXPECT_TRUE(d.held.contains(Action::Fire));
}

TEST(Axes, HeldKeysPlusTheStickClamped) {
  struct Case {
    bool left, right;
    float stick_x;
    Action neg, pos;
    float want;
  };
  // The keys count as -1 and +1, the stick is added and the sum is clamped to -1..1. Both keys
  // with 0.5 give 0.5, and right with 0.7 gives 1.7, cut to 1. The look pair gives 0 because the
  // stick does not feed it.
  const Case cases[] = {
      {true, true, 0.5f, Action::MoveLeft, Action::MoveRight, 0.5f},
      {false, true, 0.7f, Action::MoveLeft, Action::MoveRight, 1.0f},
      {true, false, -0.7f, Action::MoveLeft, Action::MoveRight, -1.0f},
      {false, false, 0.25f, Action::MoveLeft, Action::MoveRight, 0.25f},
      {false, false, 0.25f, Action::LookLeft, Action::LookRight, 0.0f},
  };
  for (const auto& c : cases) {
    InputState s;
    if (c.left) s.held.insert(c.neg);
    if (c.right) s.held.insert(c.pos);
    // The 0.9 on y would show in the unclamped results if a left and right pair read the wrong
    // stick axis.
    s.stick = {c.stick_x, 0.9f};
    EXPECT_EQ(action_axis(s, c.neg, c.pos), c.want);
  }
  InputState s;
  s.stick = {0.0f, -0.3f};
  s.stick_held.insert(Action::MoveBack);  // the stick's own value counts, not its direction set
  EXPECT_EQ(action_axis(s, Action::MoveBack, Action::MoveForward), -0.3f);
  EXPECT_TRUE(action_held(s, Action::MoveBack));
}

TEST(KeyboardLook, TurnsAtAThousandCountsASecond) {
  InputState s;
  s.held.insert(Action::LookRight);
  s.held.insert(Action::LookDown);
  apply_keyboard_look(s, 0.25);
  EXPECT_EQ(s.look, (std::array<double, 2>{250.0, 250.0}));
  // Left now cancels right, so x stays at the 250 that the first call added; look adds up across
  // calls.
  s.held.insert(Action::LookLeft);
  apply_keyboard_look(s, 0.25);
  EXPECT_EQ(s.look[0], 250.0);
}

TEST(ClearInput, EmptiesAllButPadActive) {
  InputState s;
  s.held.insert(Action::Fire);
  s.pressed.insert(Action::Use);
  s.pad_gait.insert(Action::Sprint);
  s.stick_held.insert(Action::MoveLeft);
  s.mouse_delta = {1, 2};
  s.stick = {0.5f, 0.5f};
  s.look = {3, 4};
  s.pad_active = true;
  clear_input(s);
  InputState want;
  want.pad_active = true;
  EXPECT_EQ(s.held, want.held);
  EXPECT_TRUE(s.pressed.empty() && s.pad_gait.empty() && s.stick_held.empty());
  EXPECT_EQ(s.mouse_delta, want.mouse_delta);
  EXPECT_EQ(s.stick, want.stick);
  EXPECT_EQ(s.look, want.look);
  EXPECT_TRUE(s.pad_active);
}

TEST(PadHeld, DropsReleasedOrRetiredPairsKeepingOrder) {
  InputState s;
  s.held.insert(Action::Fire);
  s.held.insert(Action::Use);
  s.held.insert(Action::PadA);
  s.pressed.insert(Action::Fire);
  std::vector<PadHeldPair> pairs = {{1, Action::Fire}, {2, Action::Use}, {3, Action::PadA}};
  // The first callback tells whether a pad button is still down, the second whether a pair may
  // stay. Button 1 is up and Use is refused, so both leave the list and the held set, and button 3
  // remains.
  prune_pad_held(
      s, pairs, [](uint8_t b) { return b != 1; },
      [](const PadHeldPair& p) { return p.action != Action::Use; });
  EXPECT_EQ(pairs, (std::vector<PadHeldPair>{{3, Action::PadA}}));
  EXPECT_FALSE(s.held.contains(Action::Fire));
  EXPECT_FALSE(s.held.contains(Action::Use));
  EXPECT_TRUE(s.held.contains(Action::PadA));
  // The press outlives the hold, so a quick tap is not lost before it is read.
  EXPECT_TRUE(s.pressed.contains(Action::Fire));
}

}  // namespace
}  // namespace kq::alpha::input
