/*
 * Polls a Pad frame by frame against a scripted platform and checks what each poll leaves behind:
 * held actions, stick directions, gait and look in the input state, motor and rumble fields on the
 * pad, and the menu codes it returns. A test is an ordered run of polls, because press edges, the
 * sprint latch and the connection messages depend on what the earlier polls left in the shared Pad
 * and InputState. The platform records motor calls and a log capture records messages, so both can
 * be checked after the fact.
 */
#include "kq-alpha/input/pad.hpp"

#include <gtest/gtest.h>

#include "kq-core/log.hpp"

namespace {

using namespace kq::alpha;
using kq::alpha::input::Action;
using kq::alpha::platform::RawPad;
namespace button = kq::alpha::platform::pad_button;

// A pad on user 0 whose readings a test sets before each poll.
class ScriptedPad : public platform::NullPlatform {
 public:
  std::optional<RawPad> reading;
  std::vector<std::pair<uint16_t, uint16_t>> motor_calls;
  std::optional<RawPad> pad_state(int user) override { return user == 0 ? reading : std::nullopt; }
  bool set_pad_motors(int user, uint16_t l, uint16_t r) override {
    // A refused call returns before it is recorded, so motor_calls holds accepted calls only.
    if (user != 0 || !reading) return false;
    motor_calls.emplace_back(l, r);
    return true;
  }
};

// GoogleTest builds a new fixture for each test, so the pad starts unconnected with nothing held
// and an empty log.
struct PadFixture : ::testing::Test {
  ScriptedPad platform;
  Pad pad;
  input::InputState state;
  kq::ScopedLogCapture log;

  // Stores the reading before polling, so one call is one frame. An empty optional plays an
  // unplugged pad; dt matters only to tests of rumble and look, which pass their own.
  std::vector<uint8_t> poll(std::optional<RawPad> r, bool in_vehicle = false, double dt = 1.0 / 60) {
    platform.reading = r;
    return poll_pad(pad, state, in_vehicle, dt, platform);
  }
};

TEST_F(PadFixture, HoldingAPressesOnceAndReleaseClearsHeld) {
  poll(RawPad{});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"pad: Xbox controller connected"});
  EXPECT_EQ(poll(RawPad{.buttons = button::a}), std::vector<uint8_t>{pad_menu::a});
  EXPECT_TRUE(state.held.contains(Action::MoveUp));
  EXPECT_TRUE(state.held.contains(Action::PadA));
  // Taking the press uses it up: the check after five more held polls finds none, though the
  // action itself is still held.
  EXPECT_TRUE(input::take_pressed(state, Action::MoveUp));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(poll(RawPad{.buttons = button::a}).empty());
  EXPECT_FALSE(input::take_pressed(state, Action::MoveUp));
  EXPECT_TRUE(state.held.contains(Action::MoveUp));
  poll(RawPad{});
  EXPECT_FALSE(state.held.contains(Action::MoveUp));
  EXPECT_FALSE(state.held.contains(Action::PadA));
  EXPECT_TRUE(pad.active_bindings.empty());
}

TEST_F(PadFixture, EnteringAVehicleWhileXHeldReleasesReload) {
  poll(RawPad{.buttons = button::x});
  EXPECT_TRUE(state.held.contains(Action::Reload));
  poll(RawPad{.buttons = button::x}, true);
  EXPECT_FALSE(state.held.contains(Action::Reload));
  EXPECT_FALSE(state.held.contains(Action::MoveBack));
  EXPECT_TRUE(state.held.contains(Action::PadX));  // the common pair stays
  // The vehicle's action for X needs a fresh press. Holding X across the change gives neither
  // Reload nor MoveBack, so the button is let go and pressed again here.
  poll(RawPad{}, true);
  poll(RawPad{.buttons = button::x}, true);
  EXPECT_TRUE(state.held.contains(Action::MoveBack));
}

TEST_F(PadFixture, TriggerAboveHalfPressesBothOnFootActions) {
  poll(RawPad{.left_trigger = 142});  // (142-30)/225 < 0.5
  EXPECT_FALSE(state.held.contains(Action::Aim));
  // (200-30)/225 is about 0.76, over the half that 142, at about 0.498, just misses.
  poll(RawPad{.left_trigger = 200});
  EXPECT_TRUE(state.held.contains(Action::Aim));
  EXPECT_TRUE(state.held.contains(Action::MoveDown));
}

TEST_F(PadFixture, RumbleStartsAndStops) {
  poll(RawPad{});
  pad.rumble_time = 0.1;
  // The step of 0.25 s is longer than the 0.1 s left, yet the motors still start in this poll. The
  // time stops at 0 instead of going negative, and the stop is sent by the next poll.
  poll(RawPad{}, false, 0.25);
  EXPECT_TRUE(pad.motors_on);
  EXPECT_EQ(pad.rumble_time, 0.0);
  ASSERT_EQ(platform.motor_calls.size(), 1u);
  EXPECT_EQ(platform.motor_calls[0], (std::pair<uint16_t, uint16_t>(39321, 39321)));
  poll(RawPad{}, false, 0.25);
  EXPECT_FALSE(pad.motors_on);
  ASSERT_EQ(platform.motor_calls.size(), 2u);
  EXPECT_EQ(platform.motor_calls[1], (std::pair<uint16_t, uint16_t>(0, 0)));
}

TEST_F(PadFixture, MenuCodesInButtonOrderOnThePressEdge) {
  // Start is in the mask but has no menu code, so seven buttons give six codes. The mask is
  // written in another order than the expected codes.
  const uint16_t all = button::dpad_right | button::dpad_left | button::dpad_down | button::dpad_up |
                       button::b | button::a | button::start;
  EXPECT_EQ(poll(RawPad{.buttons = all}),
            (std::vector<uint8_t>{pad_menu::a, pad_menu::b, pad_menu::up, pad_menu::down, pad_menu::left,
                                  pad_menu::right}));
  EXPECT_TRUE(poll(RawPad{.buttons = all}).empty());
  // Up was already down in the frame before, so it gives no code. Down was let go in this frame,
  // which makes its press in the next one a new edge.
  EXPECT_EQ(poll(RawPad{.buttons = button::dpad_up}), std::vector<uint8_t>{});
  EXPECT_EQ(poll(RawPad{.buttons = button::dpad_down}), std::vector<uint8_t>{pad_menu::down});
}

TEST_F(PadFixture, RefusedMotorsAreTriedAgainWhileRumbleLasts) {
  // Refuses a set number of calls before passing on to the recording platform. The refused call
  // never reaches the base class, so one recorded call at the end means the second try alone went
  // through.
  struct Refusing : ScriptedPad {
    int refusals = 1;
    bool set_pad_motors(int user, uint16_t l, uint16_t r) override {
      if (refusals > 0) {
        --refusals;
        return false;
      }
      return ScriptedPad::set_pad_motors(user, l, r);
    }
  } refusing;
  pad.rumble_time = 1;
  input::InputState s;
  // The fixture's poll helper uses its own platform, so the reading is set here by hand.
  refusing.reading = RawPad{};
  poll_pad(pad, s, false, 0.1, refusing);
  EXPECT_FALSE(pad.motors_on);
  poll_pad(pad, s, false, 0.1, refusing);
  EXPECT_TRUE(pad.motors_on);
  EXPECT_EQ(refusing.motor_calls.size(), 1u);
}

TEST_F(PadFixture, RumbleDisabledNeverStartsMotors) {
  pad.rumble_enabled = false;
  pad.rumble_time = 2;
  poll(RawPad{});
  // The whole 2 s are dropped in one short poll, so no rumble is left to start if the option is
  // turned on later.
  EXPECT_EQ(pad.rumble_time, 0.0);
  EXPECT_TRUE(platform.motor_calls.empty());
  pad.motors_on = true;  // left running from before the option changed
  poll(RawPad{});
  EXPECT_FALSE(pad.motors_on);
  EXPECT_EQ(platform.motor_calls.size(), 1u);
}

TEST_F(PadFixture, SticksGiveGaitDirectionsAndLook) {
  poll(RawPad{.thumb_lx = 0, .thumb_ly = 32767});
  EXPECT_TRUE(state.stick_held.contains(Action::MoveForward));
  EXPECT_TRUE(input::take_pressed(state, Action::MoveForward));
  poll(RawPad{.thumb_lx = 0, .thumb_ly = 32767});
  EXPECT_FALSE(input::take_pressed(state, Action::MoveForward));  // entering only
  EXPECT_FALSE(state.pad_gait.contains(Action::Walk));
  poll(RawPad{.thumb_lx = 0, .thumb_ly = 12000, .buttons = button::left_thumb});
  EXPECT_TRUE(state.pad_gait.contains(Action::Walk));
  EXPECT_TRUE(state.pad_gait.contains(Action::Sprint));
  EXPECT_FALSE(state.stick_held.contains(Action::MoveForward));
  // Centring the stick ends the sprint latched by the thumb click as well as the walk.
  poll(RawPad{});
  EXPECT_FALSE(pad.sprint_latched);
  EXPECT_TRUE(state.pad_gait.empty());

  // Look is cleared before each measured poll, so the value is what that single poll gave.
  state.look = {0, 0};
  poll(RawPad{.thumb_rx = 32767, .thumb_ry = 32767}, false, 0.5);
  // A full push along one axis for 0.5 s gives 500. On the diagonal each axis is about 0.707, and
  // 0.707 times itself is 0.5, hence 250.
  EXPECT_NEAR(state.look[0], 500.0 * 0.5, 1e-4);   // x: rx*|rx| of the diagonal, 0.5
  EXPECT_NEAR(state.look[1], -500.0 * 0.5, 1e-4);  // pushing up looks up
  pad.invert_look = true;
  state.look = {0, 0};
  poll(RawPad{.thumb_rx = 0, .thumb_ry = 32767}, false, 0.5);
  EXPECT_NEAR(state.look[1], 500.0, 1e-6);
}

TEST_F(PadFixture, InVehicleStickHasNoYAndNoGait) {
  poll(RawPad{.thumb_lx = 32767, .thumb_ly = 32767}, true);
  EXPECT_FLOAT_EQ(state.stick[1], 0.0f);
  EXPECT_GT(state.stick[0], 0.5f);
  EXPECT_TRUE(state.pad_gait.empty());
}

TEST_F(PadFixture, UnpluggingReleasesEverythingAndLogsOnce) {
  poll(RawPad{.thumb_lx = 0, .thumb_ly = 32767, .buttons = button::y});
  // Without something held first, the empty sets below would prove nothing about releasing.
  ASSERT_TRUE(state.held.contains(Action::Use));
  poll(std::nullopt);
  poll(std::nullopt);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"pad: Xbox controller connected",
                                                   "pad: Xbox controller disconnected"}));
  EXPECT_TRUE(state.held.empty());
  EXPECT_TRUE(state.stick_held.empty());
  EXPECT_TRUE(state.pad_gait.empty());
}

}  // namespace
