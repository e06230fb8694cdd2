/*
 * Feeds frame times by hand to two functions and checks their answers. step_loading_schedule turns
 * an up flag into commands: come up, show a hint, fade out. loading_screen_up works out such a
 * flag from the island-loading flag and the fade value. Both remember earlier calls in a
 * LoadingSchedule, so frames must be fed in order and each case starts with a fresh one.
 */
#include "kq-alpha/gamehud/loading_schedule.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kq::alpha::gamehud;

using Commands = std::vector<LoadingCommand>;

// One call and the commands it must return. When first is set, coming up gives LoadingUp{true} and
// a hint at once.
struct Step {
  bool up;
  float dt;
  bool first;
  Commands want;
};

void run(LoadingSchedule& s, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(step_loading_schedule(s, steps[i].up, steps[i].dt, steps[i].first), steps[i].want);
  }
}

TEST(LoadingSchedule, StepTable) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The wait is 2 s before the first hint and 10 s between hints: 9.5 s shows nothing, 0.5 s more
  // brings hint 1. Coming up again restarts the 2 s wait but keeps the hint cursor.
  const Case cases[] = {
      {"up on the first call pre-rolls and hints at once",
       {{true, 0, true, {LoadingUp{true}, LoadingHint{0}}}, {true, 1, false, {}}}},
      {"up later waits 2 s for the first hint",
       {{true, 0, false, {LoadingUp{false}}},
        {true, 1.5f, false, {}},
        {true, 0.5f, false, {LoadingHint{0}}},
        {true, 9.5f, false, {}},
        {true, 0.5f, false, {LoadingHint{1}}}}},
      {"down stays quiet, shown goes down with a fade-out",
       {{false, 1, true, {}},
        {false, 1, false, {}},
        {true, 0, false, {LoadingUp{false}}},
        {false, 0, false, {LoadingFadeOut{}}},
        {false, 0, false, {}}}},
      {"a fade-out while hinting, then up again resumes the hints",
       {{true, 0, true, {LoadingUp{true}, LoadingHint{0}}},
        {false, 0, false, {LoadingFadeOut{}}},
        {true, 0, false, {LoadingUp{false}}},
        {true, 2, false, {LoadingHint{1}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadingSchedule s;
    run(s, c.steps);
  }
}

TEST(LoadingSchedule, TwentyFiveSecondsUpShowsThreeHints) {
  LoadingSchedule s;
  std::vector<std::pair<float, uint32_t>> hints;
  ASSERT_EQ(step_loading_schedule(s, true, 0, false), Commands{LoadingUp{false}});
  float t = 0;
  for (int i = 0; i < 50; ++i) {
    t += 0.5f;
    // std::get throws on anything but a hint, so this also checks that the screen comes up just
    // once. Steps of 0.5 add up exactly in binary, so the times can be compared with ==.
    for (const auto& c : step_loading_schedule(s, true, 0.5f, false))
      hints.emplace_back(t, std::get<LoadingHint>(c).index);
  }
  const std::vector<std::pair<float, uint32_t>> want{{2, 0}, {12, 1}, {22, 2}};
  EXPECT_EQ(hints, want);
  EXPECT_EQ(s.hints_shown, 3u);
  EXPECT_EQ(s.times_up, 1u);
}

TEST(LoadingSchedule, HintCursorWrapsAfterTheLastSlot) {
  LoadingSchedule s;
  // Slots run from 0 to 56, so the cursor goes back to 0 after this one.
  s.hint_cursor = 56;
  EXPECT_EQ(step_loading_schedule(s, true, 0, true), (Commands{LoadingUp{true}, LoadingHint{56}}));
  EXPECT_EQ(step_loading_schedule(s, true, 10, false), Commands{LoadingHint{0}});
  EXPECT_EQ(s.hint_cursor, 1u);
}

TEST(LoadingScreenUp, FadeDirectionAndIslandLoading) {
  struct Frame {
    bool loading;
    float fade;
    float dt;
    bool up;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
  };
  // The fade counts as up while it rises, is held after a rise, or is at least 1. Loading alone
  // counts for less than 90 s: 0 + 89 + 0.5 is up, another 0.5 reaches 90 and is down.
  const Case cases[] = {
      {"rising fade is up from the first rise, down once it falls below 1",
       {{false, 0, 0, false},
        {false, 0.3f, 0, true},
        {false, 1, 0, true},
        {false, 1, 0, true},
        {false, 0.9f, 0, false},
        {false, 0, 0, false}}},
      {"a fade held after rising stays up",
       {{false, 0.5f, 0, true}, {false, 0.5f, 0, true}, {false, 0.4f, 0, false}}},
      {"a full fade is up even when falling",
       {{false, 2, 0, true}, {false, 1, 0, true}}},
      {"loading holds the screen up for 90 s",
       {{true, 0, 0, true}, {true, 0, 89, true}, {true, 0, 0.5f, true}, {true, 0, 0.5f, false}}},
      {"the loading flag dropping resets the 90 s",
       {{true, 0, 89.5f, true},
        {false, 0, 0, false},
        {true, 0, 89.5f, true},
        {true, 0, 1, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadingSchedule s;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Frame& f = c.frames[i];
      EXPECT_EQ(loading_screen_up(s, f.loading, f.fade, f.dt), f.up);
    }
  }
}

}  // namespace
