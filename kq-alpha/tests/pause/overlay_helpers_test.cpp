/*
 * Checks two overlay helpers: one writes a number with its thousands grouped, the other builds an
 * input from a screen size and a time, with no events.
 */
#include "kq-alpha/pause/overlay_helpers.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::pause {
namespace {

TEST(GroupedNumber, Table) {
  struct Case {
    double x;
    const char* text;
  };
  // Rounding comes before grouping, so 999999.6 gains a digit and a comma, and -0.4 keeps its
  // sign.
  const Case cases[] = {{1234567.4, "1,234,567"}, {999, "999"},           {1000, "1,000"},
                        {-2500, "-2,500"},        {-0.4, "-0"},           {0, "0"},
                        {100000, "100,000"},      {999999.6, "1,000,000"}};
  for (const auto& c : cases) EXPECT_EQ(format_grouped_number(c.x), c.text) << c.x;
}

TEST(OverlayInput, ScreenAndTime) {
  const auto in = new_overlay_input(1280, 720, 2.5);
  EXPECT_EQ(in.screen, (GuiRect{0, 0, 1280, 720}));
  EXPECT_EQ(in.time, 2.5);
  EXPECT_TRUE(in.events.empty());
}

}  // namespace
}  // namespace kq::alpha::pause
