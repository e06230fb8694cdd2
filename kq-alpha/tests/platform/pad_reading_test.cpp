/*
 * Checks the turning of raw gamepad numbers into game values: sticks to a length of at most 1,
 * triggers to 0 through 1, rumble strengths to 16-bit motor speeds. The last test puts a fake
 * platform under read_pad and set_rumble, which settle separately on the first user slot that
 * answers.
 */
#include "kq-alpha/platform/pad_reading.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace kq::alpha::platform;

TEST(PadReading, StickDeadZones) {
  const struct {
    int16_t x, y;
    int dead_zone;
    float want_x, want_y;
  } cases[] = {
      {7849, 0, left_stick_dead_zone, 0.0f, 0.0f},
      {32767, 0, left_stick_dead_zone, 1.0f, 0.0f},
      {0, -32768, left_stick_dead_zone, 0.0f, -1.0f},
      {8689, 0, right_stick_dead_zone, 0.0f, 0.0f},
      {0, 32767, right_stick_dead_zone, 0.0f, 1.0f},
  };
  for (const auto& c : cases) {
    auto s = stick_after_dead_zone(c.x, c.y, c.dead_zone);
    EXPECT_FLOAT_EQ(s[0], c.want_x) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(s[1], c.want_y) << c.x << "," << c.y;
  }
  // The travel beyond the dead zone is stretched to 0 through 1. With 7849 as the left dead zone,
  // (20308 - 7849) / (32767 - 7849) = 12459 / 24918 = 0.5.
  EXPECT_NEAR(stick_after_dead_zone(20308, 0, left_stick_dead_zone)[0], 0.5f, 1e-4f);
  // The limit is on the stick's length, not on each axis, so a full diagonal has length 1 and not
  // 1.41.
  auto diag = stick_after_dead_zone(32767, 32767, left_stick_dead_zone);
  EXPECT_NEAR(std::hypot(diag[0], diag[1]), 1.0f, 1e-6f);
}

TEST(PadReading, Triggers) {
  EXPECT_EQ(trigger_value(29), 0.0f);
  EXPECT_EQ(trigger_value(30), 0.0f);
  EXPECT_EQ(trigger_value(255), 1.0f);
  // (142 - 30) / (255 - 30): 30 is the highest value that still reads as zero.
  EXPECT_FLOAT_EQ(trigger_value(142), 112.0f / 225.0f);
}

TEST(PadReading, MotorSpeeds) {
  EXPECT_EQ(motor_speed(-0.5f), 0);
  EXPECT_EQ(motor_speed(0.0f), 0);
  EXPECT_EQ(motor_speed(1.0f), 65535);
  EXPECT_EQ(motor_speed(1.5f), 65535);
  EXPECT_EQ(motor_speed(0.6f), 39321);
  // NaN needs an answer of its own, since converting it to an integer is undefined.
  EXPECT_EQ(motor_speed(std::nanf("")), 0);
}

class TwoPads : public NullPlatform {
 public:
  std::optional<RawPad> pads[4];
  bool accepts[4] = {false, false, false, false};
  int motors_user = -1;
  uint16_t left = 0, right = 0;
  std::optional<RawPad> pad_state(int user) override { return pads[user]; }
  bool set_pad_motors(int user, uint16_t l, uint16_t r) override {
    if (!accepts[user]) return false;
    motors_user = user;
    left = l;
    right = r;
    return true;
  }
};

TEST(PadReading, FirstConnectedUserWins) {
  TwoPads p;
  EXPECT_EQ(read_pad(p), std::nullopt);
  p.pads[2] = RawPad{.buttons = pad_button::a};
  p.pads[3] = RawPad{.buttons = pad_button::b};
  ASSERT_TRUE(read_pad(p));
  EXPECT_EQ(read_pad(p)->buttons, pad_button::a);
  EXPECT_FALSE(set_rumble(p, 0.6f, 0.6f));
  // User 1 has no pad to read but accepts motor speeds, so rumble goes there and not to user 2,
  // whose buttons read_pad returns.
  p.accepts[1] = p.accepts[3] = true;
  EXPECT_TRUE(set_rumble(p, 0.6f, 2.0f));
  EXPECT_EQ(p.motors_user, 1);
  EXPECT_EQ(p.left, 39321);
  EXPECT_EQ(p.right, 65535);
}

}  // namespace
