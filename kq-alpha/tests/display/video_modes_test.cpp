/*
 * Checks that a monitor's modes become size and whole-hertz entries in the same order, without bit
 * depth.
 */
#include <gtest/gtest.h>

#include "kq-alpha/display/video_modes.hpp"

namespace kq::alpha {
namespace {

TEST(VideoModes, RefreshRoundsToWholeHertz) {
  // Adding 500 to the largest 32-bit refresh before dividing would wrap to 499 and give 0.
  const MonitorMode modes[] = {{1920, 1080, 59940, 32}, {1280, 720, 59499, 32},
                               {800, 600, 0, 16},       {640, 480, 4294967295u, 32}};
  EXPECT_EQ(monitor_video_modes(modes),
            (std::vector<VideoModeEntry>{{1920, 1080, 60}, {1280, 720, 59}, {800, 600, 0},
                                         {640, 480, 4294967}}));
  EXPECT_TRUE(monitor_video_modes({}).empty());
}

}  // namespace
}  // namespace kq::alpha
